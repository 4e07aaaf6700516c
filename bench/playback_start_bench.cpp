// SPDX-License-Identifier: MIT
// Enter on a row to libmpv's playback-restart, in the real program and in its bare baseline, in
// paired runs on one desktop (each pair in a random order):
//   bare      bench_bare_player: a wx program linked with libmpv as such programs are (libmpv is
//             loaded at its start), a list of one row; Enter opens a player window, makes a core
//             drawing into it with the program's own options (all set before it starts), and
//             loads the video at once through the same stand-in yt-dlp;
//   program   the staged program in the loopback world of the end-to-end walks, signed in, with
//             a screen reader's stand-in running (it then speaks as for a user of one); the
//             search typed, its rows shown, the second row focused.
// Each is started afresh for every pair, waits a second with the row focused (a user hears the
// row before pressing Enter), and gets Enter twice: the first play (the program's first player,
// a core made for the first time in the process) and, after Escape closed the player, the next.
// Each pair also starts the program once more for a user who presses Enter as soon as the rows
// are drawn (a sighted or fast user): Enter goes 40 ms after the frame that painted the rows
// (the first row has the focus then), and only that first play is timed, against the pair's bare first
// play (the bare program has libmpv loaded from its start, so its first play does not depend on
// the wait).
// Times run from the moment Enter was sent to the display (XTest) to the moment libmpv handed
// the client its first playback-restart event, as the timing probe preloaded into both saw it.
// Also printed, per side: where the time goes (Enter to mpv_create, to the core started, to
// loadfile, to start-file, file-loaded and playback-restart), what the client called on the
// started core before loadfile, and whether the program had libmpv loaded before Enter.
//
// Needs a display and a D-Bus session:  xvfb-run -a dbus-run-session --
// build/bench/bench_playback_start_bench [pairs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "e2e/main_road.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/mpv/mpv_options.h"
#include "support/atspi_session.h"
#include "support/bench_timing.h"
#include "support/fake_read_service.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

