// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into the program by a walk: holds libmpv's video thread ("mpv/vo") at the
// unmap of its own window, as the core ends, until that window is gone from the display or
// VT_VIDEO_UNMAP_HOLD_MS milliseconds have passed. A core then ends as slowly as one does now and
// then on a loaded machine, and the quit that follows a closed player meets it every time: were
// the window's parent (the player's video panel) destroyed under it, the window goes with it, the
// hold ends at once and libmpv's unmap fails on a window that no longer exists, as it would.
//
// Each hold appends one line to the file named by VT_VIDEO_UNMAP_HOLD_LOG: "held <ms> gone" when
// the window went during the hold, "held <ms> kept" when it was still there at its end. The
// preload takes itself and its variables out of the environment at load, so the programs the
// held one starts run without it.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "support/preload_list.h"

static long hold_ms = 0;
static int log_fd = -1;

__attribute__((constructor)) static void start_hold(void) {
  const char* hold = getenv("VT_VIDEO_UNMAP_HOLD_MS");
  if (hold != NULL) hold_ms = strtol(hold, NULL, 10);
  const char* path = getenv("VT_VIDEO_UNMAP_HOLD_LOG");
  if (path != NULL && path[0] != '\0') log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  unsetenv("VT_VIDEO_UNMAP_HOLD_MS");
  unsetenv("VT_VIDEO_UNMAP_HOLD_LOG");
  drop_from_preload("video_unmap_hold");
}

static long long now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/// Asked on a connection of the hold's own, so the question never reaches the program's X error
/// handler: a window that is gone is only a reply with an error.
static int window_exists(xcb_connection_t* connection, xcb_window_t window) {
  xcb_generic_error_t* error = NULL;
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &error);
  const int exists = reply != NULL && error == NULL;
  free(reply);
  free(error);
  return exists;
}

int XUnmapWindow(Display* display, Window window) {
  typedef int (*unmap_function)(Display*, Window);
  static unmap_function real = NULL;
  if (real == NULL) real = (unmap_function)dlsym(RTLD_NEXT, "XUnmapWindow");
  char thread[16] = "";
  (void)prctl(PR_GET_NAME, thread);
  if (hold_ms > 0 && strcmp(thread, "mpv/vo") == 0) {
    const long long started = now_ms();
    int exists = 1;
    xcb_connection_t* connection = xcb_connect(DisplayString(display), NULL);
    if (!xcb_connection_has_error(connection)) {
      const struct timespec step = {0, 5 * 1000 * 1000};
      while ((exists = window_exists(connection, (xcb_window_t)window)) && now_ms() - started < hold_ms)
        nanosleep(&step, NULL);
    }
    xcb_disconnect(connection);
    if (log_fd >= 0) {
      char line[64];
      const int used =
          snprintf(line, sizeof line, "held %lld %s\n", now_ms() - started, exists ? "kept" : "gone");
      (void)!write(log_fd, line, (size_t)used);
    }
  }
  return real(display, window);
}
