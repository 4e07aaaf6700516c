// SPDX-License-Identifier: MIT
// The Downloads page in a frame of its own, over a real download engine whose yt-dlp is
// missing, so the one download it is given fails at once and the list holds a row. What the
// page hands to the desktop or speaks is written, one line each, to the file named by the first
// argument; the second names the download folder.
#include "ui/panels/downloads_panel.h"

#include <wx/frame.h>

#include <fstream>

#include "platform/shell.h"
#include "services/downloads/download_manager.h"
#include "utils/gui/wx_dispatcher.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

using vt::test::RecordingFileShell;

void record(const std::string& line) { vt::test::record_line(line); }

wxFrame* make_window() {
  static RecordingFileShell shell;
  vt::platform::set_shell(&shell);
  vt::services::DownloadManagerOptions options;
  options.speak = [](const std::string& text, bool) { record("spoken: " + text); };
  options.dispatcher = std::make_shared<vt::WxDispatcher>();
  options.tools.ytdlp_path = [] { return std::filesystem::path("/nonexistent/yt-dlp"); };
  auto manager = vt::services::DownloadManager::get_instance(std::move(options));
  if (wxTheApp->argc >= 3) manager->update_settings({.download_path = wxTheApp->argv[2].utf8_string()});
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Downloads page probe", wxDefaultPosition, wxSize(760, 560));
  auto* page =
      new vt::ui::DownloadsPanel(frame, manager, [](const std::string& text) { record("spoken: " + text); });
  wxWeakRef<vt::ui::DownloadsPanel> weak = page;
  auto refresh = [weak](const vt::services::DownloadItemPtr&) {
    if (weak) weak->RefreshList();
  };
  manager->set_complete_callback({refresh, [weak] { return weak.get() != nullptr; }});
  (void)manager->add_download({.url = "https://www.youtube.com/watch?v=probe000001", .title = "Probe clip"});
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
