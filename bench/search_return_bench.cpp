// SPDX-License-Identifier: MIT
// Return in the search box to the page of rows drawn, in the real program and in its bare
// baseline, in paired runs on one desktop (each pair in a random order):
//   bare      bench_bare_search: a wx program with libcurl and a JSON parser alone; one kept
//             worker thread makes the two requests a search needs on one kept handle (options
//             set once, so one connection and one TLS context), parses them and fills a
//             data-view list;
//   program   the staged program in the loopback world of the end-to-end walks, signed in, with
//             a screen reader's stand-in running.
// Both ask the same HTTPS Data API fake, which answers every search with the same page of
// results and every details request with their details. Each side is started afresh for every
// pair, makes one untimed search (its connection is then made and idle, as after a first search),
// then SEARCHES timed ones, each for a query of its own (so no answer comes from a cache). Time:
// from the moment Return was sent to the display (XTest) to the end of the first frame that
// painted the list's cells after the list was given the page's rows, as the timing probe
// preloaded into both saw them (a paint forced before the list laid its rows out shows none
// of them, and is not counted).
// Also printed, per side: Return to the first request, each request's own time, and the
// second request's end to the rows given and drawn.
//
// Needs a display and a D-Bus session:  xvfb-run -a dbus-run-session --
// build/bench/bench_search_return_bench [pairs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/bench_timing.h"
#include "support/fake_read_service.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_ca.h"
#include "support/test_desktop.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::bench::ProbeLog;

constexpr const char* BARE_TITLE = "Bare search";
constexpr int ROWS = 50;
constexpr int SEARCHES = 4;
/// The access token the road's program holds (the fake takes any).
constexpr const char* TOKEN = "ya29.road-access";

std::string video_id(int i) {
  std::string id = "vid" + std::to_string(i);
  id.resize(11, 'x');
  return id;
}

std::string search_page() {
  Record items = Record::array();
  for (int i = 0; i < ROWS; ++i) {
    Record item = vt::test::FakeReadService::search_result(
        "video", video_id(i), "Result number " + std::to_string(i) + " &amp; more");
    item["snippet"]["description"] = std::string(300, 'd') + " &quot;quoted&quot; <b>bold</b>";
    items.push_back(std::move(item));
  }
  return vt::test::FakeReadService::list_response("search", items, "NEXTTOKEN").dump();
}

