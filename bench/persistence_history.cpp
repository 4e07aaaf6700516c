// SPDX-License-Identifier: MIT
// History writes and list loads on a real database file.
#include <benchmark/benchmark.h>

#include <string>

#include "persistence/data_manager.h"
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

}  // namespace

BENCHMARK_MAIN();
