// SPDX-License-Identifier: MIT
// The program's writes held where another process of the user holds them on a real desktop: the
// settings store's lock, which every rewrite of the settings takes for as long as it runs
// (platform/registry_store.h), and the database's write lock, which a transaction begun
// IMMEDIATE keeps until it ends (SQLite waits for it up to a connection's busy time, 5 s for the
// program's). No seam of the program is involved: the program meets them as it would meet a
// second instance of itself, or a backup reading the database. A test can tell when the
// program's writer waits at each, from what the kernel says of its processes and threads.
// Beside them, the database's syncs held as a disk that does not answer holds them, for as long
// as a test likes (preload/database_sync_hold.c, preloaded into the program).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/held_flock.h"

namespace vt::persistence {
class Connection;
}

namespace vt::test {

class ScopedEnv;

/// The lock of the settings store (the current user's hive in the program's settings folder),
/// held from construction until `release` or the end of the object.
class HeldSettingsStore {
 public:
  HeldSettingsStore();

  [[nodiscard]] bool ok() const { return lock_.ok(); }
  [[nodiscard]] const std::string& error() const { return lock_.error(); }
  /// Waits until process `pid` waits for the lock, a rewrite of its settings under way; false
  /// when none came within `timeout`.
  [[nodiscard]] bool wait_for_writer(int pid, std::chrono::milliseconds timeout) const {
    return lock_.wait_for_waiter(pid, timeout);
  }
  void release() { lock_.release(); }

 private:
  HeldFlock lock_;
};

/// The database's write lock, held from construction until `release` or the end of the object;
/// readers go on reading, and what is stored can be read through `position_of`.
class HeldDatabase {
 public:
  explicit HeldDatabase(const std::filesystem::path& database);
  ~HeldDatabase();
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// Waits until the database writer of process `pid` (its thread "DataManagerAsync") waits for
  /// the lock in SQLite's busy wait, a write of its own under way; false when none came within
  /// `timeout`.
  [[nodiscard]] bool wait_for_writer(int pid, std::chrono::milliseconds timeout) const;
  /// The playback position stored for `video_id`, as committed; none without a row.
  [[nodiscard]] std::optional<std::int64_t> position_of(const std::string& video_id) const;
  void release();

 private:
  std::unique_ptr<persistence::Connection> connection_;
  std::string error_;
};

/// The syncs of the program's database held, from `hold` until `release` or the end of the
/// object, as on a disk that does not answer: a write waits in its sync for as long as they are
/// held, and nothing else of the program waits. Make it before the program starts: the program
/// it starts then carries the hold (its environment), and nothing is held until `hold`.
class HeldDatabaseSyncs {
 public:
  /// `database`: the program's database file; `folder`: a private folder for the hold's lock.
  HeldDatabaseSyncs(const std::filesystem::path& database, const std::filesystem::path& folder);
  ~HeldDatabaseSyncs();
  HeldDatabaseSyncs(const HeldDatabaseSyncs&) = delete;
  HeldDatabaseSyncs& operator=(const HeldDatabaseSyncs&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// From now on every sync of the database waits.
  bool hold();
  /// Waits until process `pid` waits in a sync of its database; false when none came within
  /// `timeout`.
  [[nodiscard]] bool wait_for_writer(int pid, std::chrono::milliseconds timeout) const;
  void release() { lock_.reset(); }

 private:
  std::filesystem::path lock_file_;
  std::unique_ptr<HeldFlock> lock_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::string error_;
};

/// The playback position stored for `video_id` in the database at `database`; none without a
/// row.
[[nodiscard]] std::optional<std::int64_t> stored_position(const std::filesystem::path& database,
                                                          const std::string& video_id);

/// Empty when the database at `database` was closed as a finished program leaves it: no journal
/// of a write cut short beside it (a hot journal, "-journal", or a write-ahead log, "-wal") and an
/// integrity check that finds nothing wrong; otherwise what was found.
[[nodiscard]] std::string database_left_unclean(const std::filesystem::path& database);

/// True while process `pid` catches `signal` (its handler is in place).
[[nodiscard]] bool catches_signal(int pid, int signal);

}  // namespace vt::test
