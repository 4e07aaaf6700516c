// SPDX-License-Identifier: MIT
#include "persistence/saved_playlist_repository.h"

#include "base/stdout_lines.h"
#include "core/translations.h"
#include "persistence/media_records.h"
#include "persistence/text_services.h"

namespace vt::persistence {

namespace {

// Keeps saved playlists in one table and lists them by the time of saving. An incoming record is
// cleaned and checked before a connection is opened, then written as one row; ids given for lookup
// or removal pass through id_parameter, which picks the type they are bound as. Access goes
// through db_, whose two write forms differ in how a failure surfaces: add returns false, while
// remove lets the error reach its caller.
constexpr std::string_view SELECT_SAVED_PLAYLISTS =
    "SELECT playlist_id, title, channel, thumbnail_url, item_count_str, url, saved_at "
    "FROM saved_playlists ORDER BY saved_at DESC";

/// The value under `key` when it counts as set, else nullptr.
const Record* set_value(const Record& record, const char* key) {
  const Record* value = find_value(record, key);
  return value != nullptr && is_set(*value) ? value : nullptr;
}

Record value_or_null(const Record& record, const char* key) {
  const Record* value = find_value(record, key);
  return value ? *value : Record(nullptr);
}

}  // namespace

SqlValue id_parameter(const Record& value) {
  if (value.is_string()) return value.get<std::string>();
  // Integers must be tested before is_number, which is true for them as well; otherwise 7 would be
  // bound as 7.0.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return nullptr;
  return to_text(value);
}

bool SavedPlaylistRepository::add(const Record& playlist_data) {
  const Record item = clean_media_item_text(playlist_data);
  // A set "id" wins over "playlist_id"; with neither, the id stays empty and the playlist is
  // refused below.
  const Record* id_value = set_value(item, "id");
  if (id_value == nullptr) id_value = set_value(item, "playlist_id");
  const std::string playlist_id = id_value ? trim_white_space(to_text(*id_value)) : std::string();
  const std::string title = trim_white_space(clean_display_text(value_or_null(item, "title"), ""));
  if (playlist_id.empty() || title.empty()) return false;
  const std::string na = translate(tr_key("not_applicable"));
  const std::string channel = clean_display_text(value_or_null(item, "channel"), na);
  const Record* thumb = set_value(item, "thumbnail");
  const Record thumbnail = thumb ? *thumb : value_or_null(item, "thumbnail_url");
  const std::string item_count = clean_display_text(value_or_null(item, "item_count_formatted"), na);
  const Record* url_value = set_value(item, "url");
  const std::string url = url_value ? to_text(*url_value) : youtube_playlist_url(playlist_id);
  const std::string saved_at = db_.timestamp();
  return db_.write("saving playlist", [&](Connection& conn) {
    // On a key conflict OR REPLACE drops the old row, so saving a playlist again renews saved_at
    // and carries over none of the former values.
    conn.execute(
        "INSERT OR REPLACE INTO saved_playlists "
        "(playlist_id, title, channel, thumbnail_url, item_count_str, url, saved_at) VALUES (?, ?, ?, ?, ?, "
        "?, ?)",
        {playlist_id, title, channel, thumbnail.is_null() ? SqlValue(nullptr) : id_parameter(thumbnail),
         item_count, url, saved_at});
    return true;
  });
}

bool SavedPlaylistRepository::remove(const Record& playlist_id) {
  return db_.write([&](Connection& conn) {
    return conn.execute("DELETE FROM saved_playlists WHERE playlist_id = ?", {id_parameter(playlist_id)})
               .rowcount > 0;
  });
}

bool SavedPlaylistRepository::contains(const Record& playlist_id) {
  // Null and empty ids are answered without opening a connection; in SQL a comparison with NULL
  // would match no row anyway.
  if (playlist_id.is_null() ||
      (playlist_id.is_string() && playlist_id.get_ref<const std::string&>().empty())) {
    return false;
  }
  return db_.read([&](Connection& conn) {
    return !conn.execute("SELECT 1 FROM saved_playlists WHERE playlist_id = ?", {id_parameter(playlist_id)})
                .rows.empty();
  });
}

std::vector<Record> SavedPlaylistRepository::get_all() {
  return db_.read_all(SELECT_SAVED_PLAYLISTS, saved_playlist_row_to_item);
}

}  // namespace vt::persistence
