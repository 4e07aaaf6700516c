// SPDX-License-Identifier: MIT
#include "app/playback/playback_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "base/time_text.h"
#include "base/utf8.h"
#include "core/core_types.h"
#include "services/playback/playlist_navigation.h"
#include "utils/cache_utils.h"
#include "utils/media_items.h"
#include "utils/media_navigation.h"
#include "utils/queue_backup.h"
#include "utils/settings_catalogue.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

// Callers bind the result to a const reference, so the shared static gives an absent part
// something to refer to that outlives the call; a local record would leave them dangling.
const Record& empty_record() {
  static const Record empty = Record::object();
  return empty;
}

/// Whole seconds of a position, toward zero; 0 for a negative or unreadable one.
std::int64_t whole_seconds(double seconds) {
  // NaN and infinity must stop here, because converting either to an integer is undefined. 0.4
  // passes this test and still becomes 0 through the truncation below.
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  // The cap of 9.0e18 stays under the largest 64-bit signed value, about 9.22e18, so the cast
  // cannot overflow. 75.8 gives 75.
  return static_cast<std::int64_t>(std::trunc(std::min(seconds, 9.0e18)));
}

// The default applies only when the key is missing: a key present with null comes back as null,
// not as `absent`.
Record view_value(const Record& view_state, const char* key, Record absent) {
  const Record* value = find_value(view_state, key);
  return value != nullptr ? *value : std::move(absent);
}

}  // namespace

// Asks the running core first and falls back to the last known position when there is no callback,
// it returns nothing, it throws, or its number is not finite. A finite negative answer does not
// fall back; it counts as 0.
std::int64_t player_position(const PlayerSnapshotFields* player) {
  if (player == nullptr) return 0;
  if (player->core_position) {
    try {
      // Finiteness is tested here as well as in whole_seconds, because there a NaN would turn into
      // 0 and hide a usable last known position.
      if (const auto position = player->core_position(); position && std::isfinite(*position))
        return whole_seconds(*position);
    } catch (...) {
      // A core that cannot be read now still had a last known position.
    }
  }
  return whole_seconds(player->last_known_position.value_or(0.0));
}

// Works with or without a player: a null one leaves "current" an empty record, and the lists alone
// can still make a snapshot. The keys written here are the ones check_playback_snapshot and
// restored_player_settings read, so a renamed key must change in all of them.
std::optional<Record> build_playback_state(const PlayerSnapshotFields* player, const Record& playlist_state,
                                           const PlayerSettings& player_settings, const Record& view_state,
                                           const std::string& saved_at) {
  const Record playlist = playlist_state.is_object() ? playlist_state : Record::object();
  Record current = Record::object();
  if (player != nullptr) {
    const std::string& title =
        player->current_title.empty() ? player->mpv_resolved_title : player->current_title;
    const bool has_id = player->current_video_id && !player->current_video_id->empty();
    // No id is written as null. An id that is present but empty is written as it stands, yet
    // has_id is false for it, so "item_type" becomes "url".
    current["id"] = player->current_video_id ? Record(*player->current_video_id) : Record(nullptr);
    current["source_url"] = player->current_source_url;
    current["title"] = clean_display_text(title);
    current["channel"] = clean_display_text(player->current_channel);
    current["position"] = player_position(player);
    current["media_mode"] = player->current_media_mode;
    current["item_type"] = has_id ? "video" : "url";
  }
  // Evaluated before `current` is moved into the snapshot further down; after that move it can no
  // longer be asked.
  const bool has_current = is_set(current, "id") || is_set(current, "source_url");
  const bool has_context = is_set(playlist, "queue") || is_set(playlist, "current_search_results");
  if (!has_current && !has_context) return std::nullopt;

  const Record& view = view_state.is_object() ? view_state : empty_record();
  Record snapshot = Record::object();
  snapshot["version"] = PLAYBACK_SNAPSHOT_VERSION;
  snapshot["saved_at"] =
      saved_at.empty() ? format_local_timestamp(std::chrono::system_clock::now()) : saved_at;
  snapshot["current"] = std::move(current);
  // Two keys differ from the fields they hold: "autoplay_yt_playlist" carries
  // autoplay_next_in_playlist and "autoplay_queue_search" carries autoplay_next_from_app_list.
  // restored_player_settings maps them back the same way.
  snapshot["settings"] = Record{{"volume", player_settings.volume},
                                {"autoplay_yt_playlist", player_settings.autoplay_next_in_playlist},
                                {"autoplay_queue_search", player_settings.autoplay_next_from_app_list},
                                {"repeat_mode", player_settings.repeat_mode},
                                {"seek_step_short", player_settings.seek_step_short},
                                {"seek_step_long", player_settings.seek_step_long}};
  snapshot["playlist"] = playlist;
  snapshot["view"] = Record{{"state", view_value(view, "state", "search_results")},
                            {"title", clean_display_text(view_value(view, "title", nullptr))},
                            {"search_query", clean_display_text(view_value(view, "search_query", nullptr))},
                            {"search_type", view_value(view, "search_type", "videos")},
                            {"next_page_token", view_value(view, "next_page_token", nullptr)}};
  return snapshot;
}

