// SPDX-License-Identifier: MIT
// The Help page in a frame of its own. What the page hands to the desktop, speaks or reports in
// an error box is written, one line each, to the file named by the first argument.
#include "ui/panels/help_panel.h"

#include <wx/frame.h>

#include <fstream>

#include "platform/shell.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

using vt::test::RecordingFileShell;

void record(const std::string& line) { vt::test::record_line(line); }

wxFrame* make_window() {
  static RecordingFileShell shell;
  vt::platform::set_shell(&shell);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Help page probe", wxDefaultPosition, wxSize(640, 760));
  vt::ui::HelpPanelHooks hooks;
  hooks.speak = [](const std::string& text) { record("spoken: " + text); };
  hooks.show_error = [](wxWindow*, const std::string& message, const std::string&) {
    record("error: " + message);
  };
  hooks.choose_save_path = [](wxWindow*, const vt::ui::SaveFileRequest&) {
    return std::optional<std::string>();
  };
  new vt::ui::HelpPanel(frame, std::move(hooks));
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
