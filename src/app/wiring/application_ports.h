// SPDX-License-Identifier: MIT
// The real objects start-up puts behind the main window's ports where a service speaks a
// language of its own: the auth manager, the database, the live player window, the settings
// store, and the two ways back into the main window (the account controller's and the player
// window's). Each forwards every operation of its port; the wiring test builds the program's
// wiring and checks that each port holds one of these.
#pragma once

#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/library/favorite_controller.h"
#include "app/library/playlist_controller.h"
#include "app/library/rating_controller.h"
#include "app/library/subscription_controller.h"
#include "app/main_frame.h"
#include "app/settings/account_window.h"
#include "app/wiring/lifecycle_services.h"
#include "app/wiring/main_services.h"
#include "player_components/player_core.h"
#include "player_components/player_port.h"
#include "services/youtube/search.h"
#include "ui/panels/library_panel.h"
#include "utils/registry_config.h"

namespace vt::persistence {
class DataManager;
}
namespace vt::services {
class DownloadManager;
}
namespace vt::player {
class PlayerHub;
class YoutubePlayerBase;
}  // namespace vt::player

namespace vt::app {

class AccountController;
class SettingsController;

/// The signed-in account as the main window's timers, status bar and searches ask about it.
class AuthManagerPort final : public AuthPort {
 public:
  AuthManagerPort(std::shared_ptr<services::YouTubeAuthManager> manager,
                  std::shared_ptr<AccountController> controller);
  [[nodiscard]] bool is_signed_in() const override;
  void prepare_after_startup() override;

 private:
  std::shared_ptr<services::YouTubeAuthManager> manager_;
  std::shared_ptr<AccountController> controller_;
};

/// The database as the main window's controllers, menus and subscription cache use it.
class DataManagerPort final : public DataPort, public ui::SavedPlaylistStore {
 public:
  explicit DataManagerPort(std::shared_ptr<persistence::DataManager> data) : data_(std::move(data)) {}
  bool is_favorite(const std::string& video_id) override;
  bool is_saved_playlist(const std::string& playlist_id) override;
  std::vector<Record> get_saved_playlists() override;
  bool add_saved_playlist(const Record& item) override;
  bool clear_all_app_data() override;
  void add_search_query(const std::string& query, const std::string& search_type) override;
  void update_search_display_label(const std::string& query, const std::string& search_type,
                                   const std::string& display_label) override;
  Record get_channel_subscriptions() override;
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override;
  bool mark_channel_subscriptions_incomplete() override;
  bool upsert_channel_subscription(const Record& channel_id, const Record& subscription_id,
                                   const Record& title, const Record& thumbnail_url) override;
  bool remove_channel_subscription(const Record& channel_id) override;
  bool update_video_channel_id(const Record& video_id, const Record& channel_id) override;

 private:
  std::shared_ptr<persistence::DataManager> data_;
};

/// The live player window as the close and the snapshot read it.
class PlayerWindowAdapter final : public OpenPlayer {
 public:
  explicit PlayerWindowAdapter(player::YoutubePlayerBase* window);
  void set_preserve_recovery_on_close(bool preserve) override;
  void force_close() override;
  PlayerSnapshotFields snapshot_fields() override;

 private:
  player::YoutubePlayerBase* window_;
  std::shared_ptr<player::PlayerHub> hub_;
};

/// Finds the one live player window, never making one.
class LivePlayerWindow final : public PlayerWindowPort {
 public:
  OpenPlayer* find_open() override;
  std::vector<std::shared_ptr<SpawnedThread>> ending_cores() override;

 private:
  std::unique_ptr<PlayerWindowAdapter> adapter_;
};

/// The database's single recovery row. It keeps the snapshot it stored last, so that an end
/// that leaves the player open can store it again with the place the player stands at.
class DataManagerRecovery final : public RecoveryStore {
 public:
  explicit DataManagerRecovery(std::shared_ptr<persistence::DataManager> data) : data_(std::move(data)) {}
  bool save_recovery_state(const Record& payload) override;
  std::optional<Record> get_recovery_state() override;
  bool clear_recovery_state() override;
  /// Stores the snapshot kept again with its item at `position` seconds, as the close stores a
  /// fresh one, when it is a snapshot of `video_id`; false when none of it is kept (none was
  /// stored, or it was cleared since). Any thread.
  bool store_again_at(const std::string& video_id, std::int64_t position);

