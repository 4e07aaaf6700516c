// SPDX-License-Identifier: MIT
// Parsing one 50-result search page (the API's JSON text) and turning it into completed
// MediaItems, as the "YouTubeSearch" worker does for every page. Goal: well under 10 ms.
//
// Then the whole round trip over HTTPS against the loopback Data API fake: a 50-result search
// and its details request, through the program's own client (one kept handle per service, so
// one connection and one loaded CA store), beside its baseline in the same run: the same two
// requests each on a new handle (a new connection, TLS handshake and CA load every time), as
// every request was sent before. Goal: the kept handle clearly below the baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "security/oauth_credentials.h"
#include "services/youtube_api.h"
#include "services/youtube_details.h"
#include "services/youtube_search_service.h"
#include "support/fake_google.h"
#include "support/fake_read_service.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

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

/// The videos.list answer for the 50 ids of the canned page.
std::string canned_details() {
  Record items = Record::array();
  for (int i = 0; i < 50; ++i) {
    std::string id = "vid" + std::to_string(i);
    id.resize(11, 'x');
    items.push_back({{"kind", "youtube#video"},
                     {"id", id},
                     {"snippet",
                      {{"publishedAt", "2024-05-08T12:00:00Z"},
                       {"channelId", "UCchannelOne00000000000"},
                       {"title", "Result number " + std::to_string(i)},
                       {"channelTitle", "Channel One"},
                       {"liveBroadcastContent", "none"}}},
                     {"contentDetails", {{"duration", "PT4M13S"}}},
                     {"statistics", {{"viewCount", "1234567"}}}});
  }
  return vt::test::FakeReadService::list_response("videos", items, std::nullopt).dump();
}

/// The loopback world of one round trip: the Data API fake over HTTPS (test CA) and a signed-in
/// service object aimed at it.
struct LoopbackApi {
  vt::test::TempAppData app;
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  vt::test::FakeYoutubeApi api{&ca};
  std::shared_ptr<vt::services::YoutubeApiService> service;

  LoopbackApi() {
    // Google's front ends keep a connection for many requests; the fake's default is five.
    api.http().server().set_keep_alive_max_count(100000);
    api.http().server().set_keep_alive_timeout(60);
    api.route("GET", "search", {vt::test::FakeResponse{200, canned_page()}});
    api.route("GET", "videos", {vt::test::FakeResponse{200, canned_details()}});
    vt::security::CredentialsFields fields;
    fields.token = "ya29.bench";
    fields.refresh_token = "1//bench";
    fields.token_uri = "https://127.0.0.1:1/token";
    fields.client_id = "bench.apps.googleusercontent.com";
    fields.client_secret = "bench";
    fields.expiry = vt::security::utc_now() + std::chrono::hours(1);
    vt::services::ApiSettings settings;
    settings.base_url = api.base_url();
    settings.http.extra_ca_file = ca.ca_file().string();
    service = std::make_shared<vt::services::YoutubeApiService>(
        std::make_shared<vt::security::OAuthCredentials>(fields), settings);
  }
};

/// The service's reads, each followed by closing its client when `fresh_handles`: every read
/// then starts on a new handle, as reads did before the client kept its handles.
class Reads final : public vt::services::ApiReadService {
 public:
  Reads(std::shared_ptr<vt::services::YoutubeApiService> service, bool fresh_handles)
      : service_(std::move(service)), fresh_handles_(fresh_handles) {}
  ApiReadResult execute_read_request(const ApiReadRequest& request) const override {
    ApiReadResult result = service_->execute_read_request(request);
    if (fresh_handles_) service_->close();
    return result;
  }

 private:
  std::shared_ptr<vt::services::YoutubeApiService> service_;
  bool fresh_handles_;
};

void search_round_trip(benchmark::State& state, bool fresh_handles) {
  LoopbackApi world;
  auto reads = std::make_shared<Reads>(world.service, fresh_handles);
  const vt::services::YouTubeDetailsService details(reads);
  const vt::services::YouTubeSearchService search(
      reads, [&](const std::vector<std::string>& ids) { return details.get_videos(ids); });
  for (auto _ : state) {
    Record page = search.search("cats", "videos", 50);
    if (page["results"].size() != 50 || page["results"][0]["duration"] != "04:13") {
      state.SkipWithError("the round trip did not complete");
      break;
    }
    benchmark::DoNotOptimize(page);
  }
  state.counters["handles"] = world.service->shared_http()->http().handles_made();
}

void BM_SearchRoundTripKeptHandle(benchmark::State& state) { search_round_trip(state, false); }
void BM_SearchRoundTripNewHandleEachRequest(benchmark::State& state) { search_round_trip(state, true); }
BENCHMARK(BM_SearchRoundTripNewHandleEachRequest)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchRoundTripKeptHandle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
