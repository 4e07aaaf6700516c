// SPDX-License-Identifier: MIT
// Parsing one 50-result search page (the API's JSON text) and turning it into completed
// MediaItems, as the "YouTubeSearch" worker does for every page. Goal: well under 10 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "services/youtube_search_service.h"
#include "support/fake_read_service.h"

namespace {

using vt::Record;
using vt::services::ApiReadRequest;
using vt::services::ApiReadResult;

std::string canned_page() {
  Record items = Record::array();
  for (int i = 0; i < 50; ++i) {
    std::string id = "vid" + std::to_string(i);
    id.resize(11, 'x');
    Record item = vt::test::FakeReadService::search_result(
        "video", id, "Result number " + std::to_string(i) + " &amp; more");
    item["snippet"]["description"] = std::string(300, 'd') + " &quot;quoted&quot; <b>bold</b>";
    items.push_back(std::move(item));
  }
  return vt::test::FakeReadService::list_response("search", items, "NEXTTOKEN").dump();
}

/// Answers every read by parsing the canned text, so the parse is part of each iteration.
class CannedSearch final : public vt::services::ApiReadService {
 public:
  explicit CannedSearch(std::string text) : text_(std::move(text)) {}
  ApiReadResult execute_read_request(const ApiReadRequest&) const override {
    return ApiReadResult::success(*vt::parse_record(text_));
  }

 private:
  std::string text_;
};

Record video_details(const std::vector<std::string>& ids) {
  Record map = Record::object();
  for (const std::string& id : ids) {
    map[id] = {{"channel_id", "UCchannelOne00000000000"},
               {"channel_title", "Channel One"},
               {"duration_formatted", "4:13"},
               {"view_count_formatted", "1.2M views"},
               {"publish_time_formatted", "2 weeks ago"},
               {"live_status", "none"},
               {"active_live_chat_id", nullptr},
               {"concurrent_viewers_formatted", "Live now"}};
  }
  return map;
}

void BM_SearchPageToMediaItems(benchmark::State& state) {
  auto api = std::make_shared<CannedSearch>(canned_page());
  const vt::services::YouTubeSearchService service(api, video_details);
  for (auto _ : state) {
    Record page = service.search("cats", "videos", 50);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_SearchPageToMediaItems)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
