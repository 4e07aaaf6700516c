// SPDX-License-Identifier: MIT
#include "app/downloads/download_controller.h"

#include "app/downloads/download_actions.h"
#include "app/main_frame.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/downloads/download_manager.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/folder_answer.h"
#include "ui/panels/downloads_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"

namespace vt::app {

DownloadController::DownloadController(std::shared_ptr<services::DownloadManager> manager,
                                       std::shared_ptr<Dispatcher> dispatcher)
    : manager_(std::move(manager)), dispatcher_(std::move(dispatcher)) {}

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
  std::shared_ptr<Dispatcher> dispatcher = dispatcher_;
  if (!dispatcher && frame_) dispatcher = frame_->services().dispatcher;
  if (!dispatcher) dispatcher = std::make_shared<WxDispatcher>();
  const std::string folder = manager_->download_path();
  const ui::FolderAnswer looked;
  const std::weak_ptr<DownloadController> weak = weak_from_this();
  // Downloads asked for one after another are queued in that order, whichever look answers first.
  const std::uint64_t number = ++last_asked_;
  waiting_.push_back({number, request, std::nullopt});
  try {
    (void)spawn("DownloadDuplicateCheck", [manager = manager_, dispatcher, weak, request, looked, number] {
      const std::string existing =
          manager->find_existing_download(request.title, request.output_format, {}, request.download_type);
      dispatcher->post([weak, number, ask = !existing.empty(), looked] {
        looked.mark();
        if (const auto self = weak.lock()) self->answered(number, ask);
      });
    });
  } catch (...) {
    ErrorLogger::exception("The download folder could not be looked at");
    answered(number, false);
    return;
  }
  // A folder that does not answer holds its own download only: the ones asked after it go on.
  ui::when_folder_late(*dispatcher, looked, weak, [number, folder](DownloadController& self) {
    self.speak(ui::folder_not_answering_text(folder));
    self.passed_by(number);
  });
}

void DownloadController::answered(std::uint64_t number, bool ask) {
  for (Waiting& waiting : waiting_) {
    if (waiting.number == number) waiting.ask = ask;
  }
  queue_in_turn();
}

void DownloadController::passed_by(std::uint64_t number) {
  for (Waiting& waiting : waiting_) {
    if (waiting.number == number) waiting.late = true;
  }
  queue_in_turn();
}

void DownloadController::queue_in_turn() {
  // The question of one download runs the event loop, where more looks answer: the loop that
  // asks takes their turns after it, so no download is queued ahead of one asked before it.
  if (queueing_) return;
  queueing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{queueing_};
  for (;;) {
    auto next = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->ask) {
        next = it;
        break;
      }
      if (!it->late) break;
    }
    if (next == waiting_.end()) return;
    const Waiting taken = *next;
    waiting_.erase(next);
    queue(taken.request, *taken.ask);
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
