// SPDX-License-Identifier: MIT
#include "app/search/search_navigation_controller.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/main_frame.h"
#include "app/search/result_pages.h"
#include "app/search/search_link_actions.h"
#include "base/threads.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "services/sign_in/signed_in_service.h"
#include "services/sign_in/youtube_auth.h"
#include "services/youtube/search.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/focus_helpers.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation/search_type_choices.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

/// The page the normal error path shows when a request failed in a way nobody reported.
Record unexpected_failure_page() {
  Record page = services::make_page();
  page["error"] = "unexpected";
  return page;
}

Record login_required_page() {
  Record page = services::make_page();
  page["error"] = "login_required";
  return page;
}

bool has_token(const std::optional<std::string>& token) { return token && !token->empty(); }

}  // namespace

SearchNavigationController::SearchNavigationController(MainFrame& frame,
                                                       std::shared_ptr<Dispatcher> dispatcher)
    : frame_(frame), dispatcher_(std::move(dispatcher)) {}

void SearchNavigationController::set_focus_access(FocusFinder find, FocusSetter set) {
  find_focus_ = std::move(find);
  set_focus_ = std::move(set);
}

// ---- Searches --------------------------------------------------------------------------

void SearchNavigationController::start_search(bool push_history, bool offer_link_actions) {
  std::string query(utf8::strip(from_wx(frame_.search_ctrl()->GetValue())));
  if (query.empty()) {
    std::string caption = _("btn_search");
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    (void)ui::show_localized_message(&frame_, caption, _("search_empty_msg"), ui::MessageIcon::information);
    return;
  }
  std::optional<SearchLinkIntent> intent;
  if (offer_link_actions) {
    intent = detect_search_link(query);
    // A link on the service's hosts whose id is malformed is neither opened nor searched.
    if (!intent && is_unopenable_search_link(query)) {
      frame_.speak(_("search_link_not_openable"));
      return;
    }
  }
  if (intent) {
    const std::string answer = ask_search_link_action(&frame_, *intent);
    if (answer == ACTION_CANCEL) return;
    if (answer == ACTION_OPEN || answer == ACTION_OPEN_AUDIO) {
      open_detected_link(*intent, answer == ACTION_OPEN_AUDIO ? "audio" : "video");
      return;
    }
    query = intent->lookup_url;
    frame_.set_search_text(query);
    frame_.select_search_type(ui::index_for_search_type("auto"));
  }

  const std::string search_type = ui::search_type_for_index(frame_.search_type_choice()->GetSelection());
  run_search(++search_ticket_, query, search_type, push_history);
}

void SearchNavigationController::run_search(std::uint64_t ticket, const std::string& query,
                                            const std::string& search_type, bool push_history) {
  // A held access token that has expired (the first moments after start, or an hour idle) is no
  // reason to send the user to Settings: the search runs once the refresh is done.
  const bool ran = when_signed_in(
      [ticket, query, search_type, push_history](SearchNavigationController& self, bool signed_in) {
        // A newer search, or Back, replaced this one while it waited.
        if (ticket != self.search_ticket_) return;
        if (signed_in) {
          self.send_first_page(query, search_type, push_history);
        } else {
          self.show_login_required();
        }
      });
  if (!ran) frame_.update_status_bar(_("search_waiting_for_sign_in"));
}

