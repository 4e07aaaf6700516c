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

#include "app/channel_subscription_cache.h"
#include "app/lifecycle_services.h"
#include "base/json.h"

class wxMenu;
class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::services {
class PlaylistManager;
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
};

/// The player window, as far as the main window asks about it.
class PlayerPort {
 public:
  virtual ~PlayerPort() = default;
  [[nodiscard]] virtual bool is_open() const { return false; }
  [[nodiscard]] virtual std::optional<std::string> current_video_id() const { return std::nullopt; }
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
  Record get_channel_subscriptions() override { return Record::object(); }
  bool replace_channel_subscriptions(const Record&, bool) override { return false; }
  bool mark_channel_subscriptions_incomplete() override { return false; }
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
  /// The player asks for the rows after the last one; true only when a request was sent, and
  /// then `callback` is answered once, posted (false when no rows came).
  virtual bool request_more_for_player(std::function<void(bool)> callback) {
    (void)callback;
    return false;
  }
};

/// The work behind the media rows' commands: play launch, queue, playlists, channels,
/// subscriptions, favorites, ratings, downloads and item information.
class MediaActionsPort {
 public:
  virtual ~MediaActionsPort() = default;
  virtual void play_video_item(const Record&, bool /*from_context*/, wxWindow* /*list*/,
                               std::string_view /*mode*/) {}
  virtual void open_collection_item(const Record&) {}
  virtual void on_add_to_queue(const Record&) {}
  virtual void add_video_to_youtube_playlist(const Record&) {}
  virtual void remove_video_from_youtube_playlist(const Record&, wxWindow*) {}
  virtual void go_to_item_channel(const Record&) {}
  virtual void append_channel_subscription_menu_item(wxMenu*, const Record&) {}
  virtual void toggle_favorite_item(const Record&, bool /*from_favorites_list*/) {}
  virtual void rate_video_item(const Record&, std::string_view /*rating*/) {}
  virtual void delete_youtube_playlist(const Record&, wxWindow*) {}
  virtual void toggle_saved_playlist_item(const Record&, wxWindow*) {}
  virtual void download_item(const Record&, std::string_view /*format*/) {}
  virtual void copy_to_clipboard(const std::string&, const std::string&) {}
  virtual void show_item_info_dialog(const Record&) {}
  /// Plays an address typed into the search box (`item_type_hint` "url"); mode "video" or "audio".
  virtual void launch(const std::string& /*target*/, std::string_view /*item_type_hint*/,
                      std::string_view /*media_mode*/) {}
  /// Opens a playlist or channel given by address or id as a collection titled `title`.
  virtual void fetch_collection(const std::string& /*item_id*/, const std::string& /*collection_type*/,
                                const std::string& /*title*/) {}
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

  /// Every missing collaborator replaced by its stand-in.
  [[nodiscard]] MainServices with_stand_ins() const;
};

}  // namespace vt::app
