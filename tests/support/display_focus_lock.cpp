// SPDX-License-Identifier: MIT
#include "support/display_focus_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "support/file_locks.h"
#include "support/test_runtime.h"

namespace fs = std::filesystem;

namespace vt::test {

namespace {

using namespace std::chrono_literals;

// Takes an exclusive flock on a file named after the display and keeps its descriptor for the
// object's life. The constructor has OwnFolder check the folder, then take() loops: it opens the
// file, checks it, tries the lock and confirms that the name still stands for the locked file.
// While another process has the lock, holder_of() looks that process up, so that the loop can give
// up at once on another user's, or wait and name it at the deadline.
struct Holder {
  int pid = 0;
  uid_t uid = 0;
  std::string command;  // its arguments, joined by spaces
};

/// The process that holds a flock on the file `info` describes; none when no process of this
/// process's namespace holds one.
std::optional<Holder> holder_of(const struct stat& info) {
  for (const FileLock& lock : flocks_of(info)) {
    // A waiting entry is a process queued for the lock, not the one that has it.
    if (lock.waiting) continue;
    Holder holder;
    holder.pid = lock.pid;
    struct stat process {};
    // The owner of the /proc entry tells whose process it is. If the entry has gone, the holder
    // counts as unknown and take() goes on trying.
    if (::stat(("/proc/" + std::to_string(lock.pid)).c_str(), &process) != 0) return std::nullopt;
    holder.uid = process.st_uid;
    for (const std::string& argument : arguments_of(lock.pid))
      holder.command += (holder.command.empty() ? "" : " ") + argument;
    return holder;
  }
  return std::nullopt;
}

std::string duration_text(std::chrono::milliseconds wait) {
  // 15000 ms reads "15 s", while 1500 ms stays "1500 ms", so nothing is rounded away.
  return wait.count() % 1000 == 0 ? std::to_string(wait.count() / 1000) + " s"
                                  : std::to_string(wait.count()) + " ms";
}

std::string describe(const Holder& holder) {
  return "process " + std::to_string(holder.pid) + " (" +
         (holder.command.empty() ? std::string("its command line unreadable") : holder.command) + ")";
}

}  // namespace

std::string DisplayFocusLock::file_name(std::string_view display) {
  // ":5" becomes "_5". Replacing "/" keeps the name a single entry of the folder.
  std::string safe(display.empty() ? std::string_view("none") : display);
  std::replace_if(
      safe.begin(), safe.end(), [](char c) { return c == '/' || c == ':' || c == '.'; }, '_');
  return "vt-display-focus-" + safe + ".lock";
}

DisplayFocusLock::DisplayFocusLock(const std::optional<fs::path>& folder, std::string_view display,
                                   std::chrono::milliseconds wait) {
  if (!folder) {
    error_ = "no runtime folder of the runner's can hold the focus lock of the display " +
             std::string(display) +
             ": XDG_RUNTIME_DIR named none of the runner's alone when the tests started";
    return;
  }
  path_ = *folder / file_name(display);
  // Then no one else can make, swap or hold anything under the lock's name.
  OwnFolder own(*folder);
  if (!own.refused().empty()) {
    error_ = "the folder of the display focus lock " + folder->string() + " " + own.refused();
    return;
  }
  // The folder's descriptor outlives OwnFolder here: take() and the destructor reach the file
  // through it, so they stay in the folder that was checked.
  folder_fd_ = own.release();
  take(display, wait);
}

void DisplayFocusLock::take(std::string_view display, std::chrono::milliseconds wait) {
  const std::string name = path_.filename().string();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // O_CLOEXEC matters for the lock: a flock belongs to the open file, so a program started
    // meanwhile with an inherited copy would keep it held after this object goes.
    const int fd = ::openat(folder_fd_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
      error_ = "cannot open the display focus lock " + path_.string() + ": " + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() || opened.st_nlink != 1 ||
        (opened.st_mode & 077) != 0) {
      ::close(fd);
      error_ = "the display focus lock " + path_.string() + " is not a file of this user's alone";
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Its last holder removes the file before it lets go: a lock taken on a file that no
      // longer stands under the name is no lock, and the name is tried again.
      struct stat standing {};
      if (::fstatat(folder_fd_, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
          standing.st_dev == opened.st_dev && standing.st_ino == opened.st_ino) {
        fd_ = fd;
        return;
      }
      ::close(fd);
      continue;
    }
    // Saved first, as the lookup of the holder and close may both change errno.
    const int failure = errno;
    const std::optional<Holder> holder = failure == EWOULDBLOCK ? holder_of(opened) : std::nullopt;
    ::close(fd);
    if (failure != EWOULDBLOCK) {
      error_ = "cannot take the display focus lock " + path_.string() + ": " + std::strerror(failure);
      return;
    }
    // Waiting is for this user's own sessions; a holder of another user ends the attempt at once.
    if (holder && holder->uid != ::geteuid()) {
      error_ = "the display focus lock " + path_.string() + " is held by " + describe(*holder) +
               " of another user (uid " + std::to_string(holder->uid) + ")";
      return;
    }
    // Checked after an attempt, so even a wait of 0 tries the lock once.
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "the display focus of " + std::string(display) + " was held for longer than " +
               duration_text(wait) + " by " +
               (holder ? describe(*holder) : std::string("a process this one cannot see")) + " (lock " +
               path_.string() + ")";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

DisplayFocusLock::~DisplayFocusLock() {
  // The other order would let the next session lock the file between the two calls and then lose
  // its name to this unlink.
  if (fd_ >= 0) {
    // While the lock is held the name stands for this file alone.
    (void)::unlinkat(folder_fd_, path_.filename().c_str(), 0);
    ::close(fd_);
  }
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

}  // namespace vt::test