// Starts from the current values and overwrites one only when the saved record has a readable
// entry for it, so a partial or damaged record changes just what it can. Unlike checked_settings,
// nothing here refuses the whole record.
PlayerSettingsValues restored_player_settings(const Record& saved, const PlayerSettingsValues& current) {
  PlayerSettingsValues values = current;
  if (!saved.is_object()) return values;
  using settings::Setting;
  const auto number = [&saved](const char* key, Setting setting, int& target) {
    const Record* value = find_value(saved, key);
    if (value == nullptr) return;
    // Clamping comes before the narrowing to int, so a huge saved number is first brought into the
    // setting's range instead of being cut to an arbitrary int.
    if (const auto whole = read_memo_limit(*value))
      target = static_cast<int>(settings::clamp_setting(setting, *whole));
  };
  const auto flag = [&saved](const char* key, bool& target) {
    // Takes a value of any kind through is_set, where checked_settings accepts only true or false.
    if (const Record* value = find_value(saved, key)) target = is_set(*value);
  };
  number("volume", Setting::PlayerVolume, values.volume);
  flag("autoplay_yt_playlist", values.autoplay_next_in_playlist);
  flag("autoplay_queue_search", values.autoplay_next_from_app_list);
  // An unknown mode leaves the current one in place; a known one is stored under the name
  // to_string gives it, whatever form was saved.
  if (const Record* repeat = find_value(saved, "repeat_mode"); repeat != nullptr) {
    if (const auto mode = try_coerce<RepeatMode>(*repeat)) values.repeat_mode = std::string(to_string(*mode));
  }
  number("seek_step_short", Setting::PlayerSeekShort, values.seek_step_short);
  number("seek_step_long", Setting::PlayerSeekLong, values.seek_step_long);
  return values;
}

// The check of a snapshot from outside.

