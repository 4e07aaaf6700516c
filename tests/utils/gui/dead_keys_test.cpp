// SPDX-License-Identifier: MIT
#include "utils/gui/dead_keys.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <memory>
#include <optional>
#include <vector>

#include "support/gui_support.h"
#include "utils/gui/menu_bar_keys.h"

// The keys go to the window that has the keyboard focus of the display.
VT_TEST_ON_OWN_DISPLAY("DeadKeysTest.*");

namespace {

using namespace std::chrono_literals;

/// A frame with a menu bar, a window that types no text (as the player's video panel) and a
/// text field; keys reach it as the display delivers them, through its top-level window.
class DeadKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Dead keys");
    auto* bar = new wxMenuBar;
    auto* media = new wxMenu;
    media->Append(wxID_ANY, "&Play");
    bar->Append(media, "&Media");
    frame_->SetMenuBar(bar);
    plain_ = new wxWindow(frame_, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxWANTS_CHARS);
    text_ = new wxTextCtrl(frame_, wxID_ANY);
    read_only_ = new wxTextCtrl(frame_, wxID_ANY, "folder", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(plain_, 1, wxEXPAND);
    sizer->Add(text_, 0, wxEXPAND);
    sizer->Add(read_only_, 0, wxEXPAND);
    frame_->SetSizer(sizer);
    plain_->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
      typed_.push_back(static_cast<char32_t>(event.GetUnicodeKey()));
      event.Skip();
    });
    frame_->Show();
    frame_->Raise();
    ASSERT_TRUE(vt::test::run_event_loop_until([this] { return frame_->IsActive(); }, 10s));
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    vt::test::run_event_loop_for(50ms);
  }

  /// Presses and lets go `keyval` with `state` held, as the display reports a key.
  void press(guint keyval, guint state = 0) {
    GtkWidget* top = frame_->GetHandle();
    GdkWindow* window = gtk_widget_get_window(top);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
        count > 0)
      code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(window));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.state = state;
      event->key.keyval = keyval;
      event->key.hardware_keycode = code;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    vt::test::run_event_loop_for(20ms);
  }

  wxFrame* frame_ = nullptr;
  wxWindow* plain_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  wxTextCtrl* read_only_ = nullptr;
  std::vector<char32_t> typed_;
};

TEST_F(DeadKeysTest, ADeadKeyWhereNoTextIsTypedLeavesTheKeysAfterItAsTheyWere) {
  vt::DeadKeysOutsideText dead_keys;
  // A window drawn by the program, and a field that shows a text it cannot change.
  for (wxWindow* place : {plain_, static_cast<wxWindow*>(read_only_)}) {
    SCOPED_TRACE(place == plain_ ? "plain window" : "read-only field");
    place->SetFocus();
    ASSERT_TRUE(vt::test::run_event_loop_until([place] { return wxWindow::FindFocus() == place; }, 5s));
    ASSERT_FALSE(vt::focus_types_text(*place));

    // The input method would hold the accent and swallow Alt+M, which opens no menu.
    press(GDK_KEY_dead_circumflex);
    press(GDK_KEY_m, GDK_MOD1_MASK);
    EXPECT_TRUE(vt::test::run_event_loop_until(
        [this] { return vt::menu_bar_in_keyboard_use(*frame_->GetMenuBar()); }, 5s))
        << "Alt+M opened no menu after the dead key";
    press(GDK_KEY_Escape);
    vt::test::run_event_loop_until([this] { return !vt::menu_bar_in_keyboard_use(*frame_->GetMenuBar()); },
                                   5s);
  }
  EXPECT_EQ(read_only_->GetValue(), "folder");

  // Nor does the accent wait for a letter to compose with: e types e.
  plain_->SetFocus();
  ASSERT_TRUE(vt::test::run_event_loop_until([this] { return wxWindow::FindFocus() == plain_; }, 5s));
  typed_.clear();
  press(GDK_KEY_dead_circumflex);
  press(GDK_KEY_e);
  EXPECT_EQ(typed_, std::vector<char32_t>{U'e'});
}

TEST_F(DeadKeysTest, ADeadKeyInATextFieldStillComposes) {
  vt::DeadKeysOutsideText dead_keys;
  text_->SetFocus();
  ASSERT_TRUE(vt::test::run_event_loop_until([this] { return wxWindow::FindFocus() == text_; }, 5s));
  ASSERT_TRUE(vt::focus_types_text(*text_));
  press(GDK_KEY_dead_circumflex);
  press(GDK_KEY_e);
  EXPECT_EQ(text_->GetValue(), wxString::FromUTF8("ê"));
}

}  // namespace
