// SPDX-License-Identifier: MIT
// A runtime folder (XDG_RUNTIME_DIR) of the test process's own. A speech client that finds no
// speech-dispatcher starts one on a socket in its runtime folder and leaves it running: this
// process's own speech does so when it sees a screen reader (another test's Orca counts), and so
// does a program the test starts. In a folder the whole run shares, such a daemon belongs to no
// test and outlives them all; in this one it is the test's, and it ends with the test.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_env.h"

namespace vt::test {

/// A folder opened without following a link at its end, which must be this user's alone: its
/// owner this user, and no one else may write to it (a named user who may shows in the group
/// bits, as an access-control list's mask). Only then can no one else make, swap or hold
/// anything under a name in it. A runtime folder of another user's is such a folder that is
/// not: `su` without `-` leaves that user's XDG_RUNTIME_DIR in force.
class OwnFolder {
 public:
  explicit OwnFolder(const std::filesystem::path& folder);
  ~OwnFolder();
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  /// The folder, open; -1 when it was refused.
  [[nodiscard]] int fd() const { return fd_; }
  /// Hands the descriptor over to the caller, who closes it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  /// Why it was refused, said of the folder ("is not this user's alone (owner uid 5, mode
  /// 0700)"); empty when it is this user's alone.
  [[nodiscard]] const std::string& refused() const { return refused_; }

 private:
  int fd_ = -1;
  std::string refused_;
};

/// The folders of a test program started outside a run of scripts/test (by hand, or by ctest in
/// a build folder), which nothing else removes should the program be killed (at ctest's time
/// limit, by a key). Its temporary folder (TMPDIR) becomes a fresh one inside the one in force,
/// and a watcher that outlives the program (tools/run_folders.py watch, in a session of its own
/// and no child of the program's) removes it, and each folder named to it with `remove_at_end`, once the
/// program has ended however it ended. In a run of scripts/test (VT_TEST_RUN) the run's folders hold all of
/// it and go with the run, and in a program that another one started by hand its folder holds it: nothing is
/// done then.
class LeftFoldersWatch {
 public:
  LeftFoldersWatch();
  /// Removes the folder and lets the watcher end, having nothing left to remove.
  ~LeftFoldersWatch();
  LeftFoldersWatch(const LeftFoldersWatch&) = delete;
  LeftFoldersWatch& operator=(const LeftFoldersWatch&) = delete;

  /// The program's own temporary folder; none inside a run.
  [[nodiscard]] const std::optional<std::filesystem::path>& folder() const { return folder_; }
  /// Has the watcher remove `folder` too, should the program end without removing it.
  void remove_at_end(const std::filesystem::path& folder) const;

 private:
  std::optional<std::filesystem::path> folder_;
  int to_watcher_ = -1;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

class TestRuntimeFolder {
 public:
  /// Makes the folder (mode 0700) inside the runtime folder in force when that one is this
  /// user's alone (OwnFolder), else in the temporary folder, and points XDG_RUNTIME_DIR at it;
  /// the folder in force before (empty when there was none, or it was refused) is kept in
  /// VT_RUNNER_RUNTIME_DIR for what the run's test processes share (runner_runtime_folder()),
  /// unless an outer test process set it.
  TestRuntimeFolder();
  /// Ends every speech-dispatcher listening on a socket inside the folder (terminate, then
  /// kill), gives XDG_RUNTIME_DIR and VT_RUNNER_RUNTIME_DIR their values back and removes the
  /// folder.
  ~TestRuntimeFolder();
  TestRuntimeFolder(const TestRuntimeFolder&) = delete;
  TestRuntimeFolder& operator=(const TestRuntimeFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
  std::unique_ptr<ScopedEnv> runner_;
};

/// The runtime folder of whoever runs the tests, which every test process of the run shares
/// (scripts/test's, else the user's /run/user/<uid>): the one in force before the first test
/// process moved to a folder of its own, else XDG_RUNTIME_DIR for a process that never did (a
/// helper program); none when neither is set, or when the first test process found none of this
/// user's alone. Its owner and mode are for the caller to check (OwnFolder).
[[nodiscard]] std::optional<std::filesystem::path> runner_runtime_folder();

/// A home of the test process's own. HOME and the XDG folders of configuration, data, cache and
/// state point into a fresh folder, and the program's own moves of its folders (APPDATA,
/// VELLUMTIDE_CONFIG_DIR) are unset: nothing a test does, nor the toolkit, nor a D-Bus service
/// that a test's desktop starts with this environment (dconf among them), reaches the home of
/// whoever runs the tests, whether the test was started by scripts/test, by ctest in a build
/// folder or by hand. The X server's key is still found where the real home kept it. A test that
/// needs a home of its own still makes one (TempAppData); this one is what every other test gets.
/// Ending, it gives every variable its value back and removes the folder.
class TestHomeFolder {
 public:
  TestHomeFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;  // after the folder: restored before it goes
};

/// The arguments of process `pid`; empty when it is gone or not readable.
[[nodiscard]] std::vector<std::string> arguments_of(int pid);

/// The speech-dispatcher processes of this user whose command line names a path inside
/// `folder` (their socket, their configuration).
[[nodiscard]] std::vector<int> speech_dispatchers_inside(const std::filesystem::path& folder);

}  // namespace vt::test
