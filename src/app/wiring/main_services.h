// SPDX-License-Identifier: MIT
// What the main window works with, handed in as one record so that a test builds the window
// with fakes. Every subsystem is reached through a small interface that is pure: a real object
// that forgets an operation does not compile. Start-up wires a real object behind every port,
// and a test of the real wiring checks each one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/library/channel_subscription_cache.h"
#include "app/library/subscription_port.h"
#include "app/playback/session_port.h"
#include "app/settings/settings_ports.h"
#include "app/wiring/lifecycle_services.h"
#include "base/json.h"
#include "utils/player_settings_values.h"

class wxMenu;
class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::player {
class YoutubePlayerBase;
}

namespace vt::services {
struct ComponentUpdateBackends;
class PlaylistManager;
class YouTubeAuthManager;
class YoutubeSearcher;
}  // namespace vt::services

namespace vt::ui {
class LocalListsStore;
class SavedPlaylistStore;
}  // namespace vt::ui

namespace vt::app {

/// The sign-in side: whether an account is usable, and the work it starts after start-up.
class AuthPort {
 public:
  virtual ~AuthPort() = default;
  /// A sign-in is held (its refresh token), whatever the access token's clock says.
  [[nodiscard]] virtual bool is_signed_in() const = 0;
  /// Prepares the signed-in service on a worker (the account controller's job).
  virtual void prepare_after_startup() = 0;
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
  [[nodiscard]] virtual bool is_open() const = 0;
  [[nodiscard]] virtual std::optional<std::string> current_video_id() const = 0;
  /// The open window, raised, or a new one built with `settings` (an open window keeps its
  /// own); false when there is none to be had. A new window shows with the load that follows.
  /// GUI thread.
  [[nodiscard]] virtual bool open_window(const PlayerSettings& settings) = 0;
  /// Load into the window `open_window` gave; they do nothing without one. GUI thread.
  virtual void load_new_video_by_id(const std::string& video_id, const PlayerLoad& load) = 0;
  virtual void play_url(const std::string& url, const PlayerLoad& load) = 0;
};

/// The program's own update check.
class UpdatePort {
 public:
  virtual ~UpdatePort() = default;
  /// The silent check a while after start-up (it reads its own setting).
  virtual void schedule_startup_update_check() = 0;
  /// A check now (the Settings page's button: not silent, manual); true when one started.
  virtual bool check_for_app_updates(bool silent_no_update, bool manual) = 0;
};

/// The local database as the main window's controllers and caches use it.
class DataPort : public SubscriptionSnapshotStore {
 public:
  [[nodiscard]] virtual bool is_favorite(const std::string& video_id) = 0;
  [[nodiscard]] virtual bool is_saved_playlist(const std::string& playlist_id) = 0;
  /// Deletes every row the user made (history, favorites, sessions, the recovery snapshot,
  /// bookmarks, saved playlists) and compacts the database; true when that was done.
  [[nodiscard]] virtual bool clear_all_app_data() = 0;
  /// Queues a search for the search history.
  virtual void add_search_query(const std::string& query, const std::string& search_type) = 0;
  /// Gives the history row of a search the title of the item its link found.
  virtual void update_search_display_label(const std::string& query, const std::string& search_type,
                                           const std::string& display_label) = 0;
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

/// The running of a search typed into the Search page and the paging of the shared list (the
/// search navigation controller).
class SearchPort {
 public:
  virtual ~SearchPort() = default;
  /// `push_history`: save the shown view for Back; `offer_link_actions`: ask about a link.
  virtual void start_search(bool push_history, bool offer_link_actions) = 0;
  virtual void fetch_more() = 0;
  /// The main window dropped the shared list's requests under way (Back, another view).
  virtual void pending_requests_cancelled() = 0;

