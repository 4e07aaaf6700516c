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
#include <libspeechd.h>
#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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
  while (*argv1 == '-' && (ssize_t)(argv1 - text) < length)
    argv1 += strlen(argv1) + 1; /* interpreter flags */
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

/* ---- the speaker thread -------------------------------------------------------------
 *
 * libspeechd blocks until the daemon answers, and a daemon that accepts a connection and then
 * hangs would hang the caller with it, which is usually the GUI thread. So each instance owns
 * one speaker thread that alone talks to the daemon, fed by a bounded queue kept in call
 * order; a caller waits for its request a limited time. A request that overruns it fails and
 * is logged, the instance counts as stalled until its thread comes back, and while any
 * speaker thread of the process is stuck, new connections fail at once instead of each
 * waiting out the limit again. A stuck thread ends by itself when the daemon answers or goes. */

enum { SPEAKER_QUEUE_LIMIT = 32, OPEN_TIME_LIMIT_MS = 3000, CALL_TIME_LIMIT_MS = 1000 };

static atomic_int g_stuck_speakers;

typedef struct SpeechdInstance SpeechdInstance;
typedef struct SpeakerJob SpeakerJob;
typedef PrismError (*SpeakerWork)(SpeechdInstance* self, SpeakerJob* job);

struct SpeakerJob {
  SpeakerWork work;
  const char* what;      /* names the request in the log */
  PrismError late_error; /* the answer when the daemon is too slow */
  char* text;            /* owned copy */
  bool interrupt;
  float value;
  size_t index;
  const char* out_text;
  PrismError result;
  bool done;
  bool abandoned; /* the caller gave up: whoever sees it last frees the job */
  SpeakerJob* next;
};

struct SpeechdInstance {
  bool orca;
  /* Owned by the speaker thread. */
  SPDConnection* connection;
  SPDVoice** voices;
  size_t voice_count;
  /* Shared, under `mutex`. */
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  pthread_t thread;
  bool thread_started;
  SpeakerJob* head;
  SpeakerJob* tail;
  size_t queued;
  bool connected;
  bool stalled; /* a request outlived its limit and the thread has not come back yet */
  bool closing;
  bool finished;
  bool detached; /* destroy stopped waiting: the thread frees the instance when it ends */
  size_t voice;
  bool voice_chosen;
};

static void deadline_after(struct timespec* at, int milliseconds) {
  clock_gettime(CLOCK_MONOTONIC, at);
  at->tv_sec += milliseconds / 1000;
  at->tv_nsec += (long)(milliseconds % 1000) * 1000000L;
  if (at->tv_nsec >= 1000000000L) {
    at->tv_sec += 1;
    at->tv_nsec -= 1000000000L;
  }
}

static void free_job(SpeakerJob* job) {
  if (job == NULL) return;
  free(job->text);
  free(job);
}

static void forget_voices(SpeechdInstance* self) {
  if (self->voices != NULL) free_spd_voices(self->voices);
  self->voices = NULL;
  self->voice_count = 0;
}

static void free_instance(SpeechdInstance* self) {
  pthread_mutex_destroy(&self->mutex);
  pthread_cond_destroy(&self->changed);
  free(self);
}

static PrismError work_open(SpeechdInstance* self, SpeakerJob* job);
static PrismError work_probe(SpeechdInstance* self, SpeakerJob* job);

static void* speaker_main(void* argument) {
  SpeechdInstance* self = argument;
  pthread_mutex_lock(&self->mutex);
  for (;;) {
    while (self->head == NULL && !self->closing) pthread_cond_wait(&self->changed, &self->mutex);
    SpeakerJob* job = self->head;
    if (job == NULL) break; /* closing, nothing left */
    self->head = job->next;
    if (self->head == NULL) self->tail = NULL;
    --self->queued;
    if (job->abandoned) { /* its caller was told it failed: saying it late would confuse */
      free_job(job);
      continue;
    }
    pthread_mutex_unlock(&self->mutex);
    /* Without a connection only connecting makes sense. */
    bool can_run = self->connection != NULL || job->work == work_open || job->work == work_probe;
    PrismError result = can_run ? job->work(self, job) : PRISM_ERROR_BACKEND_NOT_AVAILABLE;
    pthread_mutex_lock(&self->mutex);
    self->connected = self->connection != NULL;
    if (self->stalled) {
      self->stalled = false;
      atomic_fetch_sub(&g_stuck_speakers, 1);
    }
    job->result = result;
    job->done = true;
    if (job->abandoned) free_job(job);
    pthread_cond_broadcast(&self->changed);
  }
  pthread_mutex_unlock(&self->mutex);

  forget_voices(self);
  if (self->connection != NULL) spd_close(self->connection);
  self->connection = NULL;

  pthread_mutex_lock(&self->mutex);
  self->finished = true;
  bool detached = self->detached;
  pthread_cond_broadcast(&self->changed);
  pthread_mutex_unlock(&self->mutex);
  if (detached) free_instance(self);
  return NULL;
}

