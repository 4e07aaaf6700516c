/* SPDX-License-Identifier: MIT */
/* Backend instances: one dispatch path for built-in, test and custom backend types. */
#include <stdlib.h>

#include "prism_internal.h"

/* Turns a backend type's table of function pointers into live, reference-counted instances and
   routes the public prism_backend_ calls to them. Each operation first passes shared checks for a
   non-NULL handle, a completed initialize and a non-NULL table entry, then hands the backend's own
   result straight back. An instance whose type lives in a registry holds a counted reference to
   that registry. No lock is taken here; only the reference counts are atomic. */
uint64_t prism_features_of_ops(const PrismBackendOps* ops) {
  uint64_t bits = 0;
/* The first argument is substituted as the member name. A table with only speak and stop gives bit
   2 plus bit 7, so 0x4 + 0x80 = 0x84. create, destroy and initialize have no row because no
   feature bit exists for them, and runtime support is asked afresh in prism_backend_get_features. */
#define PRISM_BIT_IF(op, bit) \
  if (ops->op != NULL) bits |= (bit)
  PRISM_BIT_IF(speak, PRISM_FEATURE_SPEAK);
  PRISM_BIT_IF(speak_to_memory, PRISM_FEATURE_SPEAK_TO_MEMORY);
  PRISM_BIT_IF(braille, PRISM_FEATURE_BRAILLE);
  PRISM_BIT_IF(output, PRISM_FEATURE_OUTPUT);
  PRISM_BIT_IF(is_speaking, PRISM_FEATURE_IS_SPEAKING);
  PRISM_BIT_IF(stop, PRISM_FEATURE_STOP);
  PRISM_BIT_IF(pause, PRISM_FEATURE_PAUSE);
  PRISM_BIT_IF(resume, PRISM_FEATURE_RESUME);
  PRISM_BIT_IF(set_volume, PRISM_FEATURE_SET_VOLUME);
  PRISM_BIT_IF(get_volume, PRISM_FEATURE_GET_VOLUME);
  PRISM_BIT_IF(set_rate, PRISM_FEATURE_SET_RATE);
  PRISM_BIT_IF(get_rate, PRISM_FEATURE_GET_RATE);
  PRISM_BIT_IF(set_pitch, PRISM_FEATURE_SET_PITCH);
  PRISM_BIT_IF(get_pitch, PRISM_FEATURE_GET_PITCH);
  PRISM_BIT_IF(refresh_voices, PRISM_FEATURE_REFRESH_VOICES);
  PRISM_BIT_IF(count_voices, PRISM_FEATURE_COUNT_VOICES);
  PRISM_BIT_IF(get_voice_name, PRISM_FEATURE_GET_VOICE_NAME);
  PRISM_BIT_IF(get_voice_language, PRISM_FEATURE_GET_VOICE_LANGUAGE);
  PRISM_BIT_IF(get_voice, PRISM_FEATURE_GET_VOICE);
  PRISM_BIT_IF(set_voice, PRISM_FEATURE_SET_VOICE);
  PRISM_BIT_IF(get_channels, PRISM_FEATURE_GET_CHANNELS);
  PRISM_BIT_IF(get_sample_rate, PRISM_FEATURE_GET_SAMPLE_RATE);
  PRISM_BIT_IF(get_bit_depth, PRISM_FEATURE_GET_BIT_DEPTH);
#undef PRISM_BIT_IF
  return bits;
}

/* Returns an uninitialised instance with one reference, owned by the caller, or NULL. `registry`
   has to be the one whose array holds `type`, or NULL when the type does not come from a registry. */
