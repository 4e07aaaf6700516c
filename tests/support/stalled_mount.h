// SPDX-License-Identifier: MIT
// A folder that does not answer, as a hung network mount leaves it: a FUSE file system whose
// server never replies, so every look at a path below it (stat, opening, listing) waits.
// Releasing it aborts the connection: the waiting calls then fail at once (ENOTCONN), so no
// thread of the program stays stuck after the test.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_env.h"

namespace vt::test {

class StalledMount {
 public:
  /// Mounts at a fresh temporary folder; `ok()` says whether it could (needs /dev/fuse and the
  /// right to mount, which the tests have as root).
  StalledMount();
  ~StalledMount();
  StalledMount(const StalledMount&) = delete;
  StalledMount& operator=(const StalledMount&) = delete;

  [[nodiscard]] bool ok() const { return mounted_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// The folder that does not answer.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Aborts the connection: what waits, and every later look, fails at once. Repeatable.
  void release();

 private:
  TempDir dir_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace vt::test