 private:
  std::shared_ptr<persistence::DataManager> data_;
  std::mutex kept_mutex_;
  std::optional<Record> kept_;
};

/// The download engine as the close asks about it, the shutdown stops it and the Settings page
/// hands it its values.
class DownloadEnginePort final : public DownloadsPort, public DownloadSettingsPort {
 public:
  explicit DownloadEnginePort(std::shared_ptr<services::DownloadManager> manager)
      : manager_(std::move(manager)) {}
  bool has_pending_downloads() override;
  void shutdown(bool cancel_active) override;
  void update_settings(const DownloadSettingsUpdate& update) override;
  void set_create_subfolder(bool enabled) override;

 private:
  std::shared_ptr<services::DownloadManager> manager_;
};

/// The settings controller's side of the close and the recovery prompt: one record of the
/// player preferences for the whole run, shared with the player window and the Settings page.
class StoredLifecycleSettings final : public LifecycleSettings {
 public:
  explicit StoredLifecycleSettings(std::shared_ptr<SettingsController> settings)
      : settings_(std::move(settings)) {}
  void attach(MainFrame* frame) { frame_ = frame; }
  bool playback_recovery_enabled() override;
  void set_playback_recovery_enabled(bool enabled) override;
  /// The main window's own settings, through the settings controller.
  void save_main_app_settings() override;
  PlayerSettingsValues player_settings_values() override { return values(); }
  void save_player_settings(const PlayerSettingsValues& values) override;
  /// Shows the stored values on the Settings page, when it is built.
  void refresh_settings_page() override;
  /// The values the player window changes in place.
  [[nodiscard]] PlayerSettingsValues& values();
  [[nodiscard]] RegistryConfig& config();

 private:
  std::shared_ptr<SettingsController> settings_;
  wxWeakRef<MainFrame> frame_;
};

/// The player window's view of the main window: the player preferences and the settings store,
/// the recovery row, and the shown list, asked for further rows at its end.
class MainWindowPlayerLink final : public player::PlayerMainWindow, public player::PlayerListSource {
 public:
  explicit MainWindowPlayerLink(std::shared_ptr<StoredLifecycleSettings> settings)
      : settings_(std::move(settings)) {}
  void attach(MainFrame* frame) { frame_ = frame; }
  /// The main window, the player frame's parent; none before it exists or once it is gone.
  [[nodiscard]] MainFrame* frame() const { return frame_.get(); }

  PlayerSettingsValues& player_settings_values() override { return settings_->values(); }
  void save_player_settings() override;
  void save_recovery_state_from_player(player::PlayerCore&) override;
  void clear_playback_recovery_state() override;
  std::optional<std::string> read_setting(const std::string& key) override;
  bool write_setting(const std::string& key, const std::string& value) override;
  /// The session chosen for an age-restricted video serves that video's download too.
  void update_download_cookie_browser(const std::string& spec) override;
  bool request_more_for_player(std::function<void(bool)> done) override;
  /// The playlist picker of the main window, for the playing video, over the player.
  bool add_video_to_youtube_playlist(const Record& item, wxWindow* asked_from) override;

 private:
  std::shared_ptr<StoredLifecycleSettings> settings_;
  wxWeakRef<MainFrame> frame_;
};

/// The account controller's view of the main window. The controller exists before the window
/// (the auth manager takes its status callback first), so this forwards every operation to the
/// window once it is attached; before that, and once it is gone, nothing happens.
class MainWindowAccount final : public AccountWindow {
 public:
  void attach(MainFrame* frame) { frame_ = frame; }

  bool is_alive() const override;
  services::YouTubeAuthManager* auth_manager() override;
  void speak(const std::string& text) override;
  void set_auth_status_message(const std::string& text) override;
  void update_status_bar(const std::optional<std::string>& first_field) override;
  void update_login_buttons(bool logged_in) override;
  void set_searcher_service(services::ServicePtr service) override;
  void clear_search_cache() override;
  void set_current_display_title(const std::string& title) override;
  void sync_channel_subscriptions_async(bool force) override;
  void reset_channel_subscription_cache(bool clear_storage) override;
  std::optional<std::vector<Record>> favorites_media_items() override;
  bool has_favorite_controller() const override;
  void repair_missing_channel_ids(const std::vector<Record>& items) override;
  void clear_search_list() override;
  void reload_favorites_page() override;
  void reload_history_page() override;

