// SPDX-License-Identifier: MIT
// Debian's Orca screen reader for tests: started on a test desktop and speaking into a private
// speech-dispatcher (SpeechdSandbox), so a test hears what a blind user would hear. Start it
// before the window program (WindowProgram on the same desktop), then press keys through an
// AtspiSession and read the spoken lines. Orca answers slowly on a busy machine: wait for the
// speech to go quiet after each key before the next one. Each Orca runs in a process namespace
// of its own (it refuses to start beside another one it can see), so sessions run side by side.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

namespace vt::test {

class OrcaSession {
 public:
  using Clock = std::chrono::steady_clock;

  /// Starts Orca with preferences of its own and waits until it has said it is on; check
  /// `ok()`. The desktop and the speech server must outlive the session. With a `language`
  /// ("es"), Orca says its own words (that it is on, "tab") in that language, as for a user who
  /// runs it so.
  OrcaSession(const TestDesktop& desktop, const SpeechdSandbox& speech, const std::string& language = {});
  /// Stops Orca (terminate, then kill).
  ~OrcaSession();
  OrcaSession(const OrcaSession&) = delete;
  OrcaSession& operator=(const OrcaSession&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  /// Every line spoken so far (Orca's start message included).
  [[nodiscard]] std::vector<std::string> spoken() const { return speech_.spoken(); }
  /// Waits until a line spoken after the first `from` lines contains `text`; the lines spoken
  /// after `from` by then.
  std::vector<std::string> wait_for_speech(
      const std::string& text, std::size_t from,
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  /// Waits until nothing new has been spoken for `quiet` (at most `timeout`); all lines.
  std::vector<std::string> wait_until_quiet(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(600),
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  /// Orca's debug log so far: every event it took or dropped and why, for a failure message.
  [[nodiscard]] std::string debug_log() const;

 private:
  void stop();
  [[nodiscard]] std::filesystem::path debug_path() const;

  const SpeechdSandbox& speech_;
  TempDir dir_;
  int namespace_pid_ = -1;  ///< unshare, Orca's parent out here
  int pid_ = -1;            ///< Orca, as seen from out here
  std::string error_;
};

}  // namespace vt::test
