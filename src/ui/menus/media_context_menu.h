// SPDX-License-Identifier: MIT
// The context menu of a media row: the video or collection actions that fit the row's kind,
// then downloads, copying the link and the item's information; a search-history row gets only
// "run this search again". Every entry hands the row's record to one operation of the main
// window (MediaMenuHost); the work happens behind it. GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

class wxMenu;
class wxWindow;

namespace vt::ui {

/// What the menu asks of the main window.
class MediaMenuHost {
 public:
  virtual ~MediaMenuHost() = default;

  /// The History page's list and whether it shows the playback history (else the search
  /// history); the Favorites page's list. Null while a page does not exist.
  [[nodiscard]] virtual wxWindow* history_list() { return nullptr; }
  [[nodiscard]] virtual bool history_shows_playback() { return false; }
  [[nodiscard]] virtual wxWindow* favorites_list() { return nullptr; }

  /// Database look-ups made while the menu is built.
  [[nodiscard]] virtual bool is_favorite(const std::string& video_id) = 0;
  [[nodiscard]] virtual bool is_saved_playlist(const std::string& playlist_id) = 0;

  /// The channel subscription entry, appended by the subscription controller.
  virtual void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) = 0;

  virtual void play_video_item(const Record& item, bool from_context, wxWindow* list_ctrl_source,
                               std::string_view media_mode) = 0;
  virtual void on_add_to_queue(const Record& item) = 0;
  virtual void add_video_to_youtube_playlist(const Record& item) = 0;
  virtual void remove_video_from_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) = 0;
  virtual void go_to_item_channel(const Record& item) = 0;
  virtual void toggle_favorite_item(const Record& item, bool from_favorites_list) = 0;
  virtual void rate_video_item(const Record& item, std::string_view rating) = 0;
  virtual void open_collection_item(const Record& item) = 0;
  virtual void delete_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) = 0;
  virtual void toggle_saved_playlist_item(const Record& item, wxWindow* list_ctrl_source) = 0;
  /// `format` is "best" or "audio".
  virtual void download_item(const Record& item, std::string_view format) = 0;
  virtual void copy_to_clipboard(const std::string& text, const std::string& spoken_name) = 0;
  virtual void show_item_info_dialog(const Record& item) = 0;
  virtual void replay_search_from_history_item(const Record& item) = 0;
};

/// Which page list a row comes from and whether subscription actions fit it.
struct MediaContextState {
  bool is_search_history;
  bool is_favorites;
  bool is_playback_history;
  bool allow_subscription_actions;
  friend bool operator==(const MediaContextState&, const MediaContextState&) = default;
};

[[nodiscard]] MediaContextState build_media_context_state(MediaMenuHost& frame, const Record& item_data,
                                                          wxWindow* list_ctrl_source);

class MediaContextMenuController {
 public:
  explicit MediaContextMenuController(MediaMenuHost& frame) : frame_(frame) {}

  /// Builds the row's menu, gives it Alt keys, pops it up on `list_ctrl_source` and destroys it.
  /// `item_data` must outlive the call (the chosen entry's handler runs inside it).
  void show(const Record& item_data, wxWindow* list_ctrl_source);

  /// The filled menu; the caller owns it. Handlers refer to `item_data`, which must outlive
  /// the menu.
  [[nodiscard]] wxMenu* build(const Record& item_data, wxWindow* list_ctrl_source);

 private:
  void append_search_history_action(wxMenu* menu, const Record& item_data);
  void append_video_actions(wxMenu* menu, const Record& item_data, wxWindow* list_ctrl_source,
                            const MediaContextState& context, const std::optional<std::string>& item_id);
  void append_collection_actions(wxMenu* menu, const Record& item_data, wxWindow* list_ctrl_source,
                                 const MediaContextState& context, const std::optional<std::string>& item_id);

  MediaMenuHost& frame_;
};

}  // namespace vt::ui
