// SPDX-License-Identifier: MIT
// A frame with a text field while the program's other windows come and go: every few
// milliseconds a small window shows (without taking the focus) and is destroyed again, as a
// closed player's frame, a menu or a box goes while the user types elsewhere.
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "windows/window_main.h"

namespace {

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Passing windows probe", wxDefaultPosition, wxSize(400, 200));
  auto* panel = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxTextCtrl(panel, wxID_ANY, ""), 0, wxEXPAND);
  panel->SetSizer(sizer);
  auto* timer = new wxTimer(frame);
  frame->Bind(wxEVT_TIMER, [frame](wxTimerEvent&) {
    static wxFrame* passing = nullptr;
    if (passing != nullptr) {
      passing->Destroy();
      passing = nullptr;
      return;
    }
    passing = new wxFrame(frame, wxID_ANY, "Passing", wxDefaultPosition, wxSize(80, 40),
                          wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT);
    passing->ShowWithoutActivating();
  });
  timer->Start(5);
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
