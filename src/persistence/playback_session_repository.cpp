// SPDX-License-Identifier: MIT
#include "persistence/playback_session_repository.h"

#include <chrono>
#include <cmath>
#include <set>

#include "base/stdout_lines.h"
#include "base/utf8.h"
#include "core/config.h"
#include "persistence/session_payloads.h"
#include "persistence/text_services.h"
#include "utils/text_utils.h"

namespace vt::persistence {

namespace {

// Stores named playback sessions up to a fixed limit and moves them in and out of backup records.
// The cleaned name identifies a session: saving or importing under a stored name updates that row
// and keeps its `created_at`. Saving makes room by dropping the oldest sessions, whereas an import
// only fills free places. Payloads are serialized on the way in and deserialized in
// `row_to_session`, which all reading methods share.
constexpr std::string_view UPSERT_SESSION =
    "INSERT INTO playback_sessions (name, created_at, updated_at, payload) VALUES (?, ?, ?, ?) "
    "ON CONFLICT(name) DO UPDATE SET updated_at = excluded.updated_at, payload = excluded.payload";
// The id settles ties: sessions imported together can share one `updated_at`, and the higher id
// then counts as newer.
constexpr NewestRows NEWEST_SESSIONS{"playback_sessions", "id", "updated_at DESC, id DESC"};

/// The element's own time when it is a readable time not later than the import, else the
/// import time: a far-future time would otherwise push the user's sessions out of the list.
std::string imported_time(const Record& element, const char* key, const std::string& import_time) {
  const Record* value = find_value(element, key);
  if (value == nullptr || !is_set(*value)) return import_time;
  if (!value->is_string()) return import_time;
  const std::string& text = value->get_ref<const std::string&>();
  // Comparing texts gives time order because the layout has fixed widths and runs from year down
  // to fraction, provided `import_time` has the same layout. The shape test must come first, since
  // arbitrary text would compare without meaning.
  if (!is_timestamp_text(text) || text > import_time) return import_time;
  return text;
}

/// A backup element's cleaned name when it is a usable session (a map with a name and a
/// payload map), else nullopt.
std::optional<std::string> usable_session_name(const Record& element) {
  if (!element.is_object()) return std::nullopt;
  const Record* payload = find_value(element, "payload");
  if (payload == nullptr || !payload->is_object()) return std::nullopt;
  const Record* name_value = find_value(element, "name");
  // A missing name is cleaned like a null one and comes out empty, which makes the element
  // unusable.
  std::string name = clean_session_name(name_value ? *name_value : Record(nullptr));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

// Both saving and importing go through here, so the same name typed or read from a backup finds
// the same row. An empty result means there is no usable name.
std::string clean_session_name(const Record& name) {
  // One line without hidden controls: a name from a backup file shows and is read as text only.
  std::string text = one_line_text(clean_display_text(name, ""));
  text = trim_white_space(text);
  const std::string_view kept = utf8::first_characters(text, MAX_SESSION_NAME_CHARACTERS);
  // Trimmed again because the cut can fall right after a space. `kept` is a view into `text`, so
  // `text` may change only once the trimmed result exists.
  if (kept.size() < text.size()) text = trim_white_space(kept);
  return text;
}

// Accepts `2024-05-01T10:20:30`, with or without a fraction of exactly six digits; a time zone
// suffix or a shorter fraction fails.
bool is_timestamp_text(const std::string& text) {
  // The first 19 characters of the shape are date and time, and 26 is its full length with the
  // fraction. Limiting the size here also keeps `shape[i]` within bounds.
  if (text.size() != 19 && text.size() != 26) return false;
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddddd";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
  }
  // Relies on the loop above: `stoi` would throw on text without digits.
  auto number = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
  const std::chrono::year_month_day date{std::chrono::year(number(0, 4)), std::chrono::month(number(5, 2)),
                                         std::chrono::day(number(8, 2))};
  // The shape alone would let impossible values through; `ok()` rejects 2023-02-29 or month 13,
  // and the comparisons reject hour 24 and second 60.
  return date.ok() && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

Record PlaybackSessionRepository::row_to_session(const SqlRow& row) {
  Record session = Record::object();
  session["id"] = to_record(row.at(0));
  session["name"] = to_record(row.at(1));
  session["created_at"] = to_record(row.at(2));
  session["updated_at"] = to_record(row.at(3));
  session["payload"] = deserialize_session_payload(sql_text(row.at(4)));
  return session;
}

// Runs inside a write callback, on that callback's connection. Absent, 0 and NaN mean the
// configured maximum, 25.9 means 25, and a negative number or a fraction such as 0.5 removes
// nothing.
std::int64_t PlaybackSessionRepository::trim_locked(Connection& conn, std::optional<double> max_sessions) {
  double chosen = max_sessions && *max_sessions != 0 ? *max_sessions : config::MAX_PLAYBACK_SESSIONS;
  if (std::isnan(chosen)) chosen = config::MAX_PLAYBACK_SESSIONS;
  // Clamped before the cast so that infinities and huge values fit into 64 bits.
  const auto limit = static_cast<std::int64_t>(std::trunc(std::clamp(chosen, -1e15, 1e15)));
  if (limit <= 0) return 0;
  return keep_newest(conn, NEWEST_SESSIONS, limit);
}

// An unusable name returns false before the database is written. `now` is passed twice, but for a
// stored name only the `updated_at` value takes effect.
bool PlaybackSessionRepository::save(const std::optional<std::string>& name, const Record& payload) {
  const std::string clean_name = clean_session_name(name ? Record(*name) : Record(nullptr));
  if (clean_name.empty()) return false;
  const std::string now = db_.timestamp();
  const std::string payload_json = serialize_session_payload(payload);
  return db_.write("saving playback session", [&](Connection& conn) {
    insert_keeping_newest(conn, UPSERT_SESSION, {clean_name, now, now, payload_json}, NEWEST_SESSIONS,
                          config::MAX_PLAYBACK_SESSIONS);
    return true;
  });
}

std::vector<Record> PlaybackSessionRepository::get_all() {
  return db_.read_all(
      "SELECT id, name, created_at, updated_at, payload FROM playback_sessions ORDER BY updated_at DESC",
      row_to_session);
}

std::optional<Record> PlaybackSessionRepository::get(std::int64_t session_id) {
  return db_.read([&](Connection& conn) -> std::optional<Record> {
    const SqlResult rows = conn.execute(
        "SELECT id, name, created_at, updated_at, payload FROM playback_sessions WHERE id = ?", {session_id});
    if (rows.rows.empty()) return std::nullopt;
    return row_to_session(rows.rows.front());
  });
}

bool PlaybackSessionRepository::remove(std::int64_t session_id) {
  return db_.write([&](Connection& conn) {
    return conn.execute("DELETE FROM playback_sessions WHERE id = ?", {session_id}).rowcount > 0;
  });
}

// Returns how many sessions were removed; a negative count from the trimming is reported as 0.
std::int64_t PlaybackSessionRepository::prune(std::optional<double> max_sessions) {
  return db_.write("pruning playback sessions", [&](Connection& conn) -> std::int64_t {
    const std::int64_t removed = trim_locked(conn, max_sessions);
    return removed < 0 ? 0 : removed;
  });
}

// True also when there was nothing to delete.
bool PlaybackSessionRepository::clear() {
  return db_.write([&](Connection& conn) {
    conn.execute("DELETE FROM playback_sessions");
    return true;
  });
}

Record PlaybackSessionRepository::export_backup() {
  Record backup = Record::object();
  // `import_backup` compares this value exactly and ignores a backup that carries another one.
  backup["format"] = SESSIONS_BACKUP_FORMAT;
  backup["format_version"] = SESSIONS_BACKUP_VERSION;
  backup["app"] = config::APP_NAME;
  backup["app_version"] = config::APP_VERSION;
  backup["exported_at"] = db_.timestamp();
  Record sessions = Record::array();
  for (Record& session : get_all()) sessions.push_back(std::move(session));
  backup["sessions"] = std::move(sessions);
  return backup;
}

// Data of the wrong form gives a default result before any write begins. Elements are taken in
// backup order, so the earlier ones get the free places.
SessionsImport PlaybackSessionRepository::import_backup(const Record& backup_data) {
  if (!backup_data.is_object()) return {};
  const Record* format = find_value(backup_data, "format");
  if (format == nullptr || !format->is_string() || format->get<std::string>() != SESSIONS_BACKUP_FORMAT)
    return {};
  const Record* sessions = find_value(backup_data, "sessions");
  if (sessions == nullptr || !sessions->is_array()) return {};
  // Taken once, so all elements that fall back to the import time share the same value.
  const std::string import_time = db_.timestamp();
  return db_.write("importing playback sessions", [&](Connection& conn) {
    SessionsImport result;
    std::set<std::string> written;
    const auto stored =
        std::get<std::int64_t>(conn.execute("SELECT COUNT(*) FROM playback_sessions").rows.at(0).at(0));
    // With a limit of 50 and 48 stored sessions, two new names fit. The maximum with 0 covers a
    // table that already holds more than the limit.
    std::int64_t room = std::max<std::int64_t>(0, config::MAX_PLAYBACK_SESSIONS - stored);
    Statement exists = conn.prepare("SELECT 1 FROM playback_sessions WHERE name = ?");
    Statement upsert = conn.prepare(UPSERT_SESSION);
    bool full = false;
    for (const Record& element : *sessions) {
      const auto name = usable_session_name(element);
      if (!name) continue;
      // Counts each usable element, including repeated names and those left out below; unusable
      // elements appear in no count.
      ++result.imported;
      // Once a new name finds no room, nothing more of the backup is stored: the user's own
      // sessions are never pushed out to make room for imported ones.
      const bool is_new = !full && exists.run({*name}).rows.empty();
      // While `full` is unset, stored names are still updated even with no room left. The first
      // new name without a place ends that, and later elements are left out whether new or not.
      if (full || (is_new && room == 0)) {
        full = true;
        ++result.left_out;
        continue;
      }
      upsert.run({*name, imported_time(element, "created_at", import_time),
                  imported_time(element, "updated_at", import_time),
                  serialize_session_payload(*find_value(element, "payload"))});
      if (is_new) --room;
      // A set, so a name that was written twice counts once in `kept`.
      written.insert(*name);
    }
    (void)trim_locked(conn);
    // Count what is stored of this import, so the caller never reports sessions as kept that
    // are already gone.
    for (const std::string& name : written) result.kept += exists.run({name}).rows.empty() ? 0 : 1;
    return result;
  });
}

}  // namespace vt::persistence