void SearchNavigationController::send_first_page(const std::string& query, const std::string& search_type,
                                                 bool push_history) {
  frame_.focus_tab("search");
  // The request goes out first: what follows is done while it travels, and its page, posted
  // to this thread, is applied only after it.
  const long long generation = frame_.request_guard()->begin(MEDIA_VIEW_REQUEST);
  send_search(query, search_type, std::nullopt, generation);
  frame_.services().data->add_search_query(query, search_type);

  // The list and the view it shows stay the view being left, whole, until the search takes
  // them over: when its page comes, or when the page is late (RUNNING_SHOWN_AFTER), with the
  // list emptied and the controls set for the wait. A page that comes at once is then drawn
  // in the frame that would have drawn the waiting state, and nothing is shown (or read) in
  // between. The Back step is made now, while the network works, from the rows where they are.
  PendingSearch pending;
  pending.generation = generation;
  pending.query = query;
  pending.search_type = search_type;
  ui::VideoListCtrl* list = frame_.results_list();
  if (push_history) {
    pending_restore_video_id_.reset();
    const ui::ShownView& view = frame_.shown_view();
    ui::HistoryPush leaving(view.view_state, view.display_title, {}, list->GetItemCount());
    leaving.focus_state = frame_.capture_list_restore_state(list);
    pending.leaving = ui::NavigationController(frame_, *dispatcher_).entry_for(leaving, list->media_items());
  }
  const std::string label = display_search_query(query);
  pending.display_title =
      _("search_results_for_type",
        {{"query", clean_display_text(label)}, {"search_type", ui::search_type_in_sentence(search_type)}});
  pending.status = detect_search_link(query).has_value()
                       ? searching_text(query)
                       : _("searching_for_with_type",
                           {{"query", label}, {"search_type", ui::search_type_in_sentence(search_type)}});
  pending_search_ = std::move(pending);
  frame_.speak(searching_text(query));
  frame_.set_loading_more_batch(true);
  // A search is when rows needing a subscription state appear: refresh a list not held whole.
  if (!frame_.subscription_cache().loaded()) frame_.sync_channel_subscriptions_async(true);
  say_while_running(generation, ui::VIEW_SEARCH_RESULTS);
  dispatcher_->post_later(RUNNING_SHOWN_AFTER, [weak = weak_from_this(), generation] {
    const auto self = weak.lock();
    if (self && self->frame_.is_alive()) self->show_search_running(generation);
  });
}

std::optional<std::string> SearchNavigationController::take_over_list(long long generation) {
  if (!pending_search_ || pending_search_->generation != generation || !is_current(generation))
    return std::nullopt;
  PendingSearch pending = std::move(*pending_search_);
  pending_search_.reset();
  if (pending.leaving) ui::NavigationController(frame_, *dispatcher_).push(std::move(*pending.leaving));
  ui::ShownView& view = frame_.shown_view();
  view.search_query = std::move(pending.query);
  view.search_type = std::move(pending.search_type);
  view.library_collection_section.reset();
  view.library_collection_id.reset();
  view.collection_context.reset();
  view.origin_page.reset();
  view.view_state = std::string(ui::VIEW_SEARCH_RESULTS);
  view.display_title = std::move(pending.display_title);
  frame_.set_next_page_token(std::nullopt);
  return std::move(pending.status);
}

void SearchNavigationController::show_search_running(long long generation) {
  const std::optional<std::string> status = take_over_list(generation);
  if (!status) return;
  frame_.results_list()->clear_all_items();
  frame_.update_status_bar(*status);
  frame_.set_search_controls_enabled(false);
}

void SearchNavigationController::show_login_required() {
  // The box alone says it: a screen reader reads an alert whole as it opens, its title (this
  // sentence) included, so the sentence spoken as well would be heard twice.
  (void)ui::show_localized_message(&frame_, _("login_required"), _("login_required_msg"),
                                   ui::MessageIcon::information);
  frame_.focus_tab("settings");
}

bool SearchNavigationController::when_signed_in(
    std::function<void(SearchNavigationController&, bool signed_in)> then) {
  const std::shared_ptr<services::YoutubeSearcher> searcher = frame_.services().searcher;
  // Without a searcher no sign-in can come: the answer is none at once.
  std::function<std::shared_ptr<const services::ApiReadService>()> source;
  if (searcher) source = [searcher] { return searcher->signed_in_service(); };
  const int refused_before = services::YouTubeAuthManager::refused_sign_ins();
  return services::with_signed_in_service(
      source, dispatcher_,
      [weak = weak_from_this(), then = std::move(then),
       refused_before](std::shared_ptr<const services::ApiReadService> service) {
        const auto self = weak.lock();
        if (!self || !self->frame_.is_alive()) return;
        // The wait renewed the token and the account refused it for good: the auth manager has
        // ended the sign-in and said so; the status bar shows that, and nothing more is said.
        if (!service && services::YouTubeAuthManager::refused_sign_ins() != refused_before) {
          self->frame_.update_status_bar(_("auth_sign_in_expired"));
          return;
        }
        then(*self, service != nullptr);
      });
}

