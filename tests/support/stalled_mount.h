// SPDX-License-Identifier: MIT
// A folder that does not answer, as a hung network mount leaves it: a FUSE file system whose
// server never replies, so every look at a path below it (stat, opening, listing) waits.
// Releasing it aborts the connection: the waiting calls then fail at once (ENOTCONN), so no
// thread of the program stays stuck after the test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_env.h"

namespace vt::test {

class StalledMount {
 public:
  /// Mounts at a fresh temporary folder; `ok()` says whether it could (needs /dev/fuse and the
  /// right to mount, which the tests have as root: without, they skip through
  /// VT_SKIP_WITHOUT(RootRight::ServeFuse)).
  StalledMount();
  ~StalledMount();
  StalledMount(const StalledMount&) = delete;
  StalledMount& operator=(const StalledMount&) = delete;

  [[nodiscard]] bool ok() const { return mounted_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// The folder that does not answer.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Aborts the connection: what waits, and every later look, fails at once. Repeatable, and
  /// safe from any thread.
  void release();
  /// Releases the mount once `delay` has passed, from a thread of its own, unless it was released
  /// before: a test whose own thread (the window's) must never wait on the mount then fails
  /// instead of hanging when the code under test does wait.
  void release_after(std::chrono::milliseconds delay);
  /// True once `release_after` had to release it: something waited on the mount all that time.
  [[nodiscard]] bool released_late() const;
  /// How many threads of this process wait on a file system's answer now (the kernel's view), so
  /// a test can tell that a look has reached the mount before it changes what a later look sees.
  /// With `named`, only the threads of that name (the kernel keeps its first 15 bytes) count:
  /// another thread that looks there meanwhile (a download worker starting in the folder) is
  /// not the look the test waits for.
  [[nodiscard]] static int waiting_threads(std::string_view named = {});

 private:
  TempDir dir_;
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int fd_ = -1;                 ///< guarded by mutex_
  bool released_late_ = false;  ///< guarded by mutex_
  bool mounted_ = false;
  std::string error_;
  std::thread timer_;
};

}  // namespace vt::test
