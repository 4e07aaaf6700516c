/* SPDX-License-Identifier: MIT */
/* What the parts of libprism share; not installed, not seen by callers. */
#ifndef PRISM_INTERNAL_H
#define PRISM_INTERNAL_H

#include <pthread.h>
#include <stdatomic.h>

#include "prism.h"

#define PRISM_HIDDEN __attribute__((visibility("hidden")))

/* One kind of backend: built in, the test backend, or registered by the caller. */
typedef struct PrismBackendType {
  PrismBackendId id;
  const char* name;
  int priority;
  uint64_t features; /* declared capability bits; the run-time bit is added on request */
  PrismBackendOps ops;
  void* type_userdata;
  void (*userdata_free)(void* type_userdata); /* called when the type is dropped, may be NULL */
} PrismBackendType;

struct PrismRegistry {
  atomic_int refs;
  size_t count;
  PrismBackendType* types; /* names owned */
};

struct PrismBackend {
  const PrismBackendType* type;
  PrismRegistry* registry; /* kept while a custom type's instance lives, else NULL */
  void* instance;
  bool initialized;
  atomic_int refs;
};

/* Log a record through the process-wide handler when `level` passes the threshold. */
PRISM_HIDDEN void prism_log(PrismLogLevel level, const char* source, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* The same with a ready message, passed on as it is (NULL included). */
PRISM_HIDDEN void prism_log_raw(PrismLogLevel level, const char* source, const char* message);

/* Capability bits implied by the operations a type has. */
PRISM_HIDDEN uint64_t prism_features_of_ops(const PrismBackendOps* ops);
/* Whether a string is well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF). */
PRISM_HIDDEN bool prism_utf8_valid(const char* text);

/* Built-in backends of this platform. */
PRISM_HIDDEN size_t prism_builtin_types(const PrismBackendType** out);
/* The test backend's type while tests have switched it on, else NULL. */
PRISM_HIDDEN const PrismBackendType* prism_testing_type(void);
/* -1 when no test has decided whether Orca runs, else 0 or 1. */
PRISM_HIDDEN int prism_testing_orca_state(void);

/* A fresh instance of a type (refs 1, not initialised), or NULL. */
PRISM_HIDDEN PrismBackend* prism_backend_new(const PrismBackendType* type, PrismRegistry* registry);
PRISM_HIDDEN bool prism_backend_supported_now(PrismBackend* backend);

#endif
