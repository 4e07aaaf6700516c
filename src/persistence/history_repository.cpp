// SPDX-License-Identifier: MIT
#include "persistence/history_repository.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "core/config.h"
#include "core/translations.h"
#include "persistence/media_records.h"
#include "persistence/text_services.h"

namespace vt::persistence {

namespace {

// Keeps two bounded lists in SQLite tables, searches and played videos. The add methods clean
// their texts and take a timestamp before entering `db_.write`, then insert through
// `insert_keeping_newest`, which also gets the row limit. Readers order by that timestamp, newest
// first, and clean queries, titles and labels again on the way out. The lists meet at one point: a
// search for a video link without a label borrows the title stored in the playback table. The
// `load_` methods let database errors out, while the `get_` methods around them print the error
// and return an empty list.
Record optional_record(const std::optional<std::string>& text) {
  return text ? Record(*text) : Record(nullptr);
}

}  // namespace

// Table, key column and order that decide which rows survive the limit. The order has to agree
// with the ORDER BY in `load_search`; otherwise trimming could drop searches other than the last
// ones of the shown list.
constexpr NewestRows NEWEST_SEARCHES{"search_history", "id", "timestamp DESC"};
// Keyed by video, since this table holds one row per video. Replaying a video renews `played_at`,
// which moves its row away from the end that gets trimmed.
constexpr NewestRows NEWEST_PLAYBACK{"playback_history", "video_id", "played_at DESC"};

// Gives 83 for 83.9 and 0 for -0.9. Negative positions are not raised to 0: -5.5 gives -5.
std::int64_t whole_seconds(std::optional<double> position) {
  if (!position) return 0;
  // This test has to come before the range checks: NaN compares false with both bounds and would
  // reach the cast, which is undefined for it.
  if (!std::isfinite(*position))
    throw Error(ErrorKind::InvalidValue, "a playback position must be a finite number");
  const double t = std::trunc(*position);
  // Converting a double outside the 64-bit range is undefined behaviour. The range ends near
  // 9.223e18, so everything from 9.2e18 on becomes the largest value; the next line does the same
  // at the negative end.
  if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

void HistoryRepository::add_search(const std::optional<std::string>& query,
                                   const std::optional<std::string>& search_type,
                                   const std::optional<std::string>& display_label) {
  const std::string cleaned_query = clean_display_text(optional_record(query), "");
  // A label that is empty after cleaning is stored as NULL, and `load_search` then looks for a
  // video title instead.
  const std::string cleaned_label = clean_display_text(optional_record(display_label), "");
  const std::string timestamp = db_.timestamp();
  const bool added = db_.write("adding search query", [&](Connection& conn) {
    // REPLACE deletes the conflicting row and inserts a new one. A repeated search therefore moves
    // to the top under a new id, and its earlier label is lost unless this call passes it again.
    insert_keeping_newest(conn,
                          "INSERT OR REPLACE INTO search_history (query, search_type, display_label, "
                          "timestamp) VALUES (?, ?, ?, ?)",
                          {cleaned_query, sql_text_or_null(search_type),
                           cleaned_label.empty() ? SqlValue(nullptr) : SqlValue(cleaned_label), timestamp},
                          NEWEST_SEARCHES, config::MAX_SEARCH_HISTORY_ITEMS);
  });
  if (added && config::DEBUG_DATA_MANAGER) {
    print_line("DataManager: Added search query '" + cleaned_query + "' (" + search_type.value_or("None") +
               ")");
  }
}

// Relabels a stored search without touching its timestamp, so its place in the list stays. The
// query is cleaned as in `add_search`, because the statement compares it with the stored text.
void HistoryRepository::update_search_display_label(const std::optional<std::string>& query,
                                                    const std::string& search_type,
                                                    const std::optional<std::string>& display_label) {
  const std::string cleaned_query = clean_display_text(optional_record(query), "");
  const std::string cleaned_label = clean_display_text(optional_record(display_label), "");
  // Without this return, an empty label would overwrite a stored one.
  if (cleaned_query.empty() || cleaned_label.empty()) return;
  db_.write([&](Connection& conn) {
    // A row whose type is NULL is not matched, since `=` with NULL is never true in SQL.
    conn.execute("UPDATE search_history SET display_label = ? WHERE query = ? AND search_type = ?",
                 {cleaned_label, cleaned_query, search_type});
  });
}

// Catches only `DatabaseError`; other exceptions still reach the caller.
std::vector<Record> HistoryRepository::get_search() {
  try {
    return load_search();
  } catch (const DatabaseError& e) {
    print_line(std::string("DataManager: Error loading search history: ") + e.what());
    return {};
  }
}

// Works in three passes over one connection: clean the stored labels and collect the video ids of
// searches without one, fetch the titles of these ids in batches, then build the records. `labels`
// and `linked_video` run parallel to `rows.rows`, so an index means the same search in all three.
std::vector<Record> HistoryRepository::load_search() {
  std::vector<Record> entries;
  db_.read([&](Connection& conn) {
    const SqlResult rows = conn.execute(
        "SELECT query, search_type, timestamp, display_label FROM search_history ORDER BY timestamp DESC");
    // A pasted video link without a label of its own is shown by the title it was played with:
    // only those videos' titles are read, never the whole playback history.
    std::vector<std::string> labels(rows.rows.size());
    std::vector<std::optional<std::string>> linked_video(rows.rows.size());
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
      const SqlRow& row = rows.rows[i];
      labels[i] = clean_display_text(to_record(row.at(3)), "");
      if (!labels[i].empty()) continue;
      // A NULL query, or one in which no video id is found, leaves the slot empty; such an entry
      // keeps its empty label.
      if (auto stored_query = sql_text(row.at(0))) linked_video[i] = extract_video_id(*stored_query);
      if (linked_video[i]) wanted.push_back(*linked_video[i]);
    }
    std::map<std::string, std::string> title_by_video;
    constexpr std::size_t IDS_PER_STATEMENT = 500;  // well below SQLite's bound on parameters
    // With 1200 ids this runs three statements, for 500, 500 and 200 ids. With no ids it runs
    // none, so an empty `IN ()` never arises.
    for (std::size_t first = 0; first < wanted.size(); first += IDS_PER_STATEMENT) {
      const std::size_t count = std::min(IDS_PER_STATEMENT, wanted.size() - first);
      SqlParams ids(wanted.begin() + first, wanted.begin() + first + count);
      // Starts with one mark because `count` is at least 1 here; three ids give `?, ?, ?`. The ids
      // are bound as parameters and never become part of the statement text.
      std::string placeholders = "?";
      for (std::size_t k = 1; k < count; ++k) placeholders += ", ?";
      const SqlResult titles = conn.execute(
          "SELECT video_id, title FROM playback_history WHERE video_id IN (" + placeholders + ")", ids);
      for (const SqlRow& row : titles.rows) {
        if (auto id = sql_text(row.at(0))) title_by_video[*id] = clean_display_text(to_record(row.at(1)), "");
      }
    }
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
      const SqlRow& row = rows.rows[i];
      Record entry = Record::object();
      entry["query"] = clean_display_text(to_record(row.at(0)), "");
      entry["type"] = to_record(row.at(1));
      entry["timestamp"] = to_record(row.at(2));
      std::string& label = labels[i];
      // A video that has left the playback history has no title in the map, and the label stays
      // empty.
      if (label.empty() && linked_video[i]) {
        if (auto it = title_by_video.find(*linked_video[i]); it != title_by_video.end()) label = it->second;
      }
      entry["display_label"] = std::move(label);
      entries.push_back(std::move(entry));
    }
  });
  return entries;
}

