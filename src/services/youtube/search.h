// SPDX-License-Identifier: MIT
// YoutubeSearcher: the one object through which the program reads YouTube. It owns the bulk
// details service, the channel resolver, the item details service, the search service, the
// request executor and the library service, keeps them on one Data API service object, and
// holds one expiring cache for first search pages (300 s) and detail packages (600 s).
//
// Threads: a search the cache cannot answer runs on a "YouTubeSearch" worker (one kept thread,
// so a search does not wait for a new thread to start; a search given while another runs gets a
// thread of its own), which posts its page and any spoken failure through the Dispatcher; a page
// for a window that is gone is dropped. Detail lookups and library pages run on the caller's (worker) thread.
// The service object, the cache and next_page_token are shared between threads and guarded here.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/clock.h"
#include "base/dispatcher.h"
#include "base/json.h"
#include "base/threads.h"
#include "core/config.h"
#include "services/youtube/api_read.h"
#include "services/youtube/channel_resolver.h"
#include "services/youtube/details.h"
#include "services/youtube/expiring_cache.h"
#include "services/youtube/item_details.h"
#include "services/youtube/read.h"
#include "services/youtube/search_request.h"
#include "services/youtube/search_service.h"

namespace vt::services {

/// The error code of a search page whose request ran out of time ("api_error" and
/// "request_failed" are the other failures). A failed page that was said also carries
/// "message", the sentence said.
inline constexpr const char* SEARCH_TIMEOUT_ERROR = "timeout";
/// The error code of a search page whose sign-in the token endpoint refused for good: the auth
/// manager ended the sign-in and said so, so the search says nothing more.
inline constexpr const char* SEARCH_SIGN_IN_REFUSED_ERROR = SIGN_IN_ENDED_ERROR;

/// An item lookup: the detail package, or none after a failure. A failure whose read met a
/// sign-in the token endpoint refused for good says so, so that what asked says nothing more.
struct DetailsOutcome : std::optional<ItemDetails> {
  using std::optional<ItemDetails>::optional;
  DetailsOutcome(std::optional<ItemDetails> found)
      : std::optional<ItemDetails>(std::move(found)) {}  // NOLINT
  [[nodiscard]] static DetailsOutcome ended_sign_in() {
    DetailsOutcome lookup;
    lookup.sign_in_ended = true;
    return lookup;
  }
  friend bool operator==(const DetailsOutcome& a, const DetailsOutcome& b) {
    using Found = std::optional<ItemDetails>;
    return a.sign_in_ended == b.sign_in_ended && static_cast<const Found&>(a) == static_cast<const Found&>(b);
  }
  bool sign_in_ended = false;
};

/// Hands a text to the screen reader; callable from any thread.
using SpeakCallback = std::function<void(const std::string& text)>;
/// The auth manager's current authorised service, or null when nobody is signed in.
using AuthenticatedServiceSource = std::function<std::shared_ptr<const ApiReadService>()>;
/// Receives one page on the GUI thread.
using PageCallback = std::function<void(PageResult page)>;
/// Whether the window that asked is still there; checked on the GUI thread before delivery.
using Liveness = std::function<bool()>;

/// The signed-in account's library pages, as the searcher forwards to them.
class LibraryService {
 public:
  virtual ~LibraryService() = default;
  virtual void set_youtube_service(std::shared_ptr<const ApiReadService> service) = 0;
  [[nodiscard]] virtual PageResult get_items(const std::string& section, int max_results,
                                             const std::optional<std::string>& page_token) = 0;
  [[nodiscard]] virtual PageResult get_playlist_page(const std::string& playlist_id, int max_results,
                                                     const std::optional<std::string>& page_token) = 0;
  [[nodiscard]] virtual std::optional<Record> get_liked_playlist_item() = 0;
};

/// What the searcher gives the library service it builds.
struct LibraryServiceContext {
  std::shared_ptr<const ApiReadService> youtube_service;
  SpeakCallback speak;
  std::function<bool()> session_validator;
  DetailsProvider bulk_video_details;
  DetailsProvider bulk_channel_details;
};
using LibraryServiceFactory = std::function<std::unique_ptr<LibraryService>(LibraryServiceContext context)>;

struct SearcherOptions {
  std::shared_ptr<Dispatcher> dispatcher;  ///< required: the GUI thread's
  AuthenticatedServiceSource auth;         ///< none: no auth manager exists yet
  LibraryServiceFactory library;           ///< none: the real YouTubeLibraryService
  std::shared_ptr<const Clock> clock = system_clock();
  Record max_cache_entries = config::MAX_SEARCH_CACHE_ENTRIES;
};

class YoutubeSearcher : public std::enable_shared_from_this<YoutubeSearcher> {
 public:
  static constexpr const char* LIBRARY_SECTION_PLAYLISTS = "playlists";
  static constexpr const char* LIBRARY_SECTION_SAVED_PLAYLISTS = "saved_playlists";
  static constexpr const char* LIBRARY_SECTION_SUBSCRIPTIONS = "subscriptions";
  static constexpr const char* LIBRARY_SECTION_LIKED = "liked";

