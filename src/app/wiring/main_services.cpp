// SPDX-License-Identifier: MIT
#include "app/wiring/main_services.h"

#include "app/settings/settings_controller.h"
#include "app/wiring/stand_ins.h"
#include "services/playback/playlist_navigation.h"

namespace vt::app {

namespace {

// What a window built by a test works with in place of a built subsystem it was not given.
// Only with_stand_ins makes them; the program wires the real objects (the wiring test checks).

class SignedOut final : public AuthPort {
 public:
  bool is_signed_in() const override { return false; }
  void prepare_after_startup() override {}
};

/// Nothing is a favorite or saved, the snapshot is empty and nothing is stored.
class NoDatabase final : public DataPort {
 public:
  bool is_favorite(const std::string&) override { return false; }
  bool is_saved_playlist(const std::string&) override { return false; }
  bool clear_all_app_data() override { return false; }
  void add_search_query(const std::string&, const std::string&) override {}
  void update_search_display_label(const std::string&, const std::string&, const std::string&) override {}
  Record get_channel_subscriptions() override { return Record::object(); }
  bool replace_channel_subscriptions(const Record&, bool) override { return false; }
  bool mark_channel_subscriptions_incomplete() override { return false; }
};

class NoPlayerWindow final : public PlayerPort {
 public:
  bool is_open() const override { return false; }
  std::optional<std::string> current_video_id() const override { return std::nullopt; }
  bool open_window(const PlayerSettings&) override { return false; }
  void load_new_video_by_id(const std::string&, const PlayerLoad&) override {}
  void play_url(const std::string&, const PlayerLoad&) override {}
};

/// Nothing is played: every launch finds no player (a test of the window gives its own).
class NoPlayback final : public MediaPlaybackPort {
 public:
  void play_video_item(const Record&, bool, wxWindow*, std::string_view) override {}
  void activate_selected() override {}
  void launch(const std::string&, const std::string&, const std::optional<std::string>&,
              const std::optional<std::string>&, std::optional<double>, const std::string&) override {}
  void show_item_info_dialog(const Record&) override {}
  void copy_to_clipboard(const std::string&, const std::string&) override {}
};

/// Nothing is downloaded and no Downloads page is built.
class NoDownloads final : public DownloadCommandsPort {
 public:
  void download(const Record&, std::string_view) override {}
  void download_selected(std::string_view) override {}
  void refresh_downloads() override {}
};

/// No update server: no check is made (a test of the window gives its own).
class NoUpdateServer final : public UpdatePort {
 public:
  void schedule_startup_update_check() override {}
  bool check_for_app_updates(bool, bool) override { return false; }
};

/// Nothing is queued.
class NoQueue final : public QueuePort {
 public:
  void add(const Record&) override {}
  void add_selected() override {}
};

/// No session is saved or selected.
class NoSessions final : public SessionPort {
 public:
  std::optional<Record> get_selected() override { return std::nullopt; }
  void save_current_from_prompt() override {}
  void save_queue_from_prompt() override {}
  void restore_selected() override {}
  void delete_selected() override {}
  void clear_saved() override {}
  void export_saved() override {}
  void import_saved() override {}
  void export_queue() override {}
  void import_queue() override {}
  void populate_list() override {}
};

/// Nothing is a favourite to toggle or repair.
class NoFavorites final : public FavoritesPort {
 public:
  void toggle(const Record&, bool) override {}
  bool repair_missing_channel_ids(const std::vector<Record>&, bool) override { return false; }
};

/// No rating is sent.
class NoRatings final : public RatingsPort {
 public:
  void rate(const Record&, std::string_view) override {}
};

/// No playlist is changed.
class NoPlaylists final : public PlaylistsPort {
 public:
  void add_video(const Record&, wxWindow*) override {}
  void remove_video(const Record&, wxWindow*) override {}
  void delete_playlist(const Record&, wxWindow*) override {}
  void toggle_saved(const Record&, wxWindow*) override {}
};

/// No subscription entry is offered and nothing is synced.
class NoSubscriptions final : public SubscriptionPort {
 public:
  void sync_channel_subscriptions_async(bool) override {}
  void append_channel_subscription_menu_item(wxMenu*, const Record&) override {}
};

}  // namespace

MainServices MainServices::with_stand_ins() const {
  MainServices out = *this;
  if (!out.speak) out.speak = [](const std::string&) {};
  if (!out.auth) out.auth = std::make_shared<SignedOut>();
  if (!out.playlist_manager) out.playlist_manager = std::make_shared<services::PlaylistManager>();
  if (!out.data) out.data = std::make_shared<NoDatabase>();
  if (!out.player) out.player = std::make_shared<NoPlayerWindow>();
  if (!out.playback) out.playback = std::make_shared<NoPlayback>();
  if (!out.queue) out.queue = std::make_shared<NoQueue>();
  if (!out.sessions) out.sessions = std::make_shared<NoSessions>();
  if (!out.favorites) out.favorites = std::make_shared<NoFavorites>();
  if (!out.ratings) out.ratings = std::make_shared<NoRatings>();
  if (!out.playlists) out.playlists = std::make_shared<NoPlaylists>();
  if (!out.lifecycle) out.lifecycle = std::make_shared<LifecycleServices>();
  if (!out.updates) out.updates = std::make_shared<NoUpdateServer>();
  if (!out.settings) out.settings = std::make_shared<SettingsController>();
  if (!out.downloads) out.downloads = std::make_shared<NoDownloads>();
  if (!out.subscriptions) out.subscriptions = std::make_shared<NoSubscriptions>();
  if (!out.usage_statistics) out.usage_statistics = std::make_shared<UsageStatisticsStandIn>(out.settings);
  return out;
}

}  // namespace vt::app
