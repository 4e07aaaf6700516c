// SPDX-License-Identifier: MIT
// The Settings page's yt-dlp update action: the update button is disabled while a run goes on
// (the disabled button is what keeps a second run from starting; one that holds the keyboard
// focus keeps it and says the run goes on when pressed), the main window's update of
// yt-dlp and Deno runs on a worker and speaks its own progress, and when it ends the button comes
// back, the version line shows what is installed now and, when a component was replaced, the
// user is offered a restart. GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "services/tools/component_updates.h"

namespace vt::ui {

class SettingsPageHost;
class SettingsPanel;

class SettingsUpdateController {
 public:
  /// Keeps both; neither is owned. The page owns the controller.
  SettingsUpdateController(SettingsPanel& panel, SettingsPageHost& main_frame)
      : panel_(panel), main_frame_(main_frame) {}

  /// Starts one run from `channel` and returns at once. While a run goes on, the channel is kept
  /// and run next, once this run has ended (a channel chosen during a run is not lost).
  void update_ytdlp(const std::string& channel);
  /// The update button's press: a run from `channel`, or, while one goes on (the button the
  /// user stands on stays usable), the spoken word that it does.
  void press_update(const std::string& channel);
  /// Whether a run is going on.
  [[nodiscard]] bool running() const { return running_; }

 private:
  /// The run's end, on the GUI thread, only while the page exists.
  void on_update_complete(const services::ComponentUpdateResult& result);
  void offer_restart();

  SettingsPanel& panel_;
  SettingsPageHost& main_frame_;
  bool running_ = false;
  /// A component was replaced by a run whose queued successor has not ended yet.
  bool replaced_ = false;
  std::optional<std::string> queued_channel_;
};

}  // namespace vt::ui
