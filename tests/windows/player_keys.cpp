// SPDX-License-Identifier: MIT
// The player window with its own view and key handling over recording controllers, for tests
// that press real keys. The first argument names a file that gets one line per action reached
// ("playback_controls.toggle_play_pause()") and per text spoken ("speak: ..."); a second
// argument "loading" opens it as if a track were loading.
#include <wx/timer.h>

#include <fstream>

#include "player_components/fake_mpv.h"
#include "player_components/player_window.h"
#include "player_components/recording_controllers.h"
#include "support/player_main_window.h"
#include "windows/window_main.h"

namespace {

using MainWindowStandIn = vt::test::PlayerMainWindowStandIn;

void record(const std::string& line) {
  if (wxTheApp->argc < 2) return;
  std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app) << line << '\n';
}

/// Copies the journal's new entries to the file as they come.
class JournalWriter final : public wxTimer {
 public:
  explicit JournalWriter(std::shared_ptr<vt::test::ControllerJournal> journal)
      : journal_(std::move(journal)) {
    Start(20);
  }
  void Notify() override {
    const auto entries = journal_->copy();
    for (; written_ < entries.size(); ++written_) record(entries[written_]);
  }

 private:
  std::shared_ptr<vt::test::ControllerJournal> journal_;
  std::size_t written_ = 0;
};

wxTopLevelWindow* make_window() {
  static MainWindowStandIn main_window;
  static auto journal = std::make_shared<vt::test::ControllerJournal>();
  vt::player::PlayerDependencies deps;
  deps.parent_frame = &main_window;
  deps.speak_callback = [](const std::string& text, bool) { record("speak: " + text); };
  deps.player_settings = std::make_shared<vt::PlayerSettings>();
  vt::player::PlayerWindowOptions options;
  options.factories = vt::test::recording_controller_factories(journal);
  options.factories[static_cast<std::size_t>(vt::player::ControllerSlot::KeyController)] = {};
  options.mpv_layer = std::make_shared<vt::test::FakeMpvLayer>();
  options.backend_config.warning = [](std::string_view) {};
  auto* window = vt::player::YoutubePlayerBase::create(deps, std::move(options));
  if (wxTheApp->argc > 2 && wxTheApp->argv[2] == "loading") window->player().state.is_loading = true;
  journal->clear();            // only what keys reach from here on
  new JournalWriter(journal);  // lives as long as the program
  window->CallAfter([window] { window->focus_video_panel(); });
  return window;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
