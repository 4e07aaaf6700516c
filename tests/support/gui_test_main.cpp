// SPDX-License-Identifier: MIT
// Test entry for programs that open windows: a wx application exists (without a running
// main loop) while the tests run; tests pump events with vt::test::run_event_loop_until.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

#include "base/threads.h"
#include "utils/gui/toolkit_locale.h"

namespace {

class TestApp final : public wxApp {
 public:
  bool OnInit() override { return true; }
  // As the program's: windows lay out in the direction of the language in effect.
  wxLayoutDirection GetLayoutDirection() const override { return vt::toolkit_layout_direction(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vt::mark_main_thread();
  vt::install_toolkit_locale();  // as the program does: wx's locale follows the language
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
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
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <thread>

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
  const auto until = std::chrono::steady_clock::now() + duration;
  run_event_loop_until([&] { return std::chrono::steady_clock::now() >= until; }, duration * 2);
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

bool send_key(wxWindow* window, int key_code, bool shift) {
  for (const wxEventType type : {wxEVT_CHAR_HOOK, wxEVT_KEY_DOWN}) {
    wxKeyEvent event(type);
    event.m_keyCode = key_code;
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
