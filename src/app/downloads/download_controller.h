// SPDX-License-Identifier: MIT
// The main window's download commands: download a row (Ctrl+D, Ctrl+Shift+D, the context
// menu's two entries), asking first when a video of that title is already in the download
// folder, and refresh the Downloads page. It builds that page when its tab is first shown and
// hands the download manager's reports to it.
#pragma once

#include <wx/weakref.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "app/wiring/main_services.h"
#include "services/downloads/download_manager.h"

namespace vt::services {
class DownloadManager;
}  // namespace vt::services
namespace vt::ui {
class DownloadsPanel;
}

namespace vt::app {

class MainFrame;

class DownloadController final : public DownloadCommandsPort,
                                 public std::enable_shared_from_this<DownloadController> {
 public:
  /// How long the look for a file already there may take before the folder is said not to answer.
  static constexpr std::chrono::milliseconds FOLDER_ANSWER_WAIT{2000};

  explicit DownloadController(std::shared_ptr<services::DownloadManager> manager);
  ~DownloadController() override;

  /// The main window, once it exists: the Downloads page is registered with it.
  void attach(MainFrame* frame);

  /// Looks for a file of that title already there on a worker; once it answered, asks (No the
  /// default) when there is one, then queues.
  void download(const Record& item, std::string_view format) override;
  void download_selected(std::string_view format) override;
  void refresh_downloads() override;

  /// The Downloads page once its tab has been shown; null before.
  [[nodiscard]] ui::DownloadsPanel* page() const;

 private:
  void speak(const std::string& text) const;
  void queue(const services::DownloadRequest& request, bool ask);
  /// The look numbered `number` answered: the downloads whose turn it is are queued.
  void answered(std::uint64_t number, bool ask);

  /// A download whose look at the folder has not answered, or waits for one asked before it.
  struct Waiting {
    std::uint64_t number = 0;
    services::DownloadRequest request;
    std::optional<bool> ask;  // whether to ask first, once the look answered
  };
  std::deque<Waiting> waiting_;
  std::uint64_t last_asked_ = 0;

  std::shared_ptr<services::DownloadManager> manager_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace vt::app
