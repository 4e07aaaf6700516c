// SPDX-License-Identifier: MIT
#include "app/downloads/download_controller.h"

#include <atomic>

#include "app/downloads/download_actions.h"
#include "app/main_frame.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/downloads/download_manager.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/downloads_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"

namespace vt::app {

DownloadController::DownloadController(std::shared_ptr<services::DownloadManager> manager)
    : manager_(std::move(manager)) {}

DownloadController::~DownloadController() = default;

void DownloadController::attach(MainFrame* frame) {
  frame_ = frame;
  if (frame == nullptr) return;
  std::shared_ptr<services::DownloadManager> manager = manager_;
  const WindowToken<MainFrame> frame_token(frame);
  std::shared_ptr<Dispatcher> dispatcher = frame->services().dispatcher;
  frame->register_page("downloads", [manager, frame_token, dispatcher](wxWindow* parent) -> wxWindow* {
    auto* page = new ui::DownloadsPanel(
        parent, manager,
        [frame_token](const std::string& text) {
          if (MainFrame* window = frame_token.get()) window->speak(text);
        },
        dispatcher);
    if (manager) {
      // Every report re-reads the list; a page that is gone is never called. The engine's
      // workers copy these callbacks, so they hold the page by its token.
      const WindowToken<ui::DownloadsPanel> page_token(page);
      auto refresh = [page_token](const services::DownloadItemPtr&) {
        if (ui::DownloadsPanel* live = page_token.get()) live->RefreshList();
      };
      auto alive = [page_token] { return page_token.get() != nullptr; };
      manager->set_progress_callback({refresh, alive});
      manager->set_complete_callback({refresh, alive});
    }
    return page;
  });
}

void DownloadController::download(const Record& item, std::string_view format) {
  if (!manager_) return;
  const DownloadTarget target = resolve_download_target(item, _("unknown_title"));
  if (!target.ok()) {
    speak(_("dl_cannot_download"));
    return;
  }
  services::DownloadRequest request;
  request.url = target.url;
  request.title = target.title;
  request.output_format = std::string(format);
  request.download_type = target.item_type;
  if (!target.should_check_duplicate_file()) {
    queue(request, false);
    return;
  }
  // The download folder is looked at on a worker: a drive that does not answer (a hung network
  // mount) holds that thread, never the window, and is said as such.
  std::shared_ptr<Dispatcher> dispatcher = frame_ ? frame_->services().dispatcher : nullptr;
  if (!dispatcher) dispatcher = std::make_shared<WxDispatcher>();
  const std::string folder = manager_->download_path();
  auto looked = std::make_shared<std::atomic<bool>>(false);
  const std::weak_ptr<DownloadController> weak = weak_from_this();
  // Downloads asked for one after another are queued in that order, whichever look answers first.
  const std::uint64_t number = ++last_asked_;
  waiting_.push_back({number, request, std::nullopt});
  try {
    (void)spawn("DownloadDuplicateCheck", [manager = manager_, dispatcher, weak, request, looked, number] {
      const std::string existing =
          manager->find_existing_download(request.title, request.output_format, {}, request.download_type);
      dispatcher->post([weak, number, ask = !existing.empty(), looked] {
        looked->store(true);
        if (const auto self = weak.lock()) self->answered(number, ask);
      });
    });
  } catch (...) {
    ErrorLogger::exception("The download folder could not be looked at");
    answered(number, false);
    return;
  }
  dispatcher->post_later(FOLDER_ANSWER_WAIT, [weak, looked, folder] {
    if (const auto self = weak.lock(); self && !looked->load())
      self->speak(_("dl_folder_not_answering", {{"folder", folder}}));
  });
}

void DownloadController::answered(std::uint64_t number, bool ask) {
  for (Waiting& waiting : waiting_) {
    if (waiting.number == number) waiting.ask = ask;
  }
  while (!waiting_.empty() && waiting_.front().ask) {
    const Waiting next = waiting_.front();
    waiting_.pop_front();
    queue(next.request, *next.ask);
  }
}

void DownloadController::queue(const services::DownloadRequest& request, bool ask) {
  // No is the default: Enter alone, or a key meant for the list, downloads nothing twice.
  if (ask &&
      ui::confirm_localized(frame_.get(), _("dl_duplicate_confirm_title"), _("dl_duplicate_confirm_message"),
                            ui::MessageIcon::question) != wxID_YES) {
    return;
  }
  // The engine says itself whether the download was queued or already waits.
  (void)manager_->add_download(request);
  refresh_downloads();
}

void DownloadController::download_selected(std::string_view format) {
  if (!frame_) return;
  const ui::CommandItem command = frame_->focus_controller().get_active_media_item_for_command();
  if (!command.item || !command.item->is_object() || command.item->empty()) {
    speak(_("no_item_selected"));
    return;
  }
  download(*command.item, format);
}

void DownloadController::refresh_downloads() {
  if (ui::DownloadsPanel* panel = page()) panel->RefreshList();
}

ui::DownloadsPanel* DownloadController::page() const {
  return frame_ ? dynamic_cast<ui::DownloadsPanel*>(frame_->built_page("downloads")) : nullptr;
}

void DownloadController::speak(const std::string& text) const {
  if (frame_) frame_->speak(text);
}

}  // namespace vt::app
