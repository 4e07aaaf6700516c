// SPDX-License-Identifier: MIT
#include "app/library/playlist_actions.h"

#include "base/strings.h"
#include "core/translations.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

// Turns a list row into what a playlist action needs: a target with the ids to act on, or the key
// of the refusal to speak. Each resolver works on a cleaned copy, and a row that is not an object
// becomes an empty one, which ends in a refusal. For playlists and videos the kind is checked
// before the id, so a row of the wrong kind is never reported as one with missing details. Nothing
// here keeps state between calls.
Record cleaned(const Record& item_data) {
  return item_data.is_object() ? clean_media_item_text(item_data) : Record::object();
}

/// A missing or none value gives the fallback; an empty title stays empty.
std::string display_title(const Record& item, std::string_view key, const std::string& fallback) {
  const Record* value = find_value(item, key);
  return value == nullptr ? fallback : clean_display_string(*value, fallback);
}

bool type_is_text(const Record& item, std::string_view key, std::string_view wanted) {
  const Record* value = find_value(item, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == wanted;
}

/// The item's "type" is `wanted`; a missing one counts as a match when `missing_counts`.
bool type_is(const Record& item, std::string_view wanted, bool missing_counts) {
  if (find_value(item, "type") == nullptr) return missing_counts;
  return type_is_text(item, "type", wanted);
}

/// The id as stored when it is a non-empty text.
std::optional<std::string> stored_id(const Record& item, std::string_view key) {
  const Record* id = find_value(item, key);
  // Only text counts and it is not trimmed, so a numeric id is none here, while trimmed_text below
  // passes one through to_text.
  if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  return id->get<std::string>();
}

/// The text form of a value, trimmed; none and empty give none.
std::optional<std::string> trimmed_text(const Record& item, std::string_view key) {
  const Record* value = find_value(item, key);
  if (value == nullptr || !is_set(*value)) return std::nullopt;
  std::string text = trim_ascii(value->is_string() ? value->get<std::string>() : to_text(*value));
  // Tested again after the trim, since a value of spaces only is set but leaves no text.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

PlaylistActionTarget resolve_playlist_target(const Record& item_data, const std::string& fallback_title,
                                             bool require_owned) {
  Record item = cleaned(item_data);
  // A row without a "type" is refused here, unlike in resolve_video_target. "library_owned"
  // matters only when `require_owned` is given, so saving works on playlists of others.
  if (!type_is(item, "playlist", false) || is_set(item, "library_special") ||
      (require_owned && !is_set(item, "library_owned"))) {
    return {std::move(item), std::nullopt, fallback_title,
            std::string(tr_key("playlist_delete_not_allowed"))};
  }
  // Title and id are taken out before any return below moves `item` away.
  std::string title = display_title(item, "title", fallback_title);
  std::optional<std::string> playlist_id = stored_id(item, "id");
  if (!playlist_id) {
    return {std::move(item), std::nullopt, std::move(title), std::string(tr_key("cannot_play_missing_info"))};
  }
  return {std::move(item), std::move(playlist_id), std::move(title), std::nullopt};
}

PlaylistVideoTarget resolve_video_target(const Record& item_data) {
  Record item = cleaned(item_data);
  // A row without a "type" passes as a video, so an empty row gets past this test and is refused
  // for its missing id instead.
  if (!type_is(item, "video", true)) {
    return {std::move(item), std::nullopt, std::string(tr_key("playlist_video_required"))};
  }
  std::optional<std::string> video_id = stored_id(item, "id");
  if (!video_id) return {std::move(item), std::nullopt, std::string(tr_key("cannot_play_missing_info"))};
  return {std::move(item), std::move(video_id), std::nullopt};
}

PlaylistItemRemovalTarget resolve_playlist_item_removal_target(const Record& item_data,
                                                               const std::string& fallback_title) {
  Record item = cleaned(item_data);
  // Read whether or not the row is accepted; a missing playlist id alone does not refuse the
  // removal.
  std::optional<std::string> playlist_id = trimmed_text(item, "source_collection_id");
  std::string playlist_title = display_title(item, "source_collection_title", fallback_title);
  std::string video_title = display_title(item, "title", fallback_title);
  std::optional<std::string> entry_id;
  // All three must hold before the entry id is even read. A row that carries an entry id but comes
  // from a playlist without "source_collection_owned" therefore ends with no entry id and is
  // refused.
  const bool from_owned_playlist = type_is(item, "video", true) &&
                                   type_is_text(item, "source_collection_type", "playlist") &&
                                   is_set(item, "source_collection_owned");
  if (from_owned_playlist) entry_id = trimmed_text(item, "playlist_item_id");
  std::optional<std::string> error_key;
  if (!entry_id) error_key = std::string(tr_key("playlist_remove_video_not_allowed"));
  // The entry id comes before the playlist id, as in the struct; both have the same type, so
  // swapping them would still compile.
  return {std::move(item),           std::move(entry_id),    std::move(playlist_id),
          std::move(playlist_title), std::move(video_title), std::move(error_key)};
}

std::pair<std::optional<std::string>, std::string> playlist_selection(const Record& playlist,
                                                                      const std::string& fallback_title) {
  const Record* id = find_value(playlist, "id");
  std::optional<std::string> playlist_id;
  // Unlike stored_id, this converts an id that is not text and keeps an empty one; the caller has
  // to reject the empty id.
  if (id != nullptr && !id->is_null()) playlist_id = id->is_string() ? id->get<std::string>() : to_text(*id);
  return {std::move(playlist_id), display_title(playlist, "title", fallback_title)};
}

std::string created_playlist_title(const Record& result, const std::string& fallback_title) {
  return display_title(result, "created_playlist_title", fallback_title);
}

std::string saved_playlist_message_key(bool is_saved, bool success) {
  // The state before the toggle tells which action was tried: saved and failed gives
  // "saved_playlist_remove_failed", not saved and done gives "saved_playlist_added".
  if (is_saved)
    return std::string(success ? tr_key("saved_playlist_removed") : tr_key("saved_playlist_remove_failed"));
  return std::string(success ? tr_key("saved_playlist_added") : tr_key("saved_playlist_add_failed"));
}

}  // namespace vt::app