PrismBackend* prism_backend_new(const PrismBackendType* type, PrismRegistry* registry) {
  PrismBackend* backend = calloc(1, sizeof *backend);
  if (backend == NULL) return NULL;
  backend->type = type;
  backend->instance = type->ops.create(type->type_userdata);
  /* A NULL instance counts as failure, so the other operations never receive one and destroy is
     not called for it. */
  if (backend->instance == NULL) {
    prism_log(PRISM_LOG_LEVEL_WARN, "registry", "backend %s could not be created", type->name);
    free(backend);
    return NULL;
  }
  atomic_init(&backend->refs, 1);
  /* Taken only once create has succeeded, so the failure path above has nothing to give back.
     `type` points into the registry's array, which must therefore outlive this instance. */
  if (registry != NULL) {
    atomic_fetch_add(&registry->refs, 1);
    backend->registry = registry;
  }
  return backend;
}

/* Asks the backend anew on each call and needs no prior initialize: the search for the best
   backend and the polling thread both use it on instances that were only just created. `backend`
   must not be NULL. */
bool prism_backend_supported_now(PrismBackend* backend) {
  if (backend->type->ops.is_supported == NULL) return true;
  return backend->type->ops.is_supported(backend->instance);
}

void prism_backend_free(PrismBackend* backend) {
  if (backend == NULL) return;
  /* The subtraction yields the value before it, so 1 means this was the last reference. With two
     holders the first free sees 2 and returns; the second sees 1 and tears the instance down. */
  if (atomic_fetch_sub(&backend->refs, 1) != 1) return;
  if (backend->type->ops.destroy != NULL) backend->type->ops.destroy(backend->instance);
  /* Has to follow destroy: dropping the last registry reference frees the array that holds the
     type and its ops, so backend->type must not be read after this. */
  if (backend->registry != NULL) prism_registry_release(backend->registry);
  free(backend);
}

PrismError prism_backend_initialize(PrismBackend* backend) {
  if (backend == NULL) return PRISM_ERROR_INVALID_PARAM;
  if (backend->initialized) return PRISM_ERROR_ALREADY_INITIALIZED;
  if (backend->type->ops.initialize != NULL) {
    PrismError result = backend->type->ops.initialize(backend->instance);
    if (result != PRISM_OK) return result;
  }
  /* Set only on success, so a failed initialize can be tried again on the same instance. */
  backend->initialized = true;
  return PRISM_OK;
}

const char* prism_backend_name(PrismBackend* backend) { return backend != NULL ? backend->type->name : NULL; }

uint64_t prism_backend_get_features(PrismBackend* backend) {
  if (backend == NULL) return 0;
  uint64_t bits = backend->type->features;
  /* With stored bits 0x84 the answer is 0x85 while the backend reports support and 0x84 while it
     does not, so two calls can differ. */
  if (prism_backend_supported_now(backend)) bits |= PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME;
  return bits;
}

/* Every operation but initialize needs an initialised instance and an implementation. */
#define PRISM_CHECK(backend, op)                                             \
  do {                                                                       \
    if ((backend) == NULL) return PRISM_ERROR_INVALID_PARAM;                 \
    if (!(backend)->initialized) return PRISM_ERROR_NOT_INITIALIZED;         \
    if ((backend)->type->ops.op == NULL) return PRISM_ERROR_NOT_IMPLEMENTED; \
  } while (0)

/* NULL is tested first because the validator reads through the pointer. An empty string passes and
   reaches the backend. */
#define PRISM_CHECK_TEXT(text)                                    \
  do {                                                            \
    if ((text) == NULL) return PRISM_ERROR_INVALID_PARAM;         \
    if (!prism_utf8_valid(text)) return PRISM_ERROR_INVALID_UTF8; \
  } while (0)

#define PRISM_CHECK_OUT(out)                             \
  do {                                                   \
    if ((out) == NULL) return PRISM_ERROR_INVALID_PARAM; \
  } while (0)

/* The order of the checks decides which error wins: NULL text on an uninitialised backend gives
   PRISM_ERROR_NOT_INITIALIZED, not PRISM_ERROR_INVALID_PARAM. */
PrismError prism_backend_speak(PrismBackend* backend, const char* text, bool interrupt) {
  PRISM_CHECK(backend, speak);
  PRISM_CHECK_TEXT(text);
  return backend->type->ops.speak(backend->instance, text, interrupt);
}

