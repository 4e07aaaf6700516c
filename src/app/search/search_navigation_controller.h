// SPDX-License-Identifier: MIT
// Runs the searches of the Search page and pages the shared result list: reads the search box,
// acts on a link typed into it, asks the searcher for the first and further pages, applies each
// page that is still current (dropping stale ones by the media-view generation), pages the
// liked-videos list on a worker, and holds the player's wish for the rows after the last one.
//
// The state of the shown list (view, title, loading flag, next-page token) lives on the main
// window; this controller keeps only the player's waiting continuation, the video to select once
// a restored search has paged that far, and the number of the newest search, so that a search
// waiting for its token to be refreshed runs only while nothing newer replaced it. GUI
// thread only, except the liked-videos worker, which touches nothing but the searcher and hands
// its page back through the dispatcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/wiring/main_services.h"
#include "base/cancellation.h"
#include "base/dispatcher.h"
#include "base/json.h"
#include "ui/navigation/navigation_history.h"

class wxWindow;

namespace vt::app {

class MainFrame;
struct SearchLinkIntent;

class SearchNavigationController final : public SearchPort,
                                         public std::enable_shared_from_this<SearchNavigationController> {
 public:
  /// The player's continuation: true when the page brought new rows.
  using PlayerCallback = std::function<void(bool loaded_any)>;
  /// Reads and moves the keyboard focus; tests pretend, since a desktop without a window
  /// manager gives no window the focus.
  using FocusFinder = std::function<wxWindow*()>;
  using FocusSetter = std::function<void(wxWindow*)>;

  /// Keeps `frame` (which owns this controller); `dispatcher` is the GUI thread's.
  SearchNavigationController(MainFrame& frame, std::shared_ptr<Dispatcher> dispatcher);

  // SearchPort
  void start_search(bool push_history, bool offer_link_actions) override;
  /// The next page of the search shown, or of the liked-videos list.
  void fetch_more() override;
  void pending_requests_cancelled() override;
  /// Sends the request for the page after the last row for the player. True only when a
  /// request went out; `callback` is then answered exactly once, posted: with whether new rows
  /// came, or false when the page fails, is dropped, the requests are cancelled or a later
  /// player request replaces this one. False: nothing is kept and `callback` never runs.
  bool request_more_for_player(PlayerCallback callback) override;

  /// Drops every media-view request under way, frees the search controls and answers a waiting
  /// player with false.
  void cancel_pending_requests();
  /// Applies a page of search results, unless it is stale. A page without `generation` is
  /// applied without the staleness test.
  void process_search_results(Record package, std::optional<long long> generation,
                              std::optional<std::string> requested_page_token);
  void process_search_results(const Record& package) override {
    process_search_results(package, std::nullopt, std::nullopt);
  }
  /// Starts the worker for the next page of the liked-videos list; false when none was sent.
  bool fetch_more_library() override;
  /// Applies a page of the liked-videos list, unless it is stale.
  void process_library_results(const Record& result, std::optional<long long> generation,
                               std::optional<std::string> requested_page_token);
  void process_library_results(const Record& result) override {
    process_library_results(result, std::nullopt, std::nullopt);
  }
  /// Answers the waiting player, if any (posted).
  void finish_player_pagination(bool loaded_any) override;

  /// The video a restored search view selects once a page holding it has been applied.
  void set_pending_restore_video_id(std::optional<std::string> video_id) override {
    pending_restore_video_id_ = std::move(video_id);
  }
  [[nodiscard]] const std::optional<std::string>& pending_restore_video_id() const {
    return pending_restore_video_id_;
  }
  [[nodiscard]] bool player_request_waiting() const { return static_cast<bool>(pending_player_.callback); }
  /// Replaces wxWindow::FindFocus and SetFocus (empty: the real ones).
  void set_focus_access(FocusFinder find, FocusSetter set);

  /// Rows of a liked-videos page, whatever the search setting.
  static constexpr int LIBRARY_RESULTS_PER_PAGE = 25;
  /// How often "still searching" is said while a request for the list runs.
  static constexpr std::chrono::milliseconds STILL_SEARCHING_INTERVAL{5000};
  /// How long a search's first page may take before the search is shown running (the list
  /// emptied, the status, the controls given to Cancel): about the longest wait still felt as
  /// at once, so a page that comes sooner replaces the view left directly.
  static constexpr std::chrono::milliseconds RUNNING_SHOWN_AFTER{100};

 private:
  /// A search sent whose view has not yet taken the list over.
  struct PendingSearch {
    long long generation = 0;
    std::string query;
    std::string search_type;
    std::string display_title;
    /// What the status bar says while it runs.
    std::string status;
    /// The Back step for the view it leaves, added when it takes the list over.
    std::optional<ui::NavigationEntry> leaving;
  };
  struct PendingPlayer {
    PlayerCallback callback;
    /// The generation of the request sent for it.
    long long generation = 0;
  };

  void open_detected_link(const SearchLinkIntent& intent, const std::string& media_mode);
  /// Runs the search `ticket` names once the sign-in is known, unless a newer one replaced it
  /// meanwhile; without any sign-in it takes the signed-out path.
  void run_search(std::uint64_t ticket, const std::string& query, const std::string& search_type,
                  bool push_history);
  /// Sends the first page of a search, which takes the list over when the page comes or is late.
  void send_first_page(const std::string& query, const std::string& search_type, bool push_history);
  /// The search of `generation`, still current and not yet shown, becomes the shown view: its
  /// Back step is added, the view's values and the page token set. Its status while it runs,
  /// or none when there was nothing to take over.
  std::optional<std::string> take_over_list(long long generation);
  /// The page of the search of `generation` is late: it takes the list over, empty, and the
  /// status and the controls show it running.
  void show_search_running(long long generation);
  /// Says and shows that searching needs a sign-in, and opens the Settings page.
  void show_login_required();
  /// Runs `then` on the GUI thread while this controller and its window live, with whether
  /// anyone is signed in (services/sign_in/signed_in_service.h); true when it ran already.
  bool when_signed_in(std::function<void(SearchNavigationController&, bool signed_in)> then);
  /// Sends the next search page; its generation, or none when nothing was sent. Without a
  /// service held, nothing is said while its token is refreshed; `retry_when_ready` asks again
  /// once it is ready.
  std::optional<long long> fetch_more_search(bool retry_when_ready);
  std::optional<long long> fetch_more_library_request();
  /// Asks the searcher; a failure to even start the request comes back as an error page.
  void send_search(const std::string& query, const std::string& search_type,
                   std::optional<std::string> page_token, long long generation);
  /// A page that was not applied: a player waiting for exactly this request gets false.
  void page_dropped(std::optional<long long> generation);
  /// A page was applied: the player waiting for it learns whether rows came; one waiting for an
  /// older request gets false.
  void page_applied(std::optional<long long> generation, bool loaded_any);
  void answer_player(PlayerCallback callback, bool loaded_any);
  void restore_pending_selection(const std::string& pending_id);
  /// Says "still searching" every STILL_SEARCHING_INTERVAL while the request `generation` for
  /// the list of `view_state` runs.
  void say_while_running(long long generation, std::string_view view_state);
  /// Where a page's rows move the keyboard focus: the list, from the search controls (the
  /// Cancel search button of a search shown running included); the search box, from a list
  /// left empty; else nowhere (none).
  [[nodiscard]] wxWindow* focus_target_after_page();
  void move_focus_to(wxWindow* target);
  void refresh_player_list();
  /// Posts `task` to run on the GUI thread while this controller and its window live.
  void post(std::function<void(SearchNavigationController&)> task);
  [[nodiscard]] bool is_current(std::optional<long long> generation) const;

  MainFrame& frame_;
  std::shared_ptr<Dispatcher> dispatcher_;
  PendingPlayer pending_player_;
  std::optional<PendingSearch> pending_search_;
  std::optional<std::string> pending_restore_video_id_;
  /// Rises with every search asked for and every cancel: a search waiting for the sign-in runs
  /// only while it still holds the newest number.
  std::uint64_t search_ticket_ = 0;
  /// Calls off the search request under way: a cancel or a newer request ends its transfer
  /// and its repeats, and nothing more of it is heard.
  std::shared_ptr<Cancellation> search_cancellation_;
  FocusFinder find_focus_;
  FocusSetter set_focus_;
};

}  // namespace vt::app
