// SPDX-License-Identifier: MIT
// A helper program the tests run as a user of their choosing (the runner, or the stranger of
// tests/support/stranger.h), talked to line by line: its standard input and output are pipes
// of the test's. It ends with the test process, however that ends. setpriv changes the user with
// the runner's capabilities kept until its exec, so the program is reached with the runner's
// rights wherever the checkout lies; what the program opens afterwards, that user must reach
// (a script's interpreter opens the script by its path: hand such a file over as held_file.h
// does).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vt::test {

class ProgramAsUser {
 public:
  /// Starts `args` (a path first) as `uid` (with its own gid and no other groups) with
  /// `environment`, through `enter` first when given (a command that runs what follows it
  /// elsewhere, HeldNamespaces::enter()); check `started()`.
  ProgramAsUser(uid_t uid, const std::vector<std::string>& args, const std::vector<std::string>& environment,
                const std::vector<std::string>& enter = {});
  /// Closes its input and waits (10 s at most) for it to end, then kills it.
  ~ProgramAsUser();
  ProgramAsUser(const ProgramAsUser&) = delete;
  ProgramAsUser& operator=(const ProgramAsUser&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  /// The next line it prints; "" when it prints none in `wait` or has ended.
  [[nodiscard]] std::string line(std::chrono::milliseconds wait);
  /// Writes `text` and a line feed to its input.
  void say(const std::string& text);
  /// Closes its input: a program that reads it to its end then goes on.
  void close_input();

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

}  // namespace vt::test
