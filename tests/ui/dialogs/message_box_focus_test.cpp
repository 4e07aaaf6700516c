// SPDX-License-Identifier: MIT
// Every message, question and offer box, shown over a window the program's one way, gives the
// focus back where the user's keys left it, also when a key moved it between the box before and
// the window's getting the focus back: onto a choice, which takes the focus in an inner button of
// its own that tells wx nothing. The box before gave the focus back to a text field while the
// window was not yet active, and wx went on naming that field as the focus, so the next box gave
// the focus back to it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "support/gui_support.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/gui/modal.h"

// The focus is the display's.
VT_TEST_ON_OWN_DISPLAY("Boxes/MessageBoxFocusTest.*");

namespace {

using namespace std::chrono_literals;

struct BoxCase {
  const char* name;
  std::function<void(wxWindow* parent)> show;
};

void PrintTo(const BoxCase& box, std::ostream* out) { *out << box.name; }

class MessageBoxFocusTest : public ::testing::TestWithParam<BoxCase> {};

/// Whether the toolkit's keyboard focus in `frame` is `control`'s widget or inside it.
bool focus_in(wxWindow* frame, wxWindow* control) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(frame->GetHandle()));
  GtkWidget* widget = control->GetHandle();
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

TEST_P(MessageBoxFocusTest, TheFocusGoesBackWhereAKeyLeftItAfterTheBoxBefore) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Box owner");
  auto* panel = new wxPanel(frame);
  auto* field = new wxTextCtrl(panel, wxID_ANY, "maple");
  const wxString kinds[] = {"Videos", "Channels"};
  auto* choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, kinds);
  choice->SetSelection(0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(field, 0, wxEXPAND);
  sizer->Add(choice, 0, wxEXPAND);
  panel->SetSizer(sizer);
  frame->Show();
  frame->Raise();
  ASSERT_TRUE(vt::test::run_event_loop_until([frame] { return frame->IsActive(); }, 10s));
  field->SetFocus();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return focus_in(frame, field); }, 10s));

  vt::test::answer_message_box(GTK_RESPONSE_DELETE_EVENT);
  GetParam().show(frame);
  // Tab (the window's own binding for it) before the window has the focus back.
  g_signal_emit_by_name(frame->GetHandle(), "move-focus", GTK_DIR_TAB_FORWARD);
  ASSERT_TRUE(
      vt::test::run_event_loop_until([&] { return frame->IsActive() && focus_in(frame, choice); }, 10s));

  vt::test::answer_message_box(GTK_RESPONSE_DELETE_EVENT);
  GetParam().show(frame);
  ASSERT_TRUE(vt::test::run_event_loop_until([frame] { return frame->IsActive(); }, 10s));
  EXPECT_TRUE(focus_in(frame, choice)) << "the focus went back to the field the box before gave it to";
  frame->Destroy();
  vt::test::run_event_loop_for(50ms);
}

const BoxCase BOXES[] = {
    {"Message",
     [](wxWindow* parent) { (void)vt::ui::show_localized_message(parent, "Saved", "It was saved."); }},
    {"YesNo",
     [](wxWindow* parent) {
       (void)vt::ui::ask_localized_yes_no(parent, "Remove video", "Remove this video?");
     }},
    {"Confirm",
     [](wxWindow* parent) { (void)vt::ui::confirm_localized(parent, "Delete session", "Delete Evening?"); }},
    {"OkCancel",
     [](wxWindow* parent) {
       (void)vt::ui::ask_localized_ok_cancel(parent, "Sign in", "Sign in now?", false);
     }},
    // The player's error box, shown straight through the modal path.
    {"Error",
     [](wxWindow* parent) {
       wxMessageDialog box(parent, "The video could not be played.", "Playback error", wxOK | wxICON_ERROR);
       (void)vt::show_modal(box);
     }},
    {"Offer",
     [](wxWindow* parent) {
       (void)vt::ui::offer_ok_cancel(parent, "Update available", "Version 9.0 is ready.",
                                     vt::ui::MessageIcon::information);
     }},
};

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxFocusTest, ::testing::ValuesIn(BOXES),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
