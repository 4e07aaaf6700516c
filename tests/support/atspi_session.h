// SPDX-License-Identifier: MIT
// What a screen reader reads from a test window program, over AT-SPI.
//
// A GUI test starts a small window program of its own (tests/windows/, one per scenario) with
// WindowProgram, then an AtspiSession on that program's process: it runs Debian's pyatspi
// reader (atspi_probe.py, by /usr/bin/python3, handed its script by descriptor) and asks it for the
// accessible tree, the focused object and tables, and has it type keys into the window with xdotool. The
// window program runs a real main loop, as the program does: GTK answers the reader from there.
//
// Each window program runs on a desktop of its own (TestDesktop: a private display with a
// window manager and a D-Bus session of its own), where its window opens active as on a
// user's desktop, and the reader joins it there. A session still holds a lock on its display's
// focus for its whole life (it matters for a program started on the shared display by process
// id alone; DisplayFocusLock): in the desktop's own folder, or for the inherited display in the
// runner's runtime folder, which every test process of the run shares and only this user may
// write, so that no other user can take, hold or plant it. Needs the D-Bus session that
// scripts/test provides.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "support/display_focus_lock.h"
#include "support/held_file.h"
#include "support/test_desktop.h"

namespace vt::test {

/// One accessible object as the reader saw it.
struct AccessibleNode {
  std::string path;  // child indexes from the application, "/0/1/3"
  int depth = 0;     // below the window that was read
  std::string role;  // AT-SPI role name: "push button", "label", "text", "table" ...
  std::string name;
  std::string description;
  std::vector<std::string> states;       // "focused", "focusable", "showing" ...
  std::vector<std::string> label_for;    // names of the objects this one labels
  std::vector<std::string> labelled_by;  // names of the labels of this one
  std::vector<std::string> actions;
  std::string key_binding;  // the Alt key a screen reader announces, "<Alt>s"
  std::string text;         // the content of a text field (its first characters), a spin button's number
  int caret = -1;           // a text field's caret, in characters (-1 when unknown)
  int selections = 0;       // how many stretches of a text field's text are selected
  int child_count = 0;
  int x = -1;        // the left edge on the screen (-1 when unknown)
  int width = 0;     // the width on the screen
  vt::Record table;  // for tables: rows, columns, selected_rows, headers (else null)

  [[nodiscard]] bool has_state(std::string_view state) const;
};

/// A window program started for one test on a desktop of its own; stopped (and reaped) with
/// its desktop when the object goes.
class WindowProgram {
 public:
  explicit WindowProgram(const std::string& path, const std::vector<std::string>& arguments = {});
  /// The same on a desktop the caller keeps (one where a screen reader already runs).
  WindowProgram(const TestDesktop& desktop, const std::string& path,
                const std::vector<std::string>& arguments = {});
  /// The same from a program held open, started by its descriptor: for a process that has
  /// given up rights it needed to reach the program's folder (held_file.h).
  WindowProgram(const TestDesktop& desktop, const HeldFile& program,
                const std::vector<std::string>& arguments = {});
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;
  /// The process id, or -1 when it could not be started.
  [[nodiscard]] int pid() const { return pid_; }
  /// Why the program or its desktop could not be started; empty when they run.
  [[nodiscard]] const std::string& error() const { return error_; }
  /// The desktop the program runs on.
  [[nodiscard]] const TestDesktop& desktop() const { return *desktop_; }
  /// The path of a window program built from tests/windows/<name>.cpp.
  [[nodiscard]] static std::string path_of(const std::string& name);
  /// Waits (bounded) until the program has ended by itself and reaps it: its exit status, or
  /// 128 + the signal that ended it; nullopt when it still runs (it is then left running).
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  /// Stops the program where it is, as a program busy elsewhere answers nothing, until
  /// `resume`: what reaches it meanwhile (window manager messages, input) waits in its queue.
  void pause() const;
  void resume() const;

 private:
  void start(const std::string& path, const std::vector<std::string>& arguments,
             const HeldFile* held = nullptr);

  std::unique_ptr<TestDesktop> own_desktop_;
  const TestDesktop* desktop_ = nullptr;
  int pid_ = -1;
  std::string error_;
};

class AtspiSession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{15000};
  /// Keys wait for their window (10 s at most) and for its focus (15 s at most) first.
  static constexpr std::chrono::milliseconds KEYS_TIMEOUT{40000};

