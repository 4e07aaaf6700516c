// SPDX-License-Identifier: MIT
#include "app/search/collection_navigation_controller.h"

#include <wx/bookctrl.h>
#include <wx/weakref.h>

#include <exception>
#include <utility>

#include "app/library/subscription_controller.h"
#include "app/main_frame.h"
#include "app/search/collection_results.h"
#include "app/search/request_guard.h"
#include "app/search/result_pages.h"
#include "base/threads.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "services/sign_in/signed_in_service.h"
#include "services/sign_in/youtube_auth.h"
#include "services/youtube/search.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/navigation_controller.h"
#include "utils/error_logger.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/media_items.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

constexpr const char* LIBRARY_SEARCH_TYPE = "library";

/// The failure page of a lookup that met a sign-in the token endpoint refused for good.
Record ended_sign_in_page() { return Record{{"error", services::SIGN_IN_ENDED_ERROR}}; }

/// An item's type ("playlist", a code) as a sentence of the current language names it.
std::string type_in_sentence(const std::string& type) {
  if (type.empty()) return _("not_applicable");
  if (type == "playlist") return _("type_name_playlist");
  if (type == "channel") return _("type_name_channel");
  if (type == "video") return _("type_name_video");
  return type;
}

Record error_page(const char* error) {
  Record page = services::make_page();
  page["error"] = error;
  return page;
}

