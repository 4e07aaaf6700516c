// SPDX-License-Identifier: MIT
// The cost of moving Alt keys so that labels left without one get one (utils/mnemonic_moves.h),
// on the GUI thread as a window is labelled: the Settings page's labels as the walk hands them
// over in English, the window of two pages and a page inside one where a key held on both pages
// must move twice over, a label whose letters every label shown with it holds (told at once),
// and one that no quick look tells, whose search runs to its bounds. Each iteration starts from
// a fresh copy of the labels as the walk's first pass left them. Needs no display:
//   taskset -c 0 build/bench/bench_key_assignment_bench
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "utils/mnemonic_moves.h"

namespace {

/// A window as the walk hands it over: each label's group (groups nest as `parent` says, -1
/// for the window itself), its keys and the key it holds.
struct Window {
  std::vector<int> parent;
  std::vector<int> group;
  std::vector<vt::MovableLabel> labels;
};

/// One key a character: "abc" is a, b, c.
std::vector<std::string> keys_of(std::string_view letters) {
  std::vector<std::string> keys;
  for (char c : letters) keys.emplace_back(1, c);
  return keys;
}

vt::ShownTogether together_in(const Window& window) {
  const auto encloses = [&](int outer, int inner) {
    for (int g = inner; g >= 0; g = window.parent[static_cast<std::size_t>(g)]) {
      if (g == outer) return true;
    }
    return false;
  };
  const std::size_t count = window.group.size();
  vt::ShownTogether together(count, std::vector<bool>(count, false));
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < count; ++j)
      together[i][j] =
          encloses(window.group[i], window.group[j]) || encloses(window.group[j], window.group[i]);
  }
  return together;
}

void run(benchmark::State& state, const Window& window) {
  const vt::ShownTogether together = together_in(window);
  std::vector<vt::MovableLabel> labels;
  for (auto _ : state) {
    labels = window.labels;
    vt::move_keys_to_keyless_labels(labels, together);
    benchmark::DoNotOptimize(labels.data());
  }
  std::size_t keyless = 0;
  for (const vt::MovableLabel& label : labels) keyless += label.key.empty() ? 1 : 0;
  state.counters["labels"] = static_cast<double>(labels.size());
  state.counters["keyless"] = static_cast<double>(keyless);
}

/// The Settings page in English: the form's nine labels, then its four tabs' (the keys each may
/// take, the window's own and the named controls' left out; "" where the first pass found none).
Window settings_page() {
  Window window{{-1, 0, 0, 0, 0}, {}, {}};
  const struct {
    int group;
    const char* keys;
    const char* key;
  } labels[] = {
      {0, "sign", "s"},          // Sign in
      {0, "signo", "i"},         // Sign out
      {0, "signce", "g"},        // Sign-in client:
      {0, "espag", "e"},         // Results per page:
      {0, "ceash", "c"},         // Clear search cache
      {0, "maxiveohg", "m"},     // Maximum video height:
      {0, "cea", "a"},           // Clear all data
      {0, "shaenoymgic", "h"},   // Share anonymous usage statistics
      {0, "ispaynge", "p"},      // Display language:
      {1, "ownae", "o"},         // Download folder:
      {1, "bowse", "b"},         // Browse...
      {1, "vieoqaywns", "v"},    // Video quality of downloads:
      {1, "aiom", ""},           // Audio format:
      {1, "embainows", "n"},     // Embed metadata in downloaded files
      {1, "payisncheowb", "y"},  // Put playlist and channel downloads in a subfolder
      {2, "easbiongpyck", "b"},  // Read subtitles aloud during playback
      {2, "sbieang", "n"},       // Subtitle language:
      {3, "oesmpaybcknx", "o"},  // Offer to resume playback after an unexpected close
      {3, "bowseagicv", "b"},    // Browser for age-restricted videos:
      {4, "ypchane", "y"},       // yt-dlp channel:
      {4, "paey", ""},           // Update yt-dlp
      {4, "chekovmipas", "k"},   // Check for Vellumtide updates
      {4, "chekopas", "o"},      // Check for updates at start-up
      {4, "askwheovnp", "w"},    // Ask where to save downloaded updates
  };
  for (const auto& label : labels) {
    window.group.push_back(label.group);
    window.labels.push_back({keys_of(label.keys), label.key});
  }
  return window;
}

/// The buttons be and ac; page 1 bca and a page inside it holding ea; page 2 cb and a, which
/// takes a from ac, which takes c from both pages.
Window two_pages_and_a_page_inside() {
  return {{-1, 0, 0, 1},
          {0, 0, 1, 2, 2, 3},
          {{keys_of("be"), "b"},
           {keys_of("ac"), "a"},
           {keys_of("bca"), "c"},
           {keys_of("cb"), "c"},
           {keys_of("a"), ""},
           {keys_of("ea"), "e"}}};
}

/// Twenty-five labels of the form, each of every letter a-z, holding a to y; a label on each of
/// two tabs, of `first` and `second`, neither with a key: only z is free on the form.
Window every_letter_held(std::string_view first, std::string_view second) {
  Window window{{-1, 0, 0}, {}, {}};
  const std::vector<std::string> alphabet = keys_of("abcdefghijklmnopqrstuvwxyz");
  for (std::size_t i = 0; i + 1 < alphabet.size(); ++i) {
    window.group.push_back(0);
    window.labels.push_back({alphabet, alphabet[i]});
  }
  window.group.insert(window.group.end(), {1, 2});
  window.labels.push_back({keys_of(first), ""});
  window.labels.push_back({keys_of(second), ""});
  return window;
}

void BM_SettingsPage(benchmark::State& state) { run(state, settings_page()); }
BENCHMARK(BM_SettingsPage);

void BM_AKeyHeldOnTwoPagesMovesTwice(benchmark::State& state) { run(state, two_pages_and_a_page_inside()); }
BENCHMARK(BM_AKeyHeldOnTwoPagesMovesTwice);

// The tab's labels of a and of b: z serves the first; the second could only be served if the
// form gave up a letter it has not got, which the look at each set of labels shown together tells.
void BM_ALabelNoChainCanServeToldAtOnce(benchmark::State& state) { run(state, every_letter_held("a", "b")); }
BENCHMARK(BM_ALabelNoChainCanServeToldAtOnce);

// Of a or b, and of c or d: z serves the first; for the second the form would have to leave two
// letters free, which no quick look tells, so its search runs to both of its bounds.
void BM_ALabelNoChainCanServeSearchedToItsBounds(benchmark::State& state) {
  run(state, every_letter_held("ab", "cd"));
}
BENCHMARK(BM_ALabelNoChainCanServeSearchedToItsBounds);

}  // namespace

BENCHMARK_MAIN();