static const char* source_of(const SpeechdInstance* self) { return self->orca ? "orca" : "speechd"; }

/* Hands `job` to the speaker thread and waits at most `limit_ms` for its answer. The job is
 * freed here, or by the thread when it was given up. */
static PrismError run_job(SpeechdInstance* self, SpeakerJob* job, int limit_ms) {
  pthread_mutex_lock(&self->mutex);
  const char* refusal = NULL;
  if (self->stalled) {
    refusal = "speech-dispatcher is still not answering";
  } else if (self->queued >= SPEAKER_QUEUE_LIMIT) {
    refusal = "too many speech requests are waiting";
  } else if (!self->thread_started) {
    if (pthread_create(&self->thread, NULL, speaker_main, self) == 0) {
      self->thread_started = true;
    } else {
      refusal = "the speech thread could not be started";
    }
  }
  if (refusal != NULL) {
    pthread_mutex_unlock(&self->mutex);
    prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "%s; %s skipped", refusal, job->what);
    PrismError error = job->late_error;
    free_job(job);
    return error;
  }
  if (self->tail != NULL) {
    self->tail->next = job;
  } else {
    self->head = job;
  }
  self->tail = job;
  ++self->queued;
  pthread_cond_broadcast(&self->changed);

  struct timespec deadline;
  deadline_after(&deadline, limit_ms);
  while (!job->done) {
    if (pthread_cond_timedwait(&self->changed, &self->mutex, &deadline) == ETIMEDOUT) break;
  }
  if (job->done) {
    pthread_mutex_unlock(&self->mutex);
    return PRISM_OK; /* the caller reads the answer, then frees the job */
  }
  job->abandoned = true;
  if (!self->stalled) {
    self->stalled = true;
    atomic_fetch_add(&g_stuck_speakers, 1);
  }
  const char* what = job->what;
  PrismError error = job->late_error;
  pthread_mutex_unlock(&self->mutex);
  prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "speech-dispatcher did not answer within %d ms; %s failed",
            limit_ms, what);
  return error;
}

static SpeakerJob* new_job(SpeakerWork work, const char* what, PrismError late_error) {
  SpeakerJob* job = calloc(1, sizeof *job);
  if (job == NULL) return NULL;
  job->work = work;
  job->what = what;
  job->late_error = late_error;
  return job;
}

/* Runs a job built by the caller; `*out` receives the finished job (to read and free) or NULL
 * when the answer is an error that came without one. */
static PrismError call(SpeechdInstance* self, SpeakerJob* job, int limit_ms, SpeakerJob** out) {
  *out = NULL;
  if (job == NULL) return PRISM_ERROR_MEMORY_FAILURE;
  PrismError waited = run_job(self, job, limit_ms);
  if (waited != PRISM_OK) return waited;
  *out = job;
  return job->result;
}

/* ---- speech-dispatcher connection --------------------------------------------------- */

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
  if (self == NULL) return NULL;
  self->orca = type_userdata != NULL;
  pthread_mutex_init(&self->mutex, NULL);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC); /* limits ignore clock changes */
  pthread_cond_init(&self->changed, &attr);
  pthread_condattr_destroy(&attr);
  return self;
}

static void speechd_destroy(void* instance) {
  SpeechdInstance* self = instance;
  pthread_mutex_lock(&self->mutex);
  self->closing = true;
  pthread_cond_broadcast(&self->changed);
  if (!self->thread_started) {
    pthread_mutex_unlock(&self->mutex);
    free_instance(self);
    return;
  }
  /* A stalled thread is not waited for; an idle one closes its connection at once. */
  if (!self->stalled) {
    struct timespec deadline;
    deadline_after(&deadline, CALL_TIME_LIMIT_MS);
    while (!self->finished) {
      if (pthread_cond_timedwait(&self->changed, &self->mutex, &deadline) == ETIMEDOUT) break;
    }
  }
  pthread_t thread = self->thread;
  if (self->finished) {
    pthread_mutex_unlock(&self->mutex);
    pthread_join(thread, NULL);
    free_instance(self);
    return;
  }
  self->detached = true;
  pthread_mutex_unlock(&self->mutex);
  pthread_detach(thread);
}

