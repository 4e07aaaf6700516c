// SPDX-License-Identifier: MIT
// What some tests do that only root may: planting what another user left (a file given away
// with chown), acting as another user, serving a file system of their own (/dev/fuse), and, in
// a walled run, sharing a folder with another user by an access-control entry. Run
// by an ordinary user, such a test skips and says what was missing, rather than fail; run with
// the right, it runs as always.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::test {

enum class RootRight {
  /// Giving a file or folder to another user (chown to another uid).
  GiveToAnotherUser,
  /// Running a program as another user (setpriv --reuid), to do what that user could.
  ActAsAnotherUser,
  /// Opening /dev/fuse and mounting what it serves, as StalledMount does.
  ServeFuse,
  /// Naming another user in an access-control entry, as a folder shared with the stranger does:
  /// any run but root's lies in a user namespace of its own (tools/test_wall), which maps no other
  /// user for an entry to name.
  NameAnotherUser,
};

/// Empty when this process has `right`; otherwise what is missing, as a skipped test says it
/// ("needs /dev/fuse (cannot open it: No such file or directory)"). Tried once a process, on a
/// file or a device of the test's own.
const std::string& missing_right(RootRight right);

/// Adds "<test>: <missing>" to the run's record of tests that skipped for what the run lacked
/// (a right, or a name in a shared folder that another user holds), the file VT_RIGHT_SKIPS
/// names: scripts/test counts them after the run, and a run meant to have every right fails on
/// any. Nothing without it.
void record_right_skip(const std::string& missing);

/// A table test's cases that need a right: each asks `runs` first and is left out when the
/// process lacks it, the other cases still run; a test that left any out ends with
/// `if (left_out.any()) GTEST_SKIP() << left_out.reason();`.
class CasesLeftOut {
 public:
  [[nodiscard]] bool runs(const std::string& name, RootRight right);
  [[nodiscard]] bool any() const { return !names_.empty(); }
  /// "<what is missing>; left out: <case>, <case>", recorded as a skip for a right.
  [[nodiscard]] std::string reason() const;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> missing_;
};

}  // namespace vt::test

/// Skips the test when this process lacks `right` (a RootRight), saying what it needs, and records
/// the skip for the run; more may be streamed.
#define VT_SKIP_WITHOUT(right)                                                                            \
  if (const std::string& vt_missing_right = ::vt::test::missing_right(right); vt_missing_right.empty()) { \
  } else                                                                                                  \
    GTEST_SKIP() << (::vt::test::record_right_skip(vt_missing_right), vt_missing_right)
