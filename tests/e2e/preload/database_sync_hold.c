// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into the program by a walk: the syncs of the program's database (the
// file VT_DATABASE_SYNC_HOLD_DB names, or its journal beside it) wait for as long as the walk
// holds them, as they wait on a disk that does not answer. The walk holds an exclusive flock of
// the file VT_DATABASE_SYNC_HOLD_LOCK names; each such sync first takes a shared one, so it
// waits in the kernel's flock, where the walk sees it waiting in /proc/locks, and goes on as
// soon as the walk lets its lock go. Nothing else of the program waits: the settings store's
// syncs and every other file's go straight through. The preload takes itself and its variables
// out of the environment at load, so the programs the held one starts run without it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/preload_list.h"

static char database[PATH_MAX] = "";
static int lock_fd = -1;

__attribute__((constructor)) static void start_hold(void) {
  const char* path = getenv("VT_DATABASE_SYNC_HOLD_DB");
  const char* lock = getenv("VT_DATABASE_SYNC_HOLD_LOCK");
  if (path != NULL && lock != NULL) {
    snprintf(database, sizeof database, "%s", path);
    lock_fd = open(lock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  unsetenv("VT_DATABASE_SYNC_HOLD_DB");
  unsetenv("VT_DATABASE_SYNC_HOLD_LOCK");
  drop_from_preload("database_sync_hold");
}

/// True when `fd` is the database or a file beside it whose name begins with the database's
/// ("-journal", "-wal").
static int database_file(int fd) {
  if (database[0] == '\0') return 0;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  return strncmp(target, database, strlen(database)) == 0;
}

/// Waits while the walk holds the lock.
static void wait_while_held(int fd) {
  if (lock_fd < 0 || !database_file(fd)) return;
  const int saved = errno;
  while (flock(lock_fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  (void)flock(lock_fd, LOCK_UN);
  errno = saved;
}

typedef int (*sync_function)(int);

/// The sync `name` of the C library, once the walk lets a database file's go.
static int held_sync(sync_function* real, const char* name, int fd) {
  if (*real == NULL) *real = (sync_function)dlsym(RTLD_NEXT, name);
  wait_while_held(fd);
  return (*real)(fd);
}

int fsync(int fd) {
  static sync_function real = NULL;
  return held_sync(&real, "fsync", fd);
}

int fdatasync(int fd) {
  static sync_function real = NULL;
  return held_sync(&real, "fdatasync", fd);
}