static PrismError work_open(SpeechdInstance* self, SpeakerJob* job) {
  if (self->connection == NULL) self->connection = open_connection(source_of(self));
  return self->connection != NULL ? PRISM_OK : PRISM_ERROR_BACKEND_NOT_AVAILABLE;
}

/* Whether the daemon can be reached, without keeping the connection. */
static PrismError work_probe(SpeechdInstance* self, SpeakerJob* job) {
  if (self->connection != NULL) return PRISM_OK;
  SPDConnection* probe = open_connection(source_of(self));
  if (probe == NULL) return PRISM_ERROR_BACKEND_NOT_AVAILABLE;
  spd_close(probe);
  return PRISM_OK;
}

/* A new connection is not tried while another speaker thread of the process is stuck on the
 * same daemon: the attempt would only wait out the limit again. */
static PrismError connect_job(SpeechdInstance* self, SpeakerWork work, const char* what) {
  if (atomic_load(&g_stuck_speakers) > 0) {
    prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "speech-dispatcher is still not answering; %s skipped",
              what);
    return PRISM_ERROR_BACKEND_NOT_AVAILABLE;
  }
  SpeakerJob* done = NULL;
  PrismError result =
      call(self, new_job(work, what, PRISM_ERROR_BACKEND_NOT_AVAILABLE), OPEN_TIME_LIMIT_MS, &done);
  free_job(done);
  return result;
}

static PrismError speechd_initialize(void* instance) {
  SpeechdInstance* self = instance;
  if (self->orca && !orca_running()) return PRISM_ERROR_BACKEND_NOT_AVAILABLE;
  return connect_job(self, work_open, "connecting");
}

static bool speechd_is_supported(void* instance) {
  SpeechdInstance* self = instance;
  if (self->orca) return orca_running();
  pthread_mutex_lock(&self->mutex);
  bool connected = self->connected;
  pthread_mutex_unlock(&self->mutex);
  return connected || connect_job(self, work_probe, "looking for speech-dispatcher") == PRISM_OK;
}

/* Runs one request that needs nothing back but its code. */
static PrismError simple_call(SpeechdInstance* self, SpeakerJob* job) {
  SpeakerJob* done = NULL;
  PrismError result = call(self, job, CALL_TIME_LIMIT_MS, &done);
  free_job(done);
  return result;
}

/* Orca is the one speaking on this daemon, so stopping it means cancelling every client's
 * messages; the plain backend cancels only its own. */
static int cancel(SpeechdInstance* self) {
  return self->orca ? spd_cancel_all(self->connection) : spd_cancel(self->connection);
}

static PrismError work_speak(SpeechdInstance* self, SpeakerJob* job) {
  if (job->interrupt && cancel(self) != 0) {
    prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "cancelling speech failed");
    return PRISM_ERROR_SPEAK_FAILURE;
  }
  if (spd_say(self->connection, SPD_MESSAGE, job->text) < 0) {
    prism_log(PRISM_LOG_LEVEL_WARN, source_of(self), "speech-dispatcher refused a message");
    return PRISM_ERROR_SPEAK_FAILURE;
  }
  return PRISM_OK;
}

static PrismError speechd_speak(void* instance, const char* text, bool interrupt) {
  SpeechdInstance* self = instance;
  if (self->orca && !orca_running()) return PRISM_ERROR_BACKEND_NOT_AVAILABLE;
  SpeakerJob* job = new_job(work_speak, "speaking", PRISM_ERROR_SPEAK_FAILURE);
  if (job == NULL) return PRISM_ERROR_MEMORY_FAILURE;
  job->text = strdup(text);
  job->interrupt = interrupt;
  if (job->text == NULL) {
    free_job(job);
    return PRISM_ERROR_MEMORY_FAILURE;
  }
  return simple_call(self, job);
}

static PrismError work_stop(SpeechdInstance* self, SpeakerJob* job) {
  return cancel(self) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}
static PrismError work_pause(SpeechdInstance* self, SpeakerJob* job) {
  return spd_pause(self->connection) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}
