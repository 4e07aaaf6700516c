// SPDX-License-Identifier: MIT
// Helpers for tests that run real windows (only in programs built with the GUI test entry).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class wxDialog;
class wxString;
class wxWindow;
typedef struct _GtkWindow GtkWindow;

namespace vt::test {

class TestDesktop;

/// Runs the wx event loop until `done` answers true or `timeout` passes; returns `done()`.
/// The default bound is generous: loaded CI machines can be slow to deliver the first event.
bool run_event_loop_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
/// Runs the wx event loop for `duration`.
void run_event_loop_for(std::chrono::milliseconds duration);

/// Answers the next dialog shown modally, from inside its own modal loop: `action` gets the
/// dialog once it is up and plays the user (keys, button presses, the close box), so a test
/// drives the real ShowModal without blocking. Polls while it lives; the action runs once.
class ModalDialogAnswer {
 public:
  explicit ModalDialogAnswer(std::function<void(wxDialog&)> action);
  ~ModalDialogAnswer();
  ModalDialogAnswer(const ModalDialogAnswer&) = delete;
  ModalDialogAnswer& operator=(const ModalDialogAnswer&) = delete;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The toolkit's native message box (GTK's message dialog, every message and question of the
/// program) that is up, or nullptr. ModalDialogAnswer never sees one: wx keeps no window for it.
[[nodiscard]] GtkWindow* shown_message_box();
/// Answers the next native message box with `response` (a GtkResponseType; the close box's,
/// GTK_RESPONSE_DELETE_EVENT, answers any) from inside its own loop, once it is up and active,
/// as a user answers it (after 10 seconds up when it is never active).
void answer_message_box(int response);
/// The same with `act` playing the user on the box (keys, then an answer).
void act_on_message_box(std::function<void(GtkWindow* box)> act);

/// Sends a key to `window` as the toolkit first reports it (wxEVT_CHAR_HOOK, which climbs to
/// the dialog) and, unless that consumed it, as wxEVT_KEY_DOWN. True when it was consumed.
bool send_key(wxWindow* window, int key_code, bool shift = false);
/// Hands the top-level window `window` a key going `type` (GDK_KEY_PRESS or GDK_KEY_RELEASE),
/// `keyval` with the modifiers `state` held, as the display reports a key typed there (the
/// first key code the layout has for it).
void send_display_key(GtkWindow* window, int type, unsigned keyval, unsigned state = 0);
/// Presses a button the way a click does (wxEVT_BUTTON from the button).
void press_button(wxWindow* button);
/// The Alt key a control label carries ("&Yes" -> "y"), empty when none.
[[nodiscard]] std::string alt_key(const wxString& label);
/// The Alt key (lower-case, UTF-8) the toolkit answers for the static text `label` itself, by
/// its underlined letter; empty when it answers none, as a label that handed its key to the
/// view it names.
[[nodiscard]] std::string label_own_alt_key(wxWindow* label);

/// Names tests that use what an X display keeps for every program on it, the clipboard or the
/// keyboard focus: on the display the test run shares, another test's window takes the focus
/// or the clipboard at any moment. A program whose selected tests include one of them starts
/// a desktop of its own before the toolkit starts. `pattern` is a test name or a gtest filter
/// pattern ("Suite.*"). Use it through VT_TEST_ON_OWN_DISPLAY at namespace scope.
bool needs_own_display(const char* pattern);
/// Whether a test of `filter` (gtest's filter flag) was named by `needs_own_display`.
[[nodiscard]] bool own_display_wanted(const std::string& filter);
/// The desktop of its own the program's windows show on (see needs_own_display), so a test can
/// hold its window manager; nullptr on the shared display.
[[nodiscard]] const TestDesktop* own_desktop();

}  // namespace vt::test

#define VT_TEST_CONCAT_INNER(a, b) a##b
#define VT_TEST_CONCAT(a, b) VT_TEST_CONCAT_INNER(a, b)
#define VT_TEST_ON_OWN_DISPLAY(pattern)                                                  \
  [[maybe_unused]] static const bool VT_TEST_CONCAT(vt_test_own_display_, __COUNTER__) = \
      ::vt::test::needs_own_display(pattern)
