// SPDX-License-Identifier: MIT
#include "services/youtube/read.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>
#include <utility>

#include "base/cancellation.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "security/oauth_credentials.h"
#include "services/youtube/formatting.h"
#include "utils/error_logger.h"
#include "utils/media_navigation.h"

namespace vt::services {

// Turns YouTube Data API answers into plain JSON objects or typed exceptions, and supplies the
// helpers that page through listings and pick fields out of resources. Reads and writes share one
// step that sorts failures into HTTP errors, which keep status and body, and other failures, which
// carry timeout and sign-in flags. The paging loop follows nextPageToken until the listing ends,
// the handler has enough, the work is cancelled, a token repeats or the page limit is reached. Ids
// must pass the checks here before they are joined into web addresses, because the address helpers
// do not escape them.
ApiHttpError::ApiHttpError(const ApiError& error)
    : std::runtime_error(error.description.empty() ? "HTTP error " + std::to_string(error.status.value_or(0))
                                                   : error.description),
      status_(error.status.value_or(0)),
      body_(error.body.value_or("")) {}

namespace {

// Errors are sorted before the response is looked at. Past this point callers can rely on having a
// JSON object; an array or a missing body throws like any other failure.
Record response_of(ApiReadResult answer, const std::string& resource) {
  if (answer.error) {
    if (answer.error->kind == ApiError::Kind::http) throw ApiHttpError(*answer.error);
    throw ApiReadFailure(answer.error->description.empty() ? "request failed" : answer.error->description,
                         answer.error->kind == ApiError::Kind::timeout,
                         answer.error->kind == ApiError::Kind::sign_in_refused);
  }
  if (!answer.response || !answer.response->is_object())
    throw ApiReadFailure("response of " + resource + " is not a JSON object");
  return std::move(*answer.response);
}

}  // namespace

bool current_failure_ends_sign_in() {
  // Works only while an exception is being handled; elsewhere there is no current exception and
  // the answer is false. The failure is rethrown just to learn its type, and does not leave this
  // function. An ApiHttpError, whatever its status, ends in the last handler and gives false.
  const std::exception_ptr failure = std::current_exception();
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiReadFailure& error) {
    return error.sign_in_refused();
  } catch (const security::RefreshError& error) {
    return error.sign_in_refused();
  } catch (...) {
    return false;
  }
}

bool read_ended_sign_in(const Record& page) { return get_string(page, "error") == SIGN_IN_ENDED_ERROR; }

// An ended sign-in replaces the caller's sentence with the expiry text and leaves the second field
// empty; any other failure puts the sentence in both.
ReadFailureNotice read_failure_notice(const Record& page, std::string sentence) {
  if (read_ended_sign_in(page)) return {_("auth_sign_in_expired"), {}};
  return {sentence, sentence};
}

Record read_api(const std::shared_ptr<const ApiReadService>& service, const ApiReadRequest& request) {
  // A missing service becomes an exception, so callers handle it on the same path as a failed
  // request.
  if (!service) throw ApiReadFailure("no YouTube Data API service");
  return response_of(service->execute_read_request(request), request.resource);
}

Record write_api(const std::shared_ptr<const ApiService>& service, const ApiWriteRequest& request) {
  if (!service) throw ApiReadFailure("no YouTube Data API service");
  return response_of(service->execute_write_request(request), request.resource);
}

std::optional<ApiReadRequest> next_page_request(const ApiReadRequest& request, const Record& response) {
  const std::string token = text_value(response, "nextPageToken");
  if (token.empty()) return std::nullopt;
  ApiReadRequest next = request;
  // An existing token is replaced, not joined by a second one: after a request with token A and an
  // answer naming B, the copy carries only B. The other parameters stay as they were.
  auto found = std::find_if(next.parameters.begin(), next.parameters.end(),
                            [](const auto& parameter) { return parameter.first == "pageToken"; });
  if (found != next.parameters.end()) {
    found->second = token;
  } else {
    next.parameters.emplace_back("pageToken", token);
  }
  return next;
}

