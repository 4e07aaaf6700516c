// SPDX-License-Identifier: MIT
#include "services/youtube/search.h"

#include <charconv>
#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "base/threads.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "services/youtube/api.h"
#include "services/youtube/library.h"
#include "services/youtube/read.h"
#include "utils/media_navigation.h"

namespace vt::services {

namespace {

/// The API refused because the day's request quota of the program's client is spent: no
/// retry helps until it renews, and the status alone (403) would not tell the user so.
bool quota_spent(const ApiHttpError& error) {
  const std::string reason = api_error_reason(error.body());
  return reason == "quotaExceeded" || reason == "dailyLimitExceeded";
}

PageResult failure_page(const char* error) {
  PageResult page = make_page();
  page["error"] = error;
  return page;
}

/// The configured bound as a whole number; 20 when it is missing or no number.
Record cache_bound(const Record& configured) {
  if (configured.is_number()) return configured;
  if (configured.is_string()) {
    const std::string_view text = utf8::strip(configured.get_ref<const std::string&>());
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  return config::MAX_SEARCH_CACHE_ENTRIES;
}

}  // namespace

std::shared_ptr<YoutubeSearcher> YoutubeSearcher::create(
    SpeakCallback speak_callback, std::shared_ptr<const ApiReadService> youtube_service,
    SearcherOptions options) {
  return std::shared_ptr<YoutubeSearcher>(
      new YoutubeSearcher(std::move(speak_callback), std::move(youtube_service), std::move(options)));
}

YoutubeSearcher::YoutubeSearcher(SpeakCallback speak_callback,
                                 std::shared_ptr<const ApiReadService> youtube_service,
                                 SearcherOptions options)
    : speak_(speak_callback ? std::move(speak_callback) : SpeakCallback([](const std::string&) {})),
      dispatcher_(options.dispatcher ? std::move(options.dispatcher) : std::make_shared<SyncDispatcher>()),
      auth_(std::move(options.auth)),
      youtube_service_(youtube_service),
      cache_(cache_bound(options.max_cache_entries), options.clock),
      details_service_(youtube_service, options.clock),
      channel_resolver_(youtube_service),
      item_details_service_(
          youtube_service,
          [this](const std::vector<std::string>& ids) { return get_bulk_video_details(ids); }, options.clock),
      search_service_(
          youtube_service,
          [this](const std::vector<std::string>& ids) { return get_bulk_video_details(ids); },
          [this](const std::vector<std::string>& ids) { return get_bulk_channel_details(ids); },
          [this](const std::vector<std::string>& ids) { return get_bulk_playlist_details(ids); },
          options.clock),
      search_request_executor_(search_service_,
                               [this](const std::string& item_reference, const std::string& item_type) {
                                 return get_item_details(item_reference, item_type, true, 0);
                               }) {
  LibraryServiceContext context{
      youtube_service, speak_, [this] { return ensure_valid_session(); },
      [this](const std::vector<std::string>& ids) { return get_bulk_video_details(ids); },
      [this](const std::vector<std::string>& ids) { return get_bulk_channel_details(ids); }};
  const LibraryServiceFactory library = options.library ? options.library : YouTubeLibraryService::factory();
  library_service_ = library(std::move(context));
  if (!library_service_) library_service_ = std::make_unique<YouTubeLibraryService>(LibraryServiceContext{});
  if (config::DEBUG_SEARCHER) print_line("YoutubeSearcher (API version) initialized.");
}

std::shared_ptr<const ApiReadService> YoutubeSearcher::youtube_service() const {
  std::lock_guard lock(state_mutex_);
  return youtube_service_;
}

void YoutubeSearcher::set_youtube_service(std::shared_ptr<const ApiReadService> service) {
  bool changed = false;
  {
    std::lock_guard lock(state_mutex_);
    changed = service != youtube_service_;
    youtube_service_ = service;
  }
  details_service_.set_youtube_service(service);
  channel_resolver_.set_youtube_service(service);
  item_details_service_.set_youtube_service(service);
  search_service_.set_youtube_service(service);
  library_service_->set_youtube_service(service);
  // Pages and packages read with another account's service must not be served to this one.
  if (changed) clear_cache();
}

bool YoutubeSearcher::ensure_valid_session() {
  if (!auth_) return youtube_service() != nullptr;
  std::shared_ptr<const ApiReadService> service = auth_();
  if (!service) return false;
  set_youtube_service(std::move(service));
  return true;
}

std::shared_ptr<const ApiReadService> YoutubeSearcher::signed_in_service() {
  return ensure_valid_session() ? youtube_service() : nullptr;
}

void YoutubeSearcher::clear_cache() {
  cache_.clear();
  set_next_page_token(std::nullopt);
  if (config::DEBUG_SEARCHER) print_line("YoutubeSearcher cache cleared.");
}

void YoutubeSearcher::store_cache_entry(const std::string& cache_key, Record data) {
  cache_.put(cache_key, std::make_shared<const Record>(std::move(data)));
}

std::optional<std::string> YoutubeSearcher::next_page_token() const {
  std::lock_guard lock(state_mutex_);
  return next_page_token_;
}

void YoutubeSearcher::set_next_page_token(std::optional<std::string> token) {
  std::lock_guard lock(state_mutex_);
  next_page_token_ = std::move(token);
}

std::string YoutubeSearcher::search_cache_key(const std::string& query, const std::string& search_type,
                                              int num_to_fetch,
                                              const std::optional<std::string>& page_token) {
  return "api_search_" + query + "_" + search_type + "_" + std::to_string(num_to_fetch) + "_" +
         page_token.value_or("");
}

void YoutubeSearcher::post_speech(std::string text) {
  // The same way as the page it comes before, so it is still said first.
  dispatcher_->post_before_paint([speak = speak_, text = std::move(text)] { speak(text); });
}

void YoutubeSearcher::post_page(const PageCallback& callback, const Liveness& alive, PageResult page) {
  if (!callback) return;
  // Ahead of the layout and painting the search's start left pending: its rows show in the
  // first frame drawn after they came, as a program with nothing else to draw would show them.
  dispatcher_->post_before_paint([callback, alive, page = std::move(page)]() mutable {
    if (alive && !alive()) return;  // the window that asked has closed
    callback(std::move(page));
  });
}

void YoutubeSearcher::perform_search(const std::string& query, const std::string& search_type,
                                     int num_to_fetch, const std::optional<std::string>& page_token,
                                     PageCallback callback, Liveness alive,
                                     std::shared_ptr<const Cancellation> cancellation) {
  if (cancellation) {
    // A search called off is over for its asker: neither its page nor its failure follows.
    alive = [alive = std::move(alive), cancellation] {
      return !cancellation->cancelled() && (!alive || alive());
    };
  }
  if (!ensure_valid_session()) {
    speak_(_("login_required"));
    post_page(callback, alive, make_page());
    return;
  }
  const std::string key = search_cache_key(query, search_type, num_to_fetch, page_token);
  if (const ExpiringCache::Value cached = cache_.get(key, config::SEARCH_CACHE_TIMEOUT_SECONDS)) {
    if (config::DEBUG_SEARCHER) print_line("CACHE HIT (API SEARCH): ", query);
    post_page(callback, alive, *cached);
    return;
  }
  search_thread_.run([self = shared_from_this(), query, search_type, num_to_fetch, page_token, key,
                      callback = std::move(callback), alive = std::move(alive),
                      cancellation = std::move(cancellation)] {
    // Calling the search off stops its transfer and its repeats on this thread.
    const CancellationScope scope(cancellation);
    self->search_worker(query, search_type, num_to_fetch, page_token, key, callback, alive);
  });
}

void YoutubeSearcher::search_worker(const std::string& query, const std::string& search_type,
                                    int num_to_fetch, const std::optional<std::string>& page_token,
                                    const std::string& cache_key, const PageCallback& callback,
                                    const Liveness& alive) {
  std::optional<PageResult> failure;
  std::string spoken;
  try {
    SearchRequestResult result =
        search_request_executor_.execute(query, search_type, num_to_fetch, page_token);
    // A page finished while the search was called off may lack what the call stopped: it is
    // neither kept nor delivered.
    if (current_work_cancelled()) return;
    if (!result.is_direct && (!page_token || page_token->empty()))
      store_cache_entry(cache_key, result.payload);
    post_page(callback, alive, std::move(result.payload));
    return;
  } catch (const ApiHttpError& error) {
    print_line("API Error in perform_search for '", query, "': ", http_error_details(error));
    spoken =
        quota_spent(error) ? _("search_failed_quota") : _("search_failed_api", {{"status", error.status()}});
    failure = failure_page("api_error");
  } catch (const std::exception& error) {
    print_line("General Error in perform_search for '", query, "': ", error.what());
    // A service that did not answer in time is no unexpected error: the user may try again.
    const auto* read = dynamic_cast<const ApiReadFailure*>(&error);
    const auto* known = dynamic_cast<const Error*>(&error);
    if (read != nullptr && read->sign_in_refused()) {
      // The auth manager has ended the sign-in and said so; the page carries why it is empty.
      failure = failure_page(SEARCH_SIGN_IN_REFUSED_ERROR);
    } else if ((read != nullptr && read->timed_out()) ||
               (known != nullptr && known->kind() == ErrorKind::Timeout)) {
      spoken = _("search_timed_out");
      failure = failure_page(SEARCH_TIMEOUT_ERROR);
    } else {
      spoken = _("search_failed_unexpected");
      failure = failure_page("request_failed");
    }
  }
  // The page carries the sentence said of it, so what shows the failure shows what was heard.
  if (!spoken.empty()) (*failure)["message"] = spoken;
  // Speech first, so the failure is heard before the list shows the empty page. Nothing at
  // all goes out for a window that has closed meanwhile.
  dispatcher_->post([speak = speak_, spoken, callback, alive, page = std::move(*failure)]() mutable {
    if (alive && !alive()) return;
    if (!spoken.empty()) speak(spoken);
    if (callback) callback(std::move(page));
  });
}

DetailsOutcome YoutubeSearcher::get_item_details(const std::string& item_url_or_id,
                                                 const std::string& item_type_hint, bool is_direct_call,
                                                 int max_results) {
  // A lookup called off (a link search cancelled while its details load) is over for the user:
  // whatever it meets afterwards, the failure its cancellation caused included, goes unsaid.
  const auto say = [this](const std::string& text) {
    if (!current_work_cancelled()) speak_(text);
  };
  const auto post_said = [this](std::string text) {
    if (!current_work_cancelled()) post_speech(std::move(text));
  };
  if (!ensure_valid_session()) {
    say(_("login_required"));
    return std::nullopt;
  }
  const std::string& reference = item_url_or_id;
  const std::string& hint = item_type_hint;
  std::string actual_id;
  if (is_youtube_url(reference)) {
    actual_id = extract_youtube_id(reference, hint).value_or("");
    // Only the id after "/channel/" is an id: a name in a link's path is looked up as the name
    // it is, also one that looks like an id ("/user/UCBerkeley").
    const bool named =
        hint == "channel" && youtube_channel_reference_form(reference) != ChannelReferenceForm::id;
    if (hint == "channel" && !actual_id.empty() && (named || !is_channel_id(actual_id))) {
      const auto resolved = resolve_channel_id_from_reference(reference);
      if (!resolved) {
        say(_("channel_not_found"));
        return std::nullopt;
      }
      actual_id = *resolved;
    }
    if (actual_id.empty()) {
      const bool named_channel = reference.find("/c/") != std::string::npos ||
                                 reference.find("/user/") != std::string::npos ||
                                 reference.find("/@") != std::string::npos;
      if (hint == "channel" && named_channel) {
        say(_("resolving_channel"));
        const auto resolved = resolve_channel_id_from_reference(reference);
        if (!resolved) {
          say(_("channel_not_found"));
          return std::nullopt;
        }
        say(_("channel_resolved"));
        actual_id = *resolved;
      } else {
        say(_("link_not_recognized"));
        return std::nullopt;
      }
    }
  } else {
    actual_id = reference;
  }
  if (hint == "channel" && !actual_id.empty() && !is_channel_id(actual_id)) {
    const auto resolved = resolve_channel_id_from_reference(actual_id);
    if (!resolved) {
      say(_("channel_not_found"));
      return std::nullopt;
    }
    actual_id = *resolved;
  }

  const std::string key = "api_details_" + actual_id + "_" + hint;
  if (!is_direct_call) {
    if (const ExpiringCache::Value cached = cache_.get(key, config::DETAILS_CACHE_TIMEOUT_SECONDS)) {
      if (config::DEBUG_SEARCHER) print_line("CACHE HIT (API DETAILS): ", actual_id);
      return *cached;
    }
  }
  try {
    ItemDetails package = item_details_service_.get(actual_id, hint, reference, max_results);
    // A package cut short is not kept: the next opening reads the collection again.
    if (!is_direct_call && !is_set(package, ENTRIES_INCOMPLETE_KEY)) store_cache_entry(key, package);
    return package;
  } catch (const ApiHttpError& error) {
    print_line("API Error in get_item_details for '", actual_id, "': ", http_error_details(error));
    post_said(quota_spent(error) ? _("details_failed_quota")
                                 : _("details_failed_api", {{"status", error.status()}}));
  } catch (const std::exception& error) {
    print_line("General Error in get_item_details for '", actual_id, "': ", error.what());
    // A sign-in refused for good was said once, by the auth manager, as it ended it.
    if (current_failure_ends_sign_in()) return DetailsOutcome::ended_sign_in();
    post_said(_("details_failed_unexpected"));
  }
  return std::nullopt;
}

void YoutubeSearcher::invalidate_item_details(const std::string& item_id, const std::string& item_type_hint) {
  const std::string id(utf8::strip(item_id));
  std::string hint(utf8::strip(item_type_hint));
  if (hint.empty()) hint = "video";
  if (id.empty()) return;
  cache_.discard("api_details_" + id + "_" + hint);
}

PageResult YoutubeSearcher::get_library_items(const std::string& section, int max_results,
                                              const std::optional<std::string>& page_token) {
  return library_service_->get_items(section, max_results, page_token);
}

PageResult YoutubeSearcher::get_playlist_video_items_page(const std::string& playlist_id, int max_results,
                                                          const std::optional<std::string>& page_token) {
  return library_service_->get_playlist_page(playlist_id, max_results, page_token);
}

std::optional<Record> YoutubeSearcher::get_liked_videos_playlist_item() {
  return library_service_->get_liked_playlist_item();
}

BulkVideoDetails YoutubeSearcher::get_bulk_video_details(const std::vector<std::string>& video_ids) const {
  return details_service_.get_videos(video_ids);
}

BulkChannelDetails YoutubeSearcher::get_bulk_channel_details(
    const std::vector<std::string>& channel_ids) const {
  return details_service_.get_channels(channel_ids);
}

BulkPlaylistDetails YoutubeSearcher::get_bulk_playlist_details(
    const std::vector<std::string>& playlist_ids) const {
  return details_service_.get_playlists(playlist_ids);
}

}  // namespace vt::services
