// SPDX-License-Identifier: MIT
// What every repository shares: the facade's connection factory, its one lock, and the clock.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "base/json.h"
#include "persistence/sqlite_connection.h"

namespace vt::persistence {

/// Opens a new connection to the database file on every call.
using ConnectionFactory = std::function<Connection()>;

/// Runs `work` under the database lock on a connection of its own. The connection is closed
/// (rolling back anything uncommitted) before the lock is released, on every path.
template <typename Work>
auto with_connection(std::mutex& lock, const ConnectionFactory& factory, Work&& work) {
  std::lock_guard guard(lock);
  Connection conn = factory();
  return work(conn);
}

/// `text` without white space at either end.
[[nodiscard]] std::string trim_white_space(const std::string& text);

/// A column value as a record value: NULL stays absent (null).
[[nodiscard]] Record to_record(const SqlValue& value);

}  // namespace vt::persistence