std::string details_page() {
  Record items = Record::array();
  for (int i = 0; i < ROWS; ++i) {
    items.push_back({{"kind", "youtube#video"},
                     {"id", video_id(i)},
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

/// One search's steps, in milliseconds from Return (-1: not seen).
struct Search {
  double drawn = -1;
  double first_request = -1;
  double first_request_ms = -1;
  double second_request_ms = -1;
  double rows_given = -1;  ///< from the second request's end
  double rows_drawn = -1;  ///< from the rows given
};

/// Return sent now; the search's steps as the probe saw them.
std::optional<Search> time_search(vt::bench::KeySender& keys, const ProbeLog& log) {
  const auto sent = keys.tap("Return");
  if (!sent) return std::nullopt;
  // The rows come after the second request: the first tree-view model set after its end.
  std::optional<long long> second_end;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto ends = log.between("curl-end", *sent, vt::bench::now_ns());
    if (ends.size() >= 2) {
      second_end = ends[1].at_ns;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!second_end) return std::nullopt;
  const auto given = log.wait_for("model-set", *second_end, 10s);
  if (!given) return std::nullopt;
  const auto drawn = log.wait_for("frame", *given, 10s);
  if (!drawn) return std::nullopt;
  Search search;
  search.drawn = (*drawn - *sent) / 1e6;
  const auto begins = log.between("curl-begin", *sent, *second_end);
  const auto ends = log.between("curl-end", *sent, *second_end);
  if (begins.size() >= 2 && ends.size() >= 2) {
    search.first_request = (begins[0].at_ns - *sent) / 1e6;
    search.first_request_ms = (ends[0].at_ns - begins[0].at_ns) / 1e6;
    search.second_request_ms = (ends[1].at_ns - begins[1].at_ns) / 1e6;
  }
  search.rows_given = (*given - *second_end) / 1e6;
  search.rows_drawn = (*drawn - *given) / 1e6;
  return search;
}

/// Waits until the probe saw a frame after a model set after `from` (a search shown).
bool wait_shown(const ProbeLog& log, long long from) {
  const auto given = log.wait_for("model-set", from, 20s);
  return given && log.wait_for("frame", *given, 10s);
}

std::vector<Search> run_bare(vt::test::MainRoad& road, const vt::test::TestDesktop& desktop,
                             vt::bench::KeySender& keys) {
  ProbeLog log("bare-search");
  std::unique_ptr<vt::test::WindowProgram> bare;
  {
    vt::test::ScopedEnv preload("LD_PRELOAD", log.preload());
    vt::test::ScopedEnv file("VT_PROBE_LOG", log.file());
    bare = std::make_unique<vt::test::WindowProgram>(
        desktop, std::string(VT_BENCH_DIR) + "/bench_bare_search",
        std::vector<std::string>{road.api().base_url(), vt::test::TestCa::shared().ca_file().string(),
                                 TOKEN});
  }
  std::vector<Search> out;
  vt::test::AtspiSession session(*bare);
  if (!session.ok() || !session.wait_for_window(BARE_TITLE) || !session.wait_until_active(BARE_TITLE)) {
    std::fprintf(stderr, "bare: its window did not open: %s\n", session.error().c_str());
    return out;
  }
  for (int i = 0; i <= SEARCHES; ++i) {
    std::vector<std::string> typed{"ctrl+a"};
    for (const std::string& key : vt::test::keys_for("bare" + std::to_string(i))) typed.push_back(key);
    const long long before = vt::bench::now_ns();
    if (i == 0) typed.emplace_back("Return");
    session.press(BARE_TITLE, typed);
    if (i == 0) {
      if (!wait_shown(log, before)) return out;
    } else {
      std::this_thread::sleep_for(500ms);
      if (const auto search = time_search(keys, log)) out.push_back(*search);
    }
    std::this_thread::sleep_for(300ms);
  }
  session.press(BARE_TITLE, {"alt+F4"});
  (void)bare->wait_for_exit(10s);
  return out;
}

std::vector<Search> run_program(vt::test::MainRoad& road, const vt::test::TestDesktop& desktop,
                                vt::bench::KeySender& keys) {
  ProbeLog log("program-search");
  std::unique_ptr<vt::test::WindowProgram> program;
  {
    vt::test::ScopedEnv preload("LD_PRELOAD", log.preload());
    vt::test::ScopedEnv file("VT_PROBE_LOG", log.file());
    program = std::make_unique<vt::test::WindowProgram>(desktop, vt::test::MainRoad::program_path());
  }
  std::vector<Search> out;
  const std::string title = vt::test::MainRoad::main_title();
  vt::test::AtspiSession session(*program);
  if (!session.ok() || !session.wait_for_window(title) || !session.wait_until_active(title)) {
    std::fprintf(stderr, "program: its main window did not open: %s\n%s\n", session.error().c_str(),
                 road.error_log().c_str());
    return out;
  }
  for (int i = 0; i <= SEARCHES; ++i) {
    std::vector<std::string> typed{"ctrl+l", "ctrl+a"};
    for (const std::string& key : vt::test::keys_for("program" + std::to_string(i))) typed.push_back(key);
    const long long before = vt::bench::now_ns();
    if (i == 0) typed.emplace_back("Return");
    session.press(title, typed);
    if (i == 0) {
      if (!wait_shown(log, before)) {
        std::fprintf(stderr, "program: the first search showed no rows\n%s\n", road.error_log().c_str());
        return out;
      }
    } else {
      std::this_thread::sleep_for(500ms);
      if (const auto search = time_search(keys, log)) out.push_back(*search);
    }
    std::this_thread::sleep_for(300ms);
  }
  session.press(title, {"alt+F4"});
  (void)program->wait_for_exit(15s);
  return out;
}

double step(const std::vector<Search>& searches, double Search::*field) {
  std::vector<double> values;
  for (const Search& search : searches) {
    if (search.*field >= 0) values.push_back(search.*field);
  }
  return vt::bench::median(values);
}

void print_steps(const char* side, const std::vector<Search>& searches) {
  std::printf(
      "  %-8s first request sent %6.1f   first request %6.1f   second request %6.1f   "
      "rows given %6.1f   drawn %6.1f ms later (%zu)\n",
      side, step(searches, &Search::first_request), step(searches, &Search::first_request_ms),
      step(searches, &Search::second_request_ms), step(searches, &Search::rows_given),
      step(searches, &Search::rows_drawn), searches.size());
}

/// The program's settings: pages of ROWS results, as the bare program shows.
bool ask_for_full_pages(const vt::test::MainRoad& road) {
  const auto file = road.app().home() / ".config" / "Vellumtide" / "HKEY_CURRENT_USER.json";
  Record hive = {{"format", 1}, {"keys", Record::object()}};
  if (std::ifstream in(file); in) {
    if (auto parsed = vt::parse_record(std::string(std::istreambuf_iterator<char>(in), {}))) hive = *parsed;
  }
  hive["keys"]["Software\\Vellumtide"]["NumResultsPerFetch"] = {{"type", "REG_DWORD"}, {"data", ROWS}};
  std::ofstream out(file);
  out << hive.dump(2);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  vt::test::MainRoad road;
  if (!road.ok()) {
    std::fprintf(stderr, "cannot set up: %s\n", road.error().c_str());
    return 1;
  }
  // Google's front ends keep a connection for many requests; the fake's default is five.
  road.api().http().server().set_keep_alive_max_count(100000);
  road.api().http().server().set_keep_alive_timeout(60);
  road.api().route("GET", "search", {vt::test::FakeResponse{200, search_page()}});
  // A signed-in user's subscription list loads once; the walks' fake has none to give.
  road.api().route(
      "GET", "subscriptions",
      {vt::test::FakeResponse{
          200,
          vt::test::FakeReadService::list_response("subscriptions", Record::array(), std::nullopt).dump()}});
  road.api().route("GET", "videos", {vt::test::FakeResponse{200, details_page()}});
  if (!ask_for_full_pages(road)) {
    std::fprintf(stderr, "cannot write the program's settings\n");
    return 1;
  }
  vt::test::TestDesktop desktop;
  vt::test::SpeechdSandbox speech(0ms, true);
  vt::test::ScreenReaderStandIn screen_reader;
  if (!desktop.ok() || !screen_reader.ok()) {
    std::fprintf(stderr, "no desktop or no screen reader stand-in: %s\n", desktop.error().c_str());
    return 1;
  }
  vt::bench::KeySender keys(desktop.display());
  std::mt19937 random{std::random_device{}()};
  std::vector<Search> bare, program;
  for (int i = 0; i < pairs; ++i) {
    const bool bare_first = random() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      auto& into = (turn == 0) == bare_first ? bare : program;
      const auto searches =
          (turn == 0) == bare_first ? run_bare(road, desktop, keys) : run_program(road, desktop, keys);
      into.insert(into.end(), searches.begin(), searches.end());
    }
    std::fprintf(stderr, "pair %d of %d done\n", i + 1, pairs);
  }
  const double b = step(bare, &Search::drawn);
  const double p = step(program, &Search::drawn);
  std::printf("Return to %d rows drawn, medians of %zu / %zu searches (%d pairs)\n", ROWS, bare.size(),
              program.size(), pairs);
  std::printf("%-40s bare %8.1f ms   program %8.1f ms   ratio %s\n", "search (Return to rows drawn)", b, p,
              vt::bench::ratio_text(p, b).c_str());
  std::printf("figure search %.1f %.1f ms\n", b, p);
  std::printf("where the time goes, from Return (medians):\n");
  print_steps("bare", bare);
  print_steps("program", program);
  return 0;
}
