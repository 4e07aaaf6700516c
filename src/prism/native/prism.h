/* SPDX-License-Identifier: MIT */
/* prism: speech and braille output through the screen readers and speech engines of the
 * system. A context holds a registry of backends (built-in ones plus any custom ones the
 * caller registers); backends are created from it, initialised, and then driven through the
 * prism_backend_ functions. Every function that can fail returns a PrismError code, PRISM_OK on
 * success; the registry's handle and name functions fail with NULL, its id lookups with 0.
 * Text goes in and comes out as NUL-terminated UTF-8; strings the library returns stay the
 * library's and are never freed by the caller. */
#ifndef PRISM_H
#define PRISM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PRISM_API __attribute__((visibility("default")))

typedef enum PrismError {
  PRISM_OK = 0,
  PRISM_ERROR_NOT_INITIALIZED = 1,
  PRISM_ERROR_INVALID_PARAM = 2,
  PRISM_ERROR_NOT_IMPLEMENTED = 3,
  PRISM_ERROR_NO_VOICES = 4,
  PRISM_ERROR_VOICE_NOT_FOUND = 5,
  PRISM_ERROR_SPEAK_FAILURE = 6,
  PRISM_ERROR_MEMORY_FAILURE = 7,
  PRISM_ERROR_RANGE_OUT_OF_BOUNDS = 8,
  PRISM_ERROR_INTERNAL = 9,
  PRISM_ERROR_NOT_SPEAKING = 10,
  PRISM_ERROR_NOT_PAUSED = 11,
  PRISM_ERROR_ALREADY_PAUSED = 12,
  PRISM_ERROR_INVALID_UTF8 = 13,
  PRISM_ERROR_INVALID_OPERATION = 14,
  PRISM_ERROR_ALREADY_INITIALIZED = 15,
  PRISM_ERROR_BACKEND_NOT_AVAILABLE = 16,
  PRISM_ERROR_UNKNOWN = 17,
  PRISM_ERROR_INVALID_AUDIO_FORMAT = 18,
  PRISM_ERROR_INTERNAL_BACKEND_LIMIT_EXCEEDED = 19,
  PRISM_ERROR_BACKEND_ENTERED_UNDEFINED_STATE = 20
} PrismError;

typedef enum PrismLogLevel {
  PRISM_LOG_LEVEL_TRACE = 0,
  PRISM_LOG_LEVEL_DEBUG = 1,
  PRISM_LOG_LEVEL_INFO = 2,
  PRISM_LOG_LEVEL_WARN = 3,
  PRISM_LOG_LEVEL_ERROR = 4,
  PRISM_LOG_LEVEL_NONE = 5
} PrismLogLevel;

/* Backend identifiers: fixed 64-bit values; 0 means no backend. */
typedef uint64_t PrismBackendId;
#define PRISM_BACKEND_INVALID UINT64_C(0x0000000000000000)
#define PRISM_BACKEND_SAPI UINT64_C(0x1d6df72422ceee66)
#define PRISM_BACKEND_AV_SPEECH UINT64_C(0x28e3429577805c24)
#define PRISM_BACKEND_VOICE_OVER UINT64_C(0xcb4897961a754bcb)
#define PRISM_BACKEND_SPEECH_DISPATCHER UINT64_C(0xe3d6f895d949ebfe)
#define PRISM_BACKEND_NVDA UINT64_C(0x89cc19c5c4ac1a56)
#define PRISM_BACKEND_JAWS UINT64_C(0xac3d60e9bd84b53e)
#define PRISM_BACKEND_ONE_CORE UINT64_C(0x6797d32f0d994cb4)
#define PRISM_BACKEND_ORCA UINT64_C(0x10aa1fc05a17f96c)
#define PRISM_BACKEND_ANDROID_SCREEN_READER UINT64_C(0xd199c175aeec494b)
#define PRISM_BACKEND_ANDROID_TTS UINT64_C(0xbc175831bfe4e5cc)
#define PRISM_BACKEND_WEB_SPEECH UINT64_C(0x3572538d44d44a8f)
#define PRISM_BACKEND_UIA UINT64_C(0x6238f019db678f8e)
#define PRISM_BACKEND_ZDSR UINT64_C(0x3d93c56c9e7f2a2e)
#define PRISM_BACKEND_ZOOM_TEXT UINT64_C(0xae439d62dc7b1479)
#define PRISM_BACKEND_BOY_PC_READER UINT64_C(0x285aba1c16f3300f)
#define PRISM_BACKEND_PC_TALKER UINT64_C(0x344b951962e3b835)
#define PRISM_BACKEND_SENSE_READER UINT64_C(0xed4760890b55c2f2)
#define PRISM_BACKEND_SYSTEM_ACCESS UINT64_C(0x8380f2a37b2c3eb6)
#define PRISM_BACKEND_WINDOW_EYES UINT64_C(0x9120d89908785c13)
#define PRISM_BACKEND_SPIEL UINT64_C(0x478b44f14ad3d89c)