void SearchNavigationController::open_detected_link(const SearchLinkIntent& intent,
                                                    const std::string& media_mode) {
  if (intent.item_type == "video") {
    frame_.services().playback->launch(direct_link_target(intent), "url", std::nullopt, std::nullopt,
                                       std::nullopt, std::string(media_mode));
    return;
  }
  // Until the collection comes, it is known by the name its link gives, else by its kind.
  std::string title = link_channel_name(intent);
  if (title.empty())
    title = _(intent.item_type == "playlist" ? tr_key("type_playlist") : tr_key("type_channel"));
  frame_.services().collections->fetch_collection(direct_link_target(intent), intent.item_type, title);
}

void SearchNavigationController::fetch_more() {
  if (frame_.shown_view().view_state == ui::VIEW_LIBRARY_LIKED_VIDEOS) {
    (void)fetch_more_library();
    return;
  }
  (void)fetch_more_search(true);
}

std::optional<long long> SearchNavigationController::fetch_more_search(bool retry_when_ready) {
  const std::shared_ptr<services::YoutubeSearcher> searcher = frame_.services().searcher;
  if (!searcher || !searcher->ensure_valid_session()) {
    // A token being refreshed (a search list restored at start) is no reason to say
    // "login_required": the list's own request asks again once it is ready; the player's
    // request is declined quietly. Without any sign-in both say why nothing came.
    const std::uint64_t ticket = search_ticket_;
    (void)when_signed_in([ticket, retry_when_ready](SearchNavigationController& self, bool signed_in) {
      if (ticket != self.search_ticket_) return;
      if (!signed_in) {
        self.frame_.speak(_("login_required"));
      } else if (retry_when_ready) {
        (void)self.fetch_more_search(false);
      }
    });
    return std::nullopt;
  }
  const ui::ShownView& view = frame_.shown_view();
  const std::optional<std::string> requested_page_token = frame_.next_page_token();
  if (frame_.is_loading_more_batch() || view.view_state != ui::VIEW_SEARCH_RESULTS ||
      !has_token(requested_page_token))
    return std::nullopt;
  frame_.set_loading_more_batch(true);
  frame_.speak(_("fetching_more_results"));
  frame_.update_status_bar(_("fetching_more_for_query", {{"query", view.display_title}}));
  const long long generation = frame_.request_guard()->begin(MEDIA_VIEW_REQUEST);
  send_search(view.search_query, view.search_type, requested_page_token, generation);
  say_while_running(generation, ui::VIEW_SEARCH_RESULTS);
  return generation;
}

void SearchNavigationController::send_search(const std::string& query, const std::string& search_type,
                                             std::optional<std::string> page_token, long long generation) {
  const std::weak_ptr<SearchNavigationController> weak = weak_from_this();
  auto deliver = [weak, generation, page_token](services::PageResult page) {
    if (const auto self = weak.lock()) self->process_search_results(std::move(page), generation, page_token);
  };
  auto alive = [weak] {
    const auto self = weak.lock();
    return self && self->frame_.is_alive();
  };
  // A newer request supersedes the one under way (its page would be dropped anyway).
  if (search_cancellation_) search_cancellation_->cancel();
  search_cancellation_ = std::make_shared<Cancellation>();
  try {
    frame_.services().searcher->perform_search(query, search_type, frame_.num_results_setting(), page_token,
                                               std::move(deliver), std::move(alive), search_cancellation_);
  } catch (...) {
    // The request never started: without a page the list would stay "loading" for good.
    report_uncaught_exception(current_thread_name(), std::current_exception());
    post([generation, page_token](SearchNavigationController& self) {
      self.process_search_results(unexpected_failure_page(), generation, page_token);
    });
  }
}

