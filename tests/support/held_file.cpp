// SPDX-License-Identifier: MIT
#include "support/held_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "support/c_strings.h"

namespace vt::test {

HeldFile::HeldFile(std::filesystem::path path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) error_ = "cannot open " + path_.string() + ": " + std::strerror(errno);
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

pid_t HeldFile::start(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  std::vector<std::string> args{path_.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  const std::vector<char*> argv = c_strings(args);
  const std::vector<char*> envp = c_strings(environment);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    // A program's file needs no folder to be reached through (execveat with AT_EMPTY_PATH).
    ::fexecve(fd_, argv.data(), envp.data());
    const int failure = errno;
    (void)!::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(report[1]);
  int failure = 0;
  // The report's end closes at the exec: nothing read then means the program runs.
  ssize_t got = 0;
  while (pid > 0 && (got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  const bool failed = got == sizeof failure;
  ::close(report[0]);
  if (pid < 0) return -1;
  if (failed) {
    ::waitpid(pid, nullptr, 0);
    errno = failure;
    return -1;
  }
  return pid;
}

}  // namespace vt::test
