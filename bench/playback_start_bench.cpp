// SPDX-License-Identifier: MIT
// Enter on a result row to the start of playback, in the real program, against a bare libmpv
// program measured the same way in the same run.
//   bare libmpv   a small wx program of this file (--bare-player), linked with libmpv as such
//                 programs are: a window with a list; Enter opens a second window with a video
//                 panel, creates a libmpv core drawing into it with the player's own creation
//                 and runtime options (set before it starts), loads the video id through the
//                 same stand-in yt-dlp, and on libmpv's playback-restart says "Playing <title>"
//                 through speech-dispatcher;
//   program       the staged program, signed in against the loopback fakes of the end-to-end
//                 test, with that test's screen-reader stand-in running (the program speaks
//                 only then), the search shown and the second row focused; it says "Playing
//                 <title>" as it confirms playback on libmpv's playback-restart. Measured at the
//                 first opening of the player (which loads libmpv) and again after Escape.
// Both run on one desktop; each run starts its program afresh, so libmpv's first core is made
// in it (the program also loads libmpv then). Time: from sending Enter (xdotool) to the private
// speech-dispatcher noting the text. Also printed: bare libmpv without a window (vo=null),
// from loadfile and from mpv_create, for the clip's address and through the hook.
//
// Needs a display and a D-Bus session:  xvfb-run -a dbus-run-session --
// build/bench/bench_playback_start_bench [reps]
#include <libspeechd.h>
#include <mpv/client.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "e2e/main_road.h"
#include "platform/gui/native_window.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/mpv/mpv_options.h"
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

// ----- the bare libmpv program -----

constexpr const char* BARE_LIST_TITLE = "Bare list";

/// Sets one option before the core starts, as the player does.
void set_option(mpv_handle* mpv, const vt::player::MpvOption& option) {
  const std::string name = vt::player::mpv_option_name(option.first);
  if (const auto* pairs = std::get_if<vt::player::MpvKeyValueList>(&option.second)) {
    std::string text;
    for (const auto& [key, value] : *pairs) text += (text.empty() ? "" : ",") + key + "=" + value;
    mpv_set_option_string(mpv, name.c_str(), text.c_str());
  } else {
    mpv_set_option_string(mpv, name.c_str(), vt::player::mpv_option_text(option.second).c_str());
  }
}

class BarePlayerApp final : public wxApp {
 public:
  BarePlayerApp(std::string ytdlp, std::string video_id, std::string title)
      : ytdlp_(std::move(ytdlp)), video_id_(std::move(video_id)), title_(std::move(title)) {}

  bool OnInit() override {
    char* error = nullptr;
    speech_ = spd_open2("bare", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    auto* frame = new wxFrame(nullptr, wxID_ANY, BARE_LIST_TITLE, wxDefaultPosition, wxSize(600, 400));
    auto* list = new wxListBox(frame, wxID_ANY);
    list->Append(wxString::FromUTF8(title_));
    list->SetSelection(0);
    // Enter on the row: the list's activation, or the key itself where the list lets it pass.
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
      if (mpv_ == nullptr) open_player();
    });
    frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() == WXK_RETURN && mpv_ == nullptr) {
        open_player();
        return;
      }
      event.Skip();
    });
    frame->Show();
    list->SetFocus();
    return true;
  }

  int OnExit() override {
    if (mpv_ != nullptr) mpv_terminate_destroy(mpv_);
    if (speech_ != nullptr) spd_close(speech_);
    return wxApp::OnExit();
  }

 private:
  void open_player() {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare player", wxDefaultPosition, wxSize(960, 600));
    auto* video = new wxPanel(frame, wxID_ANY);
    frame->Show();
    video->SetFocus();
    const std::int64_t wid = vt::platform::native_window_id(video);
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    // The player's creation options, then what it sets before the core starts.
    std::vector<vt::player::MpvOption> options = vt::player::player_creation_options(wid);
    options.emplace_back("script-opts", vt::player::build_script_options(ytdlp_));
    options.emplace_back("ytdl-raw-options", vt::player::build_ytdl_raw_options());
    const auto mode = vt::player::media_mode_options("video", 720);
    options.emplace_back("vid", mode.vid);
    options.emplace_back("ytdl-format", mode.ytdl_format);
    options.emplace_back("ao", std::string(vt::config::MPV_AUDIO_OUTPUT_CHAIN));
    for (const auto& option : vt::player::runtime_options()) options.push_back(option);
    for (const auto& option : options) set_option(mpv_, option);
    mpv_initialize(mpv_);
    mpv_set_wakeup_callback(
        mpv_, [](void* app) { static_cast<BarePlayerApp*>(app)->CallAfter(&BarePlayerApp::drain); }, this);
    const std::string target = "ytdl://" + video_id_;
    const char* command[] = {"loadfile", target.c_str(), nullptr};
    mpv_command(mpv_, command);
  }

  void drain() {
    if (mpv_ == nullptr) return;
    for (;;) {
      const mpv_event* event = mpv_wait_event(mpv_, 0);
      if (event->event_id == MPV_EVENT_NONE) break;
      if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && !announced_) {
        announced_ = true;
        if (speech_ != nullptr) spd_say(speech_, SPD_MESSAGE, ("Playing " + title_).c_str());
      }
    }
  }

  std::string ytdlp_;
  std::string video_id_;
  std::string title_;
  SPDConnection* speech_ = nullptr;
  mpv_handle* mpv_ = nullptr;
  bool announced_ = false;
};