/* Feature bits of prism_backend_get_features. Bit 1 is unused. */
#define PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME (UINT64_C(1) << 0)
#define PRISM_FEATURE_SPEAK (UINT64_C(1) << 2)
#define PRISM_FEATURE_SPEAK_TO_MEMORY (UINT64_C(1) << 3)
#define PRISM_FEATURE_BRAILLE (UINT64_C(1) << 4)
#define PRISM_FEATURE_OUTPUT (UINT64_C(1) << 5)
#define PRISM_FEATURE_IS_SPEAKING (UINT64_C(1) << 6)
#define PRISM_FEATURE_STOP (UINT64_C(1) << 7)
#define PRISM_FEATURE_PAUSE (UINT64_C(1) << 8)
#define PRISM_FEATURE_RESUME (UINT64_C(1) << 9)
#define PRISM_FEATURE_SET_VOLUME (UINT64_C(1) << 10)
#define PRISM_FEATURE_GET_VOLUME (UINT64_C(1) << 11)
#define PRISM_FEATURE_SET_RATE (UINT64_C(1) << 12)
#define PRISM_FEATURE_GET_RATE (UINT64_C(1) << 13)
#define PRISM_FEATURE_SET_PITCH (UINT64_C(1) << 14)
#define PRISM_FEATURE_GET_PITCH (UINT64_C(1) << 15)
#define PRISM_FEATURE_REFRESH_VOICES (UINT64_C(1) << 16)
#define PRISM_FEATURE_COUNT_VOICES (UINT64_C(1) << 17)
#define PRISM_FEATURE_GET_VOICE_NAME (UINT64_C(1) << 18)
#define PRISM_FEATURE_GET_VOICE_LANGUAGE (UINT64_C(1) << 19)
#define PRISM_FEATURE_GET_VOICE (UINT64_C(1) << 20)
#define PRISM_FEATURE_SET_VOICE (UINT64_C(1) << 21)
#define PRISM_FEATURE_GET_CHANNELS (UINT64_C(1) << 22)
#define PRISM_FEATURE_GET_SAMPLE_RATE (UINT64_C(1) << 23)
#define PRISM_FEATURE_GET_BIT_DEPTH (UINT64_C(1) << 24)
#define PRISM_FEATURE_SILENCE_TRIMMING_ON_SPEAK (UINT64_C(1) << 25)
#define PRISM_FEATURE_SILENCE_TRIMMING_ON_SPEAK_TO_MEMORY (UINT64_C(1) << 26)
#define PRISM_FEATURE_SPEAK_SSML (UINT64_C(1) << 27)
#define PRISM_FEATURE_SPEAK_TO_MEMORY_SSML (UINT64_C(1) << 28)

typedef struct PrismContext PrismContext;
typedef struct PrismBackend PrismBackend;
typedef struct PrismRegistry PrismRegistry;
typedef struct PrismRegistryBuilder PrismRegistryBuilder;

/* Told when a backend becomes available or unavailable; called on the library's polling
 * thread, never while the caller is inside a prism_ function of the same context. */
typedef void (*PrismAvailabilityCallback)(void* userdata, PrismBackendId id, const char* name,
                                          bool available);
/* Receives one block of synthesized audio: `count` float values in the buffer, interleaved
 * for `channels` channels, at `sample_rate` frames per second. */
typedef void (*PrismAudioCallback)(void* userdata, const float* samples, size_t count, size_t channels,
                                   size_t sample_rate);
typedef void (*PrismLogFn)(void* userdata, PrismLogLevel level, const char* source, const char* message);

typedef struct PrismLogHandler {
  PrismLogFn fn;
  void* userdata;
} PrismLogHandler;

