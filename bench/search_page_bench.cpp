// SPDX-License-Identifier: MIT
// Parsing one 50-result search page (the API's JSON text) and turning it into completed
// MediaItems, as the "YouTubeSearch" worker does for every page. Goal: well under 10 ms.
//
// Then the two requests of a search over HTTPS against the loopback Data API fake (a 50-result
// search page and its details), on a connection made before and kept:
//   BareCurlTwoRequests   the baseline: bare libcurl, one kept handle whose options are set
//                         once, the same headers (access token, JSON wanted, compressed answers
//                         accepted), TLS verified against the test CA;
//   ProgramTwoRequests    the program's own client (the signed-in service's HTTP transport);
//   SearchRoundTrip       the program's whole search: both requests, their parsing and the
//                         completed items.
// Goal: ProgramTwoRequests within 1.1x of BareCurlTwoRequests.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "services/youtube/api.h"
#include "services/youtube/details.h"
#include "services/youtube/search_service.h"
#include "support/fake_google.h"
#include "support/fake_read_service.h"
#include "support/signed_in_api.h"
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
    service = vt::bench::signed_in_api(api.base_url(), ca);
  }
};

/// The two addresses of a search of the canned page: the page, then its videos' details.
std::vector<std::string> search_addresses(const std::string& base) {
  std::string ids;
  for (int i = 0; i < 50; ++i) {
    std::string id = "vid" + std::to_string(i);
    id.resize(11, 'x');
    ids += (ids.empty() ? "" : "%2C") + id;
  }
  return {base + "/search?part=snippet&q=cats&type=video&maxResults=50",
          base + "/videos?part=snippet%2CcontentDetails%2Cstatistics&id=" + ids + "&maxResults=50"};
}

size_t keep_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareCurlTwoRequests(benchmark::State& state) {
  LoopbackApi world;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  headers = curl_slist_append(headers, "Authorization: Bearer ya29.bench");
  std::string body;
  const std::string ca = world.ca.ca_file().string();
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const auto addresses = search_addresses(world.api.base_url());
  auto both = [&] {
    std::size_t bytes = 0;
    for (const std::string& address : addresses) {
      body.clear();
      curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
      if (curl_easy_perform(curl) != CURLE_OK) return std::size_t{0};
      bytes += body.size();
    }
    return bytes;
  };
  (void)both();  // the connection is made before the timed requests
  for (auto _ : state) {
    if (both() == 0) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_BareCurlTwoRequests)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ProgramTwoRequests(benchmark::State& state) {
  LoopbackApi world;
  const auto http = world.service->shared_http();
  const auto addresses = search_addresses(world.api.base_url());
  auto both = [&] {
    std::size_t bytes = 0;
    for (const std::string& address : addresses) {
      vt::services::HttpRequest request;
      request.url = address;
      request.headers = {{"Accept", "application/json"}};
      const auto response = http->send(request);
      if (response.status != 200) return std::size_t{0};
      bytes += response.body.size();
    }
    return bytes;
  };
  (void)both();
  for (auto _ : state) {
    if (both() == 0) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  state.counters["handles"] = http->http().handles_made();
}
BENCHMARK(BM_ProgramTwoRequests)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The two requests handed to a worker thread and waited for, as the searcher does: on a new
/// thread each time (`spawn`), or on one kept thread that waits for the next job.
void two_requests_on_a_worker(benchmark::State& state, bool kept) {
  LoopbackApi world;
  const auto http = world.service->shared_http();
  const auto addresses = search_addresses(world.api.base_url());
  auto both = [&] {
    for (const std::string& address : addresses) {
      vt::services::HttpRequest request;
      request.url = address;
      request.headers = {{"Accept", "application/json"}};
      (void)http->send(request);
    }
  };
  std::mutex mutex;
  std::condition_variable changed;
  int asked = 0;
  int done = 0;
  bool stop = false;
  std::thread keeper;
  if (kept) {
    keeper = std::thread([&] {
      std::unique_lock lock(mutex);
      for (int served = 0;; ++served) {
        changed.wait(lock, [&] { return stop || asked > served; });
        if (stop) return;
        lock.unlock();
        both();
        lock.lock();
        ++done;
        changed.notify_all();
      }
    });
  }
  both();  // the connection is made before the timed requests
  for (auto _ : state) {
    if (kept) {
      std::unique_lock lock(mutex);
      const int target = ++asked;
      changed.notify_all();
      changed.wait(lock, [&] { return done >= target; });
    } else {
      vt::spawn("YouTubeSearch", both)->wait();
    }
  }
  if (kept) {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    keeper.join();
  }
}
void BM_ProgramTwoRequestsOnANewThread(benchmark::State& state) { two_requests_on_a_worker(state, false); }
void BM_ProgramTwoRequestsOnAKeptThread(benchmark::State& state) { two_requests_on_a_worker(state, true); }
BENCHMARK(BM_ProgramTwoRequestsOnANewThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ProgramTwoRequestsOnAKeptThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SearchRoundTrip(benchmark::State& state) {
  LoopbackApi world;
  const auto reads = world.service;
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
BENCHMARK(BM_SearchRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