bool HistoryRepository::remove_search(const std::string& query, const std::string& search_type) {
  return db_.write("removing search history entry", [&](Connection& conn) {
    // The list shows each query cleaned once more than it was stored, so the entries are
    // matched as shown rather than by the stored text.
    const SqlResult rows =
        conn.execute("SELECT id, query FROM search_history WHERE search_type = ?", {search_type});
    bool removed = false;
    for (const SqlRow& row : rows.rows) {
      if (clean_display_text(to_record(row.at(1)), "") != query) continue;
      // The DELETE stands left of `||` so that it runs for each match; with `removed` first,
      // deleting would stop after one success. Several stored queries can read alike once cleaned.
      removed = conn.execute("DELETE FROM search_history WHERE id = ?", {row.at(0)}).rowcount > 0 || removed;
    }
    return removed;
  });
}

void HistoryRepository::clear_search() { clear_table(HistoryTable::Search); }

// A replay overwrites the title, channel, time and position of the stored row. An absent position
// counts as 0 and so resets the stored one.
bool HistoryRepository::add_playback(const std::string& video_id, const std::optional<std::string>& title,
                                     const std::optional<std::string>& channel,
                                     std::optional<double> last_position_seconds,
                                     const std::optional<std::string>& channel_id) {
  const std::string cleaned_title =
      clean_display_text(optional_record(title), translate(tr_key("unknown_video")));
  const std::string cleaned_channel =
      clean_display_text(optional_record(channel), translate(tr_key("not_applicable")));
  // A blank channel id is bound as NULL, and the COALESCE in the statement then keeps the id
  // stored earlier, so a play without a channel id does not erase a known one.
  const std::string trimmed_channel_id = trim_white_space(channel_id.value_or(""));
  const std::int64_t position = whole_seconds(last_position_seconds);
  const std::string played_at = db_.timestamp();
  const bool added = db_.write("adding/updating playback item", [&](Connection& conn) {
    insert_keeping_newest(
        conn,
        "INSERT INTO playback_history (video_id, title, channel, channel_id, played_at, "
        "last_position_seconds) "
        "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(video_id) DO UPDATE SET "
        "title = excluded.title, channel = excluded.channel, "
        "channel_id = COALESCE(excluded.channel_id, playback_history.channel_id), "
        "played_at = excluded.played_at, last_position_seconds = excluded.last_position_seconds",
        {video_id, cleaned_title, cleaned_channel,
         trimmed_channel_id.empty() ? SqlValue(nullptr) : SqlValue(trimmed_channel_id), played_at, position},
        NEWEST_PLAYBACK, config::MAX_PLAYBACK_HISTORY_ITEMS);
  });
  if (added && config::DEBUG_DATA_MANAGER) {
    print_line("DataManager: Added/Updated playback item '" + cleaned_title + "' (" + video_id + ") at " +
               std::to_string(position) + "s");
  }
  return added;
}

