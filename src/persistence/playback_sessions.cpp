// SPDX-License-Identifier: MIT
#include "persistence/playback_sessions.h"

#include <chrono>
#include <cmath>
#include <set>

#include "config.h"
#include "persistence/diagnostics.h"
#include "persistence/session_payloads.h"
#include "persistence/text_services.h"

namespace vt::persistence {

namespace {

// Stores named playback sessions as rows of one table and moves them to and from a backup record.
// Database work runs in callbacks given to with_connection together with the shared lock_ and the
// connection factory, and a write lasts only once its callback commits. Saving and importing share
// one upsert keyed on the name, and both trim the table before they commit. On a name conflict the
// upsert leaves id and created_at as they were and replaces just updated_at and payload.
constexpr std::string_view UPSERT_SESSION =
    "INSERT INTO playback_sessions (name, created_at, updated_at, payload) VALUES (?, ?, ?, ?) "
    "ON CONFLICT(name) DO UPDATE SET updated_at = excluded.updated_at, payload = excluded.payload";
constexpr std::string_view SELECT_ALL_SESSIONS =
    "SELECT id, name, created_at, updated_at, payload FROM playback_sessions ORDER BY updated_at DESC";
constexpr std::string_view SELECT_SESSION_BY_ID =
    "SELECT id, name, created_at, updated_at, payload FROM playback_sessions WHERE id = ?";

/// The element's own time when it is a readable time not later than the import, else the
/// import time: a far-future time would otherwise push the user's sessions out of the list.
std::string imported_time(const Record& element, const char* key, const std::string& import_time) {
  const Record* value = find_value(element, key);
  if (value == nullptr || !is_set(*value)) return import_time;
  if (!value->is_string()) return import_time;
  const std::string& text = value->get_ref<const std::string&>();
  // Comparing the strings amounts to comparing the times because the shape is checked first:
  // fixed-width fields run from year down to fraction, and 2024-05-01T10:00:00 sorts before
  // 2024-05-01T10:00:00.000001 as its prefix.
  if (!is_timestamp_text(text) || text > import_time) return import_time;
  return text;
}

}  // namespace

bool is_timestamp_text(const std::string& text) {
  // Only 19 characters (no fraction) or 26 (six fraction digits) get through, which also keeps
  // shape[i] in the loop within its 26 characters.
  if (text.size() != 19 && text.size() != 26) return false;
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddddd";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
  }
  // The loop has already proved these positions to be digits, so stoi cannot throw here.
  auto number = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
  const std::chrono::year_month_day date{std::chrono::year(number(0, 4)), std::chrono::month(number(5, 2)),
                                         std::chrono::day(number(8, 2))};
  // The shape alone would let 2023-02-29 through; ok() refuses it but takes 2024-02-29. Hour 24
  // and second 60 are refused too.
  return date.ok() && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

// The mutex is held by reference, so it must outlive this object.
PlaybackSessionRepository::PlaybackSessionRepository(ConnectionFactory connection_factory, std::mutex& lock,
                                                     std::shared_ptr<const Clock> clock)
    : connection_factory_(std::move(connection_factory)), lock_(lock), clock_(std::move(clock)) {}

// Reads columns by position, so both SELECT texts must keep the order id, name, created_at,
// updated_at, payload.
Record PlaybackSessionRepository::row_to_session(const SqlRow& row) {
  Record session = Record::object();
  session["id"] = to_record(row.at(0));
  session["name"] = to_record(row.at(1));
  session["created_at"] = to_record(row.at(2));
  session["updated_at"] = to_record(row.at(3));
  session["payload"] = deserialize_session_payload(sql_text(row.at(4)));
  return session;
}

std::int64_t PlaybackSessionRepository::trim_locked(Connection& conn, std::optional<double> max_sessions) {
  double chosen = max_sessions && *max_sessions != 0 ? *max_sessions : config::MAX_PLAYBACK_SESSIONS;
  // NaN passes the test against 0 above and would come through the clamp unchanged, and casting it
  // to an integer is undefined, so it is replaced first.
  if (std::isnan(chosen)) chosen = config::MAX_PLAYBACK_SESSIONS;
  // The clamp brings huge or infinite values into the int64 range before the cast. Truncation goes
  // toward zero: 2.9 keeps 2 sessions, while 0.5 becomes 0 and, like a negative value, deletes
  // nothing.
  const auto limit = static_cast<std::int64_t>(std::trunc(std::clamp(chosen, -1e15, 1e15)));
  if (limit <= 0) return 0;
  // Equal updated_at values are settled by the higher id, so the choice of rows stays definite
  // when an import gives many sessions the same time.
  return conn
      .execute(
          "DELETE FROM playback_sessions WHERE id NOT IN "
          "(SELECT id FROM playback_sessions ORDER BY updated_at DESC, id DESC LIMIT ?)",
          {limit})
      .rowcount;
}

bool PlaybackSessionRepository::save(const std::optional<std::string>& name, const Record& payload) {
  const std::string clean_name = trim_white_space(clean_display_text(name ? Record(*name) : Record(nullptr), ""));
  if (clean_name.empty()) return false;
  const std::string now = clock_->timestamp();
  const std::string payload_json = serialize_session_payload(payload);
  return with_connection(lock_, connection_factory_, [&](Connection& conn) {
    try {
      // The same time is bound twice, but a name already stored keeps its first created_at. The
      // trim follows in the same transaction, and an exception from either skips the commit.
      conn.execute(UPSERT_SESSION, {clean_name, now, now, payload_json});
      (void)trim_locked(conn);
      conn.commit();
      return true;
    } catch (const std::exception& e) {
      print_line(std::string("DataManager: Error saving playback session: ") + e.what());
      return false;
    }
  });
}

std::vector<Record> PlaybackSessionRepository::get_all() {
  return with_connection(lock_, connection_factory_, [&](Connection& conn) {
    std::vector<Record> sessions;
    for (const SqlRow& row : conn.execute(SELECT_ALL_SESSIONS).rows) {
      sessions.push_back(row_to_session(row));
    }
    return sessions;
  });
}

std::optional<Record> PlaybackSessionRepository::get(std::int64_t session_id) {
  return with_connection(lock_, connection_factory_, [&](Connection& conn) -> std::optional<Record> {
    const SqlResult rows = conn.execute(SELECT_SESSION_BY_ID, {session_id});
    if (rows.rows.empty()) return std::nullopt;
    return row_to_session(rows.rows.front());
  });
}

bool PlaybackSessionRepository::remove(std::int64_t session_id) {
  return with_connection(lock_, connection_factory_, [&](Connection& conn) {
    const SqlResult result = conn.execute("DELETE FROM playback_sessions WHERE id = ?", {session_id});
    conn.commit();
    return result.rowcount > 0;
  });
}

std::int64_t PlaybackSessionRepository::prune(std::optional<double> max_sessions) {
  return with_connection(lock_, connection_factory_, [&](Connection& conn) -> std::int64_t {
    try {
      const std::int64_t removed = trim_locked(conn, max_sessions);
      conn.commit();
      return removed < 0 ? 0 : removed;
    } catch (const std::exception& e) {
      print_line(std::string("DataManager: Error pruning playback sessions: ") + e.what());
      return 0;
    }
  });
}

bool PlaybackSessionRepository::clear() {
  return with_connection(lock_, connection_factory_, [&](Connection& conn) {
    conn.execute("DELETE FROM playback_sessions");
    conn.commit();
    return true;
  });
}

Record PlaybackSessionRepository::export_backup() {
  Record backup = Record::object();
  backup["format"] = SESSIONS_BACKUP_FORMAT;
  backup["format_version"] = SESSIONS_BACKUP_VERSION;
  backup["app"] = config::APP_NAME;
  backup["app_version"] = config::APP_VERSION;
  backup["exported_at"] = clock_->timestamp();
  Record sessions = Record::array();
  // get_all passes lock_ on by itself, so this method must not hold it: std::mutex is not
  // recursive.
  for (Record& session : get_all()) sessions.push_back(std::move(session));
  backup["sessions"] = std::move(sessions);
  return backup;
}

std::int64_t PlaybackSessionRepository::import_backup(const Record& backup_data) {
  if (!backup_data.is_object()) return 0;
  const Record* format = find_value(backup_data, "format");
  if (format == nullptr || !format->is_string() || format->get<std::string>() != SESSIONS_BACKUP_FORMAT) return 0;
  const Record* sessions = find_value(backup_data, "sessions");
  if (sessions == nullptr || !sessions->is_array()) return 0;
  const std::string import_time = clock_->timestamp();
  return with_connection(lock_, connection_factory_, [&](Connection& conn) -> std::int64_t {
    try {
      std::set<std::string> imported;
      Statement upsert = conn.prepare(UPSERT_SESSION);
      for (const Record& element : *sessions) {
        if (!element.is_object()) continue;
        const Record* name_value = find_value(element, "name");
        const std::string name =
            name_value == nullptr || name_value->is_null() ? std::string() : trim_white_space(to_text(*name_value));
        const Record* payload = find_value(element, "payload");
        if (name.empty() || payload == nullptr || !payload->is_object()) continue;
        // A repeated name updates the row written earlier, so its last usable element wins, while
        // the set holds the name once. Elements A, A, B can therefore count as 2 at most.
        upsert.run({name, imported_time(element, "created_at", import_time),
                    imported_time(element, "updated_at", import_time), serialize_session_payload(*payload)});
        imported.insert(name);
      }
      (void)trim_locked(conn);
      // Count what the trim left of this import, so the caller never reports sessions as
      // imported that are already gone.
      std::int64_t kept = 0;
      Statement exists = conn.prepare("SELECT 1 FROM playback_sessions WHERE name = ?");
      for (const std::string& name : imported) kept += exists.run({name}).rows.empty() ? 0 : 1;
      // The commit waits for the count, so if a query there throws, the import is not committed
      // and 0 is returned.
      conn.commit();
      return kept;
    } catch (const std::exception& e) {
      print_line(std::string("DataManager: Error importing playback sessions: ") + e.what());
      return 0;
    }
  });
}

}  // namespace vt::persistence
