// SPDX-License-Identifier: MIT
#include "persistence/sqlite_connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/strings.h"

namespace vt::persistence {

// Wraps SQLite so that changes gather in a transaction until an explicit commit, and so that
// failures arrive as DatabaseError. Preparing a statement notes whether it changes rows; running
// it binds the values, lets the connection open a transaction if one is needed, and reads all rows
// into memory. A Statement keeps a plain pointer to its Connection, so the connection must outlive
// it and must not be moved meanwhile. Error codes are cut down to their primary code, which is
// what operational sorts into groups.
bool DatabaseError::operational() const noexcept {
  switch (code_) {
    case SQLITE_ERROR:
    case SQLITE_PERM:
    case SQLITE_ABORT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_EMPTY:
    case SQLITE_SCHEMA:
      return true;
    default:
      return false;
  }
}

namespace {

/// True when the statement's first keyword is one that opens a transaction implicitly.
bool is_dml(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i]))) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      // The index is left on the line break, which the next round skips as white space.
      i = sql.find('\n', i);
      if (i == std::string_view::npos) return false;
    } else if (sql.substr(i, 2) == "/*") {
      i = sql.find("*/", i + 2);
      if (i == std::string_view::npos) return false;
      i += 2;
    } else {
      break;
    }
  }
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) {
    word += ascii_to_upper(sql[i]);
    ++i;
  }
  return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

void bind_all(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params) {
  // SQLite refuses new bindings on a statement that has been stepped and not reset, and a reset
  // alone keeps the old values, so both calls are needed.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const int expected = sqlite3_bind_parameter_count(stmt);
  // SQLite would treat a parameter left unbound as NULL without complaint, so a wrong count is
  // caught here.
  if (static_cast<int>(params.size()) != expected) {
    throw DatabaseError(SQLITE_RANGE, "Incorrect number of bindings supplied. The current statement uses " +
                                          std::to_string(expected) + ", and there are " +
                                          std::to_string(params.size()) + " supplied.");
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& v = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      // SQLite numbers parameters from 1 while the vector starts at 0, hence i + 1 in each bind
      // call.
      rc = sqlite3_bind_null(stmt, i + 1);
    } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, i + 1, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, i + 1, *d);
    } else {
      const auto& s = std::get<std::string>(v);
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not live on after this
      // call.
      rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) throw DatabaseError(rc & 0xff, sqlite3_errmsg(db));
  }
}

SqlValue column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_NULL:
      return nullptr;
    default: {
      // The text is fetched before its size, because fetching it may convert the value and change
      // the byte count. Blobs also arrive here and come back as a string of their bytes.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      const int size = sqlite3_column_bytes(stmt, col);
      return std::string(text ? text : "", static_cast<std::size_t>(size));
    }
  }
}

}  // namespace

Connection Connection::open(const std::string& path, std::chrono::milliseconds busy_timeout) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when opening fails, and the message lives in it, so it is
    // copied before the close. Without a handle the general text for the code is used; closing a
    // null handle does nothing.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DatabaseError(rc & 0xff, message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
  return Connection(db);
}

namespace {

[[noreturn]] void refuse_file(const std::string& path, const std::string& why) {
  throw DatabaseError(SQLITE_CANTOPEN, "cannot use the database file " + path + ": " + why);
}

/// Narrows the file at `path` to its owner's bits; with `create`, a missing file is made 0600.
/// False when it does not exist (and was not to be created).
bool narrow_file(const std::string& path, bool create) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes a link at the last part
  // of the path fail with ELOOP. The mode 0600 given to open applies only to a file it creates.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && !create) return false;
    refuse_file(path, error == ELOOP ? "it is a symbolic link" : std::strerror(error));
  }
  struct stat info {};
  std::string problem;
  // Type and mode are read and changed through the descriptor, so they concern the very file that
  // was opened even if the path changes meanwhile. Mode 0644 becomes 0600 and 0755 becomes 0700; a
  // mode without group or other bits is left alone.
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "it is not a regular file";
  } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
    problem = std::string("cannot narrow its mode: ") + std::strerror(errno);
  }
  ::close(fd);
  // The error is thrown only after the close, so the descriptor does not leak.
  if (!problem.empty()) refuse_file(path, problem);
  return true;
}

}  // namespace