namespace {

using namespace std::chrono_literals;
using vt::bench::ProbeLog;

constexpr const char* BARE_LIST_TITLE = "Bare list";
constexpr const char* BARE_PLAYER_TITLE = "Bare player";
/// How long the row stays focused before Enter.
constexpr auto ROW_HEARD = 1000ms;
/// How long after the frame that painted the rows a fast user presses Enter.
constexpr auto SOON_AFTER_DRAWN = 40ms;

/// The steps of one play, in milliseconds from Enter (-1: not seen).
struct Play {
  double restart = -1;
  double create = -1;
  double started = -1;
  double loadfile = -1;
  double start_file = -1;
  double file_loaded = -1;
  std::vector<std::string> calls_before_load;  ///< client calls between start and loadfile
  bool library_loaded_before = false;
};

double since(const std::optional<long long>& at, long long from) { return at ? (*at - from) / 1e6 : -1; }

/// Enter sent now; the play's steps as the probe saw them.
std::optional<Play> time_play(vt::bench::KeySender& keys, const ProbeLog& log) {
  const auto sent = keys.tap("Return");
  if (!sent) return std::nullopt;
  const auto restart = log.wait_for("mpv-playback-restart", *sent, 30s);
  if (!restart) return std::nullopt;
  Play play;
  play.restart = since(restart, *sent);
  play.create = since(log.first("mpv-create", *sent), *sent);
  const auto started = log.first("mpv-initialize-end", *sent);
  play.started = since(started, *sent);
  const auto loadfile = log.first("mpv-loadfile", *sent);
  play.loadfile = since(loadfile, *sent);
  play.start_file = since(log.first("mpv-start-file", *sent), *sent);
  play.file_loaded = since(log.first("mpv-file-loaded", *sent), *sent);
  if (started && loadfile) {
    for (const auto& call : log.between("mpv-call", *started, *loadfile))
      play.calls_before_load.push_back(call.detail);
  }
  const auto library = log.first("mpv-dlopen-end", 0);
  play.library_loaded_before = library && *library < *sent;
  return play;
}

/// The options the bare program sets, in order: the player's own for a core (its window apart),
/// then what the player sets before the core starts.
std::vector<std::string> bare_options(const std::string& ytdlp) {
  using namespace vt::player;
  std::vector<MpvOption> options;
  for (auto& option : player_creation_options(0)) {
    if (option.first != "wid") options.push_back(std::move(option));
  }
  options.emplace_back("script-opts", build_script_options(ytdlp));
  options.emplace_back("ytdl-raw-options", build_ytdl_raw_options());
  const auto mode = media_mode_options("video", 720);
  options.emplace_back("vid", mode.vid);
  options.emplace_back("ytdl-format", mode.ytdl_format);
  options.emplace_back("ao", std::string(vt::config::MPV_AUDIO_OUTPUT_CHAIN));
  for (const auto& option : runtime_options()) options.push_back(option);
  std::vector<std::string> out;
  for (const auto& [name, value] : options)
    out.push_back(mpv_option_name(name) + "=" + mpv_option_text(value));
  return out;
}

struct Pair {
  std::optional<Play> first;
  /// The program's first play when Enter came as soon as the rows were drawn, and how long
  /// after the frame that painted them it came.
  std::optional<Play> first_soon;
  double soon_after_frame_ms = -1;
  std::optional<Play> again;
  /// The program's resident memory with its rows shown before the first Enter, and once the
  /// player it opened twice has closed.
  std::optional<vt::bench::ResidentMemory> before_play;
  std::optional<vt::bench::ResidentMemory> player_closed;
};

/// How long the program is left idle after its player closed before its memory is read.
constexpr auto SETTLED = 2000ms;

/// Escape in the player, the list active again, the row heard, Enter once more.
std::optional<Play> play_again(vt::test::AtspiSession& session, vt::bench::KeySender& keys,
                               const ProbeLog& log, const std::string& player_title,
                               const std::string& list_title) {
  std::this_thread::sleep_for(300ms);
  if (!session.press(player_title, {"Escape"}) || !session.wait_until_active(list_title)) return std::nullopt;
  std::this_thread::sleep_for(ROW_HEARD);
  if (!session.press(list_title, {})) return std::nullopt;
  return time_play(keys, log);
}

Pair run_bare(const vt::test::TestDesktop& desktop, vt::bench::KeySender& keys, const std::string& ytdlp,
              const vt::test::RoadVideo& video) {
  ProbeLog log("bare-player");
  std::vector<std::string> args{"ytdl://" + video.id, video.title};
  for (const std::string& option : bare_options(ytdlp)) args.push_back(option);
  std::unique_ptr<vt::test::WindowProgram> bare;
  {
    vt::test::ScopedEnv preload("LD_PRELOAD", log.preload());
    vt::test::ScopedEnv file("VT_PROBE_LOG", log.file());
    bare = std::make_unique<vt::test::WindowProgram>(desktop,
                                                     std::string(VT_BENCH_DIR) + "/bench_bare_player", args);
  }
  Pair pair;
  vt::test::AtspiSession session(*bare);
  if (!session.ok() || !session.wait_for_window(BARE_LIST_TITLE) ||
      !session.wait_until_active(BARE_LIST_TITLE)) {
    std::fprintf(stderr, "bare: its window did not open: %s\n", session.error().c_str());
    return pair;
  }
  std::this_thread::sleep_for(ROW_HEARD);
  if (!session.press(BARE_LIST_TITLE, {})) return pair;
  pair.first = time_play(keys, log);
  if (pair.first) pair.again = play_again(session, keys, log, BARE_PLAYER_TITLE, BARE_LIST_TITLE);
  session.press(BARE_LIST_TITLE, {"alt+F4"});
  (void)bare->wait_for_exit(10s);
  return pair;
}

/// The program once more, for a user who presses Enter as soon as the rows are drawn: the search
/// typed, and Enter sent 40 ms after the frame that painted the rows (the first row plays).
Pair run_program_soon(vt::test::MainRoad& road, const vt::test::TestDesktop& desktop,
                      vt::bench::KeySender& keys) {
  ProbeLog log("program-player-soon");
  std::unique_ptr<vt::test::WindowProgram> program;
  {
    vt::test::ScopedEnv preload("LD_PRELOAD", log.preload());
    vt::test::ScopedEnv file("VT_PROBE_LOG", log.file());
    program = std::make_unique<vt::test::WindowProgram>(desktop, vt::test::MainRoad::program_path());
  }
  Pair pair;
  const std::string title = vt::test::MainRoad::main_title();
  vt::test::AtspiSession session(*program);
  if (!session.ok() || !session.wait_for_window(title) || !session.wait_until_active(title)) {
    std::fprintf(stderr, "program: its main window did not open: %s\n", session.error().c_str());
    return pair;
  }
  std::vector<std::string> typed{"ctrl+l"};
  for (char c : std::string(vt::test::MainRoad::QUERY)) typed.emplace_back(1, c);
  typed.emplace_back("Return");
  const long long before = vt::bench::now_ns();
  session.press(title, typed);
  const auto given = log.wait_for("model-set", before, 20s);
  const auto drawn = given ? log.wait_for("frame", *given, 10s) : std::nullopt;
  if (!drawn) {
    std::fprintf(stderr, "program: the search shows no rows\n");
    return pair;
  }
  // A reader of the screen presses Enter about as soon as the rows show: by then the first row
  // has the focus (it takes it as the rows are set). Asking AT-SPI for the focus first would
  // take longer than the user does.
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(*drawn)) +
                                SOON_AFTER_DRAWN);
  const long long enter = vt::bench::now_ns();
  pair.first_soon = time_play(keys, log);
  pair.soon_after_frame_ms = (enter - *drawn) / 1e6;
  if (pair.first_soon) {
    // The player closes first, so that Alt+F4 reaches the main window and the program ends.
    std::this_thread::sleep_for(300ms);
    const std::string played = vt::test::MainRoad::videos()[0].title;
    const std::string player_title = vt::test::wait_for_window_titled(session, played, title, 5s);
    session.press(player_title.empty() ? played : player_title, {"Escape"});
    session.wait_until_active(title);
  }
  session.press(title, {"alt+F4"});
  (void)program->wait_for_exit(15s);
  return pair;
}

