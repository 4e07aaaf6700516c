// SPDX-License-Identifier: MIT
// A timing probe preloaded (LD_PRELOAD) into a measured program, the real one and each bare
// baseline alike, so both are timed at the same points by the same code. It writes one line per
// moment to the file named by VT_PROBE_LOG: the monotonic clock in nanoseconds, a space, the
// moment's name (and a detail). Moments:
//   mpv-dlopen-begin/-end    libmpv being loaded with dlopen (the program loads it so)
//   mpv-create, mpv-initialize-begin/-end, mpv-loadfile, mpv-call <function> <name>
//                            the client calls on a core made with mpv_create; mpv-call lines are
//                            the calls made after mpv_initialize until the first playback-restart
//   mpv-start-file, mpv-file-loaded, mpv-playback-restart, mpv-end-file
//                            the events, as mpv_wait_event hands them to the client
//   curl-begin, curl-end     each curl_easy_perform
//   model-set                a tree view (every wxDataViewCtrl) given its model
//   frame                    the first frame after each model-set that painted a list's cells
// The program loads libmpv with dlopen and resolves its functions with dlsym, so the probe
// answers those dlsym calls with its own wrappers; a program linked with libmpv calls the
// wrappers below directly. Every other dlsym and dlopen goes on to the C library as a tail
// call, so the C library still sees the real caller (RTLD_NEXT and the caller's search paths
// keep their meaning).
//
// The probe takes itself and VT_PROBE_LOG out of the environment at load, so the programs the
// measured one starts (yt-dlp) run without it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <mpv/client.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "support/preload_list.h"

static int log_fd = -1;

