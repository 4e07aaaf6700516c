// SPDX-License-Identifier: MIT
// The main window's download commands: download a row (Ctrl+D, Ctrl+Shift+D, the context
// menu's two entries), asking first when a video of that title is already in the download
// folder, and refresh the Downloads page. It builds that page when its tab is first shown and
// hands the download manager's reports to it.
#pragma once

#include <wx/weakref.h>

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
  /// The looks at the download folder answer through `dispatcher`; none: the main window's.
  explicit DownloadController(std::shared_ptr<services::DownloadManager> manager,
                              std::shared_ptr<Dispatcher> dispatcher = nullptr);
  ~DownloadController() override;

  /// The main window, once it exists: the Downloads page is registered with it.
  void attach(MainFrame* frame);

  /// Looks for a file of that title already there on a worker; once it answered, asks (No the
  /// default) when there is one, then queues. Downloads are queued in the order they were asked
  /// for, but a look that has not answered within the folder wait holds none asked after it: it
  /// queues its own download when it answers.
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
  /// The look numbered `number` is late: the downloads asked after it no longer wait for it.
  void passed_by(std::uint64_t number);
  /// Queues, in the order they were asked for, the answered downloads that no look on time
  /// asked before them still holds.
  void queue_in_turn();

  /// A download whose look at the folder has not answered, or waits for one asked before it.
  struct Waiting {
    std::uint64_t number = 0;
    services::DownloadRequest request;
    std::optional<bool> ask;  // whether to ask first, once the look answered
    bool late = false;        // its look outlasted the folder wait: it holds nothing back
  };
  std::deque<Waiting> waiting_;
  std::uint64_t last_asked_ = 0;
  bool queueing_ = false;  // inside queue_in_turn, whose question may run the event loop

  std::shared_ptr<services::DownloadManager> manager_;
  std::shared_ptr<Dispatcher> dispatcher_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace vt::app
