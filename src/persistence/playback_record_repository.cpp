// SPDX-License-Identifier: MIT
#include "persistence/playback_record_repository.h"

#include <charconv>
#include <cmath>

#include "base/stdout_lines.h"
#include "core/config.h"
#include "core/translations.h"
#include "persistence/session_payloads.h"
#include "persistence/text_services.h"

namespace vt::persistence {

namespace {

// Stores a single recovery snapshot and the bookmarks of each video, taking loosely typed values
// from callers. Ids, positions and texts are normalized before the database is touched. Adding and
// listing bookmarks share the same id cleaning, so a video is found under the id it was saved
// with; a null, empty or blank id becomes an empty text, on which both stop without a query. The
// snapshot lives in one row with the fixed id 1, which save, read and clear all address.
std::string clean_video_id(const Record& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return {};
  return trim_white_space(to_text(value));
}

}  // namespace

// Gives 83 for 83, 83.9, "83" and " +83 ", but 0 for "83.5", "83s", null and -5. True counts as 1.
std::int64_t PlaybackRecordRepository::bookmark_position(const Record& value) {
  std::int64_t position = 0;
  if (value.is_number_integer()) {
    position = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    position = static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
  } else if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // NaN is tested first because it would fail both comparisons and reach the cast, which is
    // undefined for it and for values outside the 64-bit range.
    position = std::isnan(d) ? 0 : d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? 0 : static_cast<std::int64_t>(d);
  } else if (value.is_boolean()) {
    position = value.get<bool>() ? 1 : 0;
  } else if (value.is_string()) {
    std::string text = trim_white_space(value.get<std::string>());
    // `from_chars` accepts a minus sign but no plus, so one leading plus is removed by hand; "++5"
    // still gives 0.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text has to be consumed: "12abc" stops after two characters and is rejected. A
    // number too large for 64 bits sets `ec` and leaves the position at 0.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && text[0] != '+')
      position = parsed;
  }
  return position < 0 ? 0 : position;
}

bool PlaybackRecordRepository::save_recovery_state(const Record& payload) {
  const std::string payload_text = serialize_session_payload(payload);
  const std::string now = db_.timestamp();
  return db_.write("saving recovery state", [&](Connection& conn) {
    // The constant id makes each save replace the snapshot before it, so the table needs no
    // trimming.
    conn.execute("INSERT OR REPLACE INTO playback_recovery_state (id, updated_at, payload) VALUES (1, ?, ?)",
                 {now, payload_text});
    return true;
  });
}

std::optional<Record> PlaybackRecordRepository::get_recovery_state() {
  return db_.read([&](Connection& conn) -> std::optional<Record> {
    const SqlResult rows =
        conn.execute("SELECT updated_at, payload FROM playback_recovery_state WHERE id = 1");
    if (rows.rows.empty()) return std::nullopt;
    Record record = Record::object();
    record["updated_at"] = to_record(rows.rows[0][0]);
    record["payload"] = deserialize_session_payload(sql_text(rows.rows[0][1]));
    return record;
  });
}

// True also when no snapshot was stored; unlike `delete_bookmark`, it does not look at the number
// of deleted rows.
bool PlaybackRecordRepository::clear_recovery_state() {
  return db_.write([&](Connection& conn) {
    conn.execute("DELETE FROM playback_recovery_state WHERE id = 1");
    return true;
  });
}

bool PlaybackRecordRepository::add_bookmark(const Record& video_id, const Record& title,
                                            const Record& position_seconds, const Record& label) {
  const std::string id = clean_video_id(video_id);
  if (id.empty()) return false;
  // Positions are unique per video only after truncation: bookmarks at 83.2 and 83.9 seconds both
  // land on 83, and the second overwrites the title, label and time of the first.
  const std::int64_t position = bookmark_position(position_seconds);
  const std::string clean_title = clean_display_text(title, translate(tr_key("unknown_video")));
  const std::string clean_label = trim_white_space(clean_display_text(label, ""));
  const std::string now = db_.timestamp();
  return db_.write(
      "adding playback bookmark",
      [&](Connection& conn) {
        conn.execute(
            "INSERT INTO playback_bookmarks (video_id, title, position_seconds, label, created_at) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT(video_id, position_seconds) DO UPDATE SET "
            "title = excluded.title, label = excluded.label, created_at = excluded.created_at",
            {id, clean_title, position, clean_label, now});
        return true;
      },
      FailureReport::DebugOnly);
}

std::vector<Record> PlaybackRecordRepository::get_bookmarks(const Record& video_id) {
  const std::string id = clean_video_id(video_id);
  if (id.empty()) return {};
  return db_.read([&](Connection& conn) {
    std::vector<Record> bookmarks;
    const SqlResult rows = conn.execute(
        "SELECT id, video_id, title, position_seconds, label, created_at FROM playback_bookmarks "
        "WHERE video_id = ? ORDER BY position_seconds ASC, created_at ASC",
        {id});
    // Fetched once for the whole list; it stands in for a title that cleans to nothing.
    const std::string unknown = translate(tr_key("unknown_video"));
    for (const SqlRow& row : rows.rows) {
      Record bookmark = Record::object();
      bookmark["id"] = to_record(row[0]);
      bookmark["video_id"] = to_record(row[1]);
      bookmark["title"] = clean_display_text(to_record(row[2]), unknown);
      // A stored value that is not an integer reads as 0 instead of throwing.
      const auto* position = std::get_if<std::int64_t>(&row[3]);
      bookmark["position_seconds"] = position ? *position : 0;
      bookmark["label"] = clean_display_text(to_record(row[4]), "");
      bookmark["created_at"] = to_record(row[5]);
      bookmarks.push_back(std::move(bookmark));
    }
    return bookmarks;
  });
}

// The id is bound with the type it came in. Null, booleans and other kinds leave it NULL, and
// since `id = NULL` matches no row, the result is then false.
bool PlaybackRecordRepository::delete_bookmark(const Record& bookmark_id) {
  SqlValue id = nullptr;
  if (bookmark_id.is_number_integer())
    id = bookmark_id.get<std::int64_t>();
  else if (bookmark_id.is_string())
    id = bookmark_id.get<std::string>();
  else if (bookmark_id.is_number())
    id = bookmark_id.get<double>();
  return db_.write([&](Connection& conn) {
    return conn.execute("DELETE FROM playback_bookmarks WHERE id = ?", {id}).rowcount > 0;
  });
}

}  // namespace vt::persistence
