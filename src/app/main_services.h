// SPDX-License-Identifier: MIT
// What the main window works with, handed in as one record so that a test builds the window
// with fakes. Subsystems that come later are reached through small interfaces whose stand-ins
// speak nothing, do nothing and never report a success.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/channel_subscription_cache.h"
#include "app/lifecycle_services.h"
#include "app/main_ports.h"
#include "app/settings_ports.h"
#include "base/json.h"
#include "utils/player_settings_values.h"

class wxMenu;
class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::services {
class PlaylistManager;
class YouTubeAuthManager;
class YoutubeSearcher;
}  // namespace vt::services

namespace vt::app {

/// The sign-in side: whether an account is usable, and the work it starts after start-up.
class AuthPort {
 public:
  virtual ~AuthPort() = default;
  [[nodiscard]] virtual bool is_signed_in() const { return false; }
  /// Prepares the signed-in service on a worker (the account controller's job).
  virtual void prepare_after_startup() {}
  /// Asked on the GUI thread when no signed-in service is ready: true when one may still come
  /// (a stored sign-in, or its preparation under way); `on_prepared` then runs once, later, on
  /// the GUI thread, with whether the service is ready. False: no sign-in can come and
  /// `on_prepared` is never called.
  [[nodiscard]] virtual bool wait_for_service(std::function<void(bool ready)> on_prepared) {
    (void)on_prepared;
    return false;
  }
};

/// What a launch hands the player with the media to load.
struct PlayerLoad {
  std::optional<std::string> title_hint;
  std::optional<std::string> channel_hint;
  std::optional<double> resume_from_seconds;
  std::string media_mode = "video";  ///< "video" or "audio"
};

/// The player window, as far as the main window asks about it.
class PlayerPort {
 public:
  virtual ~PlayerPort() = default;
  [[nodiscard]] virtual bool is_open() const { return false; }
  [[nodiscard]] virtual std::optional<std::string> current_video_id() const { return std::nullopt; }
  /// The open window, raised, or a new one built with `settings` (an open window keeps its
  /// own); false when there is none to be had. GUI thread.
  [[nodiscard]] virtual bool open_window(const PlayerSettings& settings) {
    (void)settings;
    return false;
  }
  /// Load into the window `open_window` gave; they do nothing without one. GUI thread.
  virtual void load_new_video_by_id(const std::string& video_id, const PlayerLoad& load) {
    (void)video_id;
    (void)load;
  }
  virtual void play_url(const std::string& url, const PlayerLoad& load) {
    (void)url;
    (void)load;
  }
  /// The shown video's id when one of `items` has it as its "id"; none otherwise.
  [[nodiscard]] virtual std::optional<std::string> current_video_id_in_items(
      const std::vector<Record>& items) const;
};

/// The external tools (yt-dlp, Deno) and the update check.
class ToolsPort {
 public:
  virtual ~ToolsPort() = default;
  /// The start-up update check (reads its own setting).
  virtual void schedule_startup_update_check() {}
};

/// The local database as the main window's menus and caches read it.
class DataPort : public SubscriptionSnapshotStore {
 public:
  [[nodiscard]] virtual bool is_favorite(const std::string& video_id) = 0;
  [[nodiscard]] virtual bool is_saved_playlist(const std::string& playlist_id) = 0;
  /// Deletes every row the user made (history, favorites, sessions, the recovery snapshot,
  /// bookmarks, saved playlists) and compacts the database; true when that was done.
  [[nodiscard]] virtual bool clear_all_app_data() = 0;
  /// Queues a search for the search history.
  virtual void add_search_query(const std::string& query, const std::string& search_type) {
    (void)query;
    (void)search_type;
  }
  /// Gives the history row of a search the title of the item its link found.
  virtual void update_search_display_label(const std::string& query, const std::string& search_type,
                                           const std::string& display_label) {
    (void)query;
    (void)search_type;
    (void)display_label;
  }
};

/// No database: nothing is a favorite or saved, the snapshot is empty and nothing is stored.
class UnavailableData final : public DataPort {
 public:
  bool is_favorite(const std::string&) override { return false; }
  bool is_saved_playlist(const std::string&) override { return false; }
  bool clear_all_app_data() override { return false; }
  Record get_channel_subscriptions() override { return Record::object(); }
  bool replace_channel_subscriptions(const Record&, bool) override { return false; }
  bool mark_channel_subscriptions_incomplete() override { return false; }
};

/// The list view shown before a collection or the liked-videos list was opened; the collection
/// controller saves it for Back before it shows the new list. Left-out parts are none (the
/// count 0).
struct PreviousView {
  std::optional<std::string> view_state;
  std::optional<std::string> display_title;
  std::optional<std::vector<Record>> items;
  long long count = 0;
  std::optional<std::string> search_query;
  std::optional<std::string> search_type;
};

/// The running of a search typed into the Search page (the search navigation controller).
class SearchPort {
 public:
  virtual ~SearchPort() = default;
  /// `push_history`: save the shown view for Back; `offer_link_actions`: ask about a link.
  virtual void start_search(bool push_history, bool offer_link_actions) {
    (void)push_history;
    (void)offer_link_actions;
  }
  virtual void fetch_more() {}
  /// The main window dropped the shared list's requests under way (Back, another view).
  virtual void pending_requests_cancelled() {}

