// SPDX-License-Identifier: MIT
// What every repository shares: one handle on the database (the facade's connection factory,
// its one lock and the clock), the "keep the newest N rows" step, and small value helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "persistence/sqlite_connection.h"

namespace vt::persistence {

/// Opens a new connection to the database file on every call.
using ConnectionFactory = std::function<Connection()>;

/// How a write that failed is told on standard output.
enum class FailureReport { Always, DebugOnly, Silent };

/// The repositories' way into the database. Every read and write takes the one lock, opens a
/// connection of its own and closes it (rolling back anything uncommitted) before the lock is
/// released, on every path. Opening the connection is never inside a write's error handling:
/// a database that cannot be opened reaches the caller.
class DatabaseHandle {
 public:
  DatabaseHandle(ConnectionFactory connection_factory, std::shared_ptr<const Clock> clock)
      : connection_factory_(std::move(connection_factory)), clock_(std::move(clock)) {}
  DatabaseHandle(const DatabaseHandle&) = delete;
  DatabaseHandle& operator=(const DatabaseHandle&) = delete;

  /// The current local time in the stored form.
  [[nodiscard]] std::string timestamp() const { return clock_->timestamp(); }

  /// Runs `work(connection)` and returns its result; nothing is committed, errors reach the caller.
  template <typename Work>
  auto read(Work&& work) {
    std::lock_guard guard(lock_);
    Connection conn = connection_factory_();
    return work(conn);
  }

  /// Every row that `select` returns, made into a record by `to_record`, in order.
  template <typename ToRecord>
  std::vector<Record> read_all(std::string_view select, ToRecord&& to_record, const SqlParams& params = {}) {
    return read([&](Connection& conn) {
      std::vector<Record> records;
      for (const SqlRow& row : conn.execute(select, params).rows) records.push_back(to_record(row));
      return records;
    });
  }

  /// Runs `work(connection)` and commits; errors reach the caller with nothing committed.
  template <typename Work>
  auto write(Work&& work) {
    std::lock_guard guard(lock_);
    Connection conn = connection_factory_();
    if constexpr (std::is_void_v<std::invoke_result_t<Work&, Connection&>>) {
      work(conn);
      conn.commit();
    } else {
      auto result = work(conn);
      conn.commit();
      return result;
    }
  }

  /// Runs `work(connection)` and commits. An error of the work or the commit is caught: the line
  /// "DataManager: Error <what>: <error>" is printed as `report` says, nothing is committed and
  /// the result is the work's empty value (false, 0, {}); for work without a result, whether
  /// the write was committed.
  template <typename Work>
  auto write(std::string_view what, Work&& work, FailureReport report = FailureReport::Always) {
    using Result = std::invoke_result_t<Work&, Connection&>;
    using Outcome = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    std::lock_guard guard(lock_);
    Connection conn = connection_factory_();
    try {
      if constexpr (std::is_void_v<Result>) {
        work(conn);
        conn.commit();
        return true;
      } else {
        Outcome result = work(conn);
        conn.commit();
        return result;
      }
    } catch (const std::exception& e) {
      report_failure(what, e, report);
      return Outcome{};
    }
  }

 private:
  static void report_failure(std::string_view what, const std::exception& error, FailureReport report);

  ConnectionFactory connection_factory_;
  std::mutex lock_;
  std::shared_ptr<const Clock> clock_;
};

/// The base of every repository: the one database handle it works through.
class Repository {
 public:
  explicit Repository(DatabaseHandle& db) : db_(db) {}

 protected:
  DatabaseHandle& db_;
};

/// Which rows of a table count as newest: its key column and the order that puts the newest
/// first. Only fixed names of this layer go here: they become part of the statement text.
struct NewestRows {
  std::string_view table;
  std::string_view key;
  std::string_view newest_first;
};

/// Deletes every row of the table but the `limit` newest, in the caller's transaction; returns
/// how many rows were deleted.
std::int64_t keep_newest(Connection& conn, const NewestRows& rows, std::int64_t limit);

/// Runs `insert` with `params`, then keeps the `limit` newest rows, in one transaction.
void insert_keeping_newest(Connection& conn, std::string_view insert, const SqlParams& params,
                           const NewestRows& rows, std::int64_t limit);

/// `text` without Unicode white space (no-break and ideographic spaces included) at either end.
[[nodiscard]] std::string trim_white_space(std::string_view text);

/// A column value as a record value: NULL stays absent (null).
[[nodiscard]] Record to_record(const SqlValue& value);

}  // namespace vt::persistence