static PrismError work_resume(SpeechdInstance* self, SpeakerJob* job) {
  return spd_resume(self->connection) == 0 ? PRISM_OK : PRISM_ERROR_INTERNAL;
}

static PrismError speechd_stop(void* instance) {
  return simple_call(instance, new_job(work_stop, "stopping speech", PRISM_ERROR_INTERNAL));
}
static PrismError speechd_pause(void* instance) {
  return simple_call(instance, new_job(work_pause, "pausing speech", PRISM_ERROR_INTERNAL));
}
static PrismError speechd_resume(void* instance) {
  return simple_call(instance, new_job(work_resume, "resuming speech", PRISM_ERROR_INTERNAL));
}

/* Volume, rate and pitch are 0.0 to 1.0 here, 0.5 being the voice's normal value; the daemon
 * counts -100 to 100. The job's index tells which of the three. */
enum { SCALE_VOLUME, SCALE_RATE, SCALE_PITCH };

static PrismError work_set_scaled(SpeechdInstance* self, SpeakerJob* job) {
  static int (*const setters[])(SPDConnection*, int) = {spd_set_volume, spd_set_voice_rate,
                                                        spd_set_voice_pitch};
  return setters[job->index](self->connection, (int)lroundf(job->value * 200.0f - 100.0f)) == 0
             ? PRISM_OK
             : PRISM_ERROR_INTERNAL;
}

static PrismError work_get_scaled(SpeechdInstance* self, SpeakerJob* job) {
  static int (*const getters[])(SPDConnection*) = {spd_get_volume, spd_get_voice_rate, spd_get_voice_pitch};
  int value = getters[job->index](self->connection);
  if (value < -100 || value > 100) return PRISM_ERROR_INTERNAL;
  job->value = (float)(value + 100) / 200.0f;
  return PRISM_OK;
}

static PrismError set_scaled(SpeechdInstance* self, size_t which, float value) {
  if (!(value >= 0.0f && value <= 1.0f)) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  SpeakerJob* job = new_job(work_set_scaled, "changing the voice", PRISM_ERROR_INTERNAL);
  if (job != NULL) {
    job->index = which;
    job->value = value;
  }
  return simple_call(self, job);
}

static PrismError get_scaled(SpeechdInstance* self, size_t which, float* out) {
  SpeakerJob* job = new_job(work_get_scaled, "reading the voice", PRISM_ERROR_INTERNAL);
  if (job != NULL) job->index = which;
  SpeakerJob* done = NULL;
  PrismError result = call(self, job, CALL_TIME_LIMIT_MS, &done);
  if (result == PRISM_OK) *out = done->value;
  free_job(done);
  return result;
}

static PrismError speechd_set_volume(void* instance, float value) {
  return set_scaled(instance, SCALE_VOLUME, value);
}
static PrismError speechd_get_volume(void* instance, float* out) {
  return get_scaled(instance, SCALE_VOLUME, out);
}
static PrismError speechd_set_rate(void* instance, float value) {
  return set_scaled(instance, SCALE_RATE, value);
}
static PrismError speechd_get_rate(void* instance, float* out) {
  return get_scaled(instance, SCALE_RATE, out);
}
static PrismError speechd_set_pitch(void* instance, float value) {
  return set_scaled(instance, SCALE_PITCH, value);
}
static PrismError speechd_get_pitch(void* instance, float* out) {
  return get_scaled(instance, SCALE_PITCH, out);
}

/* Voices are listed once and kept until refreshed; these run on the speaker thread. */
static PrismError refresh_voices(SpeechdInstance* self) {
  forget_voices(self);
  self->voices = spd_list_synthesis_voices(self->connection);
  if (self->voices == NULL) return PRISM_ERROR_NO_VOICES;
  while (self->voices[self->voice_count] != NULL) ++self->voice_count;
  return PRISM_OK;
}

static PrismError ensure_voices(SpeechdInstance* self) {
  return self->voices != NULL ? PRISM_OK : refresh_voices(self);
}

static PrismError work_refresh_voices(SpeechdInstance* self, SpeakerJob* job) { return refresh_voices(self); }

static PrismError work_count_voices(SpeechdInstance* self, SpeakerJob* job) {
  PrismError result = ensure_voices(self);
  if (result == PRISM_OK) job->index = self->voice_count;
  return result;
}

enum { VOICE_NAME, VOICE_LANGUAGE };

