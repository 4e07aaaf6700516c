// SPDX-License-Identifier: MIT
#include "ui/menus/media_context_menu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>
#include <memory>

#include "core/translations.h"
#include "ui/command_ids.h"
#include "ui/menus/menu_entries.h"
#include "utils/gui/mnemonic.h"
#include "utils/media_items.h"
#include "utils/media_navigation.h"

namespace vt::ui {

namespace {

// Builds the popup menu for one media record and wires each entry to an operation of the host. The
// build first works out the record's type, its id and the list it came from; a search-history row
// then gets its single entry, and other rows get the video or collection part followed by the
// shared download, copy and information entries. Handlers keep a pointer to the record instead of
// a copy, so the record has to stay alive and in place for as long as the menu does. The helpers
// here read records defensively, because a field may be absent or of another kind than expected.
std::string item_type_of(const Record& item) {
  if (!item.is_object()) return "video";
  const auto it = item.find("type");
  if (it == item.end()) return "video";
  // Only a missing type counts as a video. A type that is present but not text becomes an empty
  // string, so the row does not get the video entries.
  return it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> item_id_of(const Record& item) {
  if (!item.is_object()) return std::nullopt;
  const auto it = item.find("id");
  if (it == item.end() || it->is_null()) return std::nullopt;
  // An id that is not text is used in its JSON form, so the number 42 becomes "42"; a null id
  // counts as none.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A record that is not an object, or that lacks the key, counts as not set, so callers need no
// checks of their own.
bool flag(const Record& item, std::string_view key) {
  if (!item.is_object()) return false;
  const auto it = item.find(std::string(key));
  return it != item.end() && is_set(*it);
}

void add(wxMenu* menu, int id, const std::string& label, std::function<void()> handler) {
  append_menu_entry(menu, id, label, std::move(handler));
}

std::string with_shortcut(std::string_view key, std::string_view shortcut) {
  return label_with_shortcut(key, shortcut);
}

// One rating entry of the video menu. The views point at string literals, which last as long as
// the program, so a handler may keep `rating` without copying its text.
struct RatingRow {
  std::string_view label_key;
  std::string_view shortcut;
  std::string_view rating;
};

constexpr RatingRow RATING_ROWS[] = {
    {tr_key("interaction_like"), "Alt+L", "like"},
    {tr_key("interaction_dislike"), "Alt+D", "dislike"},
    {tr_key("interaction_remove_rating"), "Alt+U", "none"},
};

}  // namespace

MediaContextState build_media_context_state(MediaMenuHost& frame, const Record& item_data,
                                            wxWindow* list_ctrl_source) {
  const std::string type = item_type_of(item_data);
  wxWindow* history = frame.history_list();
  // The null check matters: without it, a menu opened with no source list while the History page
  // does not exist would compare null with null and count as a history row.
  const bool from_history = history != nullptr && history == list_ctrl_source;
  // Asked of the page, not read from the text its choice shows, which stays in the language
  // the page was built in.
  const bool playback = from_history && frame.history_shows_playback();
  wxWindow* favorites = frame.favorites_list();
  MediaContextState state{};
  state.is_favorites = favorites != nullptr && favorites == list_ctrl_source;
  state.is_search_history = from_history && !playback;
  state.is_playback_history = playback;
  // A playlist never qualifies, whichever list it is in. A video in the playback history does,
  // while the same video in the search history does not.
  state.allow_subscription_actions = (type == "video" || type == "channel") && !state.is_search_history;
  return state;
}

void MediaContextMenuController::show(const Record& item_data, wxWindow* list_ctrl_source) {
  // The menu is owned here and destroyed on return. PopupMenu comes back only once the menu is
  // closed, so the chosen handler has run by then. With no source list the menu is built and
  // dropped without being shown.
  std::unique_ptr<wxMenu> menu(build(item_data, list_ctrl_source));
  apply_mnemonics_to_menu(menu.get());
  if (list_ctrl_source) list_ctrl_source->PopupMenu(menu.get());
}

wxMenu* MediaContextMenuController::build(const Record& item_data, wxWindow* list_ctrl_source) {
  auto menu = std::make_unique<wxMenu>();
  const std::optional<std::string> item_id = item_id_of(item_data);
  const std::string type = item_type_of(item_data);
  // Worked out once, while the menu is built; the copy handler keeps its own copy of the text, and
  // an empty address leaves that entry out.
  const std::string address = item_data.is_object() ? build_youtube_item_url(item_data) : std::string();
  const MediaContextState context = build_media_context_state(frame_, item_data, list_ctrl_source);
  if (context.is_search_history) {
    append_search_history_action(menu.get(), item_data);
    return menu.release();
  }
  // A record that is not an object also lands here, since its type reads as "video". A type that
  // is neither a video nor a collection gets only the shared entries below.
  if (type == "video") {
    append_video_actions(menu.get(), item_data, list_ctrl_source, context, item_id);
  } else if (item_data.is_object() && is_collection_item(item_data)) {
    append_collection_actions(menu.get(), item_data, list_ctrl_source, context, item_id);
  }
  const CommandIds& ids = command_ids();
  // The handlers capture this pointer by value. Capturing the `item_data` parameter by reference
  // would look much the same but hide that the record is borrowed.
  const Record* item = &item_data;
  menu->AppendSeparator();
  add(menu.get(), ids.ctx_download, with_shortcut("menu_download_video", "Ctrl+D"),
      [this, item] { frame_.download_item(*item, "best"); });
  add(menu.get(), ids.ctx_download_audio, with_shortcut("menu_download_audio", "Ctrl+Shift+D"),
      [this, item] { frame_.download_item(*item, "audio"); });
  menu->AppendSeparator();
  if (!address.empty()) {
    add(menu.get(), ids.ctx_copy_url, _("menu_copy_url"),
        [this, address] { frame_.copy_to_clipboard(address, _("clipboard_item_url")); });
  }
  add(menu.get(), ids.ctx_show_info, _("menu_show_info"),
      [this, item] { frame_.show_item_info_dialog(*item); });
  // Ownership passes to the caller only here; until then the unique_ptr frees the half-built menu
  // if something throws.
  return menu.release();
}

void MediaContextMenuController::append_search_history_action(wxMenu* menu, const Record& item_data) {
  const Record* item = &item_data;
  add(menu, command_ids().history_replay_search, _("menu_rerun_search"),
      [this, item] { frame_.replay_search_from_history_item(*item); });
}

void MediaContextMenuController::append_video_actions(wxMenu* menu, const Record& item_data,
                                                      wxWindow* list_ctrl_source,
                                                      const MediaContextState& context,
                                                      const std::optional<std::string>& item_id) {
  const CommandIds& ids = command_ids();
  const Record* item = &item_data;
  // Passed on to the operations that take the source list; it may be null, as the menu can be
  // built without one.
  wxWindow* list = list_ctrl_source;
  add(menu, ids.ctx_play_video, _("menu_play_video"),
      [this, item, list] { frame_.play_video_item(*item, true, list, "video"); });
  add(menu, ids.ctx_play_audio, _("menu_play_audio"),
      [this, item, list] { frame_.play_video_item(*item, true, list, "audio"); });
  add(menu, ids.ctx_add_to_queue, with_shortcut("menu_add_to_queue", "Ctrl+Q"),
      [this, item] { frame_.on_add_to_queue(*item); });
  add(menu, ids.ctx_add_to_playlist, _("menu_add_to_playlist"),
      [this, item] { frame_.add_video_to_youtube_playlist(*item); });
  // Removal is offered only for a video marked as belonging to an owned playlist.
  if (item_data.is_object() && is_owned_playlist_video(item_data)) {
    add(menu, ids.ctx_remove_from_playlist, _("menu_remove_from_playlist"),
        [this, item, list] { frame_.remove_video_from_youtube_playlist(*item, list); });
  }
  add(menu, wxID_ANY, _("menu_go_to_channel"), [this, item] { frame_.go_to_item_channel(*item); });
  if (context.allow_subscription_actions) frame_.append_channel_subscription_menu_item(menu, item_data);
  // Without a usable id there is nothing to look up, so the entry offers to add the favorite. The
  // label is fixed when the menu is built.
  const bool favorite = item_id && !item_id->empty() && frame_.is_favorite(*item_id);
  // Copied out because `context` refers to a local of build(), which is gone by the time the
  // handler runs.
  const bool from_favorites = context.is_favorites;
  add(menu, ids.ctx_toggle_favorite_menu,
      with_shortcut(favorite ? tr_key("menu_remove_from_favorites") : tr_key("menu_add_to_favorites"),
                    "Alt+F"),
      [this, item, from_favorites] { frame_.toggle_favorite_item(*item, from_favorites); });
  menu->AppendSeparator();
  for (const RatingRow& row : RATING_ROWS) {
    const std::string_view rating = row.rating;
    add(menu, wxID_ANY, with_shortcut(row.label_key, row.shortcut),
        [this, item, rating] { frame_.rate_video_item(*item, rating); });
  }
}

// Whatever is not a playlist is treated as a channel: it gets the open entry and, where allowed,
// the subscription entry, then the method returns. A playlist goes on to deletion if owned and to
// saving unless it is special, so an owned playlist that is not special gets both.
void MediaContextMenuController::append_collection_actions(wxMenu* menu, const Record& item_data,
                                                           wxWindow* list_ctrl_source,
                                                           const MediaContextState& context,
                                                           const std::optional<std::string>& item_id) {
  const std::string type = item_type_of(item_data);
  const bool playlist = type == "playlist";
  const Record* item = &item_data;
  wxWindow* list = list_ctrl_source;
  add(menu, wxID_ANY, playlist ? _("menu_open_playlist") : _("menu_open_channel"),
      [this, item] { frame_.open_collection_item(*item); });
  if (playlist) {
    add(menu, wxID_ANY, _("menu_go_to_channel"), [this, item] { frame_.go_to_item_channel(*item); });
  }
  if (context.allow_subscription_actions) frame_.append_channel_subscription_menu_item(menu, item_data);
  if (!playlist) return;
  if (flag(item_data, "library_owned")) {
    add(menu, command_ids().ctx_delete_playlist, _("menu_delete_playlist"),
        [this, item, list] { frame_.delete_youtube_playlist(*item, list); });
  }
  if (!flag(item_data, "library_special")) {
    // The record's own flag is tried first, and the host's look-up runs only if that is not set
    // and the id is not empty.
    const bool saved = flag(item_data, "local_saved_playlist") ||
                       (item_id && !item_id->empty() && frame_.is_saved_playlist(*item_id));
    add(menu, wxID_ANY, saved ? _("menu_remove_saved_playlist") : _("menu_save_playlist_to_library"),
        [this, item, list] { frame_.toggle_saved_playlist_item(*item, list); });
  }
}

}  // namespace vt::ui
