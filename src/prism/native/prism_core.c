/* SPDX-License-Identifier: MIT */
/* Contexts, the registry of backends, availability watching, the log and error texts. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "prism_internal.h"

/* ---- error texts -------------------------------------------------------------------- */

const char* prism_error_string(PrismError error) {
  /* There is no default case, so compilers that check enum switches can point out a missing code.
     A value outside the enum, such as 99, falls through to the text at the end. */
  switch (error) {
    case PRISM_OK:
      return "Success";
    case PRISM_ERROR_NOT_INITIALIZED:
      return "The backend is not initialized";
    case PRISM_ERROR_INVALID_PARAM:
      return "Invalid parameter";
    case PRISM_ERROR_NOT_IMPLEMENTED:
      return "The backend does not implement this operation";
    case PRISM_ERROR_NO_VOICES:
      return "The backend has no voices";
    case PRISM_ERROR_VOICE_NOT_FOUND:
      return "Voice not found";
    case PRISM_ERROR_SPEAK_FAILURE:
      return "The backend failed to speak";
    case PRISM_ERROR_MEMORY_FAILURE:
      return "Out of memory";
    case PRISM_ERROR_RANGE_OUT_OF_BOUNDS:
      return "Value out of range";
    case PRISM_ERROR_INTERNAL:
      return "Internal error";
    case PRISM_ERROR_NOT_SPEAKING:
      return "The backend is not speaking";
    case PRISM_ERROR_NOT_PAUSED:
      return "The backend is not paused";
    case PRISM_ERROR_ALREADY_PAUSED:
      return "The backend is already paused";
    case PRISM_ERROR_INVALID_UTF8:
      return "Text is not valid UTF-8";
    case PRISM_ERROR_INVALID_OPERATION:
      return "Operation not allowed in this state";
    case PRISM_ERROR_ALREADY_INITIALIZED:
      return "The backend is already initialized";
    case PRISM_ERROR_BACKEND_NOT_AVAILABLE:
      return "The backend is not available";
    case PRISM_ERROR_UNKNOWN:
      return "Unknown error";
    case PRISM_ERROR_INVALID_AUDIO_FORMAT:
      return "Invalid audio format";
    case PRISM_ERROR_INTERNAL_BACKEND_LIMIT_EXCEEDED:
      return "The backend's internal limit was exceeded";
    case PRISM_ERROR_BACKEND_ENTERED_UNDEFINED_STATE:
      return "The backend entered an undefined state";
  }
  return "Unknown error code";
}

/* ---- log ---------------------------------------------------------------------------- */

static pthread_mutex_t g_log_mutex = PTHREAD_MUTEX_INITIALIZER;
/* Handler and level are guarded by g_log_mutex. While fn is NULL, records are dropped. */
static PrismLogHandler g_log_handler = {NULL, NULL};
static PrismLogLevel g_log_level = PRISM_LOG_LEVEL_INFO;

/* Function and user data are swapped together under the lock, so a record never sees one handler's
   function with another's user data. */
PrismLogHandler prism_set_log_handler(PrismLogHandler handler) {
  pthread_mutex_lock(&g_log_mutex);
  PrismLogHandler previous = g_log_handler;
  g_log_handler = handler;
  pthread_mutex_unlock(&g_log_mutex);
  return previous;
}

PrismLogLevel prism_set_log_level(PrismLogLevel level) {
  pthread_mutex_lock(&g_log_mutex);
  PrismLogLevel previous = g_log_level;
  /* A level outside the enum changes nothing, but the current level is still returned. */
  if ((int)level >= PRISM_LOG_LEVEL_TRACE && (int)level <= PRISM_LOG_LEVEL_NONE) g_log_level = level;
  pthread_mutex_unlock(&g_log_mutex);
  return previous;
}

/* Records are handed over synchronously, so there is never anything left to flush. */
void prism_log_flush(void) {}

/* Removes the handler but keeps the level; logging starts again once a new handler is set. */
void prism_log_shutdown(void) {
  pthread_mutex_lock(&g_log_mutex);
  g_log_handler.fn = NULL;
  g_log_handler.userdata = NULL;
  pthread_mutex_unlock(&g_log_mutex);
}

/* Copies the handler out so that it is called without the lock held. A handler may therefore log
   or replace itself without deadlocking on this mutex. */
