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
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace vt::test {

namespace {

/// Whether `path` is `folder` or lies below it (both absolute and normal).
bool within(const fs::path& path, const fs::path& folder) {
  const fs::path below = path.lexically_relative(folder);
  return !below.empty() && *below.begin() != "..";
}

/// Folders a namespace covers with an empty one of its own (a tmpfs), and the test's own folders
/// below them (the checkout, the build, its temporary, runtime and home folders) bound back in
/// place, each with what it holds.
class Covers {
 public:
  /// Each cover's path and its tmpfs options; `refused()` says when a cover would hide a folder
  /// of the test's whole.
  explicit Covers(const std::vector<std::pair<fs::path, std::string>>& covers) {
    std::error_code unreadable;
    std::vector<fs::path> wanted = {VT_TEST_SOURCE_DIR, VT_TEST_BINARY_DIR,
                                    fs::temp_directory_path(unreadable)};
    for (const char* name : {"XDG_RUNTIME_DIR", "VT_RUNNER_RUNTIME_DIR", "HOME"}) {
      if (const char* value = std::getenv(name); value != nullptr && *value == '/')
        wanted.emplace_back(value);
    }
    std::vector<fs::path> keeps;
    for (const fs::path& folder : wanted) {
      std::error_code error;
      const fs::path keep = fs::weakly_canonical(folder, error);
      const auto cover =
          std::find_if(covers.begin(), covers.end(), [&](const auto& c) { return within(keep, c.first); });
      if (error || cover == covers.end() ||
          std::any_of(keeps.begin(), keeps.end(), [&](const fs::path& k) { return within(keep, k); }))
        continue;
      std::erase_if(keeps, [&](const fs::path& k) { return within(k, keep); });
      keeps.push_back(keep);
    }
    for (const auto& [cover, options] : covers) {
      if (const auto hidden =
              std::find_if(keeps.begin(), keeps.end(), [&](const fs::path& k) { return within(cover, k); });
          hidden != keeps.end()) {
        refused_ = "a folder of the test's would be covered whole: " + hidden->string();
        return;
      }
      covers_.push_back({cover.string(), options});
    }
    for (const fs::path& keep : keeps) {
      Keep entry{keep.string(), {}, -1};
      const auto cover =
          std::find_if(covers.begin(), covers.end(), [&](const auto& c) { return within(keep, c.first); });
      fs::path step = cover->first;
      for (const fs::path& name : keep.lexically_relative(cover->first))
        entry.on_the_way.push_back((step /= name).string());
      keeps_.push_back(std::move(entry));
    }
  }

  [[nodiscard]] const std::string& refused() const { return refused_; }

  /// In the holder, in its mount namespace: 0, or the errno of what failed. Each kept folder is
  /// opened there before its cover hides its path (a folder opened outside is of another
  /// namespace's mounts, which a bind refuses), and bound back from there.
  int make() {
    for (Keep& keep : keeps_) {
      if ((keep.fd = ::open(keep.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) return errno;
    }
    for (const Cover& cover : covers_) {
      if (::mount("vt-cover", cover.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, cover.options.c_str()) != 0)
        return errno;
    }
    for (const Keep& keep : keeps_) {
      for (const std::string& folder : keep.on_the_way) {
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errno;
      }
      if (::fchdir(keep.fd) != 0 || ::mount(".", keep.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return errno;
      ::close(keep.fd);
    }
    return ::chdir("/") == 0 ? 0 : errno;
  }

 private:
  struct Cover {
    std::string path;
    std::string options;
  };
  struct Keep {
    std::string path;
    std::vector<std::string> on_the_way;
    int fd;
  };
  std::vector<Cover> covers_;
  std::vector<Keep> keeps_;
  std::string refused_;
};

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

PrivateNetwork::PrivateNetwork() {
  // A /tmp of its own, the X servers' folder in it (a server not run by root makes none), and a
  // folder of its own for root's X servers' compiled keymaps (/var/lib/xkb/server-<N>.xkm): the
  // servers there number their displays afresh (one started with -displayfd takes no lock file in
  // /tmp), and a number of theirs must name nothing that a server outside, of the same number,
  // uses.
  Covers covers({{"/tmp", "mode=1777"}, {"/var/lib/xkb", "mode=0755"}});
  if (!covers.refused().empty()) {
    refused_ = "cannot give the namespace a /tmp of its own: " + covers.refused();
    return;
  }
  held_ = std::make_unique<HeldNamespaces>(
      CLONE_NEWNET | CLONE_NEWNS,
      [&covers] {
        if (const int failure = covers.make(); failure != 0) return failure;
        return ::mkdir("/tmp/.X11-unix", 01777) == 0 && ::chmod("/tmp/.X11-unix", 01777) == 0 ? 0 : errno;
      },
      "a network and a mount namespace of the test's own");
}

std::string PrivateNetwork::tmp() const { return held_ ? "/proc/" + held_->pid_text() + "/root/tmp" : ""; }

ClosedCheckout::ClosedCheckout() {
  std::error_code error;
  const fs::path source = fs::weakly_canonical(VT_TEST_SOURCE_DIR, error);
  const fs::path build = fs::weakly_canonical(VT_TEST_BINARY_DIR, error);
  if (error) {
    refused_ = "cannot read where the checkout lies: " + error.message();
    return;
  }
  std::vector<std::pair<fs::path, std::string>> parents = {{source.parent_path(), "mode=0700"}};
  if (!within(build, parents.front().first)) parents.emplace_back(build.parent_path(), "mode=0700");
  for (const auto& [parent, options] : parents) {
    if (parent == parent.root_path() || within("/tmp", parent)) {
      refused_ =
          "the checkout lies where no folder of root's alone can be put above it without hiding / or /tmp (" +
          parent.string() + ")";
      return;
    }
  }
  Covers covers(parents);
  if (!covers.refused().empty()) {
    refused_ = "no folder of root's alone can be put above the checkout: " + covers.refused();
    return;
  }
  held_ = std::make_unique<HeldNamespaces>(
      CLONE_NEWNS, [&covers] { return covers.make(); },
      "a mount namespace where the checkout lies in a folder of root's alone");
}

}  // namespace vt::test
