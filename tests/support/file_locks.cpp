// SPDX-License-Identifier: MIT
#include "support/file_locks.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vt::test {

// Formats the file's device and inode the way /proc/locks prints them, then scans that list and
// keeps the FLOCK lines whose field matches, so POSIX locks and other files' locks drop out.
std::vector<FileLock> flocks_of(const struct stat& info) {
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF", a waiting request with "->" after its
  // number.
  char file[64];
  // Device numbers are hex, the inode decimal: major 254, minor 0, inode 5678 gives "fe:00:5678".
  std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::vector<FileLock> found;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number;
    std::string kind;
    if (!(fields >> number >> kind)) continue;
    const bool waiting = kind == "->";
    // The arrow took the kind's place, so the kind is the next field.
    if (waiting && !(fields >> kind)) continue;
    std::string advisory;
    std::string access;
    std::string where;
    FileLock lock;
    lock.waiting = waiting;
    if (!(fields >> advisory >> access >> lock.pid >> where) || kind != "FLOCK" || where != file ||
        lock.pid <= 0)
      continue;
    found.push_back(lock);
  }
  return found;
}

}  // namespace vt::test
