// SPDX-License-Identifier: MIT
#include "e2e/held_writes.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "persistence/sqlite_connection.h"
#include "platform/registry_store.h"
#include "support/temp_env.h"

namespace vt::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// Asks `met` every 10 ms until it holds or `timeout` has passed.
bool poll_until(const std::function<bool()>& met, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (met()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

/// The first line of a file of /proc, without its line feed; "" when it cannot be read.
std::string first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

/// True when a thread of process `pid` whose kernel name is `name` sleeps in a timed sleep (the
/// system call it waits in, as /proc gives it).
bool thread_sleeping(int pid, const std::string& name) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    if (first_line(task.path() / "comm") != name) continue;
    const std::string call = first_line(task.path() / "syscall");
    const std::string number = call.substr(0, call.find(' '));
    if (number == std::to_string(SYS_clock_nanosleep) || number == std::to_string(SYS_nanosleep)) return true;
  }
  return false;
}

std::optional<std::int64_t> position_in(persistence::Connection& connection, const std::string& video_id) {
  const auto rows =
      connection.execute("SELECT last_position_seconds FROM playback_history WHERE video_id = ?", {video_id})
          .rows;
  if (rows.empty() || !std::holds_alternative<std::int64_t>(rows.front().at(0))) return std::nullopt;
  return std::get<std::int64_t>(rows.front().at(0));
}

}  // namespace

HeldSettingsStore::HeldSettingsStore()
    : lock_(platform::RegistryStore().lock_file(platform::RegistryHive::CurrentUser)) {}

HeldDatabase::HeldDatabase(const fs::path& database) {
  try {
    connection_ = std::make_unique<persistence::Connection>(persistence::Connection::open(database.string()));
    (void)connection_->execute("BEGIN IMMEDIATE");
  } catch (const std::exception& e) {
    connection_.reset();
    error_ = "cannot hold " + database.string() + ": " + e.what();
  }
}

HeldDatabase::~HeldDatabase() { release(); }

bool HeldDatabase::wait_for_writer(int pid, std::chrono::milliseconds timeout) const {
  // The kernel keeps the first 15 bytes of a thread's name.
  return connection_ && poll_until([&] { return thread_sleeping(pid, "DataManagerAsyn"); }, timeout);
}

std::optional<std::int64_t> HeldDatabase::position_of(const std::string& video_id) const {
  return connection_ ? position_in(*connection_, video_id) : std::nullopt;
}

void HeldDatabase::release() {
  // Closing the connection ends its transaction, which wrote nothing.
  connection_.reset();
}

HeldDatabaseSyncs::HeldDatabaseSyncs(const fs::path& database, const fs::path& folder)
    : lock_file_(folder / "database-syncs.lock") {
  // Made before the program starts, which opens it as it loads the preload.
  const int made = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made < 0) {
    error_ = "cannot make " + lock_file_.string() + ": " + std::strerror(errno);
    return;
  }
  ::close(made);
  std::string preload = VT_DATABASE_SYNC_HOLD;
  if (const char* before = std::getenv("LD_PRELOAD"); before != nullptr && before[0] != '\0')
    preload += std::string(":") + before;
  env_.push_back(std::make_unique<ScopedEnv>("LD_PRELOAD", preload));
  // As the kernel names the file the program opened.
  std::error_code ec;
  const fs::path named = fs::weakly_canonical(database, ec);
  env_.push_back(std::make_unique<ScopedEnv>("VT_DATABASE_SYNC_HOLD_DB", (ec ? database : named).string()));
  env_.push_back(std::make_unique<ScopedEnv>("VT_DATABASE_SYNC_HOLD_LOCK", lock_file_.string()));
}

HeldDatabaseSyncs::~HeldDatabaseSyncs() = default;

bool HeldDatabaseSyncs::hold() {
  if (!ok()) return false;
  if (!lock_) lock_ = std::make_unique<HeldFlock>(lock_file_);
  if (lock_->ok()) return true;
  error_ = lock_->error();
  lock_.reset();
  return false;
}

bool HeldDatabaseSyncs::wait_for_writer(int pid, std::chrono::milliseconds timeout) const {
  return lock_ && lock_->wait_for_waiter(pid, timeout);
}

std::optional<std::int64_t> stored_position(const fs::path& database, const std::string& video_id) {
  persistence::Connection connection = persistence::Connection::open(database.string());
  return position_in(connection, video_id);
}

std::string database_left_unclean(const fs::path& database) {
  std::string found;
  for (const char* journal : {"-journal", "-wal"}) {
    fs::path beside = database;
    beside += journal;
    if (fs::exists(beside)) found += beside.filename().string() + " is left; ";
  }
  // A journal is left as it was found: opening the database would roll it back.
  if (!found.empty()) return found;
  persistence::Connection connection = persistence::Connection::open(database.string());
  const auto rows = connection.execute("PRAGMA integrity_check").rows;
  const std::string verdict =
      rows.empty() ? std::string() : persistence::sql_text(rows.front().at(0)).value_or("");
  if (verdict != "ok") found += "the integrity check says: " + verdict;
  return found;
}

bool catches_signal(int pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1) & 1ULL) != 0;
  }
  return false;
}

}  // namespace vt::test
