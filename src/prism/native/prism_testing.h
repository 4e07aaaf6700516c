/* SPDX-License-Identifier: MIT */
/* Test switches of prism. Nothing but tests calls these: they add a scriptable backend named
 * "Test" to contexts made afterwards and let a test decide whether Orca counts as running.
 * All state is process-wide and guarded; strings returned stay valid until the next reset. */
#ifndef PRISM_TESTING_H
#define PRISM_TESTING_H

#include "prism.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PRISM_TESTING_BACKEND_NAME "Test"
#define PRISM_TESTING_BACKEND_ID UINT64_C(0x7465737462636b31)

/* Contexts made after enabling get the "Test" backend (priority 1). */
PRISM_API void prism_testing_enable(bool enabled);
/* -1: look for the running process (the default), 0: Orca counts as not running, 1: as running. */
PRISM_API void prism_testing_force_orca(int state);
/* Forgets the script and the record; the backend answers PRISM_OK and is supported again. */
PRISM_API void prism_testing_reset(void);
/* Every later call of `operation` (an operation name of PrismBackendOps, e.g. "speak") answers
 * `code`; PRISM_OK puts the operation back to normal. */
PRISM_API void prism_testing_fail(const char* operation, PrismError code);
/* Whether the backend reports itself supported at run time (read by features and polling). */
PRISM_API void prism_testing_set_supported(bool supported);
/* The capability bits the backend declares (default: every operation it has). */
PRISM_API void prism_testing_set_features(uint64_t features);
/* speak_to_memory emits `blocks` blocks of `count` values each (value j of block i is
 * i + j / 1000), with `channels` and `sample_rate`. */
PRISM_API void prism_testing_set_audio(size_t blocks, size_t count, size_t channels, size_t sample_rate);
/* The record of calls, one text per call, e.g. "speak|hello|1", "initialize", "free". */
PRISM_API size_t prism_testing_call_count(void);
PRISM_API const char* prism_testing_call_at(size_t index);
/* Emits one log record, source and message as given (NULL included), through the log handler
 * and its level threshold, as the library's own records go. */
PRISM_API void prism_testing_log(PrismLogLevel level, const char* source, const char* message);

#ifdef __cplusplus
}
#endif

#endif /* PRISM_TESTING_H */
