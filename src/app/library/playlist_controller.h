// SPDX-License-Identifier: MIT
// The signed-in account's playlists from the lists' context menus and the player: adding a
// video (through the playlist picker, to a chosen or a newly created playlist), deleting a
// playlist, removing a video from one, and saving a playlist on this computer. The GUI thread
// checks the row and the sign-in and asks the user; one named worker per action makes the Data
// API calls; the outcome comes back by a posted call that is dropped once the main window is
// gone, is spoken and shown, and keeps the lists on screen and the play queue's current list in
// step without reloading them from the server.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/library/playlist_actions.h"
#include "app/wiring/main_services.h"
#include "base/json.h"
#include "base/thread_annotations.h"

class wxWindow;

namespace vt {
class Dispatcher;
}
namespace vt::services {
class ApiService;
class PlaylistManager;
}  // namespace vt::services
namespace vt::ui {
class LibraryPanel;
class VideoListCtrl;
}  // namespace vt::ui

namespace vt::app {

/// The main window as the playlist controller sees it. GUI thread only.
class PlaylistWindow {
 public:
  virtual ~PlaylistWindow() = default;
  [[nodiscard]] virtual bool is_alive() const = 0;
  /// The parent of the controller's dialogs.
  [[nodiscard]] virtual wxWindow* dialog_parent() = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_status(const std::string& text) = 0;
  /// What the Search page's shared list shows; "playlist_contents" while a playlist is open.
  [[nodiscard]] virtual std::string current_view_state() = 0;
  /// The Search page's shared list.
  [[nodiscard]] virtual ui::VideoListCtrl* results_list() = 0;
  /// The Library page; none until it has been shown.
  [[nodiscard]] virtual ui::LibraryPanel* library_panel() = 0;
  [[nodiscard]] virtual services::PlaylistManager& playlist_manager() = 0;
  /// The player's video when one of `items` has its id; none otherwise.
  [[nodiscard]] virtual std::optional<std::string> playing_video_id_in(const std::vector<Record>& items) = 0;
  /// The search navigation's cancel: drops the shared list's requests under way and gives the
  /// paging and the search controls back.
  virtual void cancel_pending_requests() = 0;
  /// The searcher's cached details of a playlist are out of date.
  virtual void invalidate_playlist_details(const std::string& playlist_id) = 0;
  virtual void reload_library_section(const std::string& section) = 0;
  /// The playlists saved on this computer. A database error raises.
  [[nodiscard]] virtual bool is_saved_playlist(const std::string& playlist_id) = 0;
  [[nodiscard]] virtual bool add_saved_playlist(const Record& item) = 0;
  [[nodiscard]] virtual bool remove_saved_playlist(const std::string& playlist_id) = 0;
};

/// What the picker answered: wxID_OK with the chosen entry, wxID_ADD for a new playlist, else
/// wxID_CANCEL.
struct PickerAnswer {
  int result = 0;
  std::optional<Record> playlist;
};

/// The controller's modal questions; an empty one is the program's real dialog.
struct PlaylistDialogs {
  std::function<PickerAnswer(wxWindow* parent, const std::vector<Record>& playlists)> pick;
  /// A line of text (message, title); none when cancelled.
  std::function<std::optional<std::string>(wxWindow* parent, const std::string& message,
                                           const std::string& title)>
      prompt;
  /// Yes and No with No the default (deleting a playlist); the button's id.
  std::function<int(wxWindow* parent, const std::string& title, const std::string& message)> confirm_delete;
  /// Yes and No with Yes the default (removing a video); the button's id.
  std::function<int(wxWindow* parent, const std::string& title, const std::string& message)> ask_remove;
};

/// The rows of `items` whose "id" is not `playlist_id`, in order.
[[nodiscard]] std::vector<Record> without_playlist(const std::vector<Record>& items,
                                                   const std::string& playlist_id);

class PlaylistController final : public PlaylistsPort,
                                 public std::enable_shared_from_this<PlaylistController> {
 public:
  using Service = std::shared_ptr<const services::ApiService>;

  /// `service`: the signed-in service, or none. Asked on the GUI thread first, where only a
  /// service held counts, and then on a worker, where it may wait for the token's refresh.
  PlaylistController(VT_RUNS_ON_ITS_OWN_THREAD std::function<Service()> service,
                     std::shared_ptr<Dispatcher> dispatcher, PlaylistDialogs dialogs = {});
  void attach(std::shared_ptr<PlaylistWindow> window) { window_ = std::move(window); }

  // PlaylistsPort
  void add_video(const Record& item, wxWindow* asked_from = nullptr) override;
  void remove_video(const Record& item, wxWindow* list) override;
  void delete_playlist(const Record& item, wxWindow* list) override;
  void toggle_saved(const Record& item, wxWindow* list) override;

  /// The Library's own playlists are fetched again when next shown.
  void invalidate_library();
  /// The Library's row of the account's playlist `playlist_id` counts `change` videos more
  /// (fewer when negative): in the page's kept section, and on screen where the cursor stays.
  void recount_in_library(const std::string& playlist_id, long long change);
  /// (playlist id, video id) pairs whose add is running.
  [[nodiscard]] const std::set<std::pair<std::string, std::string>>& pending_adds() const {
    return pending_adds_;
  }

 private:
  using PendingKey = std::pair<std::string, std::string>;
  /// Runs `then` with the signed-in service on the GUI thread while this controller and its
  /// window live (services/sign_in/signed_in_service.h); says that a sign-in is needed when there is
  /// none.
  void when_signed_in(std::function<void(PlaylistController&, const Service&)> then);
  void announce(const std::string& text);
  /// Announces why `result` failed, unless its sign-in ended: the auth manager said that.
  void report_failure(const Record& result);
  /// `asked_from`: the window the picker and the new playlist's name show over (none: the main
  /// window); closing them gives it the focus back.
  void show_picker(const Record& item, const Service& service, const Record& result, wxWindow* asked_from);
  void add_to_selected(const Record& item, const Service& service, const Record& playlist);
  void create_and_add(const Record& item, const Service& service, wxWindow* asked_from);
  /// `asked_from` while it lives, else the main window.
  [[nodiscard]] wxWindow* parent_for(wxWindow* asked_from);
  void on_add_finished(const Record& result, const std::string& title, const PendingKey& key,
                       const std::string& playlist_id, const Record& item);
  void on_create_finished(const Record& result);
  void add_video_to_open_playlist_if_visible(const std::string& playlist_id,
                                             const std::string& playlist_title, const Record& item,
                                             const std::optional<std::string>& playlist_item_id);
  void on_deleted(const Record& result, const std::string& playlist_id, const std::string& title,
                  wxWindow* source);
  void remove_from_lists(const std::string& playlist_id, wxWindow* source);
  void on_video_removed(const Record& result, const PlaylistItemRemovalTarget& target, wxWindow* source);
  void remove_video_from_current_lists(const std::string& playlist_item_id, wxWindow* source);
  /// Runs `work` on a named worker and `done` with its result on the GUI thread while this
  /// controller lives. Both travel with the worker: a window they name is a WindowToken.
  void run(const char* name, std::function<Record()> work,
           std::function<void(PlaylistController&, const Record&)> done);

  std::function<Service()> service_;
  std::shared_ptr<Dispatcher> dispatcher_;
  PlaylistDialogs dialogs_;
  std::shared_ptr<PlaylistWindow> window_;
  std::set<PendingKey> pending_adds_;
};

}  // namespace vt::app
