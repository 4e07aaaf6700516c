// SPDX-License-Identifier: MIT
// Enter on a result row to the start of playback, in the real program, against a bare libmpv
// loadfile of the same clip measured in the same run.
//   bare libmpv   a fresh libmpv handle with the player's audio chain and yt-dlp hook, and no
//                 video output (the program draws into its window, which this one lacks): from
//                 `loadfile` to the playback-restart event, for the clip's loopback address
//                 (direct) and for a video id resolved by the same stand-in yt-dlp (hook); and
//                 from mpv_create, as a player that makes its core on demand pays it;
//   program       the staged program on a desktop of its own, signed in against the loopback
//                 fakes of the end-to-end test, with that test's screen-reader stand-in
//                 running (the program speaks only then), the search shown and the second row
//                 focused: from sending Enter (xdotool) to the player confirming playback,
//                 which it does on libmpv's playback-restart by saying "Playing <title>" (the
//                 private speech-dispatcher notes the moment its output module is handed the
//                 text, a few milliseconds of speech IPC after the program said it). The search
//                 is typed as soon as the window is up. Every run starts the program afresh,
//                 so the player window opens for the first time in it.
//
// Needs a display and a D-Bus session:  xvfb-run -a dbus-run-session --
// build/bench/bench_playback_start_bench [reps]
#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long long wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct BareSample {
  double from_create_ms = -1;
  double from_load_ms = -1;
};

/// One fresh libmpv handle loading `target` until playback restarts.
BareSample bare_load(const std::string& target, const std::string& ytdlp) {
  BareSample sample;
  std::setlocale(LC_NUMERIC, "C");
  const auto created = Clock::now();
  mpv_handle* mpv = mpv_create();
  if (mpv == nullptr) return sample;
  const std::string audio(vt::config::MPV_AUDIO_OUTPUT_CHAIN);
  const std::string script_opts = "ytdl_hook-ytdl_path=" + ytdlp;
  mpv_set_option_string(mpv, "ao", audio.c_str());
  // No video output: libmpv's own X window (it has no window to draw into here) ends this
  // process through Xlib's fatal error handler under Xvfb.
  mpv_set_option_string(mpv, "vo", "null");
  mpv_set_option_string(mpv, "ytdl", "yes");
  mpv_set_option_string(mpv, "script-opts", script_opts.c_str());
  mpv_set_option_string(mpv, "idle", "yes");
  mpv_set_option_string(mpv, "keep-open", "yes");
  mpv_set_option_string(mpv, "input-default-bindings", "no");
  if (mpv_initialize(mpv) < 0) {
    mpv_terminate_destroy(mpv);
    return sample;
  }
  const auto loaded = Clock::now();
  const char* command[] = {"loadfile", target.c_str(), nullptr};
  mpv_command(mpv, command);
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    const mpv_event* event = mpv_wait_event(mpv, 1.0);
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
      const auto now = Clock::now();
      sample.from_create_ms = std::chrono::duration<double, std::milli>(now - created).count();
      sample.from_load_ms = std::chrono::duration<double, std::milli>(now - loaded).count();
      break;
    }
    if (event->event_id == MPV_EVENT_END_FILE) break;
  }
  mpv_terminate_destroy(mpv);
  return sample;
}

/// The time (wall clock, ns) of the first line spoken after `from` lines that holds `marker`
/// (the stamped speech-dispatcher starts each line with it).
std::optional<long long> spoken_time(const vt::test::SpeechdSandbox& speech, std::size_t from,
                                     const std::string& marker) {
  const auto lines = speech.spoken();
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(marker) != std::string::npos) return std::atoll(lines[i].c_str());
  }
  return std::nullopt;
}

/// The time (wall clock, ns) of the first call of the stand-in yt-dlp after `from` calls whose
/// arguments hold `marker`.
std::optional<long long> call_time(const vt::test::MainRoad& road, std::size_t from,
                                   const std::string& marker) {
  const auto calls = road.ytdlp_calls();
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].find(marker) != std::string::npos) return std::atoll(calls[i].c_str());
  }
  return std::nullopt;
}

