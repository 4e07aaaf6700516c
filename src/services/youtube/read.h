// SPDX-License-Identifier: MIT
// Shared pieces of the YouTube read services: a read that raises its failure (the HTTP error
// keeps status and body so the facade can speak the status), the next-page request, the id
// alphabet every id taken from a link or a response must pass before it goes into a request
// or an address, and a service slot that threads may read while another swaps it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.h"
#include "services/youtube/api_read.h"

namespace vt::services {

/// The Data API answered with an HTTP error.
class ApiHttpError : public std::runtime_error {
 public:
  explicit ApiHttpError(const ApiError& error);
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] const std::string& body() const { return body_; }
  /// The failure as the services' error records take it.
  [[nodiscard]] ApiError api_error() const { return {ApiError::Kind::http, status_, body_, what()}; }

 private:
  int status_;
  std::string body_;
};

/// Any other failed request: transport, time-out, no service, a response that is no record, a
/// sign-in refused for good.
class ApiReadFailure : public std::runtime_error {
 public:
  explicit ApiReadFailure(const std::string& what, bool timed_out = false, bool sign_in_refused = false)
      : std::runtime_error(what), timed_out_(timed_out), sign_in_refused_(sign_in_refused) {}
  /// No answer came in time.
  [[nodiscard]] bool timed_out() const { return timed_out_; }
  /// The token endpoint refused the sign-in for good: the auth manager has ended it and said so.
  [[nodiscard]] bool sign_in_refused() const { return sign_in_refused_; }

 private:
  bool timed_out_;
  bool sign_in_refused_;
};

/// The "error" of the failure page of any read (a search, a Library section or playlist page, a
/// comments page, an item lookup) that met a sign-in the token endpoint refused for good: the
/// auth manager has ended the sign-in and said so once, so what shows the page says nothing more.
inline constexpr const char* SIGN_IN_ENDED_ERROR = "sign_in_refused";

/// Inside a catch block: whether the failure being handled is a read that met a sign-in the
/// token endpoint refused for good.
[[nodiscard]] bool current_failure_ends_sign_in();
/// Whether `page` is the failure page of a read that met such a refusal.
[[nodiscard]] bool read_ended_sign_in(const Record& page);

/// What a page shows and says of its failed read, from the one rule every page follows: a read
/// that met a sign-in refused for good shows the auth manager's sentence and says nothing (the
/// manager said it once as it ended the sign-in); any other failure shows and says `sentence`.
struct ReadFailureNotice {
  std::string shown;
  std::string spoken;  ///< empty: nothing is said
};
[[nodiscard]] ReadFailureNotice read_failure_notice(const Record& page, std::string sentence);

/// Executes `request` on `service` and returns the response record; throws ApiHttpError or
/// ApiReadFailure (also for a null service).
[[nodiscard]] Record read_api(const std::shared_ptr<const ApiReadService>& service,
                              const ApiReadRequest& request);

/// Executes `request` once on `service` and returns the response record ({} for an empty
/// answer); throws as read_api does.
[[nodiscard]] Record write_api(const std::shared_ptr<const ApiService>& service,
                               const ApiWriteRequest& request);

/// The request for the page after `response`: the same parameters with "pageToken" set to the
/// response's "nextPageToken"; none when the response has none.
[[nodiscard]] std::optional<ApiReadRequest> next_page_request(const ApiReadRequest& request,
                                                              const Record& response);

/// The most pages one paged read asks for, whatever the server says.
inline constexpr int MAX_READ_PAGES = 100;

/// How a paged read ended.
enum class PagingEnd {
  last_page,       ///< a page without a next-page token
  enough,          ///< the reader had what it wanted
  repeated_token,  ///< the server named a page already read
  page_cap,        ///< the most pages one read asks for were read
  cancelled,       ///< the work of the calling thread was called off (base/cancellation.h)
};