  /// Searches start workers that keep the searcher alive, so it is always shared.
  [[nodiscard]] static std::shared_ptr<YoutubeSearcher> create(
      SpeakCallback speak_callback, std::shared_ptr<const ApiReadService> youtube_service,
      SearcherOptions options);
  YoutubeSearcher(const YoutubeSearcher&) = delete;
  YoutubeSearcher& operator=(const YoutubeSearcher&) = delete;

  [[nodiscard]] std::shared_ptr<const ApiReadService> youtube_service() const;
  /// Pushes `service` into every child; a different object empties the cache and the token.
  void set_youtube_service(std::shared_ptr<const ApiReadService> service);
  /// True when a usable service exists after asking the auth manager.
  [[nodiscard]] bool ensure_valid_session();
  /// The service after ensure_valid_session; none without a usable sign-in. On the GUI thread
  /// only a service already held counts (see services/sign_in/signed_in_service.h).
  [[nodiscard]] std::shared_ptr<const ApiReadService> signed_in_service();

  /// Runs a search; `callback` gets exactly one page on the GUI thread (unless `alive` says the
  /// asking window is gone by then, or the search was called off through `cancellation`: its
  /// request and repeats then stop, and nothing more of it is heard or delivered). Never blocks
  /// on the network.
  void perform_search(const std::string& query, const std::string& search_type = "videos",
                      int num_to_fetch = 25, const std::optional<std::string>& page_token = std::nullopt,
                      PageCallback callback = nullptr, Liveness alive = nullptr,
                      std::shared_ptr<const Cancellation> cancellation = nullptr);

  /// The detail package of a link, id or handle, cached for 600 s unless `is_direct_call`;
  /// none after a failure (announced here, unless the auth manager said it as it ended the
  /// sign-in: the lookup then says the sign-in ended).
  [[nodiscard]] DetailsOutcome get_item_details(const std::string& item_url_or_id,
                                                const std::string& item_type_hint = "video",
                                                bool is_direct_call = false, int max_results = 250);
  void invalidate_item_details(const std::string& item_id, const std::string& item_type_hint = "video");

  void clear_cache();
  void store_cache_entry(const std::string& cache_key, Record data);

  [[nodiscard]] std::optional<std::string> next_page_token() const;
  void set_next_page_token(std::optional<std::string> token);

  [[nodiscard]] PageResult get_library_items(const std::string& section, int max_results = 25,
                                             const std::optional<std::string>& page_token = std::nullopt);
  [[nodiscard]] PageResult get_playlist_video_items_page(
      const std::string& playlist_id, int max_results = 25,
      const std::optional<std::string>& page_token = std::nullopt);
  [[nodiscard]] std::optional<Record> get_liked_videos_playlist_item();

  [[nodiscard]] BulkVideoDetails get_bulk_video_details(const std::vector<std::string>& video_ids) const;
  [[nodiscard]] BulkChannelDetails get_bulk_channel_details(
      const std::vector<std::string>& channel_ids) const;
  [[nodiscard]] BulkPlaylistDetails get_bulk_playlist_details(
      const std::vector<std::string>& playlist_ids) const;

  [[nodiscard]] static bool is_channel_id(std::string_view value) {
    return YouTubeChannelResolver::is_channel_id(value);
  }
  [[nodiscard]] std::optional<std::string> resolve_channel_id_from_reference(
      const std::string& reference) const {
    return channel_resolver_.resolve(reference);
  }

  /// "api_search_<query>_<type>_<count>_<token or nothing>".
  [[nodiscard]] static std::string search_cache_key(const std::string& query, const std::string& search_type,
                                                    int num_to_fetch,
                                                    const std::optional<std::string>& page_token);

 private:
  YoutubeSearcher(SpeakCallback speak_callback, std::shared_ptr<const ApiReadService> youtube_service,
                  SearcherOptions options);

  void search_worker(const std::string& query, const std::string& search_type, int num_to_fetch,
                     const std::optional<std::string>& page_token, const std::string& cache_key,
                     const PageCallback& callback, const Liveness& alive);
  /// Posts `text` to be spoken on the GUI thread.
  void post_speech(std::string text);
  void post_page(const PageCallback& callback, const Liveness& alive, PageResult page);

  SpeakCallback speak_;
  std::shared_ptr<Dispatcher> dispatcher_;
  AuthenticatedServiceSource auth_;
  mutable std::mutex state_mutex_;  // guards youtube_service_ and next_page_token_
  std::shared_ptr<const ApiReadService> youtube_service_;
  std::optional<std::string> next_page_token_;
  ExpiringCache cache_;
  YouTubeDetailsService details_service_;
  YouTubeChannelResolver channel_resolver_;
  YouTubeItemDetailsService item_details_service_;
  YouTubeSearchService search_service_;
  YouTubeSearchRequestExecutor search_request_executor_;
  std::unique_ptr<LibraryService> library_service_;
  KeptThread search_thread_{"YouTubeSearch"};
};

}  // namespace vt::services
