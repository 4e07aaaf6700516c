// SPDX-License-Identifier: MIT
#include "support/stalled_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vt::test {

StalledMount::StalledMount() : path_(dir_.path() / "stalled") {
  std::filesystem::create_directories(path_);
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    return;
  }
  // The kernel's first request (its greeting) is never read, so every request waits for it.
  const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
  if (::mount("stalled", path_.c_str(), "fuse.stalled", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = std::string("cannot mount a stalled file system: ") + std::strerror(errno);
    ::close(fd);
    return;
  }
  fd_ = fd;
  mounted_ = true;
}

StalledMount::~StalledMount() {
  release();
  if (timer_.joinable()) timer_.join();
  if (mounted_) (void)::umount2(path_.c_str(), MNT_DETACH);
}

void StalledMount::release() {
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  released_.notify_all();
}

void StalledMount::release_after(std::chrono::milliseconds delay) {
  if (timer_.joinable()) return;
  timer_ = std::thread([this, delay] {
    std::unique_lock lock(mutex_);
    if (released_.wait_for(lock, delay, [this] { return fd_ < 0; })) return;
    released_late_ = true;
    ::close(fd_);
    fd_ = -1;
  });
}

int StalledMount::waiting_threads(std::string_view named) {
  const std::string_view kernel_name = named.substr(0, 15);
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (!named.empty()) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name != kernel_name) continue;
    }
    std::ifstream in(task.path() / "wchan");
    std::string where;
    std::getline(in, where);
    // Where the kernel parks a thread whose FUSE request waits for its answer, and one whose
    // look at a name waits for another thread's look at that same name (d_alloc_parallel).
    if (where == "request_wait_answer" || where == "d_alloc_parallel" || where.rfind("fuse_", 0) == 0)
      ++count;
  }
  return count;
}

bool StalledMount::released_late() const {
  std::lock_guard lock(mutex_);
  return released_late_;
}

}  // namespace vt::test