void SearchNavigationController::process_search_results(Record package, std::optional<long long> generation,
                                                        std::optional<std::string> requested_page_token) {
  // A first page that comes before the search was shown running takes the list over now: its
  // rows replace the view left, with no emptied list in between.
  const bool taking_over = generation && take_over_list(*generation).has_value();
  ui::ShownView& view = frame_.shown_view();
  if (!is_current(generation) || view.view_state != ui::VIEW_SEARCH_RESULTS) {
    page_dropped(generation);
    return;
  }
  frame_.set_loading_more_batch(false);
  const std::string query = clean_display_text(view.search_query);
  std::string label = display_search_query(query);
  ui::VideoListCtrl* list = frame_.results_list();
  const std::string said = get_string(package, "message");  // what a failed page's search said
  ResultPage page = prepare_result_page(taking_over ? nullptr : &list->media_items(), std::move(package));
  // The view left is not kept beside a page that brings nothing to replace it.
  if (taking_over && !page.replace_existing) list->clear_all_items();

  if (page.error) {
    frame_.set_next_page_token(std::move(requested_page_token));
    // The status bar shows what was said of the failure: the searcher's sentence, or the auth
    // manager's for a sign-in it ended.
    const std::string error = page.error->is_string() ? page.error->get<std::string>() : std::string();
    frame_.update_status_bar(!said.empty() ? said
                             : error == services::SEARCH_SIGN_IN_REFUSED_ERROR
                                 ? _("auth_sign_in_expired")
                                 : _("search_failed_unexpected"));
    frame_.set_search_controls_enabled(true);
    page_applied(generation, false);
    return;
  }
  frame_.set_next_page_token(page.next_page_token_text());
  const bool loaded_any = page.loaded_any();
  if (page.replace_existing) {
    list->set_media_items(std::move(page.items));
  } else if (loaded_any) {
    (void)list->append_media_items(std::move(page.items));
    refresh_player_list();
  }

  const std::string resolved_title = resolved_link_title(view.search_query, list->media_items());
  if (!resolved_title.empty()) {
    frame_.services().data->update_search_display_label(view.search_query, view.search_type, resolved_title);
    label = resolved_title;
    view.display_title =
        _("search_results_for_type",
          {{"query", resolved_title}, {"search_type", ui::search_type_in_sentence(view.search_type)}});
  }
  if (pending_restore_video_id_) restore_pending_selection(*pending_restore_video_id_);

  if (list->GetItemCount() == 0) {
    frame_.speak(_("search_no_results", {{"query", label}}));
  } else if (!loaded_any && !has_token(frame_.next_page_token())) {
    frame_.speak(_("search_no_more_results", {{"query", label}}));
  }
  page_applied(generation, loaded_any);
  // The rows are drawn first: the status, the controls given back (the button's label laid out
  // again) and the focus moved follow the frame that shows them. A newer request or a cancel
  // meanwhile has set the controls itself.
  dispatcher_->post_after_paint([weak = weak_from_this(), generation] {
    const auto self = weak.lock();
    if (!self || !self->frame_.is_alive() || !self->is_current(generation)) return;
    self->frame_.update_status_bar();
    // The rows take the focus in one move, also from the Cancel search button: given back to
    // the search box first, the box would be read between the search and its rows.
    wxWindow* target = self->focus_target_after_page();
    self->frame_.set_search_controls_enabled(true, target == nullptr);
    self->move_focus_to(target);
  });
}

void SearchNavigationController::restore_pending_selection(const std::string& pending_id) {
  ui::VideoListCtrl* list = frame_.results_list();
  const std::vector<Record>& items = list->media_items();
  for (std::size_t row = 0; row < items.size(); ++row) {
    const Record* id = find_value(items[row], "id");
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != pending_id) continue;
    // Posted after the list's own first-row selection, so this row is the one that stays.
    dispatcher_->post([window = wxWeakRef<wxWindow>(list), list, row = static_cast<long>(row)] {
      if (is_window_alive(window)) (void)ui::select_list_index(list, row);
    });
    pending_restore_video_id_.reset();
    return;
  }
}

wxWindow* SearchNavigationController::focus_target_after_page() {
  wxWindow* search_page = frame_.page("search");
  // While the window is not active (a dialog over it has just closed) the control waiting for
  // its activation counts as focused.
  wxWindow* focus = find_focus_ ? find_focus_() : frame_.focus_or_pending();
  if (frame_.notebook()->GetCurrentPage() != search_page || !ui::is_descendant_of(focus, search_page))
    return nullptr;
  ui::VideoListCtrl* list = frame_.results_list();
  if (list->GetItemCount() > 0 && (focus == frame_.search_ctrl() || focus == frame_.search_type_choice() ||
                                   focus == frame_.search_button()))
    return list;
  if (list->GetItemCount() == 0 && focus == list) return frame_.search_ctrl();
  return nullptr;
}