  /// The player wants the item after the last one: true when a further page was requested,
  /// and `callback` is later told whether it loaded any item; false leaves it uncalled.
  [[nodiscard]] virtual bool request_more_for_player(std::function<void(bool loaded_any)> callback) = 0;
  virtual void finish_player_pagination(bool loaded_any) = 0;
  /// The next page of the liked-videos list. True when a request was sent.
  virtual bool fetch_more_library() = 0;
  /// Apply a page of search results or of the liked-videos list under the view check alone
  /// (no request generation to compare).
  virtual void process_search_results(const Record& page) = 0;
  virtual void process_library_results(const Record& page) = 0;
  /// The video a restored search selects once a page holding it arrives; none: the first row.
  virtual void set_pending_restore_video_id(std::optional<std::string> video_id) = 0;
};

/// Channels, playlists and the liked-videos list opened in the shared list (the collection
/// controller).
class CollectionsPort {
 public:
  virtual ~CollectionsPort() = default;
  virtual void open_collection(const Record& item) = 0;
  virtual void go_to_channel(const Record& item) = 0;
  /// Reports a failed channel look-up without a request generation (no staleness check).
  virtual void on_go_to_channel_failed() = 0;
  virtual void fetch_liked(const std::string& collection_title,
                           const std::optional<std::string>& playlist_id) = 0;
  virtual void display_liked(const Record& result, const std::string& collection_title,
                             const PreviousView& previous) = 0;
  /// `collection_type` is "playlist" or "channel"; `item_id` an id or an address.
  virtual void fetch_collection(const std::string& item_id, const std::string& collection_type,
                                const std::string& collection_title) = 0;
  virtual void display_collection(const Record& item_details, const std::string& collection_type,
                                  const std::string& original_collection_title,
                                  const PreviousView& previous) = 0;
};

/// Playing a row, starting the player, a video's details and the clipboard (the media playback
/// controller).
class MediaPlaybackPort {
 public:
  virtual ~MediaPlaybackPort() = default;
  /// `from_context` changes nothing: a play from the context menu is the same play.
  virtual void play_video_item(const Record& item, bool from_context, wxWindow* list,
                               std::string_view media_mode) = 0;
  /// Ctrl+Enter: activates the active row of the current page as its list would; says so when
  /// there is none.
  virtual void activate_selected() = 0;
  /// Starts the player for a video id or an address (the play launch's own checks apply).
  virtual void launch(const std::string& id_or_url_value, const std::string& item_type_hint,
                      const std::optional<std::string>& title_hint,
                      const std::optional<std::string>& channel_hint,
                      std::optional<double> resume_from_seconds, const std::string& media_mode) = 0;
  virtual void show_item_info_dialog(const Record& item) = 0;
  /// `spoken_name` names the copied text when it is spoken; empty: the default label.
  virtual void copy_to_clipboard(const std::string& text, const std::string& spoken_name) = 0;
};

/// The play queue's commands (the queue controller).
class QueuePort {
 public:
  virtual ~QueuePort() = default;
  virtual void add(const Record& item) = 0;
  /// Ctrl+Q: the active video of the current page; says so when there is none.
  virtual void add_selected() = 0;
};

/// The download commands and the Downloads page (the download controller).
class DownloadCommandsPort {
 public:
  virtual ~DownloadCommandsPort() = default;
  /// `format` "best" or "audio".
  virtual void download(const Record& item, std::string_view format) = 0;
  /// Ctrl+D and Ctrl+Shift+D on the active row; says so when there is none.
  virtual void download_selected(std::string_view format) = 0;
  /// Refills the Downloads page.
  virtual void refresh_downloads() = 0;
};

/// Local favorites (the favorite controller).
class FavoritesPort {
 public:
  virtual ~FavoritesPort() = default;
  virtual void toggle(const Record& item, bool from_favorites_list) = 0;
  /// Starts the background lookup of the channel ids the listed favourites lack; false when
  /// nothing was started.
  virtual bool repair_missing_channel_ids(const std::vector<Record>& items, bool continue_sweep = false) = 0;
};

/// Like, dislike and remove rating (the video rating controller).
class RatingsPort {
 public:
  virtual ~RatingsPort() = default;
  /// `rating` "like", "dislike" or "none".
  virtual void rate(const Record& item, std::string_view rating) = 0;
};

/// The account's YouTube playlists and the locally saved ones (the playlist controller).
class PlaylistsPort {
 public:
  virtual ~PlaylistsPort() = default;
  /// Adds `item` to a playlist the user picks; the dialogs show over `asked_from`, or over the
  /// main window when it is null.
  virtual void add_video(const Record& item, wxWindow* asked_from) = 0;
  virtual void remove_video(const Record& item, wxWindow* list) = 0;
  virtual void delete_playlist(const Record& item, wxWindow* list) = 0;
  virtual void toggle_saved(const Record& item, wxWindow* list) = 0;
};

/// The lifecycle controller's recovery side: the playback snapshot of the running program,
/// the stored recovery record and the restore of a snapshot.
class LifecyclePort {
 public:
  virtual ~LifecyclePort() = default;
  /// The snapshot of `player_instance` (the open player window when none is given), the play
  /// queue and the shown view; none when there is nothing to restore.
  [[nodiscard]] virtual std::optional<Record> build_playback_state(
      player::YoutubePlayerBase* player_instance) = 0;
  /// Stores that snapshot as the recovery record when playback recovery is on.
  virtual void save_recovery(player::YoutubePlayerBase* player_instance) = 0;
  virtual void clear_recovery() = 0;
  /// True when the player was reopened on the saved item; otherwise whether a play queue or a
  /// search list could be restored.
  [[nodiscard]] virtual bool restore_playback(const Record& state, bool from_recovery) = 0;
};

struct MainServices {
  /// Speaks a message; empty: silent.
  std::function<void(const std::string&)> speak;
  std::shared_ptr<AuthPort> auth;
  std::shared_ptr<services::YoutubeSearcher> searcher;
  std::shared_ptr<services::PlaylistManager> playlist_manager;
  std::shared_ptr<DataPort> data;
  std::shared_ptr<PlayerPort> player;
  std::shared_ptr<UpdatePort> updates;
  /// None: the main window makes its own search navigation controller.
  std::shared_ptr<SearchPort> search;
  /// None: the main window makes its own collection controller.
  std::shared_ptr<CollectionsPort> collections;
  std::shared_ptr<MediaPlaybackPort> playback;
  std::shared_ptr<QueuePort> queue;
  std::shared_ptr<DownloadCommandsPort> downloads;
  std::shared_ptr<FavoritesPort> favorites;
  std::shared_ptr<RatingsPort> ratings;
  std::shared_ptr<PlaylistsPort> playlists;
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
  /// The History and Favorites pages' database; none: the two pages stay empty.
  std::shared_ptr<ui::LocalListsStore> local_lists;
  /// The playlists saved on this computer, for the Library page; none: no database.
  std::shared_ptr<ui::SavedPlaylistStore> saved_playlists;
  /// What the Settings page's tool update checks and downloads with (the program: the real
  /// tools'); none: the real tools too.
  std::shared_ptr<const services::ComponentUpdateBackends> component_updates;

  /// For a window built by a test: every missing part but `search`, `collections` and `recovery` (which the
  /// window makes itself) filled with an absent one (signed out, no database, no player window),
  /// usage statistics with its stand-in (app/wiring/stand_ins.h). The program wires them all.
  [[nodiscard]] MainServices with_stand_ins() const;
};

}  // namespace vt::app