struct PagedRead {
  PagingEnd end = PagingEnd::last_page;
  int pages = 0;
  /// The token of the first page not read; empty after the last page.
  std::string next_page_token;
  /// Ended before the collection's end for a reason of its own, not the reader's.
  [[nodiscard]] bool cut_short() const {
    return end == PagingEnd::repeated_token || end == PagingEnd::page_cap || end == PagingEnd::cancelled;
  }
};

/// Executes one page's request (read_api on the service held at that moment).
using PageReadFunction = std::function<Record(const ApiReadRequest& request)>;
/// Answers one page's response; false when the reader has what it wanted.
using PageHandler = std::function<bool(const Record& response)>;

/// Every paged read of the Data API: reads `first`, then the page each response names, one
/// after another, handing each response to `on_page`. Ends at the last page, when `on_page`
/// says enough, when a response names a page already read, after `max_pages` pages, or when
/// the calling thread's work is called off (before a page, or during its read: the pages read
/// are kept and nothing is thrown). A server that keeps naming new pages, empty or not, is so
/// never read for ever. The two ends a server forces are logged with `listing`, the listing's
/// name. A failed read throws as read_api does, unless the work was called off.
[[nodiscard]] PagedRead read_pages(const PageReadFunction& read, ApiReadRequest first,
                                   const PageHandler& on_page, std::string_view listing,
                                   int max_pages = MAX_READ_PAGES);

/// Adds "pageToken" to `request` unless `page_token` is none or empty (the first page).
void add_page_token(ApiReadRequest& request, const std::optional<std::string>& page_token);
/// The response's "nextPageToken"; none when it has none or an empty one (the last page).
[[nodiscard]] Record next_page_token_of(const Record& response);
/// The first `asked` entries of the response's "items" (none when it is no list or `asked` is
/// not above 0). A page holds at most what was asked for: a server that sends more gets the
/// rest ignored, so it cannot make a list, the lookups for its rows or the work on them grow.
[[nodiscard]] std::span<const Record> page_items(const Record& response, int asked);

/// The text of an HTTP error for a diagnostic line: its body when not empty (invalid UTF-8
/// replaced), else its own description.
[[nodiscard]] std::string http_error_details(const ApiHttpError& error);

/// A video or playlist id: not empty, only ASCII letters, digits, "_" and "-".
[[nodiscard]] bool is_api_id(std::string_view value);
/// A channel id fit for a request: the "UC" rule and the id alphabet.
[[nodiscard]] bool is_api_channel_id(std::string_view value);

/// One object of a resource; absent or not an object reads as an empty record.
[[nodiscard]] const Record& object_of(const Record& resource, std::string_view name);
/// A value as the response gives it; none when absent.
[[nodiscard]] Record raw_value(const Record& object, std::string_view key);
/// A text field of an API part, cleaned; the not-applicable text when it is missing.
[[nodiscard]] std::string cleaned_api_field(const Record& part, std::string_view key);
/// A text value when it is a non-empty text; empty otherwise.
[[nodiscard]] std::string text_value(const Record& object, std::string_view key);
/// "snippet.thumbnails.<size>.url" of a snippet; none when any level is absent.
[[nodiscard]] Record thumbnail_url(const Record& snippet, std::string_view size);

/// The watch, playlist and channel addresses on the canonical origin.
[[nodiscard]] std::string watch_url(std::string_view video_id);
[[nodiscard]] std::string playlist_url(std::string_view playlist_id);
[[nodiscard]] std::string channel_url(std::string_view channel_id);

/// The current Data API service object of one holder; each read and each swap is one step.
class ServiceSlot {
 public:
  explicit ServiceSlot(std::shared_ptr<const ApiReadService> service = nullptr)
      : service_(std::move(service)) {}
  [[nodiscard]] std::shared_ptr<const ApiReadService> get() const {
    std::lock_guard lock(mutex_);
    return service_;
  }
  void set(std::shared_ptr<const ApiReadService> service) {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ApiReadService> service_;
};

}  // namespace vt::services
