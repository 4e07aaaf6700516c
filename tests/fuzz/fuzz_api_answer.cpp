// SPDX-License-Identifier: MIT
// Any Data API answer through the program's reading of it: parsed as all outside JSON is, then
// read as a search page, as bulk details, as the pages of a playlist and a channel, and as an
// error body. Nothing may crash, and a page never holds more than was asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "services/youtube/details.h"
#include "services/youtube/formatting.h"
#include "services/youtube/item_details.h"
#include "services/youtube/search_service.h"

namespace {

using namespace vt::services;

/// Answers the first reads with the fuzzed answer, then fails: a next-page token in it would
/// otherwise be followed for ever.
class OneAnswer final : public ApiReadService {
 public:
  explicit OneAnswer(vt::Record answer) : answer_(std::move(answer)) {}
  ApiReadResult execute_read_request(const ApiReadRequest&) const override {
    if (++reads_ > 16)
      return ApiReadResult::failure(ApiError{ApiError::Kind::other, std::nullopt, std::nullopt, "enough"});
    return ApiReadResult::success(answer_);
  }

 private:
  vt::Record answer_;
  mutable int reads_ = 0;
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<vt::Record> parsed = vt::parse_record(text);
  ApiError error{ApiError::Kind::http, 400, std::string(text), "GET x returned 400"};
  (void)youtube_api_error_result(error);
  if (!parsed) return 0;
  auto api = std::make_shared<OneAnswer>(*parsed);
  const YouTubeDetailsService details(api);
  try {
    const vt::Record videos = details.get_videos({"dQw4w9WgXcQ", "abcdefghijk"});
    check(videos.size() <= 2);
    (void)details.get_channels({"UCabcdefghijklmnopqrstuv"});
    (void)details.get_playlists({"PLabc"});
  } catch (const std::exception&) {
  }
  const YouTubeSearchService search(
      api, [&](const std::vector<std::string>& ids) { return details.get_videos(ids); });
  try {
    const PageResult page = search.search("q", "auto", 7);
    check(page["results"].size() <= 7);
  } catch (const std::exception&) {
  }
  const YouTubeItemDetailsService items(
      api, [&](const std::vector<std::string>& ids) { return details.get_videos(ids); });
  for (const char* type : {"video", "playlist", "channel"}) {
    try {
      const std::string id = std::string(type) == "channel" ? "UCabcdefghijklmnopqrstuv" : "PLabcdefghij";
      (void)items.get(id, type, id, 3);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