 private:
  wxWeakRef<MainFrame> frame_;
};

/// The favourites controller's view of the main window and of the open player window.
class MainWindowFavorites final : public FavoriteWindow {
 public:
  void attach(MainFrame* frame) { frame_ = frame; }
  [[nodiscard]] bool is_alive() const override;
  void speak(const std::string& text) override;
  [[nodiscard]] bool favorites_page_current() override;
  void reload_favorites_page() override;
  std::optional<std::vector<Record>> apply_favorite_channel_ids(const Record& updates) override;
  void remember_item_channel(const std::string& key, const std::string& channel_id) override;
  [[nodiscard]] std::optional<PlayingVideo> playing_video() override;

 private:
  wxWeakRef<MainFrame> frame_;
};

/// A controller's view of the main window once attached: whether it is there, its speech and
/// its status bar.
template <class Window>
class MainWindowVoice : public Window {
 public:
  void attach(MainFrame* frame) { frame_ = frame; }
  [[nodiscard]] bool is_alive() const override { return frame_ && frame_->is_alive(); }
  void speak(const std::string& text) override {
    if (frame_) frame_->speak(text);
  }
  void show_status(const std::string& text) override {
    if (frame_) frame_->update_status_bar(text);
  }

 protected:
  wxWeakRef<MainFrame> frame_;
};

/// The rating controller's view of the main window: its speech, status bar and rating cache.
class MainWindowRatings final : public MainWindowVoice<RatingWindow> {
 public:
  [[nodiscard]] std::optional<std::string> cached_rating(const std::string& video_id) override {
    return frame_ ? frame_->subscription_cache().video_rating(video_id) : std::nullopt;
  }
  void remember_rating(const std::string& video_id, const std::string& rating) override {
    if (frame_) frame_->subscription_cache().remember_video_rating(video_id, rating);
  }
};

/// The subscription controller's view of the main window: also its cache and Library page.
class MainWindowSubscriptions final : public MainWindowVoice<SubscriptionWindow> {
 public:
  [[nodiscard]] ChannelSubscriptionCache* subscription_cache() override {
    return frame_ ? &frame_->subscription_cache() : nullptr;
  }
  void reload_library_subscriptions() override {
    if (frame_) frame_->reload_library_section(services::YoutubeSearcher::LIBRARY_SECTION_SUBSCRIPTIONS);
  }
};

/// The favourites' network side: the searcher's Data API details, the sign-in and yt-dlp.
class SearcherFavoriteLookups final : public FavoriteLookups {
 public:
  SearcherFavoriteLookups(std::shared_ptr<services::YoutubeSearcher> searcher,
                          std::shared_ptr<services::YouTubeAuthManager> auth)
      : searcher_(std::move(searcher)), auth_(std::move(auth)) {}
  [[nodiscard]] FavoriteDetailSources detail_sources() override;
  [[nodiscard]] std::shared_ptr<const services::ApiReadService> signed_in_service() override;
  [[nodiscard]] Record video_details(const std::vector<std::string>& video_ids) override;

 private:
  std::shared_ptr<services::YoutubeSearcher> searcher_;
  std::shared_ptr<services::YouTubeAuthManager> auth_;
};

/// The playlist controller's view of the main window: its lists, the Library page, the play
/// queue, the searcher's cache and the playlists saved in the database.
class MainWindowPlaylists final : public PlaylistWindow {
 public:
  explicit MainWindowPlaylists(std::shared_ptr<persistence::DataManager> data) : data_(std::move(data)) {}
  void attach(MainFrame* frame) { frame_ = frame; }
  [[nodiscard]] bool is_alive() const override { return frame_ && frame_->is_alive(); }
  [[nodiscard]] wxWindow* dialog_parent() override { return frame_.get(); }
  void speak(const std::string& text) override;
  void show_status(const std::string& text) override;
  [[nodiscard]] std::string current_view_state() override;
  [[nodiscard]] ui::VideoListCtrl* results_list() override;
  [[nodiscard]] ui::LibraryPanel* library_panel() override;
  [[nodiscard]] services::PlaylistManager& playlist_manager() override { return frame_->playlist_manager(); }
  [[nodiscard]] std::optional<std::string> playing_video_id_in(const std::vector<Record>& items) override;
  void cancel_pending_requests() override;
  void invalidate_playlist_details(const std::string& playlist_id) override;
  void reload_library_section(const std::string& section) override;
  [[nodiscard]] bool is_saved_playlist(const std::string& playlist_id) override;
  [[nodiscard]] bool add_saved_playlist(const Record& item) override;
  [[nodiscard]] bool remove_saved_playlist(const std::string& playlist_id) override;

 private:
  std::shared_ptr<persistence::DataManager> data_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace vt::app
