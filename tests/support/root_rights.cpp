// SPDX-License-Identifier: MIT
#include "support/root_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/stranger.h"
#include "support/temp_env.h"

namespace vt::test {

namespace {

// Finds out whether this process may do what some tests need root for, and records the tests
// skipped for lack of it. Each probe returns an empty string when the right is there, otherwise a
// sentence saying what is needed. missing_right runs the matching probe at the first request and
// keeps its answer, and CasesLeftOut gathers those answers for table tests.
std::string probe_give_away() {
  const TempDir dir("vt-root-right");
  const std::filesystem::path file = dir.write_file("given", "");
  if (::chown(file.c_str(), stranger_uid(), static_cast<gid_t>(-1)) == 0) return {};
  return std::string("needs root's right to give a file to another user (chown: ") + std::strerror(errno) +
         ")";
}

// A process that gives up its user this way cannot take it back, so the trial must not happen in
// the test process. The child answers through its exit status: 0 for success, otherwise the errno,
// which the parent turns back into text. A refusal with EPERM, for instance, exits with 1 and
// reads "Operation not permitted".
std::string probe_act_as() {
  // The change of user is tried in a child of its own, which only makes system calls and ends.
  const uid_t other = stranger_uid();
  const pid_t child = ::fork();
  if (child < 0)
    return std::string("needs a process to try acting as another user (fork: ") + std::strerror(errno) + ")";
  if (child == 0) {
    // The user changes last: once it is no longer root, the process could not change its groups
    // any more.
    const bool changed = ::setgroups(0, nullptr) == 0 && ::setresgid(other, other, other) == 0 &&
                         ::setresuid(other, other, other) == 0;
    ::_exit(changed ? 0 : errno);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return std::string("needs root's right to act as another user (setresuid: ") +
         (WIFEXITED(status) ? std::strerror(WEXITSTATUS(status)) : "the trial process did not end") + ")";
}

/// Whether the effective capabilities hold `bit` (linux/capability.h's numbers).
bool has_capability(int bit) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The mask is hexadecimal after a tab, which stoull skips: 0000000000200000 shifted right by
    // 21 leaves 1, so bit 21 is held.
    if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> bit) & 1U;
  }
  return false;
}

std::string probe_fuse() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("needs /dev/fuse (cannot open it: ") + std::strerror(errno) + ")";
  ::close(fd);
  // Being able to open the device does not show that mounting is allowed, so the capability is
  // looked up too; no mount is tried.
  constexpr int CAP_SYS_ADMIN_BIT = 21;
  if (!has_capability(CAP_SYS_ADMIN_BIT)) return "needs CAP_SYS_ADMIN to mount a FUSE file system";
  return {};
}

std::string probe_name_another() {
  const TempDir dir("vt-root-right");
  const std::filesystem::path file = dir.write_file("named", "");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::string("needs a file of its own to name another user in (open: ") + std::strerror(errno) +
           ")";
  const std::string why = grant_to_stranger(fd, 4);
  ::close(fd);
  if (why.empty()) return {};
  return "needs to name another user in an access-control entry (" + why +
         "), which only root's run may: any other lies in a user namespace of its own that maps no other "
         "user";
}

}  // namespace

const std::string& missing_right(RootRight right) {
  if (right == RootRight::GiveToAnotherUser) {
    // Each right has its own static, so asking for one never runs another's probe. The returned
    // reference stays good until the process exits.
    static const std::string missing = probe_give_away();
    return missing;
  }
  if (right == RootRight::ActAsAnotherUser) {
    static const std::string missing = probe_act_as();
    return missing;
  }
  if (right == RootRight::NameAnotherUser) {
    static const std::string missing = probe_name_another();
    return missing;
  }
  static const std::string missing = probe_fuse();
  return missing;
}

void record_right_skip(const std::string& missing) {
  const char* record = std::getenv("VT_RIGHT_SKIPS");
  if (record == nullptr || *record == '\0') return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string line =
      test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
  line += ": " + missing + "\n";
  // One write of one line, appended: the run's test processes write the file side by side.
  const int fd = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A record that cannot be opened is passed over, and the test still skips as usual.
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

bool CasesLeftOut::runs(const std::string& name, RootRight right) {
  const std::string& missing = missing_right(right);
  if (missing.empty()) return true;
  names_.push_back(name);
  // Each case is named, but a reason shared by several is kept once: two cases without the same
  // right give "needs ...; left out: a, b".
  if (std::find(missing_.begin(), missing_.end(), missing) == missing_.end()) missing_.push_back(missing);
  return false;
}

std::string CasesLeftOut::reason() const {
  std::string text;
  for (const std::string& missing : missing_) text += missing + "; ";
  text += "left out:";
  for (std::size_t i = 0; i < names_.size(); ++i) text += (i == 0 ? " " : ", ") + names_[i];
  // Every call adds a line to the record, so a test should ask for its reason once.
  record_right_skip(text);
  return text;
}

}  // namespace vt::test
