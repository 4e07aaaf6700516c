// SPDX-License-Identifier: MIT
// The Library page: one section of the account's library at a time (its own playlists, the
// playlists saved on this computer, the channel subscriptions), each cached and loaded 25 rows
// at a time as the focus nears the end of the list, plus the two write actions: creating a
// playlist on the account and saving a playlist from a link or an id. Every network read and
// write runs on a named worker; its answer comes back by a posted call that is dropped when the
// page has gone or a newer request superseded it.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dispatcher.h"
#include "base/json.h"
#include "ui/lists/selectable_list.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/library_section_store.h"

class wxButton;
class wxChoice;
class wxStaticText;

namespace vt::services {
class ApiService;
class YoutubeSearcher;
}  // namespace vt::services

namespace vt::ui {

/// The playlists saved on this computer (the database).
class SavedPlaylistStore {
 public:
  virtual ~SavedPlaylistStore() = default;
  /// Newest saved first.
  [[nodiscard]] virtual std::vector<Record> get_saved_playlists() = 0;
  [[nodiscard]] virtual bool is_saved_playlist(const std::string& playlist_id) = 0;
  [[nodiscard]] virtual bool add_saved_playlist(const Record& item) = 0;
};

/// What the page needs of the rest of the program.
struct LibraryPageHooks {
  std::function<void(const std::string&)> speak;
  std::shared_ptr<services::YoutubeSearcher> searcher;
  /// The signed-in service, or none. On the GUI thread only the service held counts; on a
  /// worker it may wait for a token refresh.
  std::function<std::shared_ptr<const services::ApiService>()> service;
  std::shared_ptr<SavedPlaylistStore> saved_playlists;
  /// Each page of subscriptions, and whether it was the last one (the subscription cache).
  std::function<void(const std::vector<Record>& items, bool complete)> subscriptions_page;
  /// The GUI thread's.
  std::shared_ptr<Dispatcher> dispatcher;
  /// Asks for one line of text (label, caption); none when cancelled. Empty: the real dialog.
  std::function<std::optional<std::string>(wxWindow*, const std::string&, const std::string&)> prompt;
};

/// The Library list: the shared media list whose near-end focus pages the section on screen
/// (never the Search page's list).
class LibraryListCtrl final : public VideoListCtrl {
 public:
  LibraryListCtrl(wxWindow* parent, MediaListOwner& owner, std::function<void()> fetch_more);
  /// The header set of a section: channels, playlists, or videos for any other code.
  void set_library_section(std::string_view section);

 protected:
  void on_row_focused(long row) override;

 private:
  std::function<void()> fetch_more_;
};

class LibraryPanel final : public wxPanel, public ListPage {
 public:
  /// The sections in the order of the section choice, with their label keys.
  static constexpr std::string_view SECTION_PLAYLISTS = "playlists";
  static constexpr std::string_view SECTION_SAVED_PLAYLISTS = "saved_playlists";
  static constexpr std::string_view SECTION_SUBSCRIPTIONS = "subscriptions";
  static constexpr int RESULTS_PER_PAGE = 25;

  LibraryPanel(wxWindow* parent, MediaListOwner& owner, LibraryPageHooks hooks);

  // ListPage
  [[nodiscard]] SelectableList* GetListCtrl() override { return list_; }
  /// Shows the section on screen, asking for its first page when it has not settled yet.
  void PopulateList() override;

  /// Discards what the page knows of `section` and shows it afresh when it is on screen.
  void reload_section(const std::string& section);
  /// The next page of the section on screen, when there is one and none is loading.
  void fetch_more();
  /// The create button: a new playlist in "playlists" (once the sign-in is known), a saved one
  /// in "saved_playlists".
  void create_or_add();
  void add_saved();
  /// A playlist id from a playlist link or a bare id of the id alphabet (8 characters at
  /// least); empty for anything else.
  [[nodiscard]] static std::string extract_playlist_id(const std::string& value);

  [[nodiscard]] std::string current_section() const;
  [[nodiscard]] bool is_loading() const { return is_loading_ || action_running_; }
  [[nodiscard]] LibrarySectionStore& store() { return store_; }
  [[nodiscard]] LibraryListCtrl* list() const { return list_; }
  [[nodiscard]] wxChoice* section_choice() const { return section_choice_; }
  [[nodiscard]] wxButton* create_button() const { return create_button_; }
  [[nodiscard]] wxStaticText* status_label() const { return status_label_; }
  [[nodiscard]] wxStaticText* list_label() const { return list_label_; }

 private:
  void build_controls();
  void on_section_changed();
  void update_list_identity(const std::string& section);
  void name_controls();
  void show_local_section(const std::string& section);
  /// Labels, names and headers for `section`; a local section is shown at once (true).
  bool show_section_frame(const std::string& section);
  void show_loaded_status(std::size_t count);
  void fetch_section(const std::string& section, bool reset);
  void on_items_loaded(const std::string& section, long long generation, bool reset, const Record& result);
  void set_status(const std::string& text);
  void say(const std::string& text);
  std::optional<std::string> prompt(const std::string& label, const std::string& caption);
  /// Starts a write action: its number.
  long long begin_action(const std::string& section, const std::string& message);
  void finish_action();
  /// Asks for the new playlist's title and creates it with `service` on a worker.
  void create_playlist(std::shared_ptr<const services::ApiService> service);
  void on_created(long long action, const Record& result);
  void on_saved(long long action, bool ok, const Record& item);

  MediaListOwner& owner_;
  LibraryPageHooks hooks_;
  LibrarySectionStore store_;
  /// A section request is in flight.
  bool is_loading_ = false;
  /// A write action runs; it has its own flag so a section load never clears it.
  bool action_running_ = false;
  /// An action's outcome, which the line shows again once the reload the action asked for
  /// shows its rows.
  std::optional<std::string> kept_outcome_;
  /// What the running action said as it began: a press of the button meanwhile says it again.
  std::string action_message_;
  /// Create was pressed and waits for the sign-in: a second press starts nothing.
  bool waiting_for_sign_in_ = false;
  long long action_generation_ = 0;
  wxStaticText* section_text_ = nullptr;
  wxChoice* section_choice_ = nullptr;
  wxButton* create_button_ = nullptr;
  wxStaticText* status_label_ = nullptr;
  wxStaticText* list_label_ = nullptr;
  LibraryListCtrl* list_ = nullptr;
};

}  // namespace vt::ui
