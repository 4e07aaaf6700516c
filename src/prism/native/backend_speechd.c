/* SPDX-License-Identifier: MIT */
/* The Linux backends: speech-dispatcher itself, and Orca, which speaks through the same
 * speech-dispatcher and counts as available only while the Orca screen reader runs.
 *
 * Whether Orca runs is read from the process table, not from the AT-SPI bus's
 * org.a11y.Status ScreenReaderEnabled property: that property follows the desktop's "screen
 * reader" setting, stays set when Orca has crashed, and is left unset when Orca is started by
 * hand or on a desktop without that setting. A process of the same user named "orca" (the
 * script itself, or the Python interpreter running it) is what the user actually hears. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <libspeechd.h>

#include "prism_internal.h"

/* ---- Orca detection ----------------------------------------------------------------- */

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

static ssize_t read_small_file(const char* path, char* buffer, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t total = 0;
  while ((size_t)total < size - 1) {
    ssize_t n = read(fd, buffer + total, size - 1 - (size_t)total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  close(fd);
  buffer[total] = 0;
  return total;
}

static bool is_orca_process(const char* pid) {
  char path[64];
  char text[4096];
  snprintf(path, sizeof path, "/proc/%s/comm", pid);
  if (read_small_file(path, text, sizeof text) > 0) {
    text[strcspn(text, "\n")] = 0;
    if (strcmp(text, "orca") == 0) return true;
  }
  /* Started as "python3 /usr/bin/orca": the script is the interpreter's first argument. */
  snprintf(path, sizeof path, "/proc/%s/cmdline", pid);
  ssize_t length = read_small_file(path, text, sizeof text);
  if (length <= 0) return false;
  const char* argv0 = text;
  if (strcmp(base_name(argv0), "orca") == 0) return true;
  if (strncmp(base_name(argv0), "python", 6) != 0) return false;
  size_t first = strlen(argv0) + 1;
  if ((ssize_t)first >= length) return false;
  const char* argv1 = text + first;
  while (*argv1 == '-' && (ssize_t)(argv1 - text) < length) argv1 += strlen(argv1) + 1; /* interpreter flags */
  return (ssize_t)(argv1 - text) < length && strcmp(base_name(argv1), "orca") == 0;
}

static bool scan_for_orca(void) {
  DIR* proc = opendir("/proc");
  if (proc == NULL) return false;
  uid_t me = getuid();
  bool found = false;
  struct dirent* entry;
  while (!found && (entry = readdir(proc)) != NULL) {
    if (!isdigit((unsigned char)entry->d_name[0])) continue;
    struct stat info;
    if (fstatat(dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != me) continue;
    found = is_orca_process(entry->d_name);
  }
  closedir(proc);
  return found;
}

static double monotonic_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* A scan reads a few files per process, so one answer serves for half a second. */
static bool orca_running(void) {
  int forced = prism_testing_orca_state();
  if (forced >= 0) return forced == 1;
  static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  static double checked_at = -1.0;
  static bool running = false;
  pthread_mutex_lock(&mutex);
  double now = monotonic_seconds();
  if (checked_at < 0.0 || now - checked_at >= 0.5) {
    running = scan_for_orca();
    checked_at = now;
  }
  bool answer = running;
  pthread_mutex_unlock(&mutex);
  return answer;
}

/* ---- speech-dispatcher connection --------------------------------------------------- */

typedef struct SpeechdInstance {
  bool orca;
  SPDConnection* connection;
  SPDVoice** voices;
  size_t voice_count;
  size_t voice;
  bool voice_chosen;
} SpeechdInstance;

static SPDConnection* open_connection(const char* source) {
  char* error = NULL;
  const char* client = program_invocation_short_name != NULL ? program_invocation_short_name : "prism";
  /* NULL address: $SPEECHD_ADDRESS or the user's default socket; the daemon is started on
   * demand, as every speech-dispatcher client does. */
  SPDConnection* connection = spd_open2(client, "prism", NULL, SPD_MODE_SINGLE, NULL, 1, &error);
  if (connection == NULL) {
    prism_log(PRISM_LOG_LEVEL_WARN, source, "speech-dispatcher connection failed: %s",
              error != NULL ? error : "no reason given");
  }
  free(error);
  return connection;
}

static void* speechd_create(void* type_userdata) {
  SpeechdInstance* self = calloc(1, sizeof *self);
  if (self != NULL) self->orca = type_userdata != NULL;
  return self;
}

static void forget_voices(SpeechdInstance* self) {
  if (self->voices != NULL) free_spd_voices(self->voices);
  self->voices = NULL;
  self->voice_count = 0;
}

static void speechd_destroy(void* instance) {
  SpeechdInstance* self = instance;
  forget_voices(self);
  if (self->connection != NULL) spd_close(self->connection);
  free(self);
}

static const char* source_of(const SpeechdInstance* self) { return self->orca ? "orca" : "speechd"; }

static PrismError speechd_initialize(void* instance) {
  SpeechdInstance* self = instance;
  if (self->orca && !orca_running()) return PRISM_ERROR_BACKEND_NOT_AVAILABLE;
  self->connection = open_connection(source_of(self));
  return self->connection != NULL ? PRISM_OK : PRISM_ERROR_BACKEND_NOT_AVAILABLE;
}

static bool speechd_is_supported(void* instance) {
  SpeechdInstance* self = instance;
  if (self->orca) return orca_running();
  if (self->connection != NULL) return true;
  SPDConnection* probe = open_connection(source_of(self));
  if (probe == NULL) return false;
  spd_close(probe);
  return true;
}

/* Orca is the one speaking on this daemon, so stopping it means cancelling every client's
 * messages; the plain backend cancels only its own. */
static int cancel(SpeechdInstance* self) {
  return self->orca ? spd_cancel_all(self->connection) : spd_cancel(self->connection);
}

static PrismError speechd_speak(void* instance, const char* text, bool interrupt) {
  SpeechdInstance* self = instance;
  if (self->orca && !orca_running()) return PRISM_ERROR_BACKEND_NOT_AVAILABLE;
  if (interrupt && cancel(self) != 0) {
    prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "cancelling speech failed");
    return PRISM_ERROR_SPEAK_FAILURE;
  }
  if (spd_say(self->connection, SPD_MESSAGE, text) < 0) {
    prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "speech-dispatcher refused a message");
    return PRISM_ERROR_SPEAK_FAILURE;
  }
  return PRISM_OK;
}

static PrismError speechd_stop(void* instance) {
  SpeechdInstance* self = instance;
  return cancel(self) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}

static PrismError speechd_pause(void* instance) {
  return spd_pause(((SpeechdInstance*)instance)->connection) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}

static PrismError speechd_resume(void* instance) {
  return spd_resume(((SpeechdInstance*)instance)->connection) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}

/* Volume, rate and pitch are 0.0 to 1.0 here, 0.5 being the voice's normal value; the daemon
 * counts -100 to 100. */
static PrismError set_scaled(SPDConnection* connection, int (*setter)(SPDConnection*, int), float value) {
  if (!(value >= 0.0f && value <= 1.0f)) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  return setter(connection, (int)lroundf(value * 200.0f - 100.0f)) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}

static PrismError get_scaled(SPDConnection* connection, int (*getter)(SPDConnection*), float* out) {
  int value = getter(connection);
  if (value < -100 || value > 100) return PRISM_ERROR_INTERNAL;
  *out = (float)(value + 100) / 200.0f;
  return PRISM_OK;
}

static PrismError speechd_set_volume(void* instance, float value) {
  return set_scaled(((SpeechdInstance*)instance)->connection, spd_set_volume, value);
}
static PrismError speechd_get_volume(void* instance, float* out) {
  return get_scaled(((SpeechdInstance*)instance)->connection, spd_get_volume, out);
}
static PrismError speechd_set_rate(void* instance, float value) {
  return set_scaled(((SpeechdInstance*)instance)->connection, spd_set_voice_rate, value);
}
static PrismError speechd_get_rate(void* instance, float* out) {
  return get_scaled(((SpeechdInstance*)instance)->connection, spd_get_voice_rate, out);
}
static PrismError speechd_set_pitch(void* instance, float value) {
  return set_scaled(((SpeechdInstance*)instance)->connection, spd_set_voice_pitch, value);
}
static PrismError speechd_get_pitch(void* instance, float* out) {
  return get_scaled(((SpeechdInstance*)instance)->connection, spd_get_voice_pitch, out);
}

static PrismError speechd_refresh_voices(void* instance) {
  SpeechdInstance* self = instance;
  forget_voices(self);
  self->voices = spd_list_synthesis_voices(self->connection);
  if (self->voices == NULL) return PRISM_ERROR_NO_VOICES;
  while (self->voices[self->voice_count] != NULL) ++self->voice_count;
  return PRISM_OK;
}

static PrismError ensure_voices(SpeechdInstance* self) {
  return self->voices != NULL ? PRISM_OK : speechd_refresh_voices(self);
}

static PrismError speechd_count_voices(void* instance, size_t* out) {
  PrismError result = ensure_voices(instance);
  if (result == PRISM_OK) *out = ((SpeechdInstance*)instance)->voice_count;
  return result;
}

static PrismError voice_at(SpeechdInstance* self, size_t index, SPDVoice** out) {
  PrismError result = ensure_voices(self);
  if (result != PRISM_OK) return result;
  if (index >= self->voice_count) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  *out = self->voices[index];
  return PRISM_OK;
}

static PrismError speechd_get_voice_name(void* instance, size_t index, const char** out) {
  SPDVoice* voice = NULL;
  PrismError result = voice_at(instance, index, &voice);
  if (result == PRISM_OK) *out = voice->name;
  return result;
}

static PrismError speechd_get_voice_language(void* instance, size_t index, const char** out) {
  SPDVoice* voice = NULL;
  PrismError result = voice_at(instance, index, &voice);
  if (result == PRISM_OK) *out = voice->language;
  return result;
}

static PrismError speechd_set_voice(void* instance, size_t index) {
  SpeechdInstance* self = instance;
  SPDVoice* voice = NULL;
  PrismError result = voice_at(self, index, &voice);
  if (result != PRISM_OK) return result;
  if (spd_set_synthesis_voice(self->connection, voice->name) != 0) return PRISM_ERROR_VOICE_NOT_FOUND;
  self->voice = index;
  self->voice_chosen = true;
  return PRISM_OK;
}

static PrismError speechd_get_voice(void* instance, size_t* out) {
  SpeechdInstance* self = instance;
  if (!self->voice_chosen) return PRISM_ERROR_VOICE_NOT_FOUND;
  *out = self->voice;
  return PRISM_OK;
}

#define SPEECHD_OPS                                                                             \
  .create = speechd_create, .destroy = speechd_destroy, .initialize = speechd_initialize,     \
  .is_supported = speechd_is_supported, .speak = speechd_speak, .output = speechd_speak,      \
  .stop = speechd_stop, .pause = speechd_pause, .resume = speechd_resume,                     \
  .set_volume = speechd_set_volume, .get_volume = speechd_get_volume,                         \
  .set_rate = speechd_set_rate, .get_rate = speechd_get_rate, .set_pitch = speechd_set_pitch, \
  .get_pitch = speechd_get_pitch, .refresh_voices = speechd_refresh_voices,                   \
  .count_voices = speechd_count_voices, .get_voice_name = speechd_get_voice_name,             \
  .get_voice_language = speechd_get_voice_language, .set_voice = speechd_set_voice,           \
  .get_voice = speechd_get_voice

static PrismBackendType g_builtins[] = {
    {.id = PRISM_BACKEND_ORCA, .name = "Orca", .priority = 100, .ops = {SPEECHD_OPS}, .type_userdata = "orca"},
    {.id = PRISM_BACKEND_SPEECH_DISPATCHER, .name = "Speech Dispatcher", .priority = 50, .ops = {SPEECHD_OPS}},
};

static void fill_features(void) {
  for (size_t i = 0; i < sizeof g_builtins / sizeof g_builtins[0]; ++i) {
    g_builtins[i].features = prism_features_of_ops(&g_builtins[i].ops);
  }
}

size_t prism_builtin_types(const PrismBackendType** out) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, fill_features);
  *out = g_builtins;
  return sizeof g_builtins / sizeof g_builtins[0];
}
