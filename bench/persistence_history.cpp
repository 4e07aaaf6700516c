// SPDX-License-Identifier: MIT
// History writes and list loads on a real database file.
#include <benchmark/benchmark.h>

#include <string>

#include "core/config.h"
#include "persistence/data_manager.h"
#include "persistence/sqlite_connection.h"
#include "support/temp_env.h"

namespace {

void BM_AddPlaybackItem(benchmark::State& state) {
  vt::test::TempAppData app;
  vt::persistence::DataManager data;
  long long n = 0;
  for (auto _ : state) {
    data.add_playback_item("video" + std::to_string(n++ % 400), "A title", "A channel", 12.0, false);
  }
}
BENCHMARK(BM_AddPlaybackItem)->Unit(benchmark::kMicrosecond);

void BM_AddSearchQuery(benchmark::State& state) {
  vt::test::TempAppData app;
  vt::persistence::DataManager data;
  long long n = 0;
  for (auto _ : state) data.add_search_query("query " + std::to_string(n++ % 200), "videos", false);
}
BENCHMARK(BM_AddSearchQuery)->Unit(benchmark::kMicrosecond);

void BM_QueuedPositionUpdates(benchmark::State& state) {
  vt::test::TempAppData app;
  vt::persistence::DataManager data;
  data.add_playback_item("video", "A title", "A channel", 0, false);
  double position = 0;
  for (auto _ : state) data.update_playback_position("video", position += 0.5);
  data.shutdown();
}
BENCHMARK(BM_QueuedPositionUpdates)->Unit(benchmark::kMicrosecond);

/// Full lists: 200 plays, and 100 searches labelled from them.
void BM_LoadHistoryLists(benchmark::State& state) {
  vt::test::TempAppData app;
  vt::persistence::DataManager data;
  for (int i = 0; i < 200; ++i) {
    data.add_playback_item("vid" + std::to_string(i), "Title " + std::to_string(i), "Channel", i, false);
  }
  for (int i = 0; i < 100; ++i) {
    data.add_search_query("https://www.youtube.com/watch?v=vid" + std::to_string(i), "auto", false);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.get_playback_history());
    benchmark::DoNotOptimize(data.get_search_history());
  }
}
BENCHMARK(BM_LoadHistoryLists)->Unit(benchmark::kMicrosecond);

/// The search history (100 searches, ten of them pasted links) beside a playback history of
/// 100,000 rows, as a database written before plays were trimmed may hold: only the titles of the
/// linked videos are read, so the load costs what the search list holds.
void BM_LoadSearchHistoryBesideALargePlaybackHistory(benchmark::State& state) {
  vt::test::TempAppData app;
  vt::persistence::DataManager data;
  {
    auto conn = vt::persistence::Connection::open(
        (app.app_data_dir() / std::string(vt::config::APP_DB_FILE)).string());
    conn.execute("BEGIN");
    for (int i = 0; i < 100000; ++i) {
      std::string id = "v" + std::to_string(i);
      id.resize(11, 'x');
      conn.execute("INSERT INTO playback_history (video_id, title, channel, played_at) VALUES (?, ?, ?, ?)",
                   {id, "Title " + std::to_string(i), "Channel", "2024-05-08 12:00:00"});
    }
    conn.execute("COMMIT");
  }
  for (int i = 0; i < 100; ++i) {
    std::string id = "v" + std::to_string(i * 997);
    id.resize(11, 'x');
    data.add_search_query(
        i % 10 == 0 ? "https://www.youtube.com/watch?v=" + id : "query " + std::to_string(i), "auto", false);
  }
  for (auto _ : state) benchmark::DoNotOptimize(data.get_search_history());
}
BENCHMARK(BM_LoadSearchHistoryBesideALargePlaybackHistory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