bool run_xdotool(const vt::test::TestDesktop& desktop, const std::string& key) {
  const std::string command = "DISPLAY=" + desktop.display() + " xdotool key " + key;
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  vt::test::MainRoad road;
  if (!road.ok()) {
    std::fprintf(stderr, "cannot set up: %s\n", road.error().c_str());
    return 1;
  }
  const auto& video = vt::test::MainRoad::videos()[1];

  std::vector<double> direct_load;
  std::vector<double> direct_create;
  std::vector<double> hook_load;
  std::vector<double> hook_create;
  for (int i = 0; i < repetitions; ++i) {
    const BareSample direct = bare_load(road.clip_url(), road.ytdlp_path());
    if (direct.from_load_ms >= 0) {
      direct_load.push_back(direct.from_load_ms);
      direct_create.push_back(direct.from_create_ms);
    }
    const BareSample hook = bare_load("ytdl://" + video.id, road.ytdlp_path());
    if (hook.from_load_ms >= 0) {
      hook_load.push_back(hook.from_load_ms);
      hook_create.push_back(hook.from_create_ms);
    }
  }
  std::printf("bare libmpv, median of %d (loaded / restarted):\n", repetitions);
  std::printf(
      "  direct loadfile of the clip   load to restart %8.1f ms   create to restart %8.1f ms  (%zu)\n",
      median(direct_load), median(direct_create), direct_load.size());
  std::printf(
      "  loadfile through the hook     load to restart %8.1f ms   create to restart %8.1f ms  (%zu)\n",
      median(hook_load), median(hook_create), hook_load.size());
  std::fflush(stdout);

  vt::test::TestDesktop desktop;
  vt::test::SpeechdSandbox speech(0ms, true);
  // The program speaks only while a screen reader runs.
  vt::test::ScreenReaderStandIn screen_reader;
  if (!desktop.ok()) {
    std::printf("program: not measured (%s)\n", desktop.error().c_str());
    return 0;
  }
  if (!screen_reader.ok()) {
    std::printf("program: not measured (the screen reader's stand-in did not start)\n");
    return 0;
  }
  const std::string title = vt::test::MainRoad::main_title();
  std::vector<double> program_ms;
  std::vector<double> resolution_ms;
  for (int i = 0; i < repetitions; ++i) {
    // A fresh program each run: the player window opens for the first time in it.
    vt::test::WindowProgram program(desktop, vt::test::MainRoad::program_path());
    vt::test::AtspiSession session(program);
    if (!session.ok() || !session.wait_for_window(title) || !session.wait_until_active(title)) {
      std::printf("program: not measured (its main window did not open: %s)\n", session.error().c_str());
      break;
    }
    std::vector<std::string> keys{"ctrl+l"};
    for (char c : std::string(vt::test::MainRoad::QUERY)) keys.emplace_back(1, c);
    keys.emplace_back("Return");
    session.press(title, keys);
    bool listed = false;
    for (int tries = 0; tries < 300 && !listed; ++tries) {
      listed = session.table("Search results").value("focused_row", -1) == 0;
      if (!listed) std::this_thread::sleep_for(50ms);
    }
    if (!listed) {
      std::printf("program: not measured (the search shows no rows)\n");
      break;
    }
    session.press(title, {"Down"});
    std::this_thread::sleep_for(500ms);

    const std::size_t before = road.ytdlp_calls().size();
    const std::size_t said_before = speech.spoken().size();
    session.press(title, {});  // the main window has the keyboard
    const long long sent = wall_ns();
    if (!run_xdotool(desktop, "Return")) break;
    std::optional<long long> confirmed;
    const auto deadline = Clock::now() + 30s;
    while (!confirmed && Clock::now() < deadline) {
      confirmed = spoken_time(speech, said_before, "Playing " + video.title);
      if (!confirmed) std::this_thread::sleep_for(5ms);
    }
    if (!confirmed) {
      std::printf("program: run %d: playback was not confirmed within 30 s\n", i + 1);
      const auto calls = road.ytdlp_calls();
      for (std::size_t c = before; c < calls.size(); ++c)
        std::printf("  yt-dlp called: %s\n", calls[c].c_str());
      const auto lines = speech.spoken();
      for (std::size_t l = said_before; l < lines.size(); ++l)
        std::printf("  spoken: %s\n", lines[l].c_str());
      session.press(title, {"alt+F4"});
      (void)program.wait_for_exit(15s);
      continue;
    }
    program_ms.push_back((*confirmed - sent) / 1e6);
    if (const auto resolved = call_time(road, before, "-J"))
      resolution_ms.push_back((*resolved - sent) / 1e6);
    std::this_thread::sleep_for(300ms);
    const std::string player_title = vt::test::wait_for_window_titled(session, video.title, title, 5s);
    session.press(player_title.empty() ? video.title : player_title, {"Escape"});
    session.wait_until_active(title);
    session.press(title, {"alt+F4"});
    (void)program.wait_for_exit(15s);
  }
  if (program_ms.empty()) return 0;
  std::printf(
      "program, median of %zu: Enter to playback confirmed %8.1f ms   (Enter to yt-dlp resolving %8.1f ms)\n",
      program_ms.size(), median(program_ms), median(resolution_ms));
  std::printf("  against bare libmpv through the hook, from create: %+8.1f ms\n",
              median(program_ms) - median(hook_create));
  return 0;
}
