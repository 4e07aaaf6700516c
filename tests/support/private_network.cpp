// SPDX-License-Identifier: MIT
#include "support/private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vt::test {

namespace {

constexpr const char* X_SOCKETS = "/tmp/.X11-unix";

}  // namespace

PrivateNetwork::PrivateNetwork() {
  // The X servers' own folder, as the first of them makes it.
  if (::mkdir(X_SOCKETS, 01777) == 0) (void)::chmod(X_SOCKETS, 01777);
  int ready[2];
  int hold[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
    error_ = "cannot make pipes";
    return;
  }
  // Forked from a process with threads, the holder makes system calls alone.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    int failure = 0;
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vt-x-sockets", X_SOCKETS, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=1777") != 0)
      failure = errno;
    (void)!::write(ready[1], &failure, sizeof failure);
    char end;
    (void)!::read(hold[0], &end, 1);  // until the test closes its end, or ends
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  hold_ = hold[1];
  int failure = -1;
  const bool answered = pid_ > 0 && ::read(ready[0], &failure, sizeof failure) == sizeof failure;
  ::close(ready[0]);
  if (!answered || failure != 0)
    error_ = std::string("cannot make a network and a mount namespace of the test's own: ") +
             (answered ? std::strerror(failure) : "the holder did not answer");
}

PrivateNetwork::~PrivateNetwork() {
  if (hold_ >= 0) ::close(hold_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> PrivateNetwork::enter() const {
  const std::string process = "/proc/" + std::to_string(pid_) + "/ns/";
  return {"/usr/bin/nsenter", "--net=" + process + "net", "--mount=" + process + "mnt", "--"};
}

}  // namespace vt::test