void SearchNavigationController::move_focus_to(wxWindow* target) {
  if (target == nullptr) return;
  dispatcher_->post([window = wxWeakRef<wxWindow>(target), set = set_focus_, weak = weak_from_this()] {
    if (!is_window_alive(window)) return;
    if (set) {
      set(window.get());
    } else if (const auto self = weak.lock()) {
      self->frame_.focus_when_active(window.get());
    }
  });
}

// ---- Liked videos ----------------------------------------------------------------------

bool SearchNavigationController::fetch_more_library() { return fetch_more_library_request().has_value(); }

std::optional<long long> SearchNavigationController::fetch_more_library_request() {
  const std::optional<std::string> page_token = frame_.next_page_token();
  if (frame_.is_loading_more_batch() || !has_token(page_token)) return std::nullopt;
  const ui::ShownView& view = frame_.shown_view();
  const std::string section = view.library_collection_section && !view.library_collection_section->empty()
                                  ? *view.library_collection_section
                                  : std::string(ui::LIBRARY_SECTION_LIKED);
  const std::optional<std::string> collection_id = view.library_collection_id;
  frame_.set_loading_more_batch(true);
  frame_.speak(_("fetching_more_results"));
  frame_.update_status_bar(_("fetching_more_for_query", {{"query", view.display_title}}));
  const long long generation = frame_.request_guard()->begin(MEDIA_VIEW_REQUEST);

  const std::weak_ptr<SearchNavigationController> weak = weak_from_this();
  auto deliver = [weak, generation, page_token](Record result) {
    return [weak, generation, page_token, result = std::move(result)] {
      const auto self = weak.lock();
      if (self && self->frame_.is_alive()) self->process_library_results(result, generation, page_token);
    };
  };
  try {
    spawn("LibraryCollectionFetchMore", [searcher = frame_.services().searcher, dispatcher = dispatcher_,
                                         section, collection_id, page_token, deliver] {
      Record result;
      try {
        // Here, off the GUI thread, the auth manager may refresh an expired token.
        if (!searcher || !searcher->ensure_valid_session()) {
          result = login_required_page();
        } else if (section == ui::LIBRARY_SECTION_LIKED && collection_id && !collection_id->empty()) {
          result =
              searcher->get_playlist_video_items_page(*collection_id, LIBRARY_RESULTS_PER_PAGE, page_token);
        } else {
          result = searcher->get_library_items(section, LIBRARY_RESULTS_PER_PAGE, page_token);
        }
      } catch (...) {
        // Logged, then shown through the normal error path, which frees the paging again and
        // answers a waiting player.
        report_uncaught_exception(current_thread_name(), std::current_exception());
        result = unexpected_failure_page();
      }
      dispatcher->post(deliver(std::move(result)));
    });
  } catch (...) {
    report_uncaught_exception(current_thread_name(), std::current_exception());
    dispatcher_->post(deliver(unexpected_failure_page()));
  }
  say_while_running(generation, ui::VIEW_LIBRARY_LIKED_VIDEOS);
  return generation;
}

void SearchNavigationController::process_library_results(const Record& result,
                                                         std::optional<long long> generation,
                                                         std::optional<std::string> requested_page_token) {
  const ui::ShownView& view = frame_.shown_view();
  if (!is_current(generation) || view.view_state != ui::VIEW_LIBRARY_LIKED_VIDEOS) {
    page_dropped(generation);
    return;
  }
  frame_.set_loading_more_batch(false);
  ui::VideoListCtrl* list = frame_.results_list();
  ResultPage page = prepare_result_page(&list->media_items(), result);
  if (page.error) {
    frame_.set_next_page_token(std::move(requested_page_token));
    const services::ReadFailureNotice notice =
        services::read_failure_notice(result, _("library_status_error"));
    if (!notice.spoken.empty()) frame_.speak(notice.spoken);
    frame_.update_status_bar(notice.shown);
    page_applied(generation, false);
    return;
  }
  frame_.set_next_page_token(page.next_page_token_text());
  const bool loaded_any = page.loaded_any();
  if (loaded_any) {
    (void)list->append_media_items(std::move(page.items));
    refresh_player_list();
  } else if (!has_token(frame_.next_page_token())) {
    frame_.speak(_("search_no_more_results", {{"query", view.display_title}}));
  }
  page_applied(generation, loaded_any);
  frame_.update_status_bar();
}

void SearchNavigationController::refresh_player_list() {
  const std::optional<std::string> playing = frame_.services().player->current_video_id();
  (void)frame_.playlist_manager().refresh_from_active_source(playing.value_or(""));
}

