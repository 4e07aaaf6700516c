// SPDX-License-Identifier: MIT
// The main window's download commands: download a row (Ctrl+D, Ctrl+Shift+D, the context
// menu's two entries), asking first when a video of that title is already in the download
// folder, and refresh the Downloads page. It builds that page when its tab is first shown and
// hands the download manager's reports to it.
#pragma once

#include <wx/weakref.h>

#include <memory>
#include <string_view>

#include "app/wiring/main_services.h"

namespace vt::services {
class DownloadManager;
}
namespace vt::ui {
class DownloadsPanel;
}

namespace vt::app {

class MainFrame;

class DownloadController final : public DownloadCommandsPort {
 public:
  explicit DownloadController(std::shared_ptr<services::DownloadManager> manager);
  ~DownloadController() override;

  /// The main window, once it exists: the Downloads page is registered with it.
  void attach(MainFrame* frame);

  void download(const Record& item, std::string_view format) override;
  void download_selected(std::string_view format) override;
  void refresh_downloads() override;

  /// The Downloads page once its tab has been shown; null before.
  [[nodiscard]] ui::DownloadsPanel* page() const;

 private:
  void speak(const std::string& text) const;

  std::shared_ptr<services::DownloadManager> manager_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace vt::app
