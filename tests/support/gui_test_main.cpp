// SPDX-License-Identifier: MIT
// Test entry for programs that open windows: a wx application exists (without a running
// main loop) while the tests run; tests pump events with vt::test::run_event_loop_until.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/threads.h"
#include "support/gui_support.h"
#include "support/session_bus.h"
#include "support/test_desktop.h"
#include "support/test_runtime.h"
#include "utils/gui/toolkit_locale.h"

namespace {

const vt::test::TestDesktop* program_desktop = nullptr;

class TestApp final : public wxApp {
 public:
  bool OnInit() override { return true; }
  // As the program's: windows lay out in the direction of the language in effect.
  wxLayoutDirection GetLayoutDirection() const override { return vt::toolkit_layout_direction(); }
};

}  // namespace

int main(int argc, char** argv) {
  // Started by hand, it leaves nothing in the temporary folder, however it ends.
  const vt::test::LeftFoldersWatch watch;
  // Nothing a test does, nor the toolkit, reaches the home of whoever runs the tests.
  const vt::test::TestHomeFolder home;
  ::testing::InitGoogleTest(&argc, argv);
  vt::mark_main_thread();
  vt::install_toolkit_locale();  // as the program does: wx's locale follows the language
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  // What the tests' speech starts on demand, in this process or a program a test starts, ends
  // with them.
  const vt::test::TestRuntimeFolder runtime;
  watch.remove_at_end(runtime.path());
  // A test of the clipboard or the focus gets a desktop of its own, shown as the toolkit's.
  std::unique_ptr<vt::test::TestDesktop> desktop;
  if (vt::test::own_display_wanted(::testing::GTEST_FLAG(filter))) {
    desktop = std::make_unique<vt::test::TestDesktop>();
    if (!desktop->ok()) {
      fprintf(stderr, "cannot start a desktop of its own: %s\n", desktop->error().c_str());
      return 1;
    }
    setenv("DISPLAY", desktop->display().c_str(), 1);
    program_desktop = desktop.get();
  }
  // Started by hand with no session bus, the program has one of its own, on its display, which
  // ends with it and leaves the display's properties as it found them.
  const vt::test::OwnSessionBus bus;
  if (!bus.error().empty())
    fprintf(stderr, "cannot start a session bus of its own: %s\n", bus.error().c_str());
  // A failed toolkit assertion would open a modal dialog and hang the test: print it instead.
  wxSetAssertHandler(
      [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
        fprintf(stderr, "wx assertion failed at %s:%d in %s: %s %s\n",
                static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(func.utf8_str()),
                static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()));
      });
  wxApp::SetInstance(new TestApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
    return 1;
  }
  if (!wxTheApp->CallOnInit()) return 1;
  const int rc = RUN_ALL_TESTS();
  program_desktop = nullptr;
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}

#include <fnmatch.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <string>
#include <thread>
#include <vector>

#include "support/gui_support.h"
#include "utils/gui/wx_text.h"

namespace vt::test {

bool run_event_loop_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  wxEventLoopBase* active = wxEventLoopBase::GetActive();
  std::unique_ptr<wxGUIEventLoop> own;
  if (active == nullptr) {
    own = std::make_unique<wxGUIEventLoop>();
    wxEventLoopBase::SetActive(own.get());
    active = own.get();
  }
  bool result = done();
  while (!result && std::chrono::steady_clock::now() < deadline) {
    while (active->Pending()) active->Dispatch();
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    active->ProcessIdle();
    result = done();
    if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (own) wxEventLoopBase::SetActive(nullptr);
  return result;
}

void run_event_loop_for(std::chrono::milliseconds duration) {
  // At least one pass over what is pending, however late this thread runs: on a busy machine
  // the whole duration can go by before the first pass, and what a test posted would not run.
  const auto until = std::chrono::steady_clock::now() + duration;
  bool passed = false;
  run_event_loop_until(
      [&] {
        const bool done = passed && std::chrono::steady_clock::now() >= until;
        passed = true;
        return done;
      },
      duration + std::chrono::seconds(10));
}

struct ModalDialogAnswer::State {
  wxTimer timer;
  std::function<void(wxDialog&)> action;
  bool answered = false;
};

ModalDialogAnswer::ModalDialogAnswer(std::function<void(wxDialog&)> action)
    : state_(std::make_unique<State>()) {
  state_->action = std::move(action);
  State* state = state_.get();
  state->timer.Bind(wxEVT_TIMER, [state](wxTimerEvent&) {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog == nullptr || !dialog->IsModal() || !dialog->IsShown()) continue;
      state->timer.Stop();
      state->answered = true;
      state->action(*dialog);
      return;
    }
  });
  state->timer.Start(20);
}