Pair run_program(vt::test::MainRoad& road, const vt::test::TestDesktop& desktop, vt::bench::KeySender& keys,
                 const vt::test::RoadVideo& video) {
  ProbeLog log("program-player");
  std::unique_ptr<vt::test::WindowProgram> program;
  {
    vt::test::ScopedEnv preload("LD_PRELOAD", log.preload());
    vt::test::ScopedEnv file("VT_PROBE_LOG", log.file());
    program = std::make_unique<vt::test::WindowProgram>(desktop, vt::test::MainRoad::program_path());
  }
  Pair pair;
  const std::string title = vt::test::MainRoad::main_title();
  vt::test::AtspiSession session(*program);
  if (!session.ok() || !session.wait_for_window(title) || !session.wait_until_active(title)) {
    std::fprintf(stderr, "program: its main window did not open: %s\n%s\n", session.error().c_str(),
                 road.error_log().c_str());
    return pair;
  }
  std::vector<std::string> typed{"ctrl+l"};
  for (char c : std::string(vt::test::MainRoad::QUERY)) typed.emplace_back(1, c);
  typed.emplace_back("Return");
  session.press(title, typed);
  bool listed = false;
  for (int tries = 0; tries < 300 && !listed; ++tries) {
    listed = session.table("Search results").value("focused_row", -1) == 0;
    if (!listed) std::this_thread::sleep_for(50ms);
  }
  if (!listed) {
    std::fprintf(stderr, "program: the search shows no rows\n");
    return pair;
  }
  session.press(title, {"Down"});
  std::this_thread::sleep_for(ROW_HEARD);
  if (!session.press(title, {})) return pair;
  pair.before_play = vt::bench::resident_memory(program->pid());
  pair.first = time_play(keys, log);
  if (pair.first) {
    const std::string player_title = vt::test::wait_for_window_titled(session, video.title, title, 5s);
    pair.again = play_again(session, keys, log, player_title.empty() ? video.title : player_title, title);
    std::this_thread::sleep_for(300ms);
    const std::string again_title = vt::test::wait_for_window_titled(session, video.title, title, 5s);
    session.press(again_title.empty() ? video.title : again_title, {"Escape"});
    session.wait_until_active(title);
    std::this_thread::sleep_for(SETTLED);
    pair.player_closed = vt::bench::resident_memory(program->pid());
  }
  session.press(title, {"alt+F4"});
  (void)program->wait_for_exit(15s);
  return pair;
}

