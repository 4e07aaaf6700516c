// SPDX-License-Identifier: MIT
// A native message box shown the program's one way keeps the keyboard focus from the moment it
// takes it, though the window manager and the program cross their focus requests as it opens:
// the window manager is held while the box asks to activate the window under it and maps, then
// takes both in one go while the program is busy, as on a loaded machine. Until then the window
// under it took the focus back for a moment, and a screen reader's reading of the box was cut
// for good.
#include "utils/gui/modal.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <string>
#include <thread>
#include <vector>

#include "support/gui_support.h"
#include "support/test_desktop.h"

// The focus is the display's, and the window manager is held.
VT_TEST_ON_OWN_DISPLAY("ModalFocusTest.*");

namespace {

using namespace std::chrono_literals;

/// Which window became active or not, in order ("below+", "box+", "box-" ...), and when the
/// box was answered ("answered").
struct FocusChanges {
  std::vector<std::string> changes;
  GtkWindow* box = nullptr;

  static void on_active(GObject* window, GParamSpec*, gpointer data) {
    auto& self = *static_cast<FocusChanges*>(data);
    const bool box = GTK_WINDOW(window) == self.box;
    self.changes.push_back(std::string(box ? "box" : "below") +
                           (gtk_window_is_active(GTK_WINDOW(window)) ? "+" : "-"));
  }
  void watch(GtkWindow* window) {
    g_signal_connect(window, "notify::is-active", G_CALLBACK(&on_active), this);
  }
  [[nodiscard]] std::string text() const {
    std::string out;
    for (const std::string& change : changes) out += change + " ";
    return out;
  }
};

TEST(ModalFocusTest, AMessageBoxKeepsTheFocusWhenTheFocusRequestsCrossAsItOpens) {
  const vt::test::TestDesktop* desktop = vt::test::own_desktop();
  ASSERT_NE(desktop, nullptr);
  auto* below = new wxFrame(nullptr, wxID_ANY, "Below");
  below->Show();
  below->Raise();
  ASSERT_TRUE(vt::test::run_event_loop_until([below] { return below->IsActive(); }, 10s));

  FocusChanges focus;
  focus.watch(GTK_WINDOW(below->GetHandle()));
  struct Step {
    const vt::test::TestDesktop* desktop;
    FocusChanges* focus;
    std::thread waker;
  } step{desktop, &focus, {}};
  desktop->pause_window_manager();
  // In the box's own loop, once it is up: the window manager goes on while the program is busy,
  // and the box is answered a moment later.
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto& step = *static_cast<Step*>(data);
        step.focus->box = vt::test::shown_message_box();
        if (step.focus->box == nullptr) return G_SOURCE_CONTINUE;
        step.focus->watch(step.focus->box);
        step.waker = std::thread([desktop = step.desktop] {
          std::this_thread::sleep_for(50ms);
          desktop->resume_window_manager();
        });
        std::this_thread::sleep_for(400ms);
        g_timeout_add(
            1500,
            [](gpointer data) -> gboolean {
              auto& focus = *static_cast<FocusChanges*>(data);
              focus.changes.emplace_back("answered");
              gtk_dialog_response(GTK_DIALOG(focus.box), GTK_RESPONSE_CANCEL);
              return G_SOURCE_REMOVE;
            },
            step.focus);
        return G_SOURCE_REMOVE;
      },
      &step);
  {
    wxMessageDialog box(below, "Vellumtide 99.0.0 is available.", "Update available", wxOK | wxCANCEL);
    EXPECT_EQ(vt::show_modal(box), wxID_CANCEL);
  }
  if (step.waker.joinable()) step.waker.join();
  desktop->resume_window_manager();

  // The box took the focus once and kept it until it was answered.
  std::vector<std::string> while_up;
  for (const std::string& change : focus.changes) {
    if (change == "answered") break;
    while_up.push_back(change);
  }
  EXPECT_EQ(while_up, (std::vector<std::string>{"below-", "box+"})) << focus.text();
  // The window below has the focus again.
  EXPECT_TRUE(vt::test::run_event_loop_until([below] { return below->IsActive(); }, 10s)) << focus.text();
  g_signal_handlers_disconnect_by_data(below->GetHandle(), &focus);
  below->Destroy();
  vt::test::run_event_loop_for(50ms);
}

}  // namespace
