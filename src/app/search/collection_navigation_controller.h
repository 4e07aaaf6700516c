// SPDX-License-Identifier: MIT
// Opens playlists, channels and the account's liked videos into the Search page's shared list,
// and jumps from a video or playlist to the channel that published it. Each request takes a
// snapshot of the view on screen, begins a new media-view generation (which makes every earlier
// search, page or collection stale), fetches on a named worker and posts its outcome back; the
// outcome is shown only while its generation is still the newest, and the snapshot then goes
// onto the Back history. A failed worker always posts, so Back and the loading flag are given
// back and the user hears what failed.
//
// GUI thread only, except the workers, which touch nothing but the searcher and hand their
// result back through the dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search/collection_results.h"
#include "app/wiring/main_services.h"
#include "base/dispatcher.h"
#include "base/json.h"
#include "ui/navigation/list_restore_state.h"
#include "utils/gui/window_token.h"

class wxWindow;

namespace vt::app {

class MainFrame;

/// The shared list's view before a collection replaces it, handed back for Back.
struct ViewSnapshot {
  std::optional<std::string> state;
  std::optional<std::string> title;
  std::optional<std::vector<Record>> items;
  long long count = 0;
  std::optional<std::string> search_query;
  std::optional<std::string> search_type;
  /// The notebook page selected when the request began; none when none was recorded. A token,
  /// as the snapshot travels with the request's worker.
  WindowToken<wxWindow> page;
  std::optional<ui::ListRestoreState> focus_state;
  std::optional<std::string> next_page_token;
  std::optional<std::string> library_section;
  std::optional<std::string> library_collection_id;
  std::optional<Record> collection_context;

  /// The six values the main window's pass-throughs carry; the rest stay none.
  [[nodiscard]] static ViewSnapshot from_previous(const PreviousView& previous);
};

/// Whether a result brings the Search page forward: when no page was recorded, when the user is
/// still where the request began, or already on the Search page.
[[nodiscard]] bool should_reveal_result_page(const wxWindow* current_page, const wxWindow* request_page,
                                             const wxWindow* result_page);

class CollectionNavigationController final
    : public CollectionsPort,
      public std::enable_shared_from_this<CollectionNavigationController> {
 public:
  /// Moves the keyboard focus; tests record instead, since a desktop without a window manager
  /// gives no window the focus.
  using FocusSetter = std::function<void(wxWindow*)>;

  /// Keeps `frame` (which owns this controller) and shares its media-view request guard.
  CollectionNavigationController(MainFrame& frame, std::shared_ptr<Dispatcher> dispatcher);

  // CollectionsPort
  void open_collection(const Record& item) override;
  void go_to_channel(const Record& item) override;
  /// The main window's report carries no generation: it is dropped when a newer request than
  /// the last go-to-channel one has begun.
  void on_go_to_channel_failed() override;
  void fetch_liked(const std::string& collection_title,
                   const std::optional<std::string>& playlist_id) override;
  void display_liked(const Record& result, const std::string& collection_title,
                     const PreviousView& previous) override;
  void fetch_collection(const std::string& item_id, const std::string& collection_type,
                        const std::string& collection_title) override;
  void display_collection(const Record& item_details, const std::string& collection_type,
                          const std::string& original_collection_title,
                          const PreviousView& previous) override;

  /// `source_item`: the row opened; its "library_owned" decides ownership.
  void fetch_collection(const std::string& item_id, const std::string& collection_type,
                        const std::optional<std::string>& title, const Record& source_item);
  void display_collection(const Record& package, const std::string& collection_type,
                          const std::string& original_title, const ViewSnapshot& previous);
  void display_liked(const Record& result, const std::string& title, const ViewSnapshot& previous);
  /// The failure of the go-to-channel request `generation` (none: no staleness test);
  /// `sign_in_ended`: its lookup met a sign-in the token endpoint refused for good.
  void report_go_to_channel_failed(std::optional<long long> generation, bool sign_in_ended = false);

  /// Drops every earlier list-replacing request; the new media-view generation.
  long long begin_view_request();
  [[nodiscard]] ViewSnapshot view_snapshot() const;
  void set_focus_setter(FocusSetter set) { set_focus_ = std::move(set); }

  /// Entries a collection view fetches at most (the details lookup's own limit).
  static constexpr int LIBRARY_RESULTS_PER_PAGE = 25;

 private:
  void apply_collection(long long generation, CollectionResult collection, const std::string& collection_type,
                        const std::string& title, const ViewSnapshot& previous, bool sign_in_ended = false);
  /// `original_title`: the title the request was made with, said when nothing came.
  /// `sign_in_ended`: the lookup met a sign-in the token endpoint refused for good.
  void show_collection(CollectionResult collection, const std::string& collection_type,
                       const std::string& original_title, const ViewSnapshot& previous,
                       bool sign_in_ended = false);
  /// Every failed read of this controller ends here (services::read_failure_notice): `sentence`
  /// is said (and shown in the status bar when `status_bar_shows_it`), or, for a read of `page`
  /// that met a refused sign-in, nothing is said and the status bar shows the auth manager's
  /// sentence. The Back button comes back.
  void report_read_failure(const Record& page, const std::string& sentence, bool status_bar_shows_it = false);
  void apply_liked(long long generation, const Record& result, const std::string& title,
                   const ViewSnapshot& previous);
  /// Pushes the snapshot for Back and brings the Search page forward when the rule says so.
  void push_previous_view(const ViewSnapshot& previous);
  void reveal_search_page(const ViewSnapshot& previous);
  /// The page, other than Search, the request for the view came from (where Back returns).
  [[nodiscard]] std::optional<std::string> origin_page(const ViewSnapshot& previous) const;
  void focus_list_when_shown();
  void restore_back_button();
  /// Says why nothing opens and shows the Settings page with the focus on its Sign in button.
  void send_to_settings(const std::string& message);
  /// Runs `then` on the GUI thread, with whether anyone is signed in, once the held token has
  /// been refreshed when it had to be (services/sign_in/signed_in_service.h): while this controller and
  /// its window live, no newer action of its own waits and no list-replacing request began
  /// meanwhile. True when it ran already.
  bool when_signed_in(std::function<void(CollectionNavigationController&, bool signed_in)> then);
  /// The steps after the sign-in check: announce, snapshot, new generation, worker.
  void start_collection_fetch(const std::string& item_id, const std::string& collection_type,
                              const std::string& shown_title, const Record& source_item);
  void start_channel_search(const Record& item);
  [[nodiscard]] bool is_current(long long generation) const;
  /// Posts `task` to the GUI thread while this controller and its window live.
  void post(std::function<void(CollectionNavigationController&)> task);

  MainFrame& frame_;
  std::shared_ptr<Dispatcher> dispatcher_;
  FocusSetter set_focus_;
  /// The generation of the newest go-to-channel request, for the report without one.
  std::optional<long long> go_to_channel_generation_;
  /// Rises with every action that asks for the sign-in; only the newest goes on.
  std::uint64_t sign_in_ticket_ = 0;
};

}  // namespace vt::app
