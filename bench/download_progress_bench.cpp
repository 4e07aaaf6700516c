// SPDX-License-Identifier: MIT
// Reading yt-dlp's output: 100,000 progress lines of a download in one go, and single lines
// built to make a backtracking pattern take cubic time (a 50,000-character line of blanks
// after a marker, markers repeated), which the reader walks once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "services/downloads/ytdlp_download.h"

namespace {

using vt::services::parse_download_line;

std::vector<std::string> progress_lines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  char line[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "[download] %5.1f%% of   44.61MiB at  %7.2fKiB/s ETA 00:%02d",
                  100.0 * i / count, 100.0 + i % 900, i % 60);
    lines.emplace_back(line);
  }
  return lines;
}

void BM_HundredThousandProgressLines(benchmark::State& state) {
  const std::vector<std::string> lines = progress_lines(100000);
  for (auto _ : state) {
    double total = 0;
    // Summing a field of each result gives DoNotOptimize one value that depends on every parse, so
    // none can be dropped as unused.
    for (const std::string& line : lines) total += parse_download_line(line).progress;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_HundredThousandProgressLines)->Unit(benchmark::kMillisecond);

void BM_HostileLine(benchmark::State& state, std::string line) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_download_line(line));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

// Appends whole pieces, so the text may run past `size` by less than one piece: the 44-character
// marker piece at 50,000 gives 1,137 copies, 50,028 characters. `piece` must not be empty, or the
// loop never ends.
std::string repeated(const std::string& piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

// The closing x stops the blanks from being trailing space: a pattern has to cross the whole run
// before it can fail.
BENCHMARK_CAPTURE(BM_HostileLine, blanks_after_marker, "[download]" + std::string(50000, ' ') + "x")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileLine, blanks_after_move,
                  "[MoveFiles] Moving file" + std::string(50000, ' ') + "x")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileLine, markers, repeated("[download] 1% of [MoveFiles] Moving file to ", 50000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileLine, already_downloaded,
                  repeated("[download]  has already been downloaded ", 50000))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
