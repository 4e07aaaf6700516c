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
#include <string>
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

  /// Sends `keyval` going `type` with `state` held, as the display reports a key.
  void send(GdkEventType type, guint keyval, guint state) {
    vt::test::send_display_key(GTK_WINDOW(frame_->GetHandle()), type, keyval, state);
  }
  /// Presses and lets go `keyval` with `state` held.
  void press(guint keyval, guint state = 0) {
    send(GDK_KEY_PRESS, keyval, state);
    send(GDK_KEY_RELEASE, keyval, state);
    vt::test::run_event_loop_for(20ms);
  }
  /// Presses `key` with Ctrl and Shift, then lets go Shift and Ctrl, as a hand does.
  void press_with_ctrl_shift(guint key) {
    constexpr guint both = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
    send(GDK_KEY_PRESS, key, both);
    send(GDK_KEY_RELEASE, key, both);
    send(GDK_KEY_RELEASE, GDK_KEY_Shift_L, both);
    send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
    vt::test::run_event_loop_for(20ms);
  }
  /// Presses the key (or the keys) that `start` names.
  void press_start(const std::string& start) {
    if (start == "ctrl+shift+U") {
      press_with_ctrl_shift(GDK_KEY_U);
    } else if (start.rfind("0x", 0) == 0) {
      press(static_cast<guint>(std::stoul(start, nullptr, 16)));
    } else {
      press(gdk_keyval_from_name(start.c_str()));
    }
  }

  wxFrame* frame_ = nullptr;
  wxWindow* plain_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  wxTextCtrl* read_only_ = nullptr;
  std::vector<char32_t> typed_;
};

/// The keys that start a compose sequence of the toolkit's input method: a dead key, the
/// Compose key, the Unicode entry, and a letter whose keysym the toolkit's table mistakes for a
/// compose key (Thaana's oboofili on the Dhivehi layout, 0x10007ae, read as 0x07ae).
const std::vector<std::string> SEQUENCE_STARTS = {"dead_circumflex", "Multi_key", "ctrl+shift+U",
                                                  "0x10007ae"};

TEST_F(DeadKeysTest, TheKeysThatStartASequenceAreTheToolkitsOwn) {
  struct Case {
    const char* what;
    guint keyval;
    guint state;
    bool starts;
  };
  constexpr guint CTRL_SHIFT = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  const Case cases[] = {
      {"dead circumflex", GDK_KEY_dead_circumflex, 0, true},
      {"dead greek", GDK_KEY_dead_greek, 0, true},
      {"Compose", GDK_KEY_Multi_key, 0, true},
      {"Ctrl+Shift+U", GDK_KEY_U, CTRL_SHIFT, true},
      {"Ctrl+Shift+Alt+U", GDK_KEY_U, CTRL_SHIFT | GDK_MOD1_MASK, true},
      {"Thaana oboofili", 0x10007ae, 0, true},
      // Keys that type or do something at once, and latches the keyboard itself keeps.
      {"e", GDK_KEY_e, 0, false},
      {"é", GDK_KEY_eacute, 0, false},
      {"Space", GDK_KEY_space, 0, false},
      {"Alt+M", GDK_KEY_m, GDK_MOD1_MASK, false},
      {"Ctrl+U", GDK_KEY_u, GDK_CONTROL_MASK, false},
      {"Ctrl+Shift+D", GDK_KEY_D, CTRL_SHIFT, false},
      {"F10", GDK_KEY_F10, 0, false},
      {"Esc", GDK_KEY_Escape, 0, false},
      {"Return", GDK_KEY_Return, 0, false},
      {"AltGr", GDK_KEY_ISO_Level3_Shift, 0, false},
      {"level 3 latch", GDK_KEY_ISO_Level3_Latch, 0, false},
      {"level 5 latch", GDK_KEY_ISO_Level5_Latch, 0, false},
      {"dead low line, which the toolkit's table leaves out", GDK_KEY_dead_lowline, 0, false},
  };
  GdkWindow* window = gtk_widget_get_window(frame_->GetHandle());
  for (const Case& c : cases) {
    GdkEventKey press{};
    press.type = GDK_KEY_PRESS;
    press.window = window;
    press.send_event = TRUE;
    press.time = GDK_CURRENT_TIME;
    press.state = c.state;
    press.keyval = c.keyval;
    EXPECT_EQ(vt::starts_compose_sequence(press), c.starts) << c.what;
  }
  // What was asked leaves nothing held: a letter after a Compose key starts nothing either.
  GdkEventKey press{};
  press.type = GDK_KEY_PRESS;
  press.window = window;
  press.keyval = GDK_KEY_Multi_key;
  ASSERT_TRUE(vt::starts_compose_sequence(press));
  press.keyval = GDK_KEY_apostrophe;
  EXPECT_FALSE(vt::starts_compose_sequence(press));
}

