// SPDX-License-Identifier: MIT
#include "persistence/repository_support.h"

#include "base/stdout_lines.h"
#include "base/utf8.h"
#include "core/config.h"

namespace vt::persistence {

// Supplies the non-template parts of the repository layer: failure lines printed according to the
// report mode, the insert-then-trim step that leaves committing to its caller, and conversions of
// text and column values.
void DatabaseHandle::report_failure(std::string_view what, const std::exception& error,
                                    FailureReport report) {
  if (report == FailureReport::Silent) return;
  if (report == FailureReport::DebugOnly && !config::DEBUG_DATA_MANAGER) return;
  print_line("DataManager: Error " + std::string(what) + ": " + error.what());
}

std::int64_t keep_newest(Connection& conn, const NewestRows& rows, std::int64_t limit) {
  const std::string table(rows.table);
  const std::string key(rows.key);
  // SQL parameters bind only values, so table, key and order are joined into the text. A limit of
  // 0 empties the subquery and deletes every row; SQLite reads a negative limit as no limit, so
  // nothing goes.
  return conn
      .execute("DELETE FROM " + table + " WHERE " + key + " NOT IN (SELECT " + key + " FROM " + table +
                   " ORDER BY " + std::string(rows.newest_first) + " LIMIT ?)",
               {limit})
      .rowcount;
}

void insert_keeping_newest(Connection& conn, std::string_view insert, const SqlParams& params,
                           const NewestRows& rows, std::int64_t limit) {
  // The insert comes first so that the new row competes for a place within the limit.
  conn.execute(insert, params);
  (void)keep_newest(conn, rows, limit);
}

std::string trim_white_space(std::string_view text) { return std::string(utf8::strip(text)); }

Record to_record(const SqlValue& value) {
  if (const auto* n = std::get_if<std::int64_t>(&value)) return *n;
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return nullptr;
}

}  // namespace vt::persistence
