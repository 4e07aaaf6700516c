// SPDX-License-Identifier: MIT
// The Help page in a frame of its own. What the page hands to the desktop, speaks or reports in
// an error box is written, one line each, to the file named by the first argument.
#include "ui/panels/help_panel.h"

#include <wx/frame.h>

#include <fstream>

#include "platform/shell.h"
#include "windows/window_main.h"

namespace {

void record(const std::string& line) {
  if (wxTheApp->argc < 2) return;
  std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app) << line << '\n';
}

class RecordingFileShell final : public vt::platform::Shell {
 public:
  bool open_uri(const std::string& uri) override {
    record("uri: " + uri);
    return true;
  }
  bool open_path(const std::filesystem::path& path) override {
    record("path: " + path.string());
    return true;
  }
  bool reveal_path(const std::filesystem::path& path) override {
    record("reveal: " + path.string());
    return true;
  }
};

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