namespace {

/// Why a snapshot is refused, thrown inside the check and caught at its end.
struct Refusal {
  // Becomes the problem text that check_playback_snapshot returns to its caller.
  std::string problem;
};

// Throwing lets a helper or lambda several calls deep abandon the whole check. Since it never
// returns, callers go on to use the tested value directly after it. Only check_playback_snapshot
// catches Refusal, so a helper that may refuse has to run inside it.
[[noreturn]] void refuse(std::string problem) { throw Refusal{std::move(problem)}; }

/// The record under `key`: an empty one when absent or none; refused when it is no record.
const Record& part_of(const Record& record, const char* key, const std::string& where) {
  // The result refers into `record` itself, so the snapshot must outlive every use of the part.
  const Record* value = find_value(record, key);
  if (value == nullptr || value->is_null()) return empty_record();
  if (!value->is_object()) refuse(where + " is not a record");
  return *value;
}

/// A display text cleaned and cut; `fallback` when absent or none; refused when no text.
std::string checked_text(const Record& record, const char* key, const std::string& where,
                         const std::string& fallback = {}) {
  // The fallback stands in for a missing or null entry, not for an empty text: a missing
  // "media_mode" becomes "video", while an empty one is returned empty and then refused by
  // checked_current.
  const Record* value = find_value(record, key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_string()) refuse(where + "." + key + " is not a text");
  // Cleaning comes before cutting, so the limit counts the characters that are kept.
  return std::string(utf8::first_characters(clean_display_text(value->get_ref<const std::string&>()),
                                            MAX_SNAPSHOT_TEXT_CHARACTERS));
}

// Builds a new record field by field, so keys that are not named here never reach the result. An
// empty part stays an empty record, which the final test in check_playback_snapshot counts as no
// current media.
Record checked_current(const Record& snapshot) {
  const Record& current = part_of(snapshot, "current", "current");
  if (current.empty()) return Record::object();
  Record out = Record::object();
  const Record* id = find_value(current, "id");
  std::string video_id;
  if (id != nullptr && !id->is_null()) {
    if (!id->is_string()) refuse("current.id is not a text");
    video_id = id->get<std::string>();
    // The length is tested too because the id is stored untrimmed, whereas video_id_for_launch
    // strips a value after the same form test. An id with a space on either side has 13 bytes and
    // is refused.
    if (!video_id.empty() && (video_id.size() != 11 || !is_probable_youtube_video_id(video_id)))
      refuse("current.id is not a video id");
  }
  // An empty id is accepted and written as null, so later readers meet one form of "no id".
  out["id"] = video_id.empty() ? Record(nullptr) : Record(video_id);
  std::string address;
  if (const Record* value = find_value(current, "source_url"); value != nullptr && !value->is_null()) {
    if (!value->is_string()) refuse("current.source_url is not a text");
    address = value->get<std::string>();
  }
  // Only a link the player would take from the user: an http(s) address on the video site.
  if (!address.empty() && !is_playable_site_address(address))
    refuse("current.source_url is not a video-site link");
  out["source_url"] = address;
  out["title"] = checked_text(current, "title", "current");
  out["channel"] = checked_text(current, "channel", "current");
  std::int64_t position = 0;
  if (const Record* value = find_value(current, "position"); value != nullptr && !value->is_null()) {
    if (!value->is_number()) refuse("current.position is not a number");
    // Odd numbers are adjusted rather than refused: 75.8 becomes 75 and -5 becomes 0.
    position = whole_seconds(value->get<double>());
  }
  out["position"] = position;
  const std::string mode = checked_text(current, "media_mode", "current", "video");
  if (mode != "video" && mode != "audio") refuse("current.media_mode is not video or audio");
  out["media_mode"] = mode;
  // The default follows the id, as in build_playback_state: "video" with one, "url" without.
  const std::string kind = checked_text(current, "item_type", "current", video_id.empty() ? "url" : "video");
  // Coercion can also yield UNKNOWN, so a successful result alone does not prove a known kind.
  const auto type = try_coerce<MediaType>(std::string_view(kind));
  if (!type || *type == MediaType::UNKNOWN) refuse("current.item_type is not a known kind");
  out["item_type"] = kind;
  return out;
}

// A missing setting stays missing in the result, and restored_player_settings keeps the current
// value for it. A present one of the wrong type, null included, refuses the whole snapshot.
Record checked_settings(const Record& snapshot) {
  const Record& saved = part_of(snapshot, "settings", "settings");
  Record out = Record::object();
  using settings::Setting;
  const auto number = [&](const char* key, Setting setting) {
    const Record* value = find_value(saved, key);
    if (value == nullptr) return;
    const auto whole = value->is_number() ? read_memo_limit(*value) : std::nullopt;
    if (!whole) refuse(std::string("settings.") + key + " is not a number");
    // A number outside the setting's range is pulled to its limit, not refused.
    out[key] = settings::clamp_setting(setting, *whole);
  };
  const auto flag = [&](const char* key) {
    const Record* value = find_value(saved, key);
    if (value == nullptr) return;
    if (!value->is_boolean()) refuse(std::string("settings.") + key + " is not true or false");
    out[key] = *value;
  };
  number("volume", Setting::PlayerVolume);
  flag("autoplay_yt_playlist");
  flag("autoplay_queue_search");
  if (const Record* repeat = find_value(saved, "repeat_mode"); repeat != nullptr) {
    if (!try_coerce<RepeatMode>(*repeat)) refuse("settings.repeat_mode is not a repeat mode");
    out["repeat_mode"] = *repeat;
  }
  number("seek_step_short", Setting::PlayerSeekShort);
  number("seek_step_long", Setting::PlayerSeekLong);
  return out;
}

/// A list item of the current list: a record whose id suits its kind; its display texts
/// cleaned and cut, and a link kept only when it is one the player would take.
std::optional<Record> checked_list_item(const Record& element) {
  // A return of none drops this one row; the rest of the snapshot goes on.
  if (!element.is_object()) return std::nullopt;
  const MediaType type = media_type(element);
  const Record* id = find_value(element, "id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  const std::string& text = id->get_ref<const std::string&>();
  // Every kind other than video, playlist and channel is dropped, whatever its id.
  const bool usable = type == MediaType::VIDEO ? text.size() == 11 && is_probable_youtube_video_id(text)
                      : type == MediaType::PLAYLIST || type == MediaType::CHANNEL ? is_youtube_link_id(text)
                                                                                  : false;
  if (!usable) return std::nullopt;
  Record item = clean_media_item_text(element);
  for (std::string_view field : MEDIA_ITEM_TEXT_FIELDS) {
    const auto found = item.find(std::string(field));
    if (found == item.end() || !found->is_string()) continue;
    *found = std::string(
        utf8::first_characters(found->get_ref<const std::string&>(), MAX_SNAPSHOT_TEXT_CHARACTERS));
  }
  // Losing the link does not cost the row its place, since its id has already passed.
  if (const auto link = item.find("url"); link != item.end()) {
    if (!link->is_string() || !is_playable_site_address(link->get_ref<const std::string&>()))
      item.erase(link);
  }
  return item;
}

/// The list under `key` with the elements `check` keeps; `kept_from`, when given, receives the
/// position in the file's list of each element kept.
template <class Check>
Record checked_items(const Record& playlist, const char* key, Check check,
                     std::vector<std::size_t>* kept_from = nullptr) {
  Record out = Record::array();
  const Record* value = find_value(playlist, key);
  if (value == nullptr || value->is_null()) return out;
  if (!value->is_array()) refuse(std::string("playlist.") + key + " is not a list");
  for (std::size_t at = 0; at < value->size(); ++at) {
    // The limit counts kept elements, so dropped ones use up none of it. Elements after the break
    // are missing from `kept_from` and count as dropped for checked_index.
    if (out.size() >= MAX_SNAPSHOT_LIST_ITEMS) break;
    if (auto item = check((*value)[at])) {
      out.push_back(std::move(*item));
      // Pushed together with the item, so entry n names the original row of kept item n and the
      // positions rise strictly, which the binary search in checked_index needs.
      if (kept_from != nullptr) kept_from->push_back(at);
    }
  }
  return out;
}

/// Where the current row of the file's list stands in the checked list: moved up by the rows
/// dropped before it; -1 when it was dropped itself (or no row was current); an index past the
/// file's list stops at the checked list's end.
std::int64_t checked_index(std::int64_t index, std::size_t listed,
                           const std::vector<std::size_t>& kept_from) {
  // With 5 rows listed and rows 0, 2 and 3 kept, index 3 becomes 2, index 1 becomes -1 and index 7
  // becomes 3. This test must come first, because a negative index cast to unsigned would look
  // like one past the end.
  if (index < 0) return -1;
  if (static_cast<std::uint64_t>(index) >= listed) return static_cast<std::int64_t>(kept_from.size());
  const auto found = std::lower_bound(kept_from.begin(), kept_from.end(), static_cast<std::size_t>(index));
  if (found == kept_from.end() || *found != static_cast<std::size_t>(index)) return -1;
  return found - kept_from.begin();
}

// An unusable type or id gives an empty context instead of a refusal. Once both are usable, a
// title that is not a text still refuses the snapshot.
Record checked_list_context(const Record& playlist) {
  const Record& context = part_of(playlist, "current_list_context", "playlist.current_list_context");
  const Record* type = find_value(context, "type");
  const Record* id = find_value(context, "id");
  // The order matters: each is_string test guards the get_ref after it, which throws on another
  // type.
  const bool usable = type != nullptr && type->is_string() && id != nullptr && id->is_string() &&
                      (*type == "playlist" || *type == "channel") &&
                      is_youtube_link_id(id->get_ref<const std::string&>());
  if (!usable) return Record::object();
  Record out{{"type", *type}, {"id", *id}, {"title", checked_text(context, "title", "playlist.context")}};
  if (const Record* owned = find_value(context, "owned"); owned != nullptr && owned->is_boolean())
    out["owned"] = *owned;
  return out;
}

Record checked_playlist(const Record& snapshot) {
  const Record& playlist = part_of(snapshot, "playlist", "playlist");
  Record out = Record::object();
  out["queue"] = checked_items(playlist, "queue", queue_item_from_outside);
  std::vector<std::size_t> kept_from;
  // Must run before the index is worked out, because it fills `kept_from`.
  out["current_search_results"] =
      checked_items(playlist, "current_search_results", checked_list_item, &kept_from);
  std::int64_t index = -1;
  if (const Record* value = find_value(playlist, "current_search_index");
      value != nullptr && !value->is_null()) {
    // A number with a fraction part, even 2.0, is refused.
    if (!value->is_number_integer()) refuse("playlist.current_search_index is not a whole number");
    // The length comes from the list as given, not the checked one, because the saved index counts
    // the original rows. checked_items has already refused anything that is not a list.
    const Record* listed = find_value(playlist, "current_search_results");
    index = checked_index(value->get<std::int64_t>(), listed != nullptr ? listed->size() : 0, kept_from);
  }
  out["current_search_index"] = index;
  const std::string mode = checked_text(playlist, "current_playback_mode", "playlist");
  const auto& modes = services::PlaylistManager::PLAYBACK_MODES;
  // A missing or empty mode leaves the key out of the result.
  if (!mode.empty()) {
    if (std::find(modes.begin(), modes.end(), mode) == modes.end())
      refuse("playlist.current_playback_mode is not a playback mode");
    out["current_playback_mode"] = mode;
  }
  out["current_list_context"] = checked_list_context(playlist);
  return out;
}

Record checked_view(const Record& snapshot) {
  const Record& view = part_of(snapshot, "view", "view");
  Record out = Record::object();
  out["state"] = checked_text(view, "state", "view", "search_results");
  out["title"] = checked_text(view, "title", "view");
  out["search_query"] = checked_text(view, "search_query", "view");
  const std::string type = checked_text(view, "search_type", "view", "videos");
  // An unknown search type falls back to "videos" instead of refusing the snapshot.
  out["search_type"] = try_coerce<SearchType>(std::string_view(type)) ? type : std::string("videos");
  Record token = nullptr;
  if (const Record* value = find_value(view, "next_page_token"); value != nullptr && value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    // A page token goes into a request: printable ASCII of a sane length only.
    const bool usable = !text.empty() && text.size() <= 512 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    // An unusable token leaves null, and the rest of the view is kept.
    if (usable) token = text;
  }
  out["next_page_token"] = token;
  return out;
}

}  // namespace

// Returns either the rebuilt snapshot with an empty problem or no snapshot with the first problem
// met; the parts are checked in the order below. Exceptions other than Refusal pass through to the
// caller.
CheckedSnapshot check_playback_snapshot(const Record& snapshot) {
  try {
    if (!snapshot.is_object()) refuse("the snapshot is not a record");
    const Record* version = find_value(snapshot, "version");
    // The integer test is separate because JSON numbers compare by value, so 1.0 would otherwise
    // equal 1.
    if (version == nullptr || !version->is_number_integer() || *version != PLAYBACK_SNAPSHOT_VERSION)
      refuse("the snapshot is not of version 1");
    Record out = Record::object();
    out["version"] = PLAYBACK_SNAPSHOT_VERSION;
    out["saved_at"] = checked_text(snapshot, "saved_at", "snapshot");
    out["current"] = checked_current(snapshot);
    out["settings"] = checked_settings(snapshot);
    out["playlist"] = checked_playlist(snapshot);
    out["view"] = checked_view(snapshot);
    // Asked of the checked result, not the input, so a snapshot whose list rows were all dropped
    // and that has no current media is refused as empty.
    const bool has_current = is_set(out["current"], "id") || is_set(out["current"], "source_url");
    if (!has_current && !is_set(out["playlist"], "queue") &&
        !is_set(out["playlist"], "current_search_results"))
      refuse("the snapshot holds nothing to restore");
    return {std::move(out), {}};
  } catch (const Refusal& refusal) {
    return {std::nullopt, refusal.problem};
  }
}

}  // namespace vt::app