static bool log_handler_for(PrismLogLevel level, PrismLogHandler* handler) {
  pthread_mutex_lock(&g_log_mutex);
  *handler = g_log_handler;
  PrismLogLevel threshold = g_log_level;
  pthread_mutex_unlock(&g_log_mutex);
  /* With the threshold at INFO (2), DEBUG (1) is dropped and WARN (3) passes. NONE needs its own
     test, because a record logged at level NONE would otherwise satisfy 5 >= 5. */
  return handler->fn != NULL && threshold != PRISM_LOG_LEVEL_NONE && level >= threshold;
}

void prism_log(PrismLogLevel level, const char* source, const char* format, ...) {
  PrismLogHandler handler;
  /* Filtering comes before formatting, so dropped records cost no vsnprintf. */
  if (!log_handler_for(level, &handler)) return;
  /* Longer messages are cut to 1023 bytes plus the terminator. */
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  handler.fn(handler.userdata, level, source, text);
}

/* Passes the message on as it is: percent signs have no meaning and the length is not limited,
   unlike in prism_log. */
void prism_log_raw(PrismLogLevel level, const char* source, const char* message) {
  PrismLogHandler handler;
  if (log_handler_for(level, &handler)) handler.fn(handler.userdata, level, source, message);
}

/* ---- helpers ------------------------------------------------------------------------ */

