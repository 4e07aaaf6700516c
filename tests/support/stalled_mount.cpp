// SPDX-License-Identifier: MIT
#include "support/stalled_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  if (mounted_) (void)::umount2(path_.c_str(), MNT_DETACH);
}

void StalledMount::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vt::test