/* The job's index is the voice; its value tells which text (name or language) is wanted. */
static PrismError work_voice_text(SpeechdInstance* self, SpeakerJob* job) {
  PrismError result = ensure_voices(self);
  if (result != PRISM_OK) return result;
  if (job->index >= self->voice_count) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  const SPDVoice* voice = self->voices[job->index];
  job->out_text = job->value == VOICE_NAME ? voice->name : voice->language;
  return PRISM_OK;
}

static PrismError work_set_voice(SpeechdInstance* self, SpeakerJob* job) {
  PrismError result = ensure_voices(self);
  if (result != PRISM_OK) return result;
  if (job->index >= self->voice_count) return PRISM_ERROR_RANGE_OUT_OF_BOUNDS;
  if (spd_set_synthesis_voice(self->connection, self->voices[job->index]->name) != 0) {
    return PRISM_ERROR_VOICE_NOT_FOUND;
  }
  pthread_mutex_lock(&self->mutex);
  self->voice = job->index;
  self->voice_chosen = true;
  pthread_mutex_unlock(&self->mutex);
  return PRISM_OK;
}

static PrismError speechd_refresh_voices(void* instance) {
  return simple_call(instance, new_job(work_refresh_voices, "listing voices", PRISM_ERROR_INTERNAL));
}

static PrismError speechd_count_voices(void* instance, size_t* out) {
  SpeakerJob* done = NULL;
  PrismError result = call(instance, new_job(work_count_voices, "listing voices", PRISM_ERROR_INTERNAL),
                           CALL_TIME_LIMIT_MS, &done);
  if (result == PRISM_OK) *out = done->index;
  free_job(done);
  return result;
}

static PrismError voice_text(SpeechdInstance* self, size_t index, int which, const char** out) {
  SpeakerJob* job = new_job(work_voice_text, "listing voices", PRISM_ERROR_INTERNAL);
  if (job != NULL) {
    job->index = index;
    job->value = (float)which;
  }
  SpeakerJob* done = NULL;
  PrismError result = call(self, job, CALL_TIME_LIMIT_MS, &done);
  if (result == PRISM_OK) *out = done->out_text;
  free_job(done);
  return result;
}

static PrismError speechd_get_voice_name(void* instance, size_t index, const char** out) {
  return voice_text(instance, index, VOICE_NAME, out);
}

static PrismError speechd_get_voice_language(void* instance, size_t index, const char** out) {
  return voice_text(instance, index, VOICE_LANGUAGE, out);
}

static PrismError speechd_set_voice(void* instance, size_t index) {
  SpeakerJob* job = new_job(work_set_voice, "choosing a voice", PRISM_ERROR_INTERNAL);
  if (job != NULL) job->index = index;
  return simple_call(instance, job);
}

static PrismError speechd_get_voice(void* instance, size_t* out) {
  SpeechdInstance* self = instance;
  pthread_mutex_lock(&self->mutex);
  bool chosen = self->voice_chosen;
  if (chosen) *out = self->voice;
  pthread_mutex_unlock(&self->mutex);
  return chosen ? PRISM_OK : PRISM_ERROR_VOICE_NOT_FOUND;
}

#define SPEECHD_OPS                                                                                         \
  .create = speechd_create, .destroy = speechd_destroy, .initialize = speechd_initialize,                   \
  .is_supported = speechd_is_supported, .speak = speechd_speak, .output = speechd_speak,                    \
  .stop = speechd_stop, .pause = speechd_pause, .resume = speechd_resume, .set_volume = speechd_set_volume, \
  .get_volume = speechd_get_volume, .set_rate = speechd_set_rate, .get_rate = speechd_get_rate,             \
  .set_pitch = speechd_set_pitch, .get_pitch = speechd_get_pitch, .refresh_voices = speechd_refresh_voices, \
  .count_voices = speechd_count_voices, .get_voice_name = speechd_get_voice_name,                           \
  .get_voice_language = speechd_get_voice_language, .set_voice = speechd_set_voice,                         \
  .get_voice = speechd_get_voice

static PrismBackendType g_builtins[] = {
    {.id = PRISM_BACKEND_ORCA,
     .name = "Orca",
     .priority = 100,
     .ops = {SPEECHD_OPS},
     .type_userdata = "orca"},
    {.id = PRISM_BACKEND_SPEECH_DISPATCHER,
     .name = "Speech Dispatcher",
     .priority = 50,
     .ops = {SPEECHD_OPS}},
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