// ---- The player's request for the rows after the last one ------------------------------

bool SearchNavigationController::request_more_for_player(PlayerCallback callback) {
  if (!callback) return false;
  const ui::ShownView& view = frame_.shown_view();
  if (frame_.is_loading_more_batch() || !has_token(frame_.next_page_token())) return false;
  const bool liked = view.view_state == ui::VIEW_LIBRARY_LIKED_VIDEOS;
  if (!liked && view.view_state != ui::VIEW_SEARCH_RESULTS) return false;
  const std::optional<std::string> playing = frame_.services().player->current_video_id();
  if (!playing) return false;
  const std::vector<Record>& items = frame_.results_list()->media_items();
  const bool listed = std::any_of(items.begin(), items.end(), [&](const Record& item) {
    const Record* id = find_value(item, "id");
    return id != nullptr && id->is_string() && id->get_ref<const std::string&>() == *playing;
  });
  if (!listed) return false;
  const std::optional<long long> generation = liked ? fetch_more_library_request() : fetch_more_search(false);
  if (!generation) return false;
  if (pending_player_.callback) answer_player(std::exchange(pending_player_.callback, nullptr), false);
  pending_player_ = {std::move(callback), *generation};
  return true;
}

void SearchNavigationController::finish_player_pagination(bool loaded_any) {
  if (!pending_player_.callback) return;
  answer_player(std::exchange(pending_player_.callback, nullptr), loaded_any);
}

void SearchNavigationController::page_applied(std::optional<long long> generation, bool loaded_any) {
  if (!pending_player_.callback) return;
  // A page of a newer request than the player's tells it nothing about its own.
  const bool its_own = !generation || *generation == pending_player_.generation;
  finish_player_pagination(its_own && loaded_any);
}

void SearchNavigationController::page_dropped(std::optional<long long> generation) {
  if (pending_player_.callback && generation && *generation == pending_player_.generation)
    finish_player_pagination(false);
}

void SearchNavigationController::pending_requests_cancelled() {
  // A search still waiting for the sign-in is dropped with the requests under way, and the one
  // on the network stops: no repeat is sent and no late failure is heard. One that had not yet
  // taken the list over leaves the view as it is.
  ++search_ticket_;
  pending_search_.reset();
  if (search_cancellation_) search_cancellation_->cancel();
  finish_player_pagination(false);
}

void SearchNavigationController::cancel_pending_requests() {
  (void)frame_.cancel_pending_requests();
  // The main window tells its own search port; this one may be another (tests), so say it here
  // too. The second call finds nothing waiting.
  pending_requests_cancelled();
}

void SearchNavigationController::answer_player(PlayerCallback callback, bool loaded_any) {
  // Always posted, so the player's continuation runs after the page handler has finished. It
  // is not tied to this window: the player guards its own liveness.
  dispatcher_->post([callback = std::move(callback), loaded_any] { callback(loaded_any); });
}

// ---- Helpers ---------------------------------------------------------------------------

void SearchNavigationController::say_while_running(long long generation, std::string_view view_state) {
  // Nothing else is heard while a slow service keeps the list empty: say at a steady pace
  // that the request still runs, until its page comes, it is cancelled or replaced.
  const std::weak_ptr<SearchNavigationController> weak = weak_from_this();
  dispatcher_->post_later(STILL_SEARCHING_INTERVAL, [weak, generation, view_state = std::string(view_state)] {
    const auto self = weak.lock();
    if (!self || !self->frame_.is_alive()) return;
    if (!self->frame_.is_loading_more_batch() || !self->is_current(generation) ||
        self->frame_.shown_view().view_state != view_state)
      return;
    self->frame_.speak(_("still_searching"));
    self->say_while_running(generation, view_state);
  });
}

bool SearchNavigationController::is_current(std::optional<long long> generation) const {
  return !generation || frame_.request_guard()->is_current(MEDIA_VIEW_REQUEST, *generation);
}

void SearchNavigationController::post(std::function<void(SearchNavigationController&)> task) {
  dispatcher_->post([weak = weak_from_this(), task = std::move(task)] {
    const auto self = weak.lock();
    if (self && self->frame_.is_alive()) task(*self);
  });
}

}  // namespace vt::app
