// SPDX-License-Identifier: MIT
#include "support/display_focus_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

namespace vt::test {

namespace {

using namespace std::chrono_literals;

struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

AbstractAddress abstract_address(const std::string& name) {
  AbstractAddress out;
  out.address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the name is abstract, its length the address's.
  const std::size_t size = std::min(name.size(), sizeof(out.address.sun_path) - 1);
  std::memcpy(out.address.sun_path + 1, name.data(), size);
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return out;
}

}  // namespace

std::string DisplayFocusLock::name_of(std::string_view display, uid_t uid) {
  std::string safe(display.empty() ? std::string_view("none") : display);
  std::replace_if(
      safe.begin(), safe.end(), [](char c) { return c == '/' || c == ':' || c == '.'; }, '_');
  return "vt-display-focus/" + std::to_string(uid) + "/" + safe;
}

std::optional<uid_t> DisplayFocusLock::holder_of(const std::string& name) {
  const AbstractAddress target = abstract_address(name);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<uid_t> holder;
  // The listener's credentials are those it had when it began to listen; the connection waits
  // in its backlog, never accepted, and goes with this descriptor.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) == 0) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) holder = credentials.uid;
  }
  ::close(fd);
  return holder;
}

DisplayFocusLock::DisplayFocusLock(std::string_view display, std::chrono::milliseconds wait) {
  const uid_t self = ::geteuid();
  const std::string name = name_of(display, self);
  const AbstractAddress own = abstract_address(name);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error_ = std::string("cannot make the socket of the display focus lock: ") + std::strerror(errno);
      return;
    }
    // Listening lets a session that waits learn whose process holds the name.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&own.address), own.length) == 0 &&
        ::listen(fd, 64) == 0) {
      fd_ = fd;
      return;
    }
    const int failure = errno;
    ::close(fd);
    if (failure != EADDRINUSE) {
      error_ = "cannot take the display focus lock @" + name + ": " + std::strerror(failure);
      return;
    }
    if (const std::optional<uid_t> holder = holder_of(name); holder && *holder != self) {
      error_ = "the display focus lock @" + name + " is held by a process of another user (uid " +
               std::to_string(*holder) + ")";
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "another test held the display focus for too long";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

DisplayFocusLock::~DisplayFocusLock() {
  if (fd_ >= 0) ::close(fd_);  // frees the name
}

}  // namespace vt::test
