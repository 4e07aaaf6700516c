// SPDX-License-Identifier: MIT
// A file of the runner's that a test hands to another user (the tests' stranger) to run, where
// that user may not reach it by its path: a checkout in a folder of the runner's alone (root's
// home is 0700, as is any private folder). The runner opens it before a process gives up the
// runner's rights, and the process started from it then runs it by that descriptor (execveat)
// or reads it through /proc/self/fd: no folder of the runner's is opened to the other user.
// What such a program opens afterwards by a path of its folder (a library beside it, a file
// found through /proc/self/exe) stays out of that user's reach: the programs handed over so need
// nothing of the checkout or the build but themselves.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vt::test {

class HeldFile {
 public:
  /// Opens `path` for reading (closed on exec); check `error()`.
  explicit HeldFile(std::filesystem::path path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] int fd() const { return fd_; }
  /// Why the file could not be opened; empty when it is held.
  [[nodiscard]] const std::string& error() const { return error_; }

  /// Starts the file as a program, by its descriptor, with `arguments` after its path (its
  /// argv[0]) and `environment`; its process id, or -1 with errno saying why. The child of a
  /// process with threads makes system calls alone before it runs the program.
  [[nodiscard]] pid_t start(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace vt::test