int run_bare_player(int argc, char** argv) {
  wxApp::SetInstance(new BarePlayerApp(argv[2], argv[3], argv[4]));
  int toolkit_argc = 1;
  return wxEntry(toolkit_argc, argv);
}

/// One measured Enter in an open window: from the key to the line that says `said`; none when
/// it was not said within 30 s.
std::optional<double> time_enter(const vt::test::TestDesktop& desktop, vt::test::AtspiSession& session,
                                 const std::string& title, const vt::test::SpeechdSandbox& speech,
                                 const std::string& said) {
  const std::size_t before = speech.spoken().size();
  session.press(title, {});  // the window has the keyboard
  const long long sent = wall_ns();
  if (!run_xdotool(desktop, "Return")) return std::nullopt;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    if (const auto at = spoken_time(speech, before, said)) return (*at - sent) / 1e6;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--bare-player") return run_bare_player(argc, argv);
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
  const std::string said = "Playing " + video.title;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<double> bare_ms;
  std::vector<double> program_ms;
  std::vector<double> program_again_ms;
  std::vector<double> resolution_ms;
  for (int i = 0; i < repetitions; ++i) {
    {
      // The bare program: its list window up, Enter, playback.
      vt::test::WindowProgram bare(desktop, self,
                                   {"--bare-player", road.ytdlp_path(), video.id, video.title});
      vt::test::AtspiSession session(bare);
      if (session.ok() && session.wait_for_window(BARE_LIST_TITLE) &&
          session.wait_until_active(BARE_LIST_TITLE)) {
        std::this_thread::sleep_for(500ms);
        if (const auto ms = time_enter(desktop, session, BARE_LIST_TITLE, speech, said))
          bare_ms.push_back(*ms);
      } else {
        std::printf("bare: run %d: its window did not open: %s\n", i + 1, session.error().c_str());
      }
    }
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
    const std::size_t calls_before = road.ytdlp_calls().size();
    const long long sent_about = wall_ns();
    const auto ms = time_enter(desktop, session, title, speech, said);
    if (!ms) {
      std::printf("program: run %d: playback was not confirmed within 30 s\n", i + 1);
      session.press(title, {"alt+F4"});
      (void)program.wait_for_exit(15s);
      continue;
    }
    program_ms.push_back(*ms);
    if (const auto resolved = call_time(road, calls_before, "-J"))
      resolution_ms.push_back((*resolved - sent_about) / 1e6);
    // Back to the list and Enter again: a new player window and core, libmpv already loaded.
    for (int open = 0; open < 2; ++open) {
      std::this_thread::sleep_for(300ms);
      const std::string player_title = vt::test::wait_for_window_titled(session, video.title, title, 5s);
      session.press(player_title.empty() ? video.title : player_title, {"Escape"});
      session.wait_until_active(title);
      if (open == 1) break;
      std::this_thread::sleep_for(500ms);
      if (const auto again = time_enter(desktop, session, title, speech, said))
        program_again_ms.push_back(*again);
    }
    session.press(title, {"alt+F4"});
    (void)program.wait_for_exit(15s);
  }
  std::printf("Enter to \"Playing\" said, median of %zu / %zu runs:\n", bare_ms.size(), program_ms.size());
  std::printf("  bare libmpv program %8.1f ms   program %8.1f ms", median(bare_ms), median(program_ms));
  if (!bare_ms.empty() && !program_ms.empty())
    std::printf("   program/bare %.3fx", median(program_ms) / median(bare_ms));
  std::printf("\n  the player opened again (libmpv loaded before): program %8.1f ms (%zu runs)",
              median(program_again_ms), program_again_ms.size());
  if (!bare_ms.empty() && !program_again_ms.empty())
    std::printf("   program/bare %.3fx", median(program_again_ms) / median(bare_ms));
  std::printf(
      "\n  (program: Enter to its yt-dlp resolving %8.1f ms; against bare libmpv through the hook "
      "without a window, from create: %+8.1f ms)\n",
      median(resolution_ms), median(program_ms) - median(hook_create));
  return 0;
}
