// SPDX-License-Identifier: MIT
#include "ui/panels/settings_update_controller.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/settings_panel.h"
#include "ui/settings/sections.h"
#include "utils/error_logger.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

void SettingsUpdateController::update_ytdlp(const std::string& channel) {
  if (running_) {
    queued_channel_ = channel;
    return;
  }
  running_ = true;
  // The button keeps a second run from starting by resting while this one goes on; but GTK
  // would move the keyboard focus of a rested button to no control at all, so a button the
  // user stands on stays usable and its press says that the run goes on.
  wxButton* button = panel_.update_ytdlp_button;
  if (button != nullptr && wxWindow::FindFocus() != button) button->Disable();
  // The page may be gone when the run ends: the controller goes with it, so the end goes through
  // the page's token (the run's threads copy and drop this callback: it holds no window).
  const WindowToken<SettingsPanel> page(&panel_);
  main_frame_.start_component_update(channel, [page](const services::ComponentUpdateResult& result) {
    if (SettingsPanel* live = page.get()) live->update_controller().on_update_complete(result);
  });
}

void SettingsUpdateController::press_update(const std::string& channel) {
  if (running_) {
    main_frame_.speak(_("components_update_running"));
    return;
  }
  update_ytdlp(channel);
}

void SettingsUpdateController::on_update_complete(const services::ComponentUpdateResult& result) {
  running_ = false;
  if (panel_.update_ytdlp_button != nullptr) panel_.update_ytdlp_button->Enable();
  if (panel_.ytdlp_version_label != nullptr)
    panel_.ytdlp_version_label->SetLabelText(to_wx(ytdlp_version_text()));
  panel_.Layout();
  // The update already said how it went; only a replaced component asks for more.
  replaced_ = replaced_ || (result.success && result.needs_restart);
  if (queued_channel_) {
    const std::string channel = std::move(*queued_channel_);
    queued_channel_.reset();
    update_ytdlp(channel);
    return;
  }
  const bool offer = replaced_ && result.success;
  replaced_ = false;
  if (offer) offer_restart();
}

void SettingsUpdateController::offer_restart() {
  const int answer =
      ask_localized_yes_no(&panel_, _("components_update_complete"), _("components_update_restart_prompt"));
  if (answer != wxID_YES) return;
  if (main_frame_.restart_application()) {
    main_frame_.close_for_restart();
    return;
  }
  ErrorLogger::error("Restart requested after component update but relaunch failed.");
  (void)show_localized_message(&panel_, _("app_error_title"), _("app_unexpected_error"), MessageIcon::error);
}

}  // namespace vt::ui
