/* SPDX-License-Identifier: MIT */
/* The scriptable "Test" backend and the test switches (prism_testing.h). It records every
 * call, answers scripted error codes, and renders scripted audio blocks. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "prism_internal.h"
#include "prism_testing.h"

#define MAX_FAILURES 32

typedef struct Failure {
  char operation[32];
  PrismError code;
} Failure;

static struct {
  pthread_mutex_t mutex;
  bool enabled;
  int orca;
  bool supported;
  bool features_set;
  uint64_t features;
  Failure failures[MAX_FAILURES];
  size_t failure_count;
  size_t audio_blocks, audio_count, audio_channels, audio_rate;
  char** calls;
  size_t call_count, call_capacity;
} g = {.mutex = PTHREAD_MUTEX_INITIALIZER, .orca = -1, .supported = true};

typedef struct TestInstance {
  float volume, rate, pitch;
  size_t voice;
  bool paused;
} TestInstance;

static const char* const VOICE_NAMES[] = {"Alpha", "Beta"};
static const char* const VOICE_LANGUAGES[] = {"en-US", "fr-FR"};

/* Records the call and answers the scripted code for it (PRISM_OK unless scripted). */
static PrismError record(const char* operation, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static PrismError record(const char* operation, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  pthread_mutex_lock(&g.mutex);
  if (g.call_count == g.call_capacity) {
    size_t capacity = g.call_capacity != 0 ? g.call_capacity * 2 : 16;
    char** grown = realloc(g.calls, capacity * sizeof *grown);
    if (grown != NULL) {
      g.calls = grown;
      g.call_capacity = capacity;
    }
  }
  if (g.call_count < g.call_capacity) g.calls[g.call_count++] = strdup(text);
  PrismError code = PRISM_OK;
  for (size_t i = 0; i < g.failure_count; ++i) {
    if (strcmp(g.failures[i].operation, operation) == 0) code = g.failures[i].code;
  }
  pthread_mutex_unlock(&g.mutex);
  return code;
}

static void* test_create(void* type_userdata) {
  TestInstance* self = calloc(1, sizeof *self);
  if (self == NULL) return NULL;
  self->volume = self->rate = self->pitch = 0.5f;
  return self;
}

static void test_destroy(void* instance) {
  (void)record("destroy", "destroy");
  free(instance);
}

static PrismError test_initialize(void* instance) { return record("initialize", "initialize"); }

static bool test_is_supported(void* instance) {
  pthread_mutex_lock(&g.mutex);
  bool supported = g.supported;
  pthread_mutex_unlock(&g.mutex);
  return supported;
}

static PrismError test_speak(void* instance, const char* text, bool interrupt) {
  return record("speak", "speak|%s|%d", text, interrupt ? 1 : 0);
}

static PrismError test_output(void* instance, const char* text, bool interrupt) {
  return record("output", "output|%s|%d", text, interrupt ? 1 : 0);
}

static PrismError test_braille(void* instance, const char* text) {
  return record("braille", "braille|%s", text);
}

static PrismError test_speak_to_memory(void* instance, const char* text, PrismAudioCallback callback,
                                       void* userdata) {
  PrismError code = record("speak_to_memory", "speak_to_memory|%s", text);
  pthread_mutex_lock(&g.mutex);
  size_t blocks = g.audio_blocks, count = g.audio_count, channels = g.audio_channels, rate = g.audio_rate;
  pthread_mutex_unlock(&g.mutex);
  float* samples = count > 0 ? malloc(count * sizeof *samples) : NULL;
  if (count > 0 && samples == NULL) return PRISM_ERROR_MEMORY_FAILURE;
  for (size_t block = 0; block < blocks; ++block) {
    for (size_t j = 0; j < count; ++j) samples[j] = (float)block + (float)j / 1000.0f;
    callback(userdata, samples, count, channels, rate);
  }
  free(samples);
  return code;
}

static PrismError test_stop(void* instance) { return record("stop", "stop"); }

static PrismError test_pause(void* instance) {
  TestInstance* self = instance;
  PrismError code = record("pause", "pause");
  if (code != PRISM_OK) return code;
  if (self->paused) return PRISM_ERROR_ALREADY_PAUSED;
  self->paused = true;
  return PRISM_OK;
}

static PrismError test_resume(void* instance) {
  TestInstance* self = instance;
  PrismError code = record("resume", "resume");
  if (code != PRISM_OK) return code;
  if (!self->paused) return PRISM_ERROR_NOT_PAUSED;
  self->paused = false;
  return PRISM_OK;
}

static PrismError test_is_speaking(void* instance, bool* out) {
  PrismError code = record("is_speaking", "is_speaking");
  if (code == PRISM_OK) *out = false;
  return code;
}

#define TEST_FLOAT_PROPERTY(field)                                               \
  static PrismError test_set_##field(void* instance, float value) {              \
    PrismError code = record("set_" #field, "set_" #field "|%g", (double)value); \
    if (code == PRISM_OK) ((TestInstance*)instance)->field = value;              \
    return code;                                                                 \
  }                                                                              \
  static PrismError test_get_##field(void* instance, float* out) {               \
    PrismError code = record("get_" #field, "get_" #field);                      \
    if (code == PRISM_OK) *out = ((TestInstance*)instance)->field;               \
    return code;                                                                 \
  }
TEST_FLOAT_PROPERTY(volume)
TEST_FLOAT_PROPERTY(rate)
TEST_FLOAT_PROPERTY(pitch)
#undef TEST_FLOAT_PROPERTY

static PrismError test_refresh_voices(void* instance) { return record("refresh_voices", "refresh_voices"); }

static PrismError test_count_voices(void* instance, size_t* out) {
  PrismError code = record("count_voices", "count_voices");
  if (code == PRISM_OK) *out = 2;
  return code;
}

static PrismError test_get_voice_name(void* instance, size_t index, const char** out) {
  PrismError code = record("get_voice_name", "get_voice_name|%zu", index);
  if (code != PRISM_OK) return code;
  if (index >= 2) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  *out = VOICE_NAMES[index];
  return PRISM_OK;
}

static PrismError test_get_voice_language(void* instance, size_t index, const char** out) {
  PrismError code = record("get_voice_language", "get_voice_language|%zu", index);
  if (code != PRISM_OK) return code;
  if (index >= 2) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  *out = VOICE_LANGUAGES[index];
  return PRISM_OK;
}

static PrismError test_set_voice(void* instance, size_t index) {
  PrismError code = record("set_voice", "set_voice|%zu", index);
  if (code != PRISM_OK) return code;
  if (index >= 2) return PRISM_ERROR_VOICE_NOT_FOUND;
  ((TestInstance*)instance)->voice = index;
  return PRISM_OK;
}

static PrismError test_get_voice(void* instance, size_t* out) {
  PrismError code = record("get_voice", "get_voice");
  if (code == PRISM_OK) *out = ((TestInstance*)instance)->voice;
  return code;
}

#define TEST_AUDIO_GETTER(name, field)                         \
  static PrismError test_##name(void* instance, size_t* out) { \
    PrismError code = record(#name, #name);                    \
    if (code != PRISM_OK) return code;                         \
    pthread_mutex_lock(&g.mutex);                              \
    *out = field;                                              \
    pthread_mutex_unlock(&g.mutex);                            \
    return PRISM_OK;                                           \
  }
TEST_AUDIO_GETTER(get_channels, g.audio_channels)
TEST_AUDIO_GETTER(get_sample_rate, g.audio_rate)
TEST_AUDIO_GETTER(get_bit_depth, (size_t)32)
#undef TEST_AUDIO_GETTER

static PrismBackendType g_type = {
    .id = PRISM_TESTING_BACKEND_ID,
    .name = PRISM_TESTING_BACKEND_NAME,
    .priority = 1,
    .ops = {.create = test_create,
            .destroy = test_destroy,
            .initialize = test_initialize,
            .is_supported = test_is_supported,
            .speak = test_speak,
            .speak_to_memory = test_speak_to_memory,
            .braille = test_braille,
            .output = test_output,
            .stop = test_stop,
            .pause = test_pause,
            .resume = test_resume,
            .is_speaking = test_is_speaking,
            .set_volume = test_set_volume,
            .get_volume = test_get_volume,
            .set_rate = test_set_rate,
            .get_rate = test_get_rate,
            .set_pitch = test_set_pitch,
            .get_pitch = test_get_pitch,
            .refresh_voices = test_refresh_voices,
            .count_voices = test_count_voices,
            .get_voice_name = test_get_voice_name,
            .get_voice_language = test_get_voice_language,
            .set_voice = test_set_voice,
            .get_voice = test_get_voice,
            .get_channels = test_get_channels,
            .get_sample_rate = test_get_sample_rate,
            .get_bit_depth = test_get_bit_depth},
};

const PrismBackendType* prism_testing_type(void) {
  pthread_mutex_lock(&g.mutex);
  bool enabled = g.enabled;
  g_type.features = g.features_set ? g.features : prism_features_of_ops(&g_type.ops);
  pthread_mutex_unlock(&g.mutex);
  return enabled ? &g_type : NULL;
}

int prism_testing_orca_state(void) {
  pthread_mutex_lock(&g.mutex);
  int state = g.orca;
  pthread_mutex_unlock(&g.mutex);
  return state;
}

void prism_testing_enable(bool enabled) {
  pthread_mutex_lock(&g.mutex);
  g.enabled = enabled;
  pthread_mutex_unlock(&g.mutex);
}

void prism_testing_force_orca(int state) {
  pthread_mutex_lock(&g.mutex);
  g.orca = state < 0 ? -1 : (state > 0 ? 1 : 0);
  pthread_mutex_unlock(&g.mutex);
}

void prism_testing_reset(void) {
  pthread_mutex_lock(&g.mutex);
  for (size_t i = 0; i < g.call_count; ++i) free(g.calls[i]);
  g.call_count = 0;
  g.failure_count = 0;
  g.supported = true;
  g.features_set = false;
  g.audio_blocks = g.audio_count = g.audio_channels = g.audio_rate = 0;
  pthread_mutex_unlock(&g.mutex);
}

void prism_testing_fail(const char* operation, PrismError code) {
  if (operation == NULL) return;
  pthread_mutex_lock(&g.mutex);
  size_t i = 0;
  while (i < g.failure_count && strcmp(g.failures[i].operation, operation) != 0) ++i;
  if (code == PRISM_OK) {
    if (i < g.failure_count) g.failures[i] = g.failures[--g.failure_count];
  } else if (i < g.failure_count) {
    g.failures[i].code = code;
  } else if (g.failure_count < MAX_FAILURES) {
    snprintf(g.failures[i].operation, sizeof g.failures[i].operation, "%s", operation);
    g.failures[i].code = code;
    ++g.failure_count;
  }
  pthread_mutex_unlock(&g.mutex);
}

void prism_testing_set_supported(bool supported) {
  pthread_mutex_lock(&g.mutex);
  g.supported = supported;
  pthread_mutex_unlock(&g.mutex);
}

void prism_testing_set_features(uint64_t features) {
  pthread_mutex_lock(&g.mutex);
  g.features = features & ~PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME;
  g.features_set = true;
  pthread_mutex_unlock(&g.mutex);
}

void prism_testing_set_audio(size_t blocks, size_t count, size_t channels, size_t sample_rate) {
  pthread_mutex_lock(&g.mutex);
  g.audio_blocks = blocks;
  g.audio_count = count;
  g.audio_channels = channels;
  g.audio_rate = sample_rate;
  pthread_mutex_unlock(&g.mutex);
}

size_t prism_testing_call_count(void) {
  pthread_mutex_lock(&g.mutex);
  size_t count = g.call_count;
  pthread_mutex_unlock(&g.mutex);
  return count;
}

const char* prism_testing_call_at(size_t index) {
  pthread_mutex_lock(&g.mutex);
  const char* call = index < g.call_count ? g.calls[index] : NULL;
  pthread_mutex_unlock(&g.mutex);
  return call;
}

void prism_testing_log(PrismLogLevel level, const char* source, const char* message) {
  prism_log_raw(level, source, message);
}
