// SPDX-License-Identifier: MIT
#include "support/held_flock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include "support/file_locks.h"

namespace vt::test {

HeldFlock::HeldFlock(const std::filesystem::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
    error_ = "cannot lock " + file.string() + ": " + std::strerror(errno);
}

HeldFlock::~HeldFlock() { release(); }

bool HeldFlock::wait_for_waiter(int pid, std::chrono::milliseconds timeout) const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return false;
  const auto waits = [&] {
    const std::vector<FileLock> locks = flocks_of(info);
    return std::any_of(locks.begin(), locks.end(),
                       [pid](const FileLock& lock) { return lock.waiting && lock.pid == pid; });
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!waits()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void HeldFlock::release() {
  if (fd_ >= 0) ::close(fd_);  // the only descriptor: closing it lets the lock go
  fd_ = -1;
}

bool HeldFlock::returns_while_held(const std::function<void()>& work) {
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread worker([&] {
    work();
    returned.set_value();
  });
  const bool in_time = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!in_time) release();
  worker.join();
  return in_time && fd_ >= 0;
}

}  // namespace vt::test