typedef struct PrismConfig {
  /* Custom backends to offer beside the built-in ones (frozen builder result), or NULL. The
   * context takes its own reference during prism_init. */
  const PrismRegistry* registry;
  /* Availability watching: off while availability_callback is NULL. */
  PrismAvailabilityCallback availability_callback;
  void* availability_userdata;
  uint32_t availability_poll_interval_ms; /* 0: 1000 ms */
  uint32_t availability_debounce_samples; /* readings that must agree before a change; 0: 1 */
  uint32_t
      availability_backoff_max_ms; /* the interval doubles while nothing changes, up to this; 0: no backoff */
  bool availability_auto_power_manage; /* not supported on this platform; ignored */
} PrismConfig;

/* Context */
PRISM_API PrismConfig prism_config_init(void);
PRISM_API PrismContext* prism_init(const PrismConfig* config);
PRISM_API void prism_shutdown(PrismContext* ctx);

/* Registry: backends in order of priority, highest first. */
PRISM_API size_t prism_registry_count(PrismContext* ctx);
PRISM_API PrismBackendId prism_registry_id_at(PrismContext* ctx, size_t index);
PRISM_API PrismBackendId prism_registry_id(PrismContext* ctx, const char* name);
PRISM_API const char* prism_registry_name(PrismContext* ctx, PrismBackendId id);
PRISM_API int prism_registry_priority(PrismContext* ctx, PrismBackendId id);
PRISM_API bool prism_registry_exists(PrismContext* ctx, PrismBackendId id);
/* A new backend instance owned by the caller. */
PRISM_API PrismBackend* prism_registry_create(PrismContext* ctx, PrismBackendId id);
/* The highest-priority backend that is supported at run time. */
PRISM_API PrismBackend* prism_registry_create_best(PrismContext* ctx);
/* The context's shared instance of the backend; each handle returned is freed once. */
PRISM_API PrismBackend* prism_registry_acquire(PrismContext* ctx, PrismBackendId id);
PRISM_API PrismBackend* prism_registry_acquire_best(PrismContext* ctx);

/* Availability watching */
PRISM_API PrismError prism_availability_poll_pause(PrismContext* ctx);
PRISM_API PrismError prism_availability_poll_resume(PrismContext* ctx);
PRISM_API bool prism_availability_auto_power_supported(void);

/* Backends. PRISM_ERROR_ALREADY_INITIALIZED from prism_backend_initialize means the
 * instance is ready for use (a shared instance initialised by an earlier acquire). */
PRISM_API PrismError prism_backend_initialize(PrismBackend* backend);
PRISM_API void prism_backend_free(PrismBackend* backend);
PRISM_API const char* prism_backend_name(PrismBackend* backend);
PRISM_API uint64_t prism_backend_get_features(PrismBackend* backend);
PRISM_API PrismError prism_backend_speak(PrismBackend* backend, const char* text, bool interrupt);
PRISM_API PrismError prism_backend_output(PrismBackend* backend, const char* text, bool interrupt);
PRISM_API PrismError prism_backend_braille(PrismBackend* backend, const char* text);
PRISM_API PrismError prism_backend_speak_to_memory(PrismBackend* backend, const char* text,
                                                   PrismAudioCallback callback, void* userdata);
PRISM_API PrismError prism_backend_stop(PrismBackend* backend);
PRISM_API PrismError prism_backend_pause(PrismBackend* backend);
PRISM_API PrismError prism_backend_resume(PrismBackend* backend);
PRISM_API PrismError prism_backend_refresh_voices(PrismBackend* backend);
PRISM_API PrismError prism_backend_is_speaking(PrismBackend* backend, bool* out);
PRISM_API PrismError prism_backend_set_volume(PrismBackend* backend, float volume);
PRISM_API PrismError prism_backend_get_volume(PrismBackend* backend, float* out);
PRISM_API PrismError prism_backend_set_rate(PrismBackend* backend, float rate);
PRISM_API PrismError prism_backend_get_rate(PrismBackend* backend, float* out);
PRISM_API PrismError prism_backend_set_pitch(PrismBackend* backend, float pitch);
PRISM_API PrismError prism_backend_get_pitch(PrismBackend* backend, float* out);
PRISM_API PrismError prism_backend_count_voices(PrismBackend* backend, size_t* out);
PRISM_API PrismError prism_backend_get_voice_name(PrismBackend* backend, size_t index, const char** out);
PRISM_API PrismError prism_backend_get_voice_language(PrismBackend* backend, size_t index, const char** out);
PRISM_API PrismError prism_backend_set_voice(PrismBackend* backend, size_t index);
PRISM_API PrismError prism_backend_get_voice(PrismBackend* backend, size_t* out);
PRISM_API PrismError prism_backend_get_channels(PrismBackend* backend, size_t* out);
PRISM_API PrismError prism_backend_get_sample_rate(PrismBackend* backend, size_t* out);
PRISM_API PrismError prism_backend_get_bit_depth(PrismBackend* backend, size_t* out);

