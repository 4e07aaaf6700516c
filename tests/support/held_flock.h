// SPDX-License-Identifier: MIT
// An exclusive flock held on a file as another process of the user holds it. A flock belongs to
// the open file it was taken through, not to a process or a thread, so a descriptor of the
// test's own is another holder to the code under test: its writers wait for it, or find it held,
// exactly as they would behind a second instance of the program.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace vt::test {

class HeldFlock {
 public:
  /// Creates the file (mode 0600) when missing and takes the lock; check `ok()`.
  explicit HeldFlock(const std::filesystem::path& file);
  ~HeldFlock();
  HeldFlock(const HeldFlock&) = delete;
  HeldFlock& operator=(const HeldFlock&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// Waits until process `pid` waits for the lock (the kernel lists its request in
  /// /proc/locks); false when it did not within `timeout`.
  [[nodiscard]] bool wait_for_waiter(int pid, std::chrono::milliseconds timeout) const;
  /// Lets the lock go; the object holds nothing after it.
  void release();
  /// Runs `work` on a thread of its own; true when it returned while the lock was held. Work
  /// that waits for the lock cannot return before the lock goes: after 30 s without its return
  /// the lock is let go, so that the thread ends, and the result is false.
  [[nodiscard]] bool returns_while_held(const std::function<void()>& work);

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace vt::test