static void note(const char* format, ...) {
  if (log_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[512];
  int used = snprintf(line, sizeof line, "%lld ", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  va_list args;
  va_start(args, format);
  used += vsnprintf(line + used, sizeof line - (size_t)used - 1, format, args);
  va_end(args);
  if (used > (int)sizeof line - 2) used = (int)sizeof line - 2;
  line[used++] = '\n';
  // One write per line on an O_APPEND descriptor: lines from several threads never interleave.
  (void)!write(log_fd, line, (size_t)used);
}

__attribute__((constructor)) static void start_probe(void) {
  const char* path = getenv("VT_PROBE_LOG");
  if (path != NULL && path[0] != '\0') log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  unsetenv("VT_PROBE_LOG");
  drop_from_preload("timing_probe");
}

// ----- dlopen and dlsym -----

typedef void* (*dlsym_fn)(void*, const char*);
typedef void* (*dlopen_fn)(const char*, int);

static dlsym_fn next_dlsym(void) {
  static dlsym_fn real = NULL;
  if (real == NULL) real = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
  if (real == NULL) real = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
  return real;
}

static dlopen_fn next_dlopen(void) {
  static dlopen_fn real = NULL;
  if (real == NULL) real = (dlopen_fn)dlvsym(RTLD_NEXT, "dlopen", "GLIBC_2.34");
  if (real == NULL) real = (dlopen_fn)dlvsym(RTLD_NEXT, "dlopen", "GLIBC_2.2.5");
  return real;
}

static void* wrapped_mpv_symbol(void* handle, const char* name);
static void* opened_libmpv(const char* file, int mode);

void* dlsym(void* handle, const char* name) {
  if (strncmp(name, "mpv_", 4) == 0 && handle != RTLD_NEXT && handle != RTLD_DEFAULT)
    return wrapped_mpv_symbol(handle, name);
  return next_dlsym()(handle, name);  // a tail call: the C library sees our caller as its own
}

void* dlopen(const char* file, int mode) {
  if (file != NULL && strstr(file, "libmpv") != NULL) return opened_libmpv(file, mode);
  return next_dlopen()(file, mode);  // a tail call, as above
}

static void resolve_libmpv(void* handle);

static void* opened_libmpv(const char* file, int mode) {
  note("mpv-dlopen-begin");
  void* handle = next_dlopen()(file, mode);
  note("mpv-dlopen-end");
  // libmpv calls its own client functions (for its scripts) through the wrappers below too,
  // which must then reach the library the program opened, outside the global scope.
  if (handle != NULL) resolve_libmpv(handle);
  return handle;
}

// ----- libmpv -----

// The real functions: from the program's dlsym calls, or else the next definition (a program
// linked with libmpv).
#define REAL(fn)                                                                      \
  static __typeof__(&fn) real_##fn = NULL;                                            \
  static __typeof__(&fn) next_##fn(void) {                                            \
    if (real_##fn == NULL) real_##fn = (__typeof__(&fn))next_dlsym()(RTLD_NEXT, #fn); \
    return real_##fn;                                                                 \
  }

REAL(mpv_create)
REAL(mpv_initialize)
REAL(mpv_wait_event)
REAL(mpv_command)
REAL(mpv_command_async)
REAL(mpv_command_node)
REAL(mpv_command_node_async)
REAL(mpv_set_option)
REAL(mpv_set_option_string)
REAL(mpv_set_property)
REAL(mpv_set_property_string)
REAL(mpv_set_property_async)
REAL(mpv_get_property)
REAL(mpv_observe_property)

// The cores made with mpv_create (not libmpv's own script clients), and whether each has
// started and played.
#define MAX_CORES 16
static mpv_handle* cores[MAX_CORES];
static atomic_int initialized[MAX_CORES];
static atomic_int restarted[MAX_CORES];
static pthread_mutex_t cores_mutex = PTHREAD_MUTEX_INITIALIZER;

static int core_index(mpv_handle* handle) {
  for (int i = 0; i < MAX_CORES; ++i) {
    if (cores[i] == handle) return i;
  }
  return -1;
}

/// Notes a call made after the core started and before it first played.
static void note_call(mpv_handle* handle, const char* function, const char* name) {
  const int i = core_index(handle);
  if (i >= 0 && atomic_load(&initialized[i]) && !atomic_load(&restarted[i]))
    note("mpv-call %s %s", function, name != NULL ? name : "");
}

mpv_handle* mpv_create(void) {
  note("mpv-create");
  mpv_handle* handle = next_mpv_create()();
  pthread_mutex_lock(&cores_mutex);
  for (int i = 0; i < MAX_CORES; ++i) {
    if (cores[i] == NULL || cores[i] == handle) {
      cores[i] = handle;
      atomic_store(&initialized[i], 0);
      atomic_store(&restarted[i], 0);
      break;
    }
  }
  pthread_mutex_unlock(&cores_mutex);
  return handle;
}

int mpv_initialize(mpv_handle* ctx) {
  note("mpv-initialize-begin");
  const int result = next_mpv_initialize()(ctx);
  note("mpv-initialize-end");
  const int i = core_index(ctx);
  if (i >= 0) atomic_store(&initialized[i], 1);
  return result;
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
  mpv_event* event = next_mpv_wait_event()(ctx, timeout);
  const int i = core_index(ctx);
  if (i < 0 || event == NULL) return event;
  switch (event->event_id) {
    case MPV_EVENT_START_FILE:
      note("mpv-start-file");
      break;
    case MPV_EVENT_FILE_LOADED:
      note("mpv-file-loaded");
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      if (!atomic_exchange(&restarted[i], 1)) note("mpv-playback-restart");
      break;
    case MPV_EVENT_END_FILE:
      note("mpv-end-file");
      break;
    default:
      break;
  }
  return event;
}

static int is_loadfile(const char* word) { return word != NULL && strcmp(word, "loadfile") == 0; }

static const char* node_word(const mpv_node* args) {
  if (args == NULL || args->format != MPV_FORMAT_NODE_ARRAY || args->u.list == NULL || args->u.list->num < 1)
    return NULL;
  const mpv_node* first = &args->u.list->values[0];
  return first->format == MPV_FORMAT_STRING ? first->u.string : NULL;
}

int mpv_command(mpv_handle* ctx, const char** args) {
  if (args != NULL && is_loadfile(args[0]))
    note("mpv-loadfile");
  else if (args != NULL)
    note_call(ctx, "command", args[0]);
  return next_mpv_command()(ctx, args);
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply, const char** args) {
  if (args != NULL && is_loadfile(args[0]))
    note("mpv-loadfile");
  else if (args != NULL)
    note_call(ctx, "command_async", args[0]);
  return next_mpv_command_async()(ctx, reply, args);
}

int mpv_command_node(mpv_handle* ctx, mpv_node* args, mpv_node* result) {
  const char* word = node_word(args);
  if (is_loadfile(word))
    note("mpv-loadfile");
  else
    note_call(ctx, "command_node", word);
  return next_mpv_command_node()(ctx, args, result);
}

int mpv_command_node_async(mpv_handle* ctx, uint64_t reply, mpv_node* args) {
  const char* word = node_word(args);
  if (is_loadfile(word))
    note("mpv-loadfile");
  else
    note_call(ctx, "command_node_async", word);
  return next_mpv_command_node_async()(ctx, reply, args);
}

int mpv_set_option(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  note_call(ctx, "set_option", name);
  return next_mpv_set_option()(ctx, name, format, data);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  note_call(ctx, "set_option_string", name);
  return next_mpv_set_option_string()(ctx, name, data);
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  note_call(ctx, "set_property", name);
  return next_mpv_set_property()(ctx, name, format, data);
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
  note_call(ctx, "set_property_string", name);
  return next_mpv_set_property_string()(ctx, name, data);
}

int mpv_set_property_async(mpv_handle* ctx, uint64_t reply, const char* name, mpv_format format, void* data) {
  note_call(ctx, "set_property_async", name);
  return next_mpv_set_property_async()(ctx, reply, name, format, data);
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  note_call(ctx, "get_property", name);
  return next_mpv_get_property()(ctx, name, format, data);
}

int mpv_observe_property(mpv_handle* ctx, uint64_t reply, const char* name, mpv_format format) {
  note_call(ctx, "observe_property", name);
  return next_mpv_observe_property()(ctx, reply, name, format);
}

static void resolve_libmpv(void* handle) {
#define RESOLVE(fn) real_##fn = (__typeof__(&fn))next_dlsym()(handle, #fn);
  RESOLVE(mpv_create)
  RESOLVE(mpv_initialize)
  RESOLVE(mpv_wait_event)
  RESOLVE(mpv_command)
  RESOLVE(mpv_command_async)
  RESOLVE(mpv_command_node)
  RESOLVE(mpv_command_node_async)
  RESOLVE(mpv_set_option)
  RESOLVE(mpv_set_option_string)
  RESOLVE(mpv_set_property)
  RESOLVE(mpv_set_property_string)
  RESOLVE(mpv_set_property_async)
  RESOLVE(mpv_get_property)
  RESOLVE(mpv_observe_property)
#undef RESOLVE
}

/// The program's dlsym of a libmpv function: the wrapper above for the ones timed, with the
/// real function kept for it; the real function for the rest.
static void* wrapped_mpv_symbol(void* handle, const char* name) {
  void* real = next_dlsym()(handle, name);
  if (real == NULL) return NULL;
#define WRAP(fn)                       \
  if (strcmp(name, #fn) == 0) {        \
    real_##fn = (__typeof__(&fn))real; \
    return (void*)&fn;                 \
  }
  WRAP(mpv_create)
  WRAP(mpv_initialize)
  WRAP(mpv_wait_event)
  WRAP(mpv_command)
  WRAP(mpv_command_async)
  WRAP(mpv_command_node)
  WRAP(mpv_command_node_async)
  WRAP(mpv_set_option)
  WRAP(mpv_set_option_string)
  WRAP(mpv_set_property)
  WRAP(mpv_set_property_string)
  WRAP(mpv_set_property_async)
  WRAP(mpv_get_property)
  WRAP(mpv_observe_property)
#undef WRAP
  return real;
}

// ----- libcurl -----

typedef int (*perform_fn)(void*);

int curl_easy_perform(void* handle) {
  static perform_fn real = NULL;
  if (real == NULL) real = (perform_fn)next_dlsym()(RTLD_NEXT, "curl_easy_perform");
  note("curl-begin");
  const int code = real(handle);
  note("curl-end");
  return code;
}

// ----- GTK: a list given its rows, and the frame that shows them -----
// A frame drawn after a model was set need not show its rows: a paint forced at once (a status
// bar's text shown with wxWindow::Update) draws the toolkit's windows before the list has laid
// out its new rows, and paints none of them. So the moment counted is the end of the first frame
// in which a list's cells were painted after its model was set: every data-view column has its
// cells' data asked through the data function it was given, which the probe wraps, and a paint
// runs between a frame's begin and end.

static atomic_int frame_pending;
static atomic_int painting;
static atomic_int cells_painted;

typedef void (*set_model_fn)(void*, void*);
typedef void* (*begin_frame_fn)(void*, const void*);
typedef void (*end_frame_fn)(void*, void*);
typedef void (*cell_data_fn)(void*, void*, void*, void*, void*);
typedef void (*destroy_fn)(void*);
typedef void (*set_cell_data_fn)(void*, void*, cell_data_fn, void*, destroy_fn);

void gtk_tree_view_set_model(void* view, void* model) {
  static set_model_fn real = NULL;
  if (real == NULL) real = (set_model_fn)next_dlsym()(RTLD_NEXT, "gtk_tree_view_set_model");
  real(view, model);
  if (model != NULL) {
    note("model-set");
    atomic_store(&cells_painted, 0);
    atomic_store(&frame_pending, 1);
  }
}

/// The column's own data function and its data, called on from the probe's.
struct cell_data {
  cell_data_fn func;
  void* data;
  destroy_fn destroy;
};

static void probed_cell_data(void* column, void* cell, void* model, void* iter, void* data) {
  const struct cell_data* own = data;
  if (atomic_load(&painting) > 0 && atomic_load(&frame_pending)) atomic_store(&cells_painted, 1);
  own->func(column, cell, model, iter, own->data);
}

static void forget_cell_data(void* data) {
  struct cell_data* own = data;
  if (own->destroy != NULL) own->destroy(own->data);
  free(own);
}

void gtk_tree_view_column_set_cell_data_func(void* column, void* cell, cell_data_fn func, void* data,
                                             destroy_fn destroy) {
  static set_cell_data_fn real = NULL;
  if (real == NULL)
    real = (set_cell_data_fn)next_dlsym()(RTLD_NEXT, "gtk_tree_view_column_set_cell_data_func");
  struct cell_data* own = func != NULL ? malloc(sizeof *own) : NULL;
  if (own == NULL) {
    real(column, cell, func, data, destroy);
    return;
  }
  own->func = func;
  own->data = data;
  own->destroy = destroy;
  real(column, cell, probed_cell_data, own, forget_cell_data);
}

void* gdk_window_begin_draw_frame(void* window, const void* region) {
  static begin_frame_fn real = NULL;
  if (real == NULL) real = (begin_frame_fn)next_dlsym()(RTLD_NEXT, "gdk_window_begin_draw_frame");
  atomic_fetch_add(&painting, 1);
  return real(window, region);
}

void gdk_window_end_draw_frame(void* window, void* context) {
  static end_frame_fn real = NULL;
  if (real == NULL) real = (end_frame_fn)next_dlsym()(RTLD_NEXT, "gdk_window_end_draw_frame");
  real(window, context);
  atomic_fetch_sub(&painting, 1);
  if (atomic_load(&cells_painted) && atomic_exchange(&frame_pending, 0)) {
    atomic_store(&cells_painted, 0);
    note("frame");
  }
}