ModalDialogAnswer::~ModalDialogAnswer() { state_->timer.Stop(); }

bool ModalDialogAnswer::answered() const { return state_->answered; }

GtkWindow* shown_message_box() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
      found = GTK_WINDOW(it->data);
  }
  g_list_free(windows);
  return found;
}

void act_on_message_box(std::function<void(GtkWindow* box)> act) {
  struct Answer {
    std::function<void(GtkWindow*)> act;
    gint64 up_since = 0;  ///< when the box was first seen up, in the toolkit's monotonic microseconds
  };
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GtkWindow* box = shown_message_box();
        if (box == nullptr) return G_SOURCE_CONTINUE;
        if (answer->up_since == 0) answer->up_since = g_get_monotonic_time();
        // A box that no window manager activates is answered all the same, so no test waits in
        // its loop for good.
        constexpr gint64 ACTIVE_WAIT_US = 10'000'000;
        if (!gtk_window_is_active(box) && g_get_monotonic_time() - answer->up_since < ACTIVE_WAIT_US)
          return G_SOURCE_CONTINUE;
        answer->act(box);
        delete answer;
        return G_SOURCE_REMOVE;
      },
      new Answer{std::move(act)});
}

void answer_message_box(int response) {
  act_on_message_box([response](GtkWindow* box) { gtk_dialog_response(GTK_DIALOG(box), response); });
}

void send_display_key(GtkWindow* window, int type, unsigned keyval, unsigned state) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gdk_window_get_display(native);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 code = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
      count > 0)
    code = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  GdkEvent* event = gdk_event_new(static_cast<GdkEventType>(type));
  event->key.window = GDK_WINDOW(g_object_ref(native));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = state;
  event->key.keyval = keyval;
  event->key.hardware_keycode = code;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

bool send_key(wxWindow* window, int key_code, bool shift) {
  for (const wxEventType type : {wxEVT_CHAR_HOOK, wxEVT_KEY_DOWN}) {
    wxKeyEvent event(type);
    event.m_keyCode = key_code;
    // No key of the display behind it (the toolkit's constructor leaves these unset).
    event.m_rawCode = 0;
    event.m_rawFlags = 0;
    event.SetShiftDown(shift);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    if (!event.GetSkipped()) return true;
  }
  return false;
}

void press_button(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

namespace {

std::vector<std::string>& own_display_patterns() {
  static std::vector<std::string> patterns;
  return patterns;
}

/// Whether `name` matches one of the ':'-separated patterns (gtest's '*' and '?').
bool matches_any(const std::string& name, const std::string& patterns) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(':', start);
    if (end == std::string::npos) end = patterns.size();
    const std::string pattern = patterns.substr(start, end - start);
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const TestDesktop* own_desktop() { return program_desktop; }

bool needs_own_display(const char* pattern) {
  own_display_patterns().emplace_back(pattern);
  return true;
}

bool own_display_wanted(const std::string& filter) {
  const std::size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  if (positive.empty()) positive = "*";
  const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite* suite = unit.GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j) {
      const ::testing::TestInfo* info = suite->GetTestInfo(j);
      const std::string name = std::string(info->test_suite_name()) + "." + info->name();
      if (!matches_any(name, positive) || matches_any(name, negative)) continue;
      for (const std::string& pattern : own_display_patterns())
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0) return true;
    }
  }
  return false;
}

std::string label_own_alt_key(wxWindow* label) {
  GtkWidget* widget = label != nullptr ? label->GetHandle() : nullptr;
  if (widget == nullptr || !GTK_IS_LABEL(widget)) return {};
  const guint keyval = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
  if (keyval == GDK_KEY_VoidSymbol) return {};
  char text[8] = {};
  g_unichar_to_utf8(gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval)), text);
  return text;
}

std::string alt_key(const wxString& label) {
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] == '&') {
      if (label[i + 1] == '&') {
        ++i;
        continue;
      }
      return from_wx(wxString(label[i + 1]).Lower());
    }
  }
  return {};
}

}  // namespace vt::test
