// SPDX-License-Identifier: MIT
// A small RAII layer over SQLite with the transaction rules the repositories are written
// against: a transaction opens by itself before the first INSERT, UPDATE, DELETE or REPLACE,
// only an explicit commit keeps it, and closing a connection rolls back what was not committed.
// Schema statements and VACUUM run outside any transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vt::persistence {

/// One SQL value: NULL, an integer, a real number or text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;
using SqlParams = std::vector<SqlValue>;

/// A failure reported by SQLite, with its message as SQLite words it.
class DatabaseError : public Error {
 public:
  DatabaseError(int code, const std::string& message) : Error(ErrorKind::Database, message), code_(code) {}
  /// The primary SQLite result code.
  [[nodiscard]] int code() const noexcept { return code_; }
  /// True for the failures of the operation itself (a busy, locked, read-only or full file, an
  /// input/output error, a statement SQLite refuses such as a duplicate column), as opposed to
  /// a damaged file, a constraint violation or a misuse.
  [[nodiscard]] bool operational() const noexcept;

 private:
  int code_;
};

/// The rows a statement returned and, for INSERT/UPDATE/DELETE/REPLACE, how many rows it changed.
struct SqlResult {
  std::vector<SqlRow> rows;
  std::int64_t rowcount = -1;
};

class Connection;

/// A prepared statement of one connection, run any number of times with new parameters.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();
  SqlResult run(const SqlParams& params = {});

 private:
  friend class Connection;
  Statement(Connection& connection, sqlite3_stmt* stmt, bool dml);
  Connection* connection_;
  sqlite3_stmt* stmt_;
  bool dml_;
};

class Connection {
 public:
  /// Opens (and creates when missing) the database file; a symbolic link at `path` is never
  /// followed (the open fails). Waits up to `busy_timeout` for a lock that another connection
  /// holds before a statement fails.
  [[nodiscard]] static Connection open(const std::string& path,
                                       std::chrono::milliseconds busy_timeout = std::chrono::seconds(5));
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  /// Closes the connection; an uncommitted transaction is rolled back.
  ~Connection();

  SqlResult execute(std::string_view sql, const SqlParams& params = {});
  [[nodiscard]] Statement prepare(std::string_view sql);
  void commit();
  void rollback();
  /// With autocommit on, no transaction is opened implicitly (needed for VACUUM).
  void set_autocommit(bool on) { autocommit_ = on; }
  [[nodiscard]] bool in_transaction() const;

 private:
  friend class Statement;
  explicit Connection(sqlite3* db) : db_(db) {}
  [[noreturn]] void fail(int rc) const;
  void begin_if_needed(bool dml);
  sqlite3* db_;
  bool autocommit_ = false;
};

/// Makes the database file at `path` private to the user before SQLite opens it: a missing file
/// is created with mode 0600 (SQLite gives its journals the mode of the file), and an existing
/// file or journal ("-journal", "-wal", "-shm") that group or others may use is narrowed to the
/// owner's bits. Throws DatabaseError when one of these paths is a symbolic link or not a
/// regular file, or the file cannot be created or narrowed.
void make_database_file_private(const std::string& path);

/// Text of a value as stored, or nullopt for NULL (numbers give their decimal text).
[[nodiscard]] std::optional<std::string> sql_text(const SqlValue& value);
/// A text value, or NULL for nullopt.
[[nodiscard]] SqlValue sql_text_or_null(const std::optional<std::string>& text);

}  // namespace vt::persistence
