// SPDX-License-Identifier: MIT
// The player's dialogs, shown for real one after another. The first argument names a file
// that gets one line per answer (and per Open press); the second a home folder whose browser
// profiles the age-verification chooser lists; the others name the dialogs to show in turn:
// age_verification, audio_devices, subtitles. They start when the frame's one button is pressed.
#include <wx/button.h>
#include <wx/frame.h>

#include <cstdlib>
#include <fstream>

#include "ui/dialogs/player/age_verification.h"
#include "ui/dialogs/player/audio_devices.h"
#include "ui/dialogs/player/subtitles.h"
#include "windows/window_main.h"

namespace {

void record(const std::string& line) {
  if (wxTheApp->argc < 2) return;
  std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app) << line << '\n';
}

std::string answer_name(int id) {
  return id == wxID_OK ? "ok" : id == wxID_CANCEL ? "cancel" : std::to_string(id);
}

void show(wxFrame* frame, const std::string& kind) {
  if (kind == "age_verification") {
    const std::string spec = vt::ui::request_age_verification_browser(frame, "", [] { record("open"); });
    record("age_verification: " + (spec.empty() ? std::string("none") : spec));
  } else if (kind == "audio_devices") {
    const std::vector<vt::Record> devices = {
        {{"name", "auto"}, {"description", "Autoselect device"}},
        {{"name", "pulse/speakers"}, {"description", "Built-in Speakers"}},
        {{"name", "alsa/hdmi"}, {"description", "HDMI Output"}}};
    auto* dialog = new vt::ui::AudioDeviceDialog(frame, devices, std::string("pulse/speakers"));
    const int result = dialog->ShowModal();
    record("audio_devices: " + answer_name(result) + " " + dialog->selected_device.value_or("none"));
    dialog->Destroy();
  } else if (kind == "subtitles") {
    const std::vector<vt::Record> tracks = {
        {{"id", 1}, {"title", "English"}, {"lang", "en"}, {"codec", "subrip"}, {"default", true}},
        {{"id", 2}, {"lang", "de"}, {"codec", "ass"}, {"default", false}}};
    auto* dialog = new vt::ui::SubtitleTrackDialog(frame, tracks);
    const int result = dialog->ShowModal();
    const auto id = dialog->get_selected_track_id();
    record("subtitles: " + answer_name(result) + " " + (id ? id->dump() : std::string("none")));
    dialog->Destroy();
  }
}

void show_from(wxFrame* frame, int index) {
  if (index >= wxTheApp->argc) return;
  frame->CallAfter([frame, index] {
    show(frame, wxTheApp->argv[index].utf8_string());
    show_from(frame, index + 1);
  });
}

wxFrame* make_window() {
  if (wxTheApp->argc > 2) {
    // Browser profiles are looked up in this home, and the default browser in its settings.
    const std::string home = wxTheApp->argv[2].utf8_string();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Player dialogs probe", wxDefaultPosition, wxSize(400, 300));
  auto* start = new wxButton(frame, wxID_ANY, "Show dialogs");
  start->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) { show_from(frame, 3); });
  start->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