/// The medians of one step over the plays.
double step(const std::vector<Play>& plays, double Play::*field) {
  std::vector<double> values;
  for (const Play& play : plays) {
    if (play.*field >= 0) values.push_back(play.*field);
  }
  return vt::bench::median(values);
}

void print_steps(const char* side, const std::vector<Play>& plays) {
  std::printf(
      "  %-22s create %7.1f  started %7.1f  loadfile %7.1f  start-file %7.1f  file-loaded %7.1f  "
      "restart %7.1f ms (%zu)\n",
      side, step(plays, &Play::create), step(plays, &Play::started), step(plays, &Play::loadfile),
      step(plays, &Play::start_file), step(plays, &Play::file_loaded), step(plays, &Play::restart),
      plays.size());
}

void print_calls(const char* side, const std::vector<Play>& plays) {
  std::map<std::string, int> counts;
  for (const Play& play : plays) {
    for (const std::string& call : play.calls_before_load) ++counts[call];
  }
  std::printf("  %-22s calls on the started core before loadfile:", side);
  if (counts.empty()) std::printf(" none");
  for (const auto& [call, count] : counts) std::printf(" [%s] x%d", call.c_str(), count);
  std::printf("\n");
}

/// The program's memory before its first play and after its player closed (medians), split
/// into what it made itself (anonymous) and what it mapped from libraries, with the libraries
/// that weigh most once the player has closed.
void print_memory(const std::vector<vt::bench::ResidentMemory>& before,
                  const std::vector<vt::bench::ResidentMemory>& after) {
  if (before.empty() || after.empty()) {
    std::printf("program memory: not measured\n");
    return;
  }
  auto med = [](const std::vector<vt::bench::ResidentMemory>& all, double vt::bench::ResidentMemory::*field) {
    std::vector<double> values;
    for (const auto& memory : all) values.push_back(memory.*field);
    return vt::bench::median(values);
  };
  using M = vt::bench::ResidentMemory;
  std::printf("program memory (MiB, medians)      rows shown   player closed\n");
  std::printf("  resident, whole                  %10.1f   %13.1f\n", med(before, &M::total),
              med(after, &M::total));
  std::printf("  anonymous (heap, stacks, buffers) %9.1f   %13.1f\n", med(before, &M::anonymous),
              med(after, &M::anonymous));
  std::printf("  mapped from files (libraries)    %10.1f   %13.1f\n", med(before, &M::files),
              med(after, &M::files));
  std::printf("    of which shared with another process %4.1f   %13.1f\n", med(before, &M::files_shared),
              med(after, &M::files_shared));
  std::printf("  proportional (Pss): anonymous    %10.1f   %13.1f\n", med(before, &M::anonymous_pss),
              med(after, &M::anonymous_pss));
  std::printf("  proportional (Pss): files        %10.1f   %13.1f\n", med(before, &M::files_pss),
              med(after, &M::files_pss));
  std::printf("  heaviest files once closed:");
  for (const auto& [name, mib] : after.back().heaviest_files) std::printf(" %s %.1f", name.c_str(), mib);
  std::printf("\n");
  std::printf("figure memory_after_play %.1f %.1f MiB\n", med(before, &M::total), med(after, &M::total));
}

