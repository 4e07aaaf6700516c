// SPDX-License-Identifier: MIT
// The lock a screen reader's session holds on the keyboard focus of one X display for its whole
// life, so that two sessions never type into each other's windows.
//
// The lock is a flock on a file in a folder that no one but this user can write: a test
// desktop's own folder for a session on that desktop, the runner's runtime folder (which every
// test process of the run shares) for the display the test inherited. So no other user can take
// it, hold it or plant anything under its name, and nothing about it is listed to them (an
// abstract socket's name is listed to every user, and any user may bind it first). The kernel
// frees the lock with its holder, however it ends, and the holder removes the file before it
// lets go, so nothing is left once a run ends. A session waits only while a process of this
// user's holds the lock, and says which one (its process id and command line).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt::test {

class DisplayFocusLock {
 public:
  /// Takes the lock of `display` (":5") in `folder`, waiting at most `wait` while a process of
  /// this user's holds it; error() says why when it was not taken. No folder: the lock of the
  /// inherited display, and no runtime folder of the runner's to hold it (runner_runtime_folder()).
  DisplayFocusLock(const std::optional<std::filesystem::path>& folder, std::string_view display,
                   std::chrono::milliseconds wait);
  /// Removes the lock's file, then lets go of the lock.
  ~DisplayFocusLock();
  DisplayFocusLock(const DisplayFocusLock&) = delete;
  DisplayFocusLock& operator=(const DisplayFocusLock&) = delete;

  [[nodiscard]] bool held() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& error() const { return error_; }

  /// The name of the lock's file for `display` ("vt-display-focus-_5.lock").
  [[nodiscard]] static std::string file_name(std::string_view display);

 private:
  void take(std::string_view display, std::chrono::milliseconds wait);

  std::filesystem::path path_;
  int folder_fd_ = -1;
  int fd_ = -1;
  std::string error_;
};

}  // namespace vt::test
