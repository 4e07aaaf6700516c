// SPDX-License-Identifier: MIT
#include "app/downloads/download_controller.h"

#include "app/downloads/download_actions.h"
#include "app/main_frame.h"
#include "core/translations.h"
#include "services/downloads.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/downloads_panel.h"
#include "utils/gui/window_token.h"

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
  if (target.should_check_duplicate_file()) {
    const std::string existing = manager_->find_existing_download(target.title, format, {}, target.item_type);
    if (!existing.empty() && ui::ask_localized_yes_no(frame_.get(), _("dl_duplicate_confirm_title"),
                                                      _("dl_duplicate_confirm_message")) != wxID_YES) {
      return;
    }
  }
  services::DownloadRequest request;
  request.url = target.url;
  request.title = target.title;
  request.output_format = std::string(format);
  request.download_type = target.item_type;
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
