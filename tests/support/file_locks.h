// SPDX-License-Identifier: MIT
// The flocks the kernel lists for a file in /proc/locks: who holds one, and who waits for one.
// A test reads them to name a lock's holder, or to know that a process has come to wait at a
// lock the test holds.
#pragma once

#include <sys/stat.h>

#include <vector>

namespace vt::test {

/// One flock of a file, held or asked for.
struct FileLock {
  int pid = 0;
  /// A request that waits for the lock ("->" in /proc/locks) rather than one that holds it.
  bool waiting = false;
};

/// The flocks on the file `info` describes (its device and inode), in the kernel's order; only
/// the processes of this process's namespace are listed.
[[nodiscard]] std::vector<FileLock> flocks_of(const struct stat& info);

}  // namespace vt::test