std::optional<std::string> trimmed_id(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string id(utf8::strip(*value));
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

ViewSnapshot ViewSnapshot::from_previous(const PreviousView& previous) {
  ViewSnapshot snapshot;
  snapshot.state = previous.view_state;
  snapshot.title = previous.display_title;
  snapshot.items = previous.items;
  snapshot.count = previous.count;
  snapshot.search_query = previous.search_query;
  snapshot.search_type = previous.search_type;
  return snapshot;
}

bool should_reveal_result_page(const wxWindow* current_page, const wxWindow* request_page,
                               const wxWindow* result_page) {
  if (request_page == nullptr) return true;
  return current_page == request_page || current_page == result_page;
}

CollectionNavigationController::CollectionNavigationController(MainFrame& frame,
                                                               std::shared_ptr<Dispatcher> dispatcher)
    : frame_(frame), dispatcher_(std::move(dispatcher)) {}

// ---- Requests and snapshots ------------------------------------------------------------

long long CollectionNavigationController::begin_view_request() {
  (void)frame_.cancel_pending_requests();
  return frame_.request_guard()->begin(MEDIA_VIEW_REQUEST);
}

ViewSnapshot CollectionNavigationController::view_snapshot() const {
  const ui::ShownView& view = frame_.shown_view();
  ui::VideoListCtrl* list = frame_.results_list();
  ViewSnapshot snapshot;
  snapshot.state = view.view_state;
  snapshot.title = view.display_title;
  snapshot.items = list->media_items();
  snapshot.count = list->GetItemCount();
  snapshot.search_query = view.search_query;
  snapshot.search_type = view.search_type;
  snapshot.page = WindowToken<wxWindow>(frame_.notebook()->GetCurrentPage());
  snapshot.focus_state = frame_.capture_list_restore_state(frame_.video_list_ctrl());
  snapshot.next_page_token = frame_.next_page_token();
  snapshot.library_section = view.library_collection_section;
  snapshot.library_collection_id = view.library_collection_id;
  snapshot.collection_context = view.collection_context;
  return snapshot;
}

bool CollectionNavigationController::when_signed_in(
    std::function<void(CollectionNavigationController&, bool signed_in)> then) {
  // Only the newest action that waited goes on, and only while no list-replacing request (a
  // search, Back, another collection) began meanwhile.
  const std::uint64_t ticket = ++sign_in_ticket_;
  const long long view = frame_.request_guard()->current(MEDIA_VIEW_REQUEST);
  const std::shared_ptr<services::YoutubeSearcher> searcher = frame_.services().searcher;
  // Without a searcher no sign-in can come: the answer is none at once.
  std::function<std::shared_ptr<const services::ApiReadService>()> source;
  if (searcher) source = [searcher] { return searcher->signed_in_service(); };
  const int refused_before = services::YouTubeAuthManager::refused_sign_ins();
  return services::with_signed_in_service(
      source, dispatcher_,
      [weak = weak_from_this(), then = std::move(then), ticket, view,
       refused_before](std::shared_ptr<const services::ApiReadService> service) {
        const auto self = weak.lock();
        if (!self || !self->frame_.is_alive()) return;
        if (ticket != self->sign_in_ticket_ || !self->is_current(view)) return;
        // The wait renewed the token and the account refused it for good: the auth manager has
        // ended the sign-in and said so, and the action says nothing more.
        if (!service && services::YouTubeAuthManager::refused_sign_ins() != refused_before) return;
        then(*self, service != nullptr);
      });
}

bool CollectionNavigationController::is_current(long long generation) const {
  return frame_.request_guard()->is_current(MEDIA_VIEW_REQUEST, generation);
}

void CollectionNavigationController::post(std::function<void(CollectionNavigationController&)> task) {
  dispatcher_->post([weak = weak_from_this(), task = std::move(task)] {
    const auto self = weak.lock();
    if (self && self->frame_.is_alive()) task(*self);
  });
}

void CollectionNavigationController::push_previous_view(const ViewSnapshot& previous) {
  const ui::ShownView& view = frame_.shown_view();
  ui::HistoryPush push(previous.state && !previous.state->empty() ? *previous.state : view.view_state,
                       previous.title && !previous.title->empty() ? *previous.title : view.display_title,
                       previous.items ? *previous.items : frame_.results_list()->media_items(),
                       previous.count);
  push.search_query = previous.search_query;
  push.search_type = previous.search_type;
  push.focus_state = previous.focus_state;
  push.next_page_token = previous.next_page_token;
  push.library_section = previous.library_section;
  push.library_collection_id = previous.library_collection_id;
  push.collection_context = previous.collection_context;
  frame_.push_to_history(push);
}

void CollectionNavigationController::reveal_search_page(const ViewSnapshot& previous) {
  wxWindow* search_page = frame_.search_page_panel();
  if (should_reveal_result_page(frame_.notebook()->GetCurrentPage(), previous.page.get(), search_page))
    frame_.focus_tab("search");
}

std::optional<std::string> CollectionNavigationController::origin_page(const ViewSnapshot& previous) const {
  // Asked from the Search page itself (or from nowhere known), the view is the page's own.
  const wxWindow* page = previous.page.get();
  if (page == nullptr || page == frame_.search_page_panel()) return std::nullopt;
  return frame_.page_name(page);
}

void CollectionNavigationController::focus_list_when_shown() {
  ui::VideoListCtrl* list = frame_.results_list();
  if (list->GetItemCount() == 0 || frame_.notebook()->GetCurrentPage() != frame_.search_page_panel()) return;
  dispatcher_->post([window = wxWeakRef<wxWindow>(list), set = set_focus_] {
    if (!is_window_alive(window)) return;
    if (set) {
      set(window.get());
    } else {
      window->SetFocus();
    }
  });
}

void CollectionNavigationController::restore_back_button() {
  frame_.enable_back_button(!frame_.navigation_history().empty());
}

void CollectionNavigationController::send_to_settings(const std::string& message) {
  frame_.speak(message);
  frame_.focus_sign_in();
}

// ---- Playlists and channels ------------------------------------------------------------

void CollectionNavigationController::open_collection(const Record& item_data) {
  const Record item = clean_media_item_text(item_data);
  if (get_string(item, "library_special") == "liked_videos") {
    const Record* title = find_value(item, "title");
    const std::string id = get_text_if_set(item, "id");
    fetch_liked(clean_display_string(title ? *title : Record(), _("library_liked_playlist_title")),
                id.empty() ? std::nullopt : std::optional<std::string>(id));
    return;
  }
  const std::string item_id = get_text_if_set(item, "id");
  const std::string item_type = get_string(item, "type");
  const Record* title = find_value(item, "title");
  const std::string shown_title = clean_display_string(title ? *title : Record(), _("unknown_title"));
  if (!item_id.empty() && (item_type == "playlist" || item_type == "channel")) {
    fetch_collection(item_id, item_type, shown_title, item);
    return;
  }
  frame_.speak(_("cannot_fetch_collection", {{"type", type_in_sentence(item_type)}}));
}

void CollectionNavigationController::fetch_collection(const std::string& item_id,
                                                      const std::string& collection_type,
                                                      const std::string& collection_title) {
  fetch_collection(item_id, collection_type, std::optional<std::string>(collection_title), Record::object());
}

void CollectionNavigationController::fetch_collection(const std::string& item_id,
                                                      const std::string& collection_type,
                                                      const std::optional<std::string>& title,
                                                      const Record& source_item) {
  const std::string shown_title = title ? clean_display_text(*title) : _("not_applicable");
  (void)when_signed_in([item_id, collection_type, shown_title, source_item](
                           CollectionNavigationController& self, bool signed_in) {
    if (signed_in) {
      self.start_collection_fetch(item_id, collection_type, shown_title, source_item);
    } else {
      // Said as every action that needs the account says it: the list can be opened once
      // signed in.
      self.send_to_settings(_("login_required"));
    }
  });
}

void CollectionNavigationController::start_collection_fetch(const std::string& item_id,
                                                            const std::string& collection_type,
                                                            const std::string& shown_title,
                                                            const Record& source_item) {
  const std::shared_ptr<services::YoutubeSearcher> searcher = frame_.services().searcher;
  const std::string fetching =
      _("fetching_collection", {{"type", type_in_sentence(collection_type)}, {"title", shown_title}});
  frame_.speak(fetching);
  frame_.update_status_bar(fetching);
  frame_.enable_back_button(false);
  ViewSnapshot previous = view_snapshot();
  const long long generation = begin_view_request();
  // Leaving the view (Back, a search, another collection) calls the reading off.
  std::shared_ptr<const Cancellation> cancellation = frame_.request_guard()->cancellation(MEDIA_VIEW_REQUEST);
  const bool owned = is_set(source_item, "library_owned");

  auto deliver = [weak = weak_from_this(), generation, collection_type, shown_title,
                  previous = std::move(previous)](CollectionResult collection, bool sign_in_ended = false) {
    return [weak, generation, collection_type, shown_title, previous, collection = std::move(collection),
            sign_in_ended] {
      const auto self = weak.lock();
      if (self && self->frame_.is_alive())
        self->apply_collection(generation, collection, collection_type, shown_title, previous, sign_in_ended);
    };
  };
  try {
    spawn("CollectionFetch-" + item_id, [searcher, dispatcher = dispatcher_, item_id, collection_type, owned,
                                         shown_title, deliver, cancellation] {
      const CancellationScope scope(cancellation);
      Record package;
      bool sign_in_ended = false;
      try {
        services::DetailsOutcome details = searcher->get_item_details(item_id, collection_type);
        sign_in_ended = details.sign_in_ended;
        if (details) {
          package = std::move(*details);
          // Ownership comes from the row it was opened from, never from the details.
          package["library_owned"] = owned;
        }
      } catch (...) {
        // Shown as a collection that could not be loaded: Back comes back and the user hears it.
        ErrorLogger::exception("Collection request failed for " + collection_type);
        package = nullptr;
      }
      // Made ready here, so a long collection costs the GUI thread no pass over its entries.
      dispatcher->post(
          deliver(prepare_collection_result(package, collection_type, shown_title), sign_in_ended));
    });
  } catch (...) {
    ErrorLogger::exception("Collection request could not start");
    dispatcher_->post(deliver(prepare_collection_result(Record(), collection_type, shown_title)));
  }
}

void CollectionNavigationController::apply_collection(long long generation, CollectionResult collection,
                                                      const std::string& collection_type,
                                                      const std::string& title, const ViewSnapshot& previous,
                                                      bool sign_in_ended) {
  if (!is_current(generation)) return;
  show_collection(std::move(collection), collection_type, title, previous, sign_in_ended);
}

void CollectionNavigationController::display_collection(const Record& item_details,
                                                        const std::string& collection_type,
                                                        const std::string& original_collection_title,
                                                        const PreviousView& previous) {
  display_collection(item_details, collection_type, original_collection_title,
                     ViewSnapshot::from_previous(previous));
}

void CollectionNavigationController::display_collection(const Record& package,
                                                        const std::string& collection_type,
                                                        const std::string& original_title,
                                                        const ViewSnapshot& previous) {
  show_collection(prepare_collection_result(package, collection_type, original_title), collection_type,
                  original_title, previous);
}

void CollectionNavigationController::show_collection(CollectionResult collection,
                                                     const std::string& collection_type,
                                                     const std::string& original_title,
                                                     const ViewSnapshot& previous, bool sign_in_ended) {
  if (!collection.loaded_any()) {
    report_read_failure(sign_in_ended ? ended_sign_in_page() : Record::object(),
                        _("could_not_load_collection",
                          {{"type", type_in_sentence(collection_type)}, {"title", original_title}}));
    if (collection.incomplete && !sign_in_ended)
      frame_.speak(_("collection_incomplete", {{"title", original_title}}));
    return;
  }
  push_previous_view(previous);
  reveal_search_page(previous);
  ui::ShownView& view = frame_.shown_view();
  view.origin_page = origin_page(previous);
  view.view_state = collection_type + "_contents";
  view.display_title = collection.title;
  view.library_collection_section.reset();
  view.library_collection_id.reset();
  view.collection_context = collection.context();
  const std::size_t count = collection.entries.size();
  frame_.set_media_items(std::move(collection.entries));
  frame_.set_next_page_token(std::nullopt);
  frame_.speak(counted(tr_key("displaying_items"), tr_key("displaying_items_one"),
                       static_cast<long long>(count), {{"title", collection.title}}));
  if (collection.incomplete) frame_.speak(_("collection_incomplete", {{"title", collection.title}}));
  focus_list_when_shown();
  restore_back_button();
  frame_.update_status_bar();
}

void CollectionNavigationController::report_read_failure(const Record& page, const std::string& sentence,
                                                         bool status_bar_shows_it) {
  const services::ReadFailureNotice notice = services::read_failure_notice(page, sentence);
  if (!notice.spoken.empty()) frame_.speak(notice.spoken);
  restore_back_button();
  // The ended sign-in, said by the auth manager, is always what the status bar shows.
  if (status_bar_shows_it || notice.spoken.empty()) {
    frame_.update_status_bar(notice.shown);
  } else {
    frame_.update_status_bar();
  }
}

// ---- Liked videos ----------------------------------------------------------------------

void CollectionNavigationController::fetch_liked(const std::string& collection_title,
                                                 const std::optional<std::string>& playlist_id) {
  const std::shared_ptr<services::YoutubeSearcher> searcher = frame_.services().searcher;
  // Whether anyone is signed in is asked by the worker: that may wait for a token refresh.
  if (!searcher) {
    send_to_settings(_("library_login_required"));
    return;
  }
  const std::string loading = _("library_status_loading");
  frame_.speak(loading);
  frame_.update_status_bar(loading);
  frame_.enable_back_button(false);
  ViewSnapshot previous = view_snapshot();
  const std::optional<std::string> collection_id = trimmed_id(playlist_id);
  const long long generation = begin_view_request();
  frame_.set_loading_more_batch(true);

  auto deliver = [weak = weak_from_this(), generation, collection_title,
                  previous = std::move(previous)](Record result) {
    return [weak, generation, collection_title, previous, result = std::move(result)] {
      const auto self = weak.lock();
      if (self && self->frame_.is_alive()) self->apply_liked(generation, result, collection_title, previous);
    };
  };
  auto with_id = [collection_id](Record result) {
    if (!result.is_object()) result = Record::object();
    result["_collection_id"] = collection_id ? Record(*collection_id) : Record(nullptr);
    return result;
  };
  try {
    spawn("LikedVideosCollectionFetch",
          [searcher, dispatcher = dispatcher_, collection_id, deliver, with_id] {
            Record result;
            try {
              // Here, off the GUI thread, the auth manager may refresh an expired token, which
              // the account may refuse for good: the sign-in then ended (and was said).
              const int refused_before = services::YouTubeAuthManager::refused_sign_ins();
              if (!searcher->ensure_valid_session()) {
                result = services::YouTubeAuthManager::refused_sign_ins() != refused_before
                             ? ended_sign_in_page()
                             : error_page("login_required");
              } else if (collection_id) {
                result = searcher->get_playlist_video_items_page(*collection_id, LIBRARY_RESULTS_PER_PAGE);
              } else {
                result = searcher->get_library_items(services::YoutubeSearcher::LIBRARY_SECTION_LIKED,
                                                     LIBRARY_RESULTS_PER_PAGE);
              }
            } catch (...) {
              // Shown as a failed page: the loading flag and Back come back, the user hears it.
              ErrorLogger::exception("Liked videos request failed");
              result = error_page("unexpected");
            }
            dispatcher->post(deliver(with_id(std::move(result))));
          });
  } catch (...) {
    ErrorLogger::exception("Liked videos request could not start");
    dispatcher_->post(deliver(with_id(error_page("unexpected"))));
  }
}

void CollectionNavigationController::apply_liked(long long generation, const Record& result,
                                                 const std::string& title, const ViewSnapshot& previous) {
  if (!is_current(generation)) return;
  display_liked(result, title, previous);
}

void CollectionNavigationController::display_liked(const Record& result, const std::string& collection_title,
                                                   const PreviousView& previous) {
  display_liked(result, collection_title, ViewSnapshot::from_previous(previous));
}

void CollectionNavigationController::display_liked(const Record& result, const std::string& title,
                                                   const ViewSnapshot& previous) {
  const Record* requested = find_value(result, "_collection_id");
  const std::optional<std::string> collection_id = trimmed_id(
      requested && !requested->is_null() ? std::optional<std::string>(to_text(*requested)) : std::nullopt);
  frame_.set_loading_more_batch(false);
  ResultPage page = prepare_result_page(nullptr, result);
  if (page.loaded_any()) {
    push_previous_view(previous);
    reveal_search_page(previous);
    ui::ShownView& view = frame_.shown_view();
    view.origin_page = origin_page(previous);
    view.view_state = std::string(ui::VIEW_LIBRARY_LIKED_VIDEOS);
    view.display_title = title;
    view.library_collection_section = std::string(ui::LIBRARY_SECTION_LIKED);
    view.library_collection_id = collection_id;
    view.search_query = title;
    view.search_type = LIBRARY_SEARCH_TYPE;
    view.collection_context = Record{{"type", "playlist"},
                                     {"id", collection_id ? Record(*collection_id) : Record(nullptr)},
                                     {"title", title}};
    const std::size_t count = page.items.size();
    frame_.set_media_items(page.items);
    frame_.set_next_page_token(page.next_page_token_text());
    frame_.speak(counted(tr_key("displaying_items"), tr_key("displaying_items_one"),
                         static_cast<long long>(count), {{"title", title}}));
    focus_list_when_shown();
  } else {
    frame_.set_next_page_token(previous.next_page_token);
    const bool failed = page.error && is_set(*page.error);
    report_read_failure(result, _(failed ? "library_status_error" : "library_status_empty"));
    return;
  }
  restore_back_button();
  frame_.update_status_bar();
}

// ---- Go to channel ---------------------------------------------------------------------

void CollectionNavigationController::go_to_channel(const Record& item_data) {
  const Record item = clean_media_item_text(item_data);
  const std::string type = get_string(item, "type", "video");
  if (type != "video" && type != "playlist") {
    frame_.speak(_("details_not_available"));
    return;
  }
  (void)when_signed_in([item](CollectionNavigationController& self, bool signed_in) {
    if (signed_in) {
      self.start_channel_search(item);
    } else {
      self.send_to_settings(_("login_required"));
    }
  });
}

void CollectionNavigationController::start_channel_search(const Record& item) {
  const std::shared_ptr<services::YoutubeSearcher> searcher = frame_.services().searcher;
  const Record* title_value = find_value(item, "title");
  const std::string title = clean_display_string(title_value ? *title_value : Record(), _("not_applicable"));
  const std::string fetching = _("fetching_item_channel", {{"title", title}});
  frame_.speak(fetching);
  frame_.update_status_bar(fetching);
  frame_.enable_back_button(false);
  ViewSnapshot previous = view_snapshot();
  const long long generation = begin_view_request();
  go_to_channel_generation_ = generation;
  std::shared_ptr<const Cancellation> cancellation = frame_.request_guard()->cancellation(MEDIA_VIEW_REQUEST);

  const std::weak_ptr<CollectionNavigationController> weak = weak_from_this();
  auto failed = [weak, generation](bool sign_in_ended = false) {
    return [weak, generation, sign_in_ended] {
      const auto self = weak.lock();
      if (self) self->report_go_to_channel_failed(generation, sign_in_ended);
    };
  };
  auto found = [weak, generation, previous = std::move(previous)](Record package, std::string channel_title,
                                                                  bool sign_in_ended) {
    // Made ready on the worker, as a fetched collection is.
    CollectionResult collection = prepare_collection_result(package, "channel", channel_title);
    return [weak, generation, previous, collection = std::move(collection),
            channel_title = std::move(channel_title), sign_in_ended] {
      const auto self = weak.lock();
      if (self && self->frame_.is_alive())
        self->apply_collection(generation, collection, "channel", channel_title, previous, sign_in_ended);
    };
  };
  try {
    spawn("GoToItemChannel", [searcher, dispatcher = dispatcher_, item, failed, found, cancellation] {
      const CancellationScope scope(cancellation);
      try {
        bool sign_in_ended = false;
        std::optional<Record> channel;
        const Record* own_id = find_value(item, "channel_id");
        if (const std::optional<std::string> id = youtube_channel_id(own_id ? *own_id : Record())) {
          const Record* name = find_value(item, "channel");
          channel = Record{{"id", *id},
                           {"title", clean_display_string(name ? *name : Record(), _("type_channel"))},
                           {"type", "channel"}};
        } else {
          channel = resolve_item_channel_from_details(
              [&searcher, &sign_in_ended](const std::string& reference, const std::string& type) {
                services::DetailsOutcome lookup = searcher->get_item_details(reference, type, true, 1);
                sign_in_ended = sign_in_ended || lookup.sign_in_ended;
                return std::optional<services::ItemDetails>(std::move(lookup));
              },
              item);
        }
        if (!channel || channel->empty()) {
          dispatcher->post(failed(sign_in_ended));
          return;
        }
        const std::string channel_id = get_string(*channel, "id");
        services::DetailsOutcome details = searcher->get_item_details(channel_id, "channel", true);
        std::string channel_title = get_string(*channel, "title");
        if (channel_title.empty()) channel_title = _("type_channel");
        dispatcher->post(
            found(details ? std::move(*details) : Record(), std::move(channel_title), details.sign_in_ended));
      } catch (...) {
        // Reported like a channel that could not be found: Back comes back.
        ErrorLogger::exception("Channel request failed");
        dispatcher->post(failed());
      }
    });
  } catch (...) {
    ErrorLogger::exception("Channel request could not start");
    dispatcher_->post(failed());
  }
}

void CollectionNavigationController::on_go_to_channel_failed() {
  // Without a generation of its own the report counts as the newest go-to-channel request's.
  report_go_to_channel_failed(go_to_channel_generation_);
}

void CollectionNavigationController::report_go_to_channel_failed(std::optional<long long> generation,
                                                                 bool sign_in_ended) {
  if (generation && !is_current(*generation)) return;
  if (!frame_.is_alive()) return;
  report_read_failure(sign_in_ended ? ended_sign_in_page() : Record::object(),
                      _("could_not_fetch_item_channel"), true);
}

}  // namespace vt::app