bool prism_utf8_valid(const char* text) {
  /* Read as unsigned bytes, since plain char may be signed and bytes from 0x80 up would then
     compare as negative. */
  const unsigned char* p = (const unsigned char*)text;
  while (*p != 0) {
    unsigned c = *p;
    size_t extra;
    unsigned min;
    unsigned cp;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      /* The lead byte fixes how many continuation bytes follow, the smallest code point that needs
         this length, and the top bits of the value. */
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      /* A continuation byte in lead position (0x80 to 0xBF) or a byte from 0xF8 up. */
      return false;
    }
    for (size_t i = 1; i <= extra; ++i) {
      /* The terminating NUL fails this test too, so a sequence cut off by the end of the string is
         refused without reading past it. */
      if ((p[i] & 0xC0) != 0x80) return false;
      /* Each byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC. */
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    /* Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past the Unicode range (F4
       90 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800). */
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

/* ---- contexts ----------------------------------------------------------------------- */

struct PrismContext {
  /* Guards shared, stopping and paused. The type list is filled in prism_init before the poller
     starts and does not change afterwards, so it is read without the lock. */
  pthread_mutex_t mutex;
  size_t count;
  const PrismBackendType** types; /* by priority, highest first */
  PrismBackend** shared;          /* acquired instances, one slot per type */
  /* Counted reference, or NULL without custom backends; the custom entries of `types` point into
     its array. */
  PrismRegistry* registry;

  PrismAvailabilityCallback on_availability;
  void* availability_userdata;
  uint32_t poll_interval_ms;
  uint32_t debounce_samples;
  uint32_t backoff_max_ms;
  pthread_t poller;
  /* True only when there is a thread to join; pausing and resuming are refused without it. */
  bool poller_started;
  bool stopping;
  bool paused;
  /* Signalled when stopping or paused changes. Its timed waits use the monotonic clock. */
  pthread_cond_t wake;
};

PrismConfig prism_config_init(void) {
  PrismConfig config;
  memset(&config, 0, sizeof config);
  config.availability_auto_power_manage = true;
  return config;
}

/* Needs a free slot in ctx->types, which prism_init reserves. The first type to claim an id keeps
   it, so the order of the calls in prism_init decides who wins. */
static void add_type(PrismContext* ctx, const PrismBackendType* type) {
  for (size_t i = 0; i < ctx->count; ++i) {
    if (ctx->types[i]->id == type->id) {
      prism_log(PRISM_LOG_LEVEL_WARN, "registry", "backend %s skipped: its id is taken", type->name);
      return;
    }
  }
  /* Insert after every type of equal or higher priority, so equal priorities keep the order
   * of registration. */
  size_t at = ctx->count;
  while (at > 0 && ctx->types[at - 1]->priority < type->priority) --at;
  /* With priorities 90, 50, 50, 10 and a new 50, `at` stops at 3: the 10 moves to slot 4 and the
     new type takes slot 3. The ranges overlap, hence memmove. */
  memmove(&ctx->types[at + 1], &ctx->types[at], (ctx->count - at) * sizeof ctx->types[0]);
  ctx->types[at] = type;
  ++ctx->count;
}

/* Also covers a NULL context and the invalid id, so callers need no checks of their own. `index`
   may be NULL and is written only when the type is found. */
static const PrismBackendType* find_type(PrismContext* ctx, PrismBackendId id, size_t* index) {
  if (ctx == NULL || id == PRISM_BACKEND_INVALID) return NULL;
  for (size_t i = 0; i < ctx->count; ++i) {
    if (ctx->types[i]->id == id) {
      if (index != NULL) *index = i;
      return ctx->types[i];
    }
  }
  return NULL;
}

static void* poll_availability(void* arg);

/* Also cleans up a context that prism_init could not finish, so either array may still be NULL.
   The polling thread must not be running. */
static void destroy_context(PrismContext* ctx) {
  if (ctx->shared != NULL) {
    for (size_t i = 0; i < ctx->count; ++i) {
      /* Drops only the context's own reference; an instance the caller still holds lives on until
         it is freed. */
      if (ctx->shared[i] != NULL) prism_backend_free(ctx->shared[i]);
    }
  }
  if (ctx->registry != NULL) prism_registry_release(ctx->registry);
  free(ctx->shared);
  free(ctx->types);
  pthread_cond_destroy(&ctx->wake);
  pthread_mutex_destroy(&ctx->mutex);
  free(ctx);
}

PrismContext* prism_init(const PrismConfig* config) {
  if (config == NULL) return NULL;
  PrismContext* ctx = calloc(1, sizeof *ctx);
  if (ctx == NULL) return NULL;
  pthread_mutex_init(&ctx->mutex, NULL);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC); /* poll intervals ignore clock changes */
  pthread_cond_init(&ctx->wake, &attr);
  pthread_condattr_destroy(&attr);

  const PrismBackendType* builtins = NULL;
  size_t builtin_count = prism_builtin_types(&builtins);
  const PrismBackendType* testing = prism_testing_type();
  /* The const is cast away because taking a reference changes the registry's counter. */
  PrismRegistry* registry = (PrismRegistry*)config->registry;
  /* An upper bound: types skipped for a taken id leave slots unused. */
  size_t capacity = builtin_count + (testing != NULL ? 1 : 0) + (registry != NULL ? registry->count : 0);
  /* At least one slot is requested, because calloc may return NULL for a size of zero and that
     would look like a lack of memory. */
  ctx->types = calloc(capacity > 0 ? capacity : 1, sizeof ctx->types[0]);
  ctx->shared = calloc(capacity > 0 ? capacity : 1, sizeof ctx->shared[0]);
  if (ctx->types == NULL || ctx->shared == NULL) {
    destroy_context(ctx);
    return NULL;
  }
  for (size_t i = 0; i < builtin_count; ++i) add_type(ctx, &builtins[i]);
  if (testing != NULL) add_type(ctx, testing);
  if (registry != NULL) {
    /* From here on the caller may release its own reference; the type pointers stored below stay
       valid through this one. */
    atomic_fetch_add(&registry->refs, 1);
    ctx->registry = registry;
    for (size_t i = 0; i < registry->count; ++i) add_type(ctx, &registry->types[i]);
  }

  if (config->availability_callback != NULL) {
    ctx->on_availability = config->availability_callback;
    ctx->availability_userdata = config->availability_userdata;
    ctx->poll_interval_ms =
        config->availability_poll_interval_ms != 0 ? config->availability_poll_interval_ms : 1000;
    ctx->debounce_samples =
        config->availability_debounce_samples != 0 ? config->availability_debounce_samples : 1;
    ctx->backoff_max_ms = config->availability_backoff_max_ms;
    /* Started last, since the thread reads the type list and the polling settings as soon as it
       runs. */
    if (pthread_create(&ctx->poller, NULL, poll_availability, ctx) != 0) {
      prism_log(PRISM_LOG_LEVEL_ERROR, "availability", "the polling thread could not be started");
      destroy_context(ctx);
      return NULL;
    }
    ctx->poller_started = true;
  }
  prism_log(PRISM_LOG_LEVEL_DEBUG, "prism", "context ready with %zu backends", ctx->count);
  return ctx;
}

void prism_shutdown(PrismContext* ctx) {
  if (ctx == NULL) return;
  if (ctx->poller_started) {
    pthread_mutex_lock(&ctx->mutex);
    /* Changed under the mutex, so the poller cannot miss the signal between testing the flag and
       starting to wait. */
    ctx->stopping = true;
    pthread_cond_broadcast(&ctx->wake);
    pthread_mutex_unlock(&ctx->mutex);
    /* Waits for a round in progress, including an availability callback; only then may the context
       be freed. The thread frees its own probes before it ends. */
    pthread_join(ctx->poller, NULL);
  }
  destroy_context(ctx);
}

/* ---- registry ----------------------------------------------------------------------- */

size_t prism_registry_count(PrismContext* ctx) { return ctx != NULL ? ctx->count : 0; }

PrismBackendId prism_registry_id_at(PrismContext* ctx, size_t index) {
  if (ctx == NULL || index >= ctx->count) return PRISM_BACKEND_INVALID;
  return ctx->types[index]->id;
}

PrismBackendId prism_registry_id(PrismContext* ctx, const char* name) {
  if (ctx == NULL || name == NULL) return PRISM_BACKEND_INVALID;
  for (size_t i = 0; i < ctx->count; ++i) {
    /* The match is exact, including case. */
    if (strcmp(ctx->types[i]->name, name) == 0) return ctx->types[i]->id;
  }
  return PRISM_BACKEND_INVALID;
}

const char* prism_registry_name(PrismContext* ctx, PrismBackendId id) {
  const PrismBackendType* type = find_type(ctx, id, NULL);
  return type != NULL ? type->name : NULL;
}

int prism_registry_priority(PrismContext* ctx, PrismBackendId id) {
  const PrismBackendType* type = find_type(ctx, id, NULL);
  /* -1 marks an unknown id, but a custom type may also be registered with that priority;
     prism_registry_exists tells the two apart. */
  return type != NULL ? type->priority : -1;
}

bool prism_registry_exists(PrismContext* ctx, PrismBackendId id) { return find_type(ctx, id, NULL) != NULL; }

static PrismBackend* new_instance(PrismContext* ctx, const PrismBackendType* type) {
  /* A type inside the registry's array is custom, and its instance has to keep the registry alive.
     Built-in and testing types get no registry reference. */
  bool custom = ctx->registry != NULL && type >= ctx->registry->types &&
                type < ctx->registry->types + ctx->registry->count;
  return prism_backend_new(type, custom ? ctx->registry : NULL);
}

PrismBackend* prism_registry_create(PrismContext* ctx, PrismBackendId id) {
  const PrismBackendType* type = find_type(ctx, id, NULL);
  return type != NULL ? new_instance(ctx, type) : NULL;
}

PrismBackend* prism_registry_create_best(PrismContext* ctx) {
  if (ctx == NULL) return NULL;
  for (size_t i = 0; i < ctx->count; ++i) {
    PrismBackend* backend = new_instance(ctx, ctx->types[i]);
    if (backend == NULL) continue;
    /* Support can only be asked of an instance, so one is created for each candidate and freed
       again if it is refused. The winner is returned uninitialised. */
    if (prism_backend_supported_now(backend)) return backend;
    prism_backend_free(backend);
  }
  return NULL;
}

/* Holds the mutex across creation so that two threads cannot both fill the slot. A backend's
   create function therefore must not acquire from, pause or resume the same context. */
static PrismBackend* acquire_at(PrismContext* ctx, size_t index) {
  pthread_mutex_lock(&ctx->mutex);
  PrismBackend* backend = ctx->shared[index];
  if (backend == NULL) {
    backend = new_instance(ctx, ctx->types[index]);
    /* A failed creation leaves the slot NULL, and the next acquire tries again. */
    ctx->shared[index] = backend; /* the context's own reference */
  }
  /* The first acquire leaves two references, one for the context and one for the caller. A second
     acquire makes three, and after both callers free theirs the context's remains. */
  if (backend != NULL) atomic_fetch_add(&backend->refs, 1);
  pthread_mutex_unlock(&ctx->mutex);
  return backend;
}

PrismBackend* prism_registry_acquire(PrismContext* ctx, PrismBackendId id) {
  size_t index = 0;
  if (find_type(ctx, id, &index) == NULL) return NULL;
  return acquire_at(ctx, index);
}

PrismBackend* prism_registry_acquire_best(PrismContext* ctx) {
  if (ctx == NULL) return NULL;
  for (size_t i = 0; i < ctx->count; ++i) {
    PrismBackend* backend = acquire_at(ctx, i);
    if (backend == NULL) continue;
    if (prism_backend_supported_now(backend)) return backend;
    /* Gives back only the reference just taken; unlike in create_best, the refused instance stays
       in its shared slot for later calls. */
    prism_backend_free(backend);
  }
  return NULL;
}

/* ---- availability ------------------------------------------------------------------- */

static PrismError set_paused(PrismContext* ctx, bool paused) {
  if (ctx == NULL) return PRISM_ERROR_INVALID_PARAM;
  if (!ctx->poller_started) return PRISM_ERROR_INVALID_OPERATION;
  pthread_mutex_lock(&ctx->mutex);
  ctx->paused = paused;
  /* A resume ends the poller's untimed wait. A pause during the interval wait takes effect when
     that interval is over. */
  pthread_cond_broadcast(&ctx->wake);
  pthread_mutex_unlock(&ctx->mutex);
  return PRISM_OK;
}

PrismError prism_availability_poll_pause(PrismContext* ctx) { return set_paused(ctx, true); }

PrismError prism_availability_poll_resume(PrismContext* ctx) { return set_paused(ctx, false); }

/* Power events are not watched on this platform. */
bool prism_availability_auto_power_supported(void) { return false; }

/* Computes an absolute time on the clock chosen for ctx->wake. 2500 ms after 10.7 s gives 12 s and
   1200000000 ns, carried to 13.2 s; both parts are below one second, so one carry is enough. */
static void deadline_after(struct timespec* at, uint32_t ms) {
  clock_gettime(CLOCK_MONOTONIC, at);
  at->tv_sec += ms / 1000;
  at->tv_nsec += (long)(ms % 1000) * 1000000L;
  if (at->tv_nsec >= 1000000000L) {
    at->tv_sec += 1;
    at->tv_nsec -= 1000000000L;
  }
}

/* State of one backend, used by the polling thread alone. A NULL probe, from a failed creation,
   reads as unavailable. */
typedef struct Watch {
  PrismBackend* probe;
  int reported;  /* -1 before the first report */
  int candidate; /* the reading being confirmed */
  uint32_t streak;
} Watch;

/* Reads every backend's availability each interval and reports changes once
 * `debounce_samples` readings in a row agree. The first confirmed reading of each backend is
 * reported too, so the caller starts from a known state. */
static void* poll_availability(void* arg) {
  PrismContext* ctx = arg;
  Watch* watches = calloc(ctx->count > 0 ? ctx->count : 1, sizeof *watches);
  if (watches == NULL) return NULL;
  for (size_t i = 0; i < ctx->count; ++i) {
    /* The probes are separate from the shared instances and are never initialised, so is_supported
       has to work without that. */
    watches[i].probe = new_instance(ctx, ctx->types[i]);
    watches[i].reported = -1;
    watches[i].candidate = -1;
  }
  uint32_t interval = ctx->poll_interval_ms;
  for (;;) {
    pthread_mutex_lock(&ctx->mutex);
    while (ctx->paused && !ctx->stopping) pthread_cond_wait(&ctx->wake, &ctx->mutex);
    bool stopping = ctx->stopping;
    pthread_mutex_unlock(&ctx->mutex);
    if (stopping) break;

    bool changed = false;
    for (size_t i = 0; i < ctx->count; ++i) {
      Watch* w = &watches[i];
      int now = w->probe != NULL && prism_backend_supported_now(w->probe) ? 1 : 0;
      /* Back at the reported state: a change that was not yet confirmed is forgotten. */
      if (now == w->reported) {
        w->streak = 0;
        w->candidate = -1;
        continue;
      }
      /* With three samples needed and "available" reported, the readings 0, 0, 1, 0, 0, 0 give
         streaks 1, 2, reset, 1, 2, 3, so the loss is reported at the sixth. */
      w->streak = now == w->candidate ? w->streak + 1 : 1;
      w->candidate = now;
      if (w->streak < ctx->debounce_samples) continue;
      w->reported = now;
      w->streak = 0;
      w->candidate = -1;
      changed = true;
      /* Called without the mutex, so the callback may acquire backends or pause polling on this
         context. */
      ctx->on_availability(ctx->availability_userdata, ctx->types[i]->id, ctx->types[i]->name, now == 1);
    }
    if (changed || ctx->backoff_max_ms <= ctx->poll_interval_ms) {
      interval = ctx->poll_interval_ms;
    } else {
      /* From 1000 ms with a maximum of 5000, quiet rounds wait 2000, 4000, then 5000 ms. Comparing
         with half the maximum keeps the doubling from overflowing. */
      interval = interval > ctx->backoff_max_ms / 2 ? ctx->backoff_max_ms : interval * 2;
    }

    struct timespec at;
    deadline_after(&at, interval);
    pthread_mutex_lock(&ctx->mutex);
    while (!ctx->stopping) {
      /* Other wake-ups, such as a pause or resume, go back to waiting for the same absolute
         deadline, so they neither shorten nor extend the interval. */
      if (pthread_cond_timedwait(&ctx->wake, &ctx->mutex, &at) == ETIMEDOUT) break;
    }
    stopping = ctx->stopping;
    pthread_mutex_unlock(&ctx->mutex);
    if (stopping) break;
  }
  for (size_t i = 0; i < ctx->count; ++i) {
    if (watches[i].probe != NULL) prism_backend_free(watches[i].probe);
  }
  free(watches);
  return NULL;
}
