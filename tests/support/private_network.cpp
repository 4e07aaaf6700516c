// SPDX-License-Identifier: MIT
#include "support/private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace vt::test {

namespace {

constexpr const char* X_SOCKETS = "/tmp/.X11-unix";

/// Whether `path` is `folder` or lies below it (both absolute and normal).
bool within(const fs::path& path, const fs::path& folder) {
  const fs::path below = path.lexically_relative(folder);
  return !below.empty() && *below.begin() != "..";
}

}  // namespace

HeldNamespaces::HeldNamespaces(int flags, const std::function<int()>& setup, const std::string& what)
    : flags_(flags) {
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
    if (::unshare(flags) != 0 ||
        ((flags & CLONE_NEWNS) != 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      failure = errno;
    if (failure == 0) failure = setup();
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
    error_ = "cannot make " + what + ": " + (answered ? std::strerror(failure) : "the holder did not answer");
}

HeldNamespaces::~HeldNamespaces() {
  if (hold_ >= 0) ::close(hold_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string HeldNamespaces::namespace_file(const std::string& kind) const {
  return "/proc/" + std::to_string(pid_) + "/ns/" + kind;
}

std::vector<std::string> HeldNamespaces::enter() const {
  std::vector<std::string> command = {"/usr/bin/nsenter"};
  if ((flags_ & CLONE_NEWNET) != 0) command.push_back("--net=" + namespace_file("net"));
  if ((flags_ & CLONE_NEWNS) != 0) command.push_back("--mount=" + namespace_file("mnt"));
  command.emplace_back("--");
  return command;
}

PrivateNetwork::PrivateNetwork()
    : held_(
          CLONE_NEWNET | CLONE_NEWNS,
          [] {
            // The X servers' own folder (the machine's, as the first of them makes it), then one
            // of the namespace's own over it.
            if (::mkdir(X_SOCKETS, 01777) == 0) (void)::chmod(X_SOCKETS, 01777);
            return ::mount("vt-x-sockets", X_SOCKETS, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                           "mode=1777") == 0
                       ? 0
                       : errno;
          },
          "a network and a mount namespace of the test's own") {}

ClosedCheckout::ClosedCheckout() {
  std::error_code error;
  const fs::path source = fs::weakly_canonical(VT_TEST_SOURCE_DIR, error);
  const fs::path build = fs::weakly_canonical(VT_TEST_BINARY_DIR, error);
  const fs::path temp = fs::weakly_canonical(fs::temp_directory_path(error), error);
  if (error) {
    refused_ = "cannot read where the checkout lies: " + error.message();
    return;
  }
  std::vector<fs::path> covers = {source.parent_path()};
  if (!within(build, covers.front())) covers.push_back(build.parent_path());
  // What is bound back: the checkout, the build and the temporary folder where a cover hides
  // them, each with what it holds.
  std::vector<fs::path> keeps;
  for (const fs::path& keep : {source, build, temp}) {
    const bool covered =
        std::any_of(covers.begin(), covers.end(), [&](const fs::path& c) { return within(keep, c); });
    const bool kept =
        std::any_of(keeps.begin(), keeps.end(), [&](const fs::path& k) { return within(keep, k); });
    if (covered && !kept) keeps.push_back(keep);
  }
  for (const fs::path& cover : covers) {
    if (cover == cover.root_path() || within("/tmp", cover) ||
        std::any_of(keeps.begin(), keeps.end(), [&](const fs::path& k) { return within(cover, k); })) {
      refused_ =
          "the checkout lies where no folder of root's alone can be put above it without hiding /tmp, "
          "the temporary folder or the checkout itself (" +
          cover.string() + ")";
      return;
    }
  }
  // Each kept folder is opened in the new namespace before the cover hides its path (a folder
  // opened outside it is of another namespace's mounts, which a bind refuses), then bound back
  // from there once the folders on its way are made in the cover.
  struct Keep {
    std::string path;
    std::vector<std::string> on_the_way;
    int fd = -1;
  };
  std::vector<Keep> held;
  for (const fs::path& keep : keeps) {
    Keep entry;
    entry.path = keep.string();
    const auto cover =
        std::find_if(covers.begin(), covers.end(), [&](const fs::path& c) { return within(keep, c); });
    fs::path step = *cover;
    for (const fs::path& name : keep.lexically_relative(*cover))
      entry.on_the_way.push_back((step /= name).string());
    held.push_back(std::move(entry));
  }
  std::vector<std::string> cover_paths;
  for (const fs::path& cover : covers) cover_paths.push_back(cover.string());
  held_ = std::make_unique<HeldNamespaces>(
      CLONE_NEWNS,
      [&] {
        for (Keep& keep : held) {
          if ((keep.fd = ::open(keep.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) return errno;
        }
        for (const std::string& cover : cover_paths) {
          if (::mount("vt-closed-checkout", cover.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0)
            return errno;
        }
        for (const Keep& keep : held) {
          for (const std::string& folder : keep.on_the_way) {
            if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errno;
          }
          if (::fchdir(keep.fd) != 0 ||
              ::mount(".", keep.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return errno;
          ::close(keep.fd);
        }
        return ::chdir("/") == 0 ? 0 : errno;
      },
      "a mount namespace where the checkout lies in a folder of root's alone");
}

}  // namespace vt::test