void make_database_file_private(const std::string& path) {
  (void)narrow_file(path, true);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) (void)narrow_file(path + suffix, false);
}

// The source gives up its handle, so its destructor returns at once and the database is not closed
// twice.
Connection::Connection(Connection&& other) noexcept : db_(other.db_), autocommit_(other.autocommit_) {
  other.db_ = nullptr;
}

Connection::~Connection() {
  if (db_ == nullptr) return;
  // sqlite3_get_autocommit gives zero while a transaction is open. The result of the rollback is
  // ignored because a destructor must not throw.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

// The low byte of an extended code is its primary code: 2067, a unique constraint failure, gives
// 19, a constraint failure. The message belongs to the latest failed call on this connection, so
// call this before making other calls on it.
void Connection::fail(int rc) const { throw DatabaseError(rc & 0xff, sqlite3_errmsg(db_)); }

bool Connection::in_transaction() const { return !sqlite3_get_autocommit(db_); }

void Connection::begin_if_needed(bool dml) {
  // Two different things are called autocommit here: autocommit_ is this class's own switch, the
  // SQLite call tells whether no transaction is open. The second INSERT in a row therefore joins
  // the transaction that the first one opened.
  if (dml && !autocommit_ && sqlite3_get_autocommit(db_)) {
    const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The pointer to the remaining text is not requested, so only the first statement in `sql` is
  // compiled.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(rc);
  }
  return Statement(*this, stmt, is_dml(sql));
}

SqlResult Connection::execute(std::string_view sql, const SqlParams& params) {
  return prepare(sql).run(params);
}

void Connection::commit() {
  // Without an open transaction this does nothing, where SQLite would answer a bare COMMIT with an
  // error.
  if (!sqlite3_get_autocommit(db_)) {
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
}

void Connection::rollback() {
  if (!sqlite3_get_autocommit(db_)) {
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
}

Statement::Statement(Connection& connection, sqlite3_stmt* stmt, bool dml)
    : connection_(&connection), stmt_(stmt), dml_(dml) {}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_), dml_(other.dml_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

SqlResult Statement::run(const SqlParams& params) {
  sqlite3* db = connection_->db_;
  // A statement without SQL (only white space or a comment) prepares to nothing.
  if (stmt_ == nullptr) return {};
  // Binding comes before the transaction is opened, so a wrong number of parameters throws without
  // leaving a new transaction behind.
  bind_all(db, stmt_, params);
  connection_->begin_if_needed(dml_);
  SqlResult result;
  const int columns = sqlite3_column_count(stmt_);
  for (;;) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // The reset makes the statement ready to run again. An open transaction is not rolled back
      // here; that is left to the caller or to the connection's destructor.
      sqlite3_reset(stmt_);
      connection_->fail(rc);
    }
    SqlRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(column_value(stmt_, c));
    result.rows.push_back(std::move(row));
  }
  // SQLite keeps the count of the last row-changing statement, so after a SELECT it would be a
  // stale number; for such statements rowcount stays -1.
  if (dml_) result.rowcount = sqlite3_changes64(db);
  // Resetting at once ends the statement's hold on the database, which would otherwise last until
  // the next run or the destructor.
  sqlite3_reset(stmt_);
  return result;
}

std::optional<std::string> sql_text(const SqlValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return std::nullopt;
  if (const auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value)) {
    char buf[64];
    // to_chars writes the shortest text that reads back as the same number, so 0.5 gives "0.5" and
    // 2.0 gives "2", the same as the integer 2. The buffer is larger than any double needs in this
    // form.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, end);
  }
  return std::get<std::string>(value);
}

SqlValue sql_text_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

}  // namespace vt::persistence
