// SPDX-License-Identifier: MIT
// The lyrics dialog, shown for real when the frame's one button is pressed. The first argument
// names a file that gets one line per answer ("lyrics: close") and per export ("saved"); the
// second the file Export writes (the file chooser is not part of this window).
#include <wx/button.h>
#include <wx/frame.h>

#include <fstream>

#include "ui/dialogs/player/lyrics.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

void record(const std::string& line) { vt::test::record_line(line); }

void show(wxFrame* frame) {
  auto* dialog = new vt::ui::LyricsDialog(frame, std::string("Lyrics: Probe song"),
                                          std::string("First line of the song\nSecond line\nLast line"),
                                          std::string("Probe song"));
  dialog->choose_export_path = [](wxWindow&, const std::string&) -> std::optional<std::string> {
    if (wxTheApp->argc < 3) return std::nullopt;
    record("saved");
    return wxTheApp->argv[2].utf8_string();
  };
  const int result = dialog->ShowModal();
  record(std::string("lyrics: ") + (result == wxID_CLOSE ? "close" : std::to_string(result)));
  dialog->Destroy();
}

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Lyrics probe", wxDefaultPosition, wxSize(400, 300));
  auto* start = new wxButton(frame, wxID_ANY, "Show lyrics");
  start->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) { frame->CallAfter([frame] { show(frame); }); });
  start->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
