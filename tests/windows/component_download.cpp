// SPDX-License-Identifier: MIT
// The first-run component dialog with a yt-dlp download that reports half its size and then
// waits, so a screen reader can read the dialog while it works. It shows when the frame's one
// button is pressed; the first argument names a file that gets the dialog's answer.
#include "ui/dialogs/component_download.h"

#include <wx/button.h>
#include <wx/frame.h>

#include <fstream>
#include <thread>

#include "windows/window_main.h"

namespace {

wxFrame* make_probe() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Components probe", wxDefaultPosition, wxSize(400, 200));
  auto* start = new wxButton(frame, wxID_ANY, "Start");
  start->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) {
    frame->CallAfter([frame] {
      auto* dialog = new vt::ui::YTDLPDownloadDialog(
          frame, {{"yt-dlp",
                   [](vt::services::ProgressCallback progress, vt::services::CompletionCallback) {
                     std::thread([progress] { progress(1048576, 2097152); }).detach();
                   }},
                  {"Deno", [](vt::services::ProgressCallback, vt::services::CompletionCallback) {}}});
      const int answer = dialog->ShowModal();
      dialog->Destroy();
      if (wxTheApp->argc > 1) {
        std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app)
            << (answer == wxID_CANCEL ? "cancel" : "other") << '\n';
      }
    });
  });
  start->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_probe())