void report(const char* key, const char* what, const std::vector<Play>& bare,
            const std::vector<Play>& program) {
  const double b = step(bare, &Play::restart);
  const double p = step(program, &Play::restart);
  std::printf("%-40s bare %8.1f ms   program %8.1f ms   ratio %s  (%zu / %zu plays)\n", what, b, p,
              vt::bench::ratio_text(p, b).c_str(), bare.size(), program.size());
  std::printf("figure %s %.1f %.1f ms\n", key, b, p);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  vt::test::MainRoad road;
  if (!road.ok()) {
    std::fprintf(stderr, "cannot set up: %s\n", road.error().c_str());
    return 1;
  }
  const auto& video = vt::test::MainRoad::videos()[1];
  // A signed-in user's subscription list loads once; the walks' fake has none to give.
  road.api().route("GET", "subscriptions",
                   {vt::test::FakeResponse{200, vt::test::FakeReadService::list_response(
                                                    "subscriptions", vt::Record::array(), std::nullopt)
                                                    .dump()}});
  vt::test::TestDesktop desktop;
  vt::test::SpeechdSandbox speech(0ms, true);
  vt::test::ScreenReaderStandIn screen_reader;
  if (!desktop.ok() || !screen_reader.ok()) {
    std::fprintf(stderr, "no desktop or no screen reader stand-in: %s\n", desktop.error().c_str());
    return 1;
  }
  vt::bench::KeySender keys(desktop.display());
  if (!keys.ok()) {
    std::fprintf(stderr, "cannot send keys to %s\n", desktop.display().c_str());
    return 1;
  }
  std::mt19937 random{std::random_device{}()};
  std::vector<Play> bare_first, bare_again, program_first, program_again, program_soon;
  std::vector<double> soon_after_frame;
  int soon_loaded_before = 0;
  int loaded_before = 0;
  std::vector<vt::bench::ResidentMemory> before_play, player_closed;
  for (int i = 0; i < pairs; ++i) {
    const bool bare_first_in_pair = random() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == bare_first_in_pair) {
        const Pair pair = run_bare(desktop, keys, road.ytdlp_path(), video);
        if (pair.first) bare_first.push_back(*pair.first);
        if (pair.again) bare_again.push_back(*pair.again);
      } else {
        const Pair pair = run_program(road, desktop, keys, video);
        if (pair.first) {
          program_first.push_back(*pair.first);
          if (pair.first->library_loaded_before) ++loaded_before;
        }
        if (pair.again) program_again.push_back(*pair.again);
        if (pair.before_play && pair.player_closed) {
          before_play.push_back(*pair.before_play);
          player_closed.push_back(*pair.player_closed);
        }
      }
    }
    const Pair soon = run_program_soon(road, desktop, keys);
    if (soon.first_soon) {
      program_soon.push_back(*soon.first_soon);
      soon_after_frame.push_back(soon.soon_after_frame_ms);
      if (soon.first_soon->library_loaded_before) ++soon_loaded_before;
    }
    std::fprintf(stderr, "pair %d of %d done\n", i + 1, pairs);
  }
  std::printf("Enter to libmpv's playback-restart, medians of %d pairs\n", pairs);
  report("first_play", "first play (the first player)", bare_first, program_first);
  report("first_play_soon", "first play, Enter as soon as drawn", bare_first, program_soon);
  report("later_play", "later play (after Escape)", bare_again, program_again);
  std::printf("where the time goes, from Enter (medians):\n");
  print_steps("bare, first play", bare_first);
  print_steps("program, first play", program_first);
  print_steps("program, first, soon", program_soon);
  print_steps("bare, later play", bare_again);
  print_steps("program, later play", program_again);
  print_calls("bare", bare_first);
  print_calls("program, first play", program_first);
  print_calls("program, later play", program_again);
  print_memory(before_play, player_closed);
  std::printf("the program had libmpv loaded before Enter in %d of %zu first plays\n", loaded_before,
              program_first.size());
  std::printf(
      "Enter as soon as drawn: %.1f ms after the frame that painted the rows (median); "
      "libmpv loaded before Enter in %d of %zu\n",
      vt::bench::median(soon_after_frame), soon_loaded_before, program_soon.size());
  return 0;
}
