// SPDX-License-Identifier: MIT
// The playlist picker, shown for real with two playlists each time the frame's one button is
// pressed. The first argument names a file that gets one line per answer: "ok <id>", "add"
// or "cancel", and "message" when the picker told the user to select a playlist first.
#include "ui/dialogs/playlist_picker.h"

#include <wx/button.h>
#include <wx/frame.h>

#include <fstream>

#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

void record(const std::string& line) { vt::test::record_line(line); }

void show(wxFrame* frame) {
  const std::vector<vt::Record> playlists = {{{"id", "PLroad"}, {"title", "Road trip"}, {"count", 12}},
                                             {{"id", "PLquiet"}, {"title", "Quiet evenings"}, {"count", 3}}};
  auto* dialog = new vt::ui::PlaylistPickerDialog(
      frame, playlists, [](wxWindow*, const std::string&, const std::string&) { record("message"); });
  const int result = dialog->ShowModal();
  if (result == wxID_OK && dialog->selected_playlist()) {
    record("ok " + dialog->selected_playlist()->value("id", ""));
  } else {
    record(result == wxID_ADD ? "add" : "cancel");
  }
  dialog->Destroy();
}

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Picker probe", wxDefaultPosition, wxSize(400, 300));
  auto* start = new wxButton(frame, wxID_ANY, "Show picker");
  start->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) { frame->CallAfter([frame] { show(frame); }); });
  start->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
