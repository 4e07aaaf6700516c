// SPDX-License-Identifier: MIT
// The common dialogs, shown for real one after another. The first argument names a file that
// gets one line per answer (and per link handed to the desktop); the others name the dialogs
// to show in turn: yes_no, confirm, message, text_entry, video_info, recovery, update_save, offer (an
// unasked offer over the frame's search field, which has the focus with its caret at the end, and a
// long key guard) and offer_late (the same with the program's own guard). They start when
// the frame's one button is pressed: a dialog takes the display's input focus when it shows, so it must show
// while its own test holds the display, not while another test types.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <fstream>
#include <vector>

#include "platform/shell.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/recovery_prompt.h"
#include "ui/dialogs/text_entry.h"
#include "ui/dialogs/update_save_prompt.h"
#include "ui/dialogs/video_info.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

using vt::test::RecordingFileShell;

void record(const std::string& line) { vt::test::record_line(line); }

std::string answer_name(int id) {
  switch (id) {
    case wxID_YES:
      return "yes";
    case wxID_NO:
      return "no";
    case wxID_OK:
      return "ok";
    case wxID_CANCEL:
      return "cancel";
    default:
      return std::to_string(id);
  }
}

void show(wxFrame* frame, const std::string& kind) {
  if (kind == "yes_no") {
    record("yes_no: " + answer_name(vt::ui::ask_localized_yes_no(frame, "Remove video",
                                                                 "Remove this video from the playlist?")));
  } else if (kind == "confirm") {
    record("confirm: " +
           answer_name(vt::ui::confirm_localized(frame, "Delete session", "Delete the session Evening?")));
  } else if (kind == "message") {
    record("message: " +
           answer_name(vt::ui::show_localized_message(frame, "Saved", "The session was saved.")));
  } else if (kind == "text_entry") {
    const auto text = vt::ui::prompt_text(frame, "Playlist name:", "New playlist");
    record("text_entry: " + (text ? "text " + *text : std::string("none")));
  } else if (kind == "video_info") {
    const vt::Record info{{"title", "Probe clip"},
                          {"channel", "Probe channel"},
                          {"duration", "3:05"},
                          {"view_count", "1,234 views"},
                          {"description", "www.example.com/probe is where the clip lives.\nSecond line."}};
    auto* dialog = new vt::ui::VideoInfoDialog(frame, info);
    record("video_info: " + answer_name(dialog->ShowModal()));
    dialog->Destroy();
  } else if (kind == "recovery") {
    const vt::ui::RecoveryPromptAnswer answer = vt::ui::ask_recovery(frame, "Probe song");
    record("recovery: " + answer_name(answer.button) + (answer.disable ? " disable" : ""));
  } else if (kind == "update_save") {
    auto* dialog = new vt::ui::UpdateSavePrompt(frame);
    const auto mode = vt::ui::UpdateSavePrompt::mode_for(dialog->ShowModal());
    record("update_save: " + mode.value_or("none") +
           (dialog->dont_ask_again()->GetValue() ? " dont_ask" : ""));
    dialog->Destroy();
  } else if (kind == "offer" || kind == "offer_late") {
    auto* field = dynamic_cast<wxTextCtrl*>(frame->FindWindow("search"));
    field->SetFocus();
    field->SetInsertionPointEnd();
    const auto guard = kind == "offer" ? std::chrono::milliseconds(4000) : vt::ui::OFFER_KEY_GUARD;
    const vt::ui::OfferAnswer answer = vt::ui::offer_ok_cancel(
        frame, "Update available", "Version 9.0 is ready.", vt::ui::MessageIcon::information, guard);
    record(kind + ": " +
           (answer == vt::ui::OfferAnswer::accepted   ? "accepted"
            : answer == vt::ui::OfferAnswer::declined ? "declined"
                                                      : "withdrawn"));
  }
}

/// Shows the dialogs named on the command line one after another, each once the last is gone.
void show_from(wxFrame* frame, int index) {
  if (index >= wxTheApp->argc) return;
  frame->CallAfter([frame, index] {
    const std::string kind = wxTheApp->argv[index].utf8_string();
    show(frame, kind);
    if (kind.rfind("offer", 0) != 0) return show_from(frame, index + 1);
    // As the program does, the next offer waits for the keys typed into the field to end.
    auto* pause = new wxTimer();
    pause->Bind(wxEVT_TIMER, [frame, index, pause](wxTimerEvent&) {
      show_from(frame, index + 1);
      pause->Stop();
      frame->CallAfter([pause] { delete pause; });
    });
    pause->StartOnce(2000);
  });
}

wxFrame* make_window() {
  static RecordingFileShell shell;
  vt::platform::set_shell(&shell);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Dialogs probe", wxDefaultPosition, wxSize(400, 300));
  auto* panel = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* start = new wxButton(panel, wxID_ANY, "Show dialogs");
  start->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) { show_from(frame, 2); });
  sizer->Add(start);
  sizer->Add(new wxStaticText(panel, wxID_ANY, "Search:"));
  sizer->Add(new wxTextCtrl(panel, wxID_ANY, "maple riv", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "search"),
             0, wxEXPAND);
  panel->SetSizer(sizer);
  start->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
