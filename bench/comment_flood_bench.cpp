// SPDX-License-Identifier: MIT
// A hostile page of comments: the Data API fake answers a request for the 20 threads (or
// replies) a comments dialog asks with 100,000 of them (about 1.9 MB). Timed from the request to
// the dialog's rows merged, as the dialog's worker and the GUI thread do it: the page read and
// cut to the 20 asked, made into discussion rows, merged into the rows kept. Goal: well under a
// second (a page of the size asked takes a few milliseconds); before every page was cut to what
// was asked, this answer froze the window for more than a minute.
#include <benchmark/benchmark.h>

#include <string>

#include "services/youtube/api.h"
#include "services/youtube/comments.h"
#include "support/fake_google.h"
#include "support/signed_in_api.h"
#include "support/temp_env.h"
#include "support/test_ca.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/discussion_dialog.h"

namespace {

using vt::Record;

constexpr int FLOOD = 100000;
constexpr const char* VIDEO = "floodVideo1";

/// The page a hostile server sends: `FLOOD` entries of nothing but an id (about 1.9 MB).
std::string flood(const std::string& prefix) {
  Record items = Record::array();
  for (int i = 0; i < FLOOD; ++i) items.push_back(Record{{"id", prefix + std::to_string(i)}});
  return Record{{"items", std::move(items)}, {"nextPageToken", "more"}}.dump();
}

/// The Data API fake over HTTPS (test CA), answering every comments read with the flood, and a
/// signed-in service aimed at it.
struct FloodedApi {
  vt::test::TempAppData app;
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  vt::test::FakeYoutubeApi api{&ca};
  std::shared_ptr<vt::services::YoutubeApiService> service;

  FloodedApi() {
    api.http().server().set_keep_alive_max_count(100000);
    api.route("GET", "commentThreads", {vt::test::FakeResponse{200, flood("Ugthread")}});
    api.route("GET", "comments", {vt::test::FakeResponse{200, flood("Ugreply")}});
    service = vt::bench::signed_in_api(api.base_url(), ca);
  }
};

void flood_to_rows(benchmark::State& state, bool replies) {
  FloodedApi world;
  const std::shared_ptr<const vt::services::ApiService> youtube = world.service;
  for (auto _ : state) {
    std::optional<Record> page = replies ? vt::services::get_comment_replies("Ugthread0", youtube)
                                         : vt::services::get_comments(VIDEO, youtube);
    page = vt::ui::normalized_page(std::move(page), [replies](const Record& item) {
      return replies ? vt::ui::normalize_reply(item, VIDEO) : vt::ui::normalize_comment(item, VIDEO);
    });
    if (!page) {
      state.SkipWithError("the page was not read");
      break;
    }
    vt::ui::DiscussionRows rows;
    (void)rows.append_page(std::move(*page));
    if (rows.items().size() != 20) {
      state.SkipWithError("the rows kept are not the twenty asked");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
}

void BM_CommentFloodToRows(benchmark::State& state) { flood_to_rows(state, false); }
void BM_ReplyFloodToRows(benchmark::State& state) { flood_to_rows(state, true); }
BENCHMARK(BM_CommentFloodToRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyFloodToRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