  /// Waits for the display's focus lock, starts the reader and waits until it sees process
  /// `pid` on the accessibility bus. Check `ok()`.
  explicit AtspiSession(int pid);
  /// The same for a window program, on its own desktop.
  explicit AtspiSession(const WindowProgram& program);
  ~AtspiSession();
  /// The reader's script, held open from its first use and read by the reader through its
  /// descriptor: a session program that gives up root's rights for another user's calls this
  /// first, as that user may not reach the checkout (held_file.h).
  static const HeldFile& reader_script();
  AtspiSession(const AtspiSession&) = delete;
  AtspiSession& operator=(const AtspiSession&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  /// Why the session failed, else why the last keys could not be pressed or the last tree read
  /// nothing; empty while it works.
  [[nodiscard]] const std::string& error() const { return error_.empty() ? refused_ : error_; }

  /// The accessible tree of the window titled `window_title`, or of every top-level window.
  [[nodiscard]] std::vector<AccessibleNode> tree(std::string_view window_title = {});
  /// Waits for the window titled `window_title` and reads its tree once it is active, as a
  /// desktop makes a window that opens (a program on the shared display is given the keyboard
  /// focus instead); empty, with `ok()` false, when any step failed.
  [[nodiscard]] std::vector<AccessibleNode> open_window(std::string_view window_title);
  /// Waits until the program shows a window titled `window_title` with at least one child.
  bool wait_for_window(std::string_view window_title, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  /// Waits until the window titled `window_title` is the active window (nothing pressed).
  bool wait_until_active(std::string_view window_title, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  /// Waits until tab `number` (1 the first) of the window's outermost notebook is the selected
  /// one. A key that picks a page goes through the display, and the program answers AT-SPI
  /// between: until the tab reads as selected, the tree may still be the page shown before.
  bool wait_for_page(std::string_view window_title, int number,
                     std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  /// The object that has the keyboard focus, if any.
  [[nodiscard]] std::optional<AccessibleNode> focused();
  /// Reads the focused object until `accept` takes it or `timeout` passes; the last one read.
  std::optional<AccessibleNode> wait_for_focus(const std::function<bool(const AccessibleNode&)>& accept,
                                               std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  /// Waits until the focus is on an object `accept` takes; between tries the window titled
  /// `window_title` is given the display's input focus again, as a window program that starts
  /// meanwhile can take it. None when three tries of 5 seconds failed.
  std::optional<AccessibleNode> focus_on(std::string_view window_title,
                                         const std::function<bool(const AccessibleNode&)>& accept);
  /// The same for the object with this role and name.
  std::optional<AccessibleNode> focus_on(std::string_view window_title, const std::string& role,
                                         const std::string& name);
  /// Rows, columns, selected_rows, headers, focused_row (-1 when none) with its focused_cells,
  /// and the cells of `rows`, of the table named `name`.
  [[nodiscard]] vt::Record table(std::string_view name, const std::vector<int>& rows = {});
  /// The Alt key (a lower-case character) of each showing label of the window titled
  /// `window_title`, by the label's path. GTK tells a label's key only by underlining it while
  /// Alt is held: the window is given the X input focus and Alt is held while the labels are
  /// read.
  [[nodiscard]] std::map<std::string, std::string> label_alt_keys(std::string_view window_title);
  /// Gives the window titled `window_title` the X input focus, then types `keys` (xdotool
  /// names: "alt+s", "Down", "Tab"); with no keys it only focuses the window.
  bool press(std::string_view window_title, const std::vector<std::string>& keys);
  /// Gives the window titled `window_title` the X input focus, makes keyboard group `group` the
  /// active one (1: the second layout of a set such as "us,ara") and presses `chords` by their X
  /// key codes (evdev numbers: 40 is the key that types d on the US layout, 64 the left Alt),
  /// each chord's keys down in order and up in reverse. What each key types is the layout's to
  /// say: this is the key a user presses, whatever it is labelled.
  bool press_hardware_keys(std::string_view window_title, const std::vector<std::vector<int>>& chords,
                           int group = 0);
  /// Sends one request and waits for its reply; an object with "ok" false and "error" on
  /// failure.
  vt::Record request(const vt::Record& message, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

 private:
  void start(int pid);
  bool read_line(std::string& line, Clock::time_point deadline);
  void fail(std::string why);
  /// Whether keys went out, keeping the reader's reason when they did not.
  bool pressed(const vt::Record& answer);

  std::string display_;                           // empty: the inherited one
  std::filesystem::path lock_folder_;             // the desktop's; empty: the runner's runtime folder
  std::vector<std::string> environment_;          // for the reader; empty: the inherited one
  std::unique_ptr<DisplayFocusLock> focus_lock_;  // released after the reader has ended
  int pid_ = -1;
  int to_reader_ = -1;
  int from_reader_ = -1;
  std::string pending_;
  std::string error_;
  std::string refused_;  // the reader's reason, when the last keys or tree came to nothing
};

/// The first node with this role and name, or nullptr.
[[nodiscard]] const AccessibleNode* find_node(const std::vector<AccessibleNode>& nodes, std::string_view role,
                                              std::string_view name);
/// The node of `role` that says its Alt key after `name` ("Favorites Alt+v"), as a list labelled
/// by a page's title does; nullptr when none does.
[[nodiscard]] const AccessibleNode* find_node_with_key(const std::vector<AccessibleNode>& nodes,
                                                       std::string_view role, std::string_view name);
/// The nodes that contain `node` (read from the same tree), outermost first.
[[nodiscard]] std::vector<const AccessibleNode*> ancestors_of(const std::vector<AccessibleNode>& nodes,
                                                              const AccessibleNode& node);
/// The tree as indented text, for failure messages.
[[nodiscard]] std::string describe(const std::vector<AccessibleNode>& nodes);
[[nodiscard]] std::string describe(const AccessibleNode& node);

}  // namespace vt::test
