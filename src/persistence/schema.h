// SPDX-License-Identifier: MIT
// The database file's tables, indexes and column migrations. There is no schema version:
// every start runs the same idempotent statements, and nothing is ever dropped or renamed.
#pragma once

#include <string_view>

#include "persistence/sqlite_connection.h"

namespace vt::persistence {

/// Creates what is missing and adds the columns older files lack, then commits once.
void initialize_database(Connection& conn);

/// Adds one column when the table lacks it. A failure that SQLite reports for the statement
/// itself (a duplicate column, a busy or read-only file ...) is written to standard output as a
/// warning and set-up goes on; any other failure propagates.
void add_column_if_missing(Connection& conn, std::string_view table_name, std::string_view column_name,
                           std::string_view alter_sql);

/// True when the table has a column of exactly that name (case-sensitive).
[[nodiscard]] bool table_has_column(Connection& conn, std::string_view table_name,
                                    std::string_view column_name);

}  // namespace vt::persistence