// Leaves `played_at` alone, so saving progress does not reorder the list. A video that is not in
// the history changes no row and is not added.
void HistoryRepository::update_playback_position(const std::string& video_id,
                                                 std::optional<double> last_position_seconds) {
  const std::int64_t position = whole_seconds(last_position_seconds);
  const std::int64_t changed = db_.write("updating playback position", [&](Connection& conn) {
    return conn
        .execute("UPDATE playback_history SET last_position_seconds = ? WHERE video_id = ?",
                 {position, video_id})
        .rowcount;
  });
  if (config::DEBUG_DATA_MANAGER && changed > 0) {
    print_line("DataManager: Updated position for " + video_id + " to " + std::to_string(position) + "s");
  }
}

std::vector<Record> HistoryRepository::get_playback() {
  try {
    return load_playback();
  } catch (const DatabaseError& e) {
    print_line(std::string("DataManager: Error loading playback history: ") + e.what());
    return {};
  }
}

std::vector<Record> HistoryRepository::load_playback() {
  return db_.read_all(
      "SELECT video_id, title, channel, channel_id, played_at, last_position_seconds "
      "FROM playback_history ORDER BY played_at DESC",
      playback_history_row_to_item);
}

bool HistoryRepository::remove_playback(const std::string& video_id) {
  return db_.write("removing playback history entry", [&](Connection& conn) {
    return conn.execute("DELETE FROM playback_history WHERE video_id = ?", {video_id}).rowcount > 0;
  });
}

void HistoryRepository::clear_playback() { clear_table(HistoryTable::Playback); }

// Shared by both clear methods. A table name cannot be bound as a statement parameter, so it is
// picked from fixed texts and joined in.
void HistoryRepository::clear_table(HistoryTable table) {
  // Only these two names ever reach the statement text.
  const char* name = table == HistoryTable::Search ? "search_history" : "playback_history";
  db_.write([&](Connection& conn) { conn.execute(std::string("DELETE FROM ") + name); });
  if (config::DEBUG_DATA_MANAGER) print_line(std::string("DataManager: ") + name + " cleared.");
}

}  // namespace vt::persistence