  /// The player wants the item after the last one: true when a further page was requested,
  /// and `callback` is later told whether it loaded any item; false leaves it uncalled.
  [[nodiscard]] virtual bool request_more_for_player(std::function<void(bool loaded_any)> callback) {
    (void)callback;
    return false;
  }
  virtual void finish_player_pagination(bool loaded_any) { (void)loaded_any; }
  /// The next page of the liked-videos list.
  /// True when a request was sent.
  virtual bool fetch_more_library() { return false; }
  /// Apply a page of search results or of the liked-videos list under the view check alone
  /// (no request generation to compare).
  virtual void process_search_results(const Record& page) { (void)page; }
  virtual void process_library_results(const Record& page) { (void)page; }

  // Collections, passed on to the collection controller.
  virtual void open_collection(const Record& item) { (void)item; }
  virtual void go_to_channel(const Record& item) { (void)item; }
  /// Reports a failed channel look-up without a request generation (no staleness check).
  virtual void on_go_to_channel_failed() {}
  virtual void fetch_liked(const std::string& collection_title,
                           const std::optional<std::string>& playlist_id) {
    (void)collection_title;
    (void)playlist_id;
  }
  virtual void display_liked(const Record& result, const std::string& collection_title,
                             const PreviousView& previous) {
    (void)result;
    (void)collection_title;
    (void)previous;
  }
  /// `collection_type` is "playlist" or "channel".
  virtual void fetch_collection(const std::string& item_id, const std::string& collection_type,
                                const std::string& collection_title) {
    (void)item_id;
    (void)collection_type;
    (void)collection_title;
  }
  virtual void display_collection(const Record& item_details, const std::string& collection_type,
                                  const std::string& original_collection_title,
                                  const PreviousView& previous) {
    (void)item_details;
    (void)collection_type;
    (void)original_collection_title;
    (void)previous;
  }
};

/// The work behind the media rows' commands: play launch, queue, playlists, channels,
/// subscriptions, favorites, ratings, downloads and item information.
class MediaActionsPort {
 public:
  virtual ~MediaActionsPort() = default;
  virtual void play_video_item(const Record&, bool /*from_context*/, wxWindow* /*list*/,
                               std::string_view /*mode*/) {}
  virtual void on_add_to_queue(const Record&) {}
  virtual void add_video_to_youtube_playlist(const Record&) {}
  virtual void remove_video_from_youtube_playlist(const Record&, wxWindow*) {}
  virtual void append_channel_subscription_menu_item(wxMenu*, const Record&) {}
  virtual void toggle_favorite_item(const Record&, bool /*from_favorites_list*/) {}
  virtual void rate_video_item(const Record&, std::string_view /*rating*/) {}
  virtual void delete_youtube_playlist(const Record&, wxWindow*) {}
  virtual void toggle_saved_playlist_item(const Record&, wxWindow*) {}
  virtual void download_item(const Record&, std::string_view /*format*/) {}
  virtual void copy_to_clipboard(const std::string&, const std::string&) {}
  virtual void show_item_info_dialog(const Record&) {}
  /// Opens a playlist or channel given by address or id as a collection titled `title`.
  virtual void fetch_collection(const std::string& /*item_id*/, const std::string& /*collection_type*/,
                                const std::string& /*title*/) {}

  // The keyboard commands on the active row of the current page (each controller finds the
  // row and says when there is none).
  /// Ctrl+Enter: activates the row as its list would.
  virtual void activate_selected() {}
  /// Ctrl+Q: the queue controller's add of the active video.
  virtual void add_selected_to_queue() {}
  /// Ctrl+D and Ctrl+Shift+D: `format` "best" or "audio".
  virtual void download_selected(std::string_view /*format*/) {}
  /// Refills the Downloads page.
  virtual void refresh_downloads() {}
  /// Starts the player for a video id or an address (the play launch's own checks apply).
  virtual void launch(const std::string& /*id_or_url_value*/, const std::string& /*item_type_hint*/,
                      const std::optional<std::string>& /*title_hint*/,
                      const std::optional<std::string>& /*channel_hint*/,
                      std::optional<double> /*resume_from_seconds*/, const std::string& /*media_mode*/) {}
};

struct MainServices {
  /// Speaks a message; empty: silent.
  std::function<void(const std::string&)> speak;
  std::shared_ptr<AuthPort> auth;
  std::shared_ptr<services::YoutubeSearcher> searcher;
  std::shared_ptr<services::PlaylistManager> playlist_manager;
  std::shared_ptr<DataPort> data;
  std::shared_ptr<PlayerPort> player;
  std::shared_ptr<ToolsPort> tools;
  std::shared_ptr<SearchPort> search;
  std::shared_ptr<MediaActionsPort> media_actions;
  /// The GUI thread's dispatcher for the controllers the main window makes; none: the wx one.
  std::shared_ptr<Dispatcher> dispatcher;
  /// The close, shutdown and playback-recovery side.
  std::shared_ptr<LifecycleServices> lifecycle;
  /// The sign-in manager the account controller works with; none before it exists.
  std::shared_ptr<services::YouTubeAuthManager> auth_manager;
  /// The settings controller; none: one over the program's settings store.
  std::shared_ptr<SettingsPort> settings;
  std::shared_ptr<UsageStatisticsPort> usage_statistics;
  /// The playback-recovery operations; none: the main window's own lifecycle controller.
  std::shared_ptr<LifecyclePort> recovery;
  std::shared_ptr<SessionPort> sessions;
  std::shared_ptr<SubscriptionPort> subscriptions;

  /// Every missing collaborator replaced by its stand-in.
  [[nodiscard]] MainServices with_stand_ins() const;
};

}  // namespace vt::app