TEST_F(DeadKeysTest, AKeyThatStartsASequenceWhereNoTextIsTypedLeavesTheKeysAfterItAsTheyWere) {
  vt::ComposeKeysOutsideText compose_keys;
  const auto menu_in_use = [this] { return vt::menu_bar_in_keyboard_use(*frame_->GetMenuBar()); };
  for (const std::string& start : SEQUENCE_STARTS) {
    // A window drawn by the program, and a field that shows a text it cannot change.
    for (wxWindow* place : {plain_, static_cast<wxWindow*>(read_only_)}) {
      SCOPED_TRACE(start + (place == plain_ ? " in a plain window" : " in a read-only field"));
      place->SetFocus();
      ASSERT_TRUE(vt::test::run_event_loop_until([place] { return wxWindow::FindFocus() == place; }, 5s));
      ASSERT_FALSE(vt::focus_types_text(*place));

      // The input method would hold the sequence and swallow Alt+M and F10, which open no menu.
      for (const guint key : {GDK_KEY_m, GDK_KEY_F10}) {
        SCOPED_TRACE(key == GDK_KEY_m ? "Alt+M" : "F10");
        press_start(start);
        press(key, key == GDK_KEY_m ? GDK_MOD1_MASK : 0);
        EXPECT_TRUE(vt::test::run_event_loop_until(menu_in_use, 5s)) << "no menu after the key";
        press(GDK_KEY_Escape);
        vt::test::run_event_loop_until([&] { return !menu_in_use(); }, 5s);
      }
    }
    EXPECT_EQ(read_only_->GetValue(), "folder");

    // Nor does the sequence wait for a letter to compose with: e types e.
    plain_->SetFocus();
    ASSERT_TRUE(vt::test::run_event_loop_until([this] { return wxWindow::FindFocus() == plain_; }, 5s));
    typed_.clear();
    press_start(start);
    press(GDK_KEY_e);
    EXPECT_EQ(typed_, std::vector<char32_t>{U'e'}) << start;
  }
}

TEST_F(DeadKeysTest, ATextFieldStillComposes) {
  vt::ComposeKeysOutsideText compose_keys;
  text_->SetFocus();
  ASSERT_TRUE(vt::test::run_event_loop_until([this] { return wxWindow::FindFocus() == text_; }, 5s));
  ASSERT_TRUE(vt::focus_types_text(*text_));
  struct Case {
    std::string start;
    std::vector<guint> then;
    const char* typed;
  };
  const Case cases[] = {
      {"dead_circumflex", {GDK_KEY_e}, "ê"},
      {"Multi_key", {GDK_KEY_apostrophe, GDK_KEY_e}, "é"},
      {"ctrl+shift+U", {GDK_KEY_e, GDK_KEY_9, GDK_KEY_space}, "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    text_->Clear();
    press_start(c.start);
    for (const guint key : c.then) press(key);
    EXPECT_EQ(text_->GetValue(), wxString::FromUTF8(c.typed));
  }
}

}  // namespace