/* There is no fallback to speak or braille: a type without its own output entry answers
   PRISM_ERROR_NOT_IMPLEMENTED. */
PrismError prism_backend_output(PrismBackend* backend, const char* text, bool interrupt) {
  PRISM_CHECK(backend, output);
  PRISM_CHECK_TEXT(text);
  return backend->type->ops.output(backend->instance, text, interrupt);
}

PrismError prism_backend_braille(PrismBackend* backend, const char* text) {
  PRISM_CHECK(backend, braille);
  PRISM_CHECK_TEXT(text);
  return backend->type->ops.braille(backend->instance, text);
}

PrismError prism_backend_speak_to_memory(PrismBackend* backend, const char* text, PrismAudioCallback callback,
                                         void* userdata) {
  PRISM_CHECK(backend, speak_to_memory);
  PRISM_CHECK_TEXT(text);
  /* Tested after the text, so invalid UTF-8 is reported even when the callback is missing too. */
  if (callback == NULL) return PRISM_ERROR_INVALID_PARAM;
  return backend->type->ops.speak_to_memory(backend->instance, text, callback, userdata);
}

/* Defines a whole public function that takes nothing but the handle. `op` names both the table
   entry that is checked and the one that is called, so the two cannot drift apart. */
#define PRISM_PLAIN(fn, op)                          \
  PrismError fn(PrismBackend* backend) {             \
    PRISM_CHECK(backend, op);                        \
    return backend->type->ops.op(backend->instance); \
  }
PRISM_PLAIN(prism_backend_stop, stop)
PRISM_PLAIN(prism_backend_pause, pause)
PRISM_PLAIN(prism_backend_resume, resume)
PRISM_PLAIN(prism_backend_refresh_voices, refresh_voices)
#undef PRISM_PLAIN

#define PRISM_GETTER(fn, op, value_type)                  \
  PrismError fn(PrismBackend* backend, value_type* out) { \
    PRISM_CHECK(backend, op);                             \
    PRISM_CHECK_OUT(out);                                 \
    return backend->type->ops.op(backend->instance, out); \
  }
PRISM_GETTER(prism_backend_is_speaking, is_speaking, bool)
PRISM_GETTER(prism_backend_get_volume, get_volume, float)
PRISM_GETTER(prism_backend_get_rate, get_rate, float)
PRISM_GETTER(prism_backend_get_pitch, get_pitch, float)
PRISM_GETTER(prism_backend_count_voices, count_voices, size_t)
PRISM_GETTER(prism_backend_get_voice, get_voice, size_t)
PRISM_GETTER(prism_backend_get_channels, get_channels, size_t)
PRISM_GETTER(prism_backend_get_sample_rate, get_sample_rate, size_t)
PRISM_GETTER(prism_backend_get_bit_depth, get_bit_depth, size_t)
#undef PRISM_GETTER

#define PRISM_SETTER(fn, op, value_type)                    \
  PrismError fn(PrismBackend* backend, value_type value) {  \
    PRISM_CHECK(backend, op);                               \
    return backend->type->ops.op(backend->instance, value); \
  }
PRISM_SETTER(prism_backend_set_volume, set_volume, float)
PRISM_SETTER(prism_backend_set_rate, set_rate, float)
PRISM_SETTER(prism_backend_set_pitch, set_pitch, float)
PRISM_SETTER(prism_backend_set_voice, set_voice, size_t)
#undef PRISM_SETTER

PrismError prism_backend_get_voice_name(PrismBackend* backend, size_t index, const char** out) {
  /* The index is passed on unchecked, since only the backend knows its voice list; an index past
     the end is for its function to refuse. */
  PRISM_CHECK(backend, get_voice_name);
  PRISM_CHECK_OUT(out);
  return backend->type->ops.get_voice_name(backend->instance, index, out);
}

PrismError prism_backend_get_voice_language(PrismBackend* backend, size_t index, const char** out) {
  PRISM_CHECK(backend, get_voice_language);
  PRISM_CHECK_OUT(out);
  return backend->type->ops.get_voice_language(backend->instance, index, out);
}
