// SPDX-License-Identifier: MIT
// A screen reader's session on a window program of its own desktop, run as the runner or as the
// stranger (tests/support/stranger.h) by the session program
// (tests/support/helpers/desktop_session.cpp), for the tests of what another user of the machine
// can do to a run. The session has a home, a runtime folder and a temporary folder of its own,
// made through descriptors and given to its user alone; the stranger is let through the folders
// above them by an access-control entry, and no one else.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/program_as_user.h"
#include "support/temp_env.h"

namespace vt::test {

class SessionAsUser {
 public:
  /// How long a session's answer is waited for: long enough for a loaded machine, and well short
  /// of the 180 s that a session once waited for a lock's name another user had bound.
  static constexpr std::chrono::seconds ANSWER_WAIT{90};

  /// Starts the session program as `runner` (this process's user or the stranger's uid); with
  /// `inherited` its session reads the program on the display and bus it inherits, as a session
  /// started without a desktop does; through `enter` when given (ProgramAsUser). Check `error()`.
  SessionAsUser(uid_t runner, bool inherited, const std::vector<std::string>& enter = {});

  /// Why the session program could not be started; empty when it runs.
  [[nodiscard]] const std::string& error() const { return error_; }
  /// The desktop's display (":N"), printed once it runs; "" when none came in `wait`.
  [[nodiscard]] std::string display(std::chrono::milliseconds wait);
  /// Lets the session start.
  void go();
  /// Its answer once started: "ready" once it reads its window, else "error: " and why; "" when
  /// none came in `wait`.
  [[nodiscard]] std::string answer(std::chrono::milliseconds wait);
  /// The session's own folder, its home, runtime and temporary folders inside.
  [[nodiscard]] const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string error_;
  std::unique_ptr<ProgramAsUser> program_;
};

}  // namespace vt::test