/* Log: records go to one process-wide handler, synchronously, on the thread that logs. */
PRISM_API PrismLogHandler prism_set_log_handler(PrismLogHandler handler); /* returns the previous one */
PRISM_API PrismLogLevel prism_set_log_level(PrismLogLevel level);         /* returns the previous level */
PRISM_API void prism_log_flush(void);
PRISM_API void prism_log_shutdown(void);

PRISM_API const char* prism_error_string(PrismError error);

/* Custom backends. The operations of one backend type: `create` makes an instance from the
 * type's userdata, every other entry takes that instance. A NULL operation answers
 * PRISM_ERROR_NOT_IMPLEMENTED; a NULL is_supported counts as supported. Text arguments are
 * UTF-8; strings handed out stay valid until the next call on the same instance. */
typedef struct PrismBackendOps {
  void* (*create)(void* type_userdata);
  void (*destroy)(void* instance);
  PrismError (*initialize)(void* instance);
  bool (*is_supported)(void* instance);
  PrismError (*speak)(void* instance, const char* text, bool interrupt);
  PrismError (*speak_to_memory)(void* instance, const char* text, PrismAudioCallback callback,
                                void* userdata);
  PrismError (*braille)(void* instance, const char* text);
  PrismError (*output)(void* instance, const char* text, bool interrupt);
  PrismError (*stop)(void* instance);
  PrismError (*pause)(void* instance);
  PrismError (*resume)(void* instance);
  PrismError (*is_speaking)(void* instance, bool* out);
  PrismError (*set_volume)(void* instance, float volume);
  PrismError (*get_volume)(void* instance, float* out);
  PrismError (*set_rate)(void* instance, float rate);
  PrismError (*get_rate)(void* instance, float* out);
  PrismError (*set_pitch)(void* instance, float pitch);
  PrismError (*get_pitch)(void* instance, float* out);
  PrismError (*refresh_voices)(void* instance);
  PrismError (*count_voices)(void* instance, size_t* out);
  PrismError (*get_voice_name)(void* instance, size_t index, const char** out);
  PrismError (*get_voice_language)(void* instance, size_t index, const char** out);
  PrismError (*set_voice)(void* instance, size_t index);
  PrismError (*get_voice)(void* instance, size_t* out);
  PrismError (*get_channels)(void* instance, size_t* out);
  PrismError (*get_sample_rate)(void* instance, size_t* out);
  PrismError (*get_bit_depth)(void* instance, size_t* out);
} PrismBackendOps;

PRISM_API PrismRegistryBuilder* prism_registry_builder_new(void);
/* Registers a backend type under `name` (its id is derived from the name and written to
 * `out_id`). `features` holds the capability bits the type declares; the library sets
 * PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME itself from is_supported. `ops` is copied.
 * `userdata_free` (may be NULL) is called once with `type_userdata` when the library no longer
 * needs it: at once when the add is refused, else when the builder or the last registry and
 * instance holding the type are gone. */
PRISM_API PrismError prism_registry_builder_add_backend(PrismRegistryBuilder* builder, const char* name,
                                                        int priority, uint64_t features,
                                                        const PrismBackendOps* ops, void* type_userdata,
                                                        void (*userdata_free)(void* type_userdata),
                                                        PrismBackendId* out_id);
/* Ends registration; the builder stays to be freed with prism_registry_builder_free. */
PRISM_API PrismRegistry* prism_registry_freeze(PrismRegistryBuilder* builder);
PRISM_API void prism_registry_builder_free(PrismRegistryBuilder* builder);
PRISM_API void prism_registry_release(PrismRegistry* registry);

#ifdef __cplusplus
}
#endif

#endif /* PRISM_H */