PagedRead read_pages(const PageReadFunction& read, ApiReadRequest first, const PageHandler& on_page,
                     std::string_view listing, int max_pages) {
  PagedRead outcome;
  // Kept as hashes: a server's tokens may be long, and a hundred of them are kept. Two tokens
  // of one hash end the read early, which is the safe side.
  std::set<std::size_t> tokens_read;
  const std::hash<std::string> hash;
  std::optional<ApiReadRequest> request = std::move(first);
  while (request) {
    const auto sent = std::find_if(request->parameters.begin(), request->parameters.end(),
                                   [](const auto& parameter) { return parameter.first == "pageToken"; });
    // The token of the page about to be read, empty for a listing's start. If the work is
    // cancelled before or during the read, it is returned as the place to resume.
    const std::string token = sent != request->parameters.end() ? sent->second : std::string();
    if (current_work_cancelled()) {
      outcome.end = PagingEnd::cancelled;
      outcome.next_page_token = token;
      return outcome;
    }
    Record response;
    try {
      response = read(*request);
    } catch (...) {
      // A transfer called off fails; the work it served is over, not failed.
      if (!current_work_cancelled()) throw;
      outcome.end = PagingEnd::cancelled;
      outcome.next_page_token = token;
      return outcome;
    }
    // Recorded only after a successful read. The first page's empty token is entered too.
    tokens_read.insert(hash(token));
    ++outcome.pages;
    // The handler sees each page, the last one included. On the last page its answer does not
    // matter, and the end is reported as last_page even if it wanted no more.
    const bool more = on_page(response);
    std::optional<ApiReadRequest> next = next_page_request(*request, response);
    if (!next) {
      outcome.end = PagingEnd::last_page;
      outcome.next_page_token.clear();
      return outcome;
    }
    outcome.next_page_token = text_value(response, "nextPageToken");
    if (!more) {
      outcome.end = PagingEnd::enough;
      return outcome;
    }
    // After reading the start, A and B, an answer that names A again stops the read at three
    // pages; following it would go round in a circle until the page limit.
    if (tokens_read.count(hash(outcome.next_page_token)) != 0) {
      outcome.end = PagingEnd::repeated_token;
      break;
    }
    // Tested after the page has been read, so even a limit of 0 reads one page.
    if (outcome.pages >= max_pages) {
      outcome.end = PagingEnd::page_cap;
      break;
    }
    request = std::move(next);
  }
  // Only the two breaks above lead here, so the warning is kept for listings cut short by a
  // repeated token or the limit; the other ends return directly.
  ErrorLogger::warning("The " + std::string(listing) + " listing stopped after " +
                       std::to_string(outcome.pages) +
                       (outcome.end == PagingEnd::repeated_token ? " pages: the server repeated a page token"
                                                                 : " pages: the most one listing reads") +
                       "; what was read is kept as incomplete.");
  return outcome;
}

void add_page_token(ApiReadRequest& request, const std::optional<std::string>& page_token) {
  // Appends without looking for an earlier pageToken, so the request must not have one yet. An
  // empty token counts as none and asks for the first page.
  if (page_token && !page_token->empty()) request.parameters.emplace_back("pageToken", *page_token);
}

Record next_page_token_of(const Record& response) {
  const std::string token = text_value(response, "nextPageToken");
  return token.empty() ? Record(nullptr) : Record(token);
}

std::span<const Record> page_items(const Record& response, int asked) {
  const auto& items = get_array(response, "items").get_ref<const Record::array_t&>();
  // Caps a server that sends more than asked: 30 items for a request of 25 give 25. A negative
  // number counts as 0. The span points into the response, which must outlive it.
  const std::size_t kept = std::min(items.size(), static_cast<std::size_t>(std::max(asked, 0)));
  return {items.data(), kept};
}

std::string http_error_details(const ApiHttpError& error) {
  // The body is raw server text, so its bytes are made valid UTF-8 before use.
  if (!error.body().empty()) return utf8::make_valid(error.body());
  return error.what();
}

bool is_api_id(std::string_view value) {
  // all_of is true for an empty range, so the empty text has to be refused separately.
  if (value.empty()) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool is_api_channel_id(std::string_view value) {
  // "UCabcdefgh", ten characters long, passes; "UCabc" is too short.
  return value.size() >= 10 && value.substr(0, 2) == "UC" && is_api_id(value);
}

const Record& object_of(const Record& resource, std::string_view name) { return get_object(resource, name); }

Record raw_value(const Record& object, std::string_view key) {
  const Record* value = find_value(object, key);
  // Returns a copy, with null for a missing key, so the result does not depend on the object's
  // lifetime.
  return value ? *value : Record(nullptr);
}

std::string cleaned_api_field(const Record& part, std::string_view key) {
  return clean_api_text(raw_value(part, key), not_applicable_text());
}

std::string text_value(const Record& object, std::string_view key) { return get_string(object, key); }

// Each level may be absent, and a missing one gives null instead of an address.
Record thumbnail_url(const Record& snippet, std::string_view size) {
  const Record* thumbnails = find_value(snippet, "thumbnails");
  if (!thumbnails) return nullptr;
  const Record* sized = find_value(*thumbnails, size);
  if (!sized) return nullptr;
  return raw_value(*sized, "url");
}

namespace {

// The id is appended as it stands, without percent-encoding, so callers must check it first with
// is_api_id or is_api_channel_id.
std::string address(std::string_view path, std::string_view id) {
  std::string out;
  out.reserve(YOUTUBE_CANONICAL_ORIGIN.size() + path.size() + id.size());
  out.append(YOUTUBE_CANONICAL_ORIGIN).append(path).append(id);
  return out;
}

}  // namespace

std::string watch_url(std::string_view video_id) { return address("/watch?v=", video_id); }

std::string playlist_url(std::string_view playlist_id) { return address("/playlist?list=", playlist_id); }

std::string channel_url(std::string_view channel_id) { return address("/channel/", channel_id); }

}  // namespace vt::services
