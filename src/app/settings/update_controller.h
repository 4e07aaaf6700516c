// SPDX-License-Identifier: MIT
// The program's own update, as the main window runs it: one check at a time on a worker, its
// outcome shown on the GUI thread (nothing, a notice that no newer version exists, an error box,
// or the question whether to get the new version), then where to save the release archive, its
// download with a progress dialog, and on Linux its installation: the verified archive is
// unpacked beside the program's folder on the download worker, switched in after the user has
// read that it is ready, and the program starts again. A program folder the user may not replace
// (a packaged install) only hears about the new version, with its release page offered.
#pragma once

#include <wx/progdlg.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/wiring/main_services.h"
#include "base/dispatcher.h"
#include "core/config.h"
#include "services/program/app_update.h"
#include "services/program/update_install.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/registry_config.h"

class wxWindow;

namespace vt::app {

/// Download progress as the dialog shows it.
struct DownloadProgress {
  double downloaded_mb = 0.0;
  std::optional<double> total_mb;  ///< none when no size was announced
  std::optional<int> percent;      ///< 0 to 100; none exactly when `total_mb` is none

  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};
/// Negative counts count as 0; `percent` is the quotient times 100, cut toward zero, at most 100.
[[nodiscard]] DownloadProgress calculate_download_progress(std::int64_t downloaded, std::int64_t total);

/// What the controller needs of the main window and the desktop; tests replace parts.
struct UpdateHost {
  /// The parent of every box and dialog (the main window).
  std::function<wxWindow*()> parent;
  /// False from the start of the main window's close on.
  std::function<bool()> is_alive;
  std::function<void(const std::string&)> speak;
  /// Closes the main window with force: its ordinary close and shutdown run.
  std::function<void()> close_main_window;
  /// Starts the program again; true when a new instance started.
  std::function<bool()> restart;
  std::function<bool(const std::string&)> open_uri;
  /// Sets the Settings page's "ask where to save updates" box, when the page exists.
  std::function<void(bool)> show_ask_save_location;
  /// Runs an offer the user did not ask for once the user is not busy in the main window (no
  /// key for a while, no dialog or player over it); none: at once.
  std::function<void(std::function<void()>)> when_keyboard_rests;
  /// The running program's executable.
  std::function<std::filesystem::path()> executable;
  /// Asks where to save the archive; none when the user cancelled.
  std::function<std::optional<std::filesystem::path>(const std::string& default_name)> choose_file;

  /// The main window's parts, the real restart, browser and save dialog.
  [[nodiscard]] static UpdateHost for_window(std::function<wxWindow*()> parent,
                                             std::function<bool()> is_alive,
                                             std::function<void(const std::string&)> speak,
                                             std::function<void()> close_main_window);
};

class AppUpdateController final : public UpdatePort,
                                  public std::enable_shared_from_this<AppUpdateController> {
 public:
  AppUpdateController(std::shared_ptr<const services::AppUpdateManager> manager,
                      std::shared_ptr<Dispatcher> dispatcher, UpdateHost host,
                      RegistryConfig config = RegistryConfig(config::APP_NAME));

  /// The start-up timer's check: when "CheckAppUpdatesOnStartup" is on, a silent check.
  void schedule_startup_update_check() override;
  /// Starts a check unless one runs; true when one was started. GUI thread.
  bool check_for_app_updates(bool silent_no_update, bool manual) override;

  [[nodiscard]] bool check_in_flight() const;
  /// The download in progress has its dialog up (tests wait on it).
  [[nodiscard]] wxProgressDialog* progress_dialog() const;

  /// The steps after the user accepted an offer, for tests that start there.
  void begin_download(const services::UpdateInfo& info);

 private:
  /// Hands the end of a check from its worker to the GUI thread. The worker never holds the
  /// controller itself, which holds windows and must not end on it.
  static void post_completion(const std::weak_ptr<AppUpdateController>& weak,
                              const std::shared_ptr<Dispatcher>& dispatcher, std::function<void()> callback);
  void complete_check(const std::function<void()>& callback);
  void on_check_result(const std::optional<services::UpdateInfo>& info, bool silent_no_update, bool manual);
  std::optional<std::string> ask_save_preference();
  void download_and_open(const services::UpdateInfo& info, const std::filesystem::path& target,
                         bool delete_after_launch);
  void apply_download_progress(const DownloadProgress& progress);
  struct Finished;
  void on_download_finished(Finished finished);
  int show_box(const std::string& title, const std::string& message, ui::MessageIcon icon);
  /// The question about `info`, and what OK on it does.
  [[nodiscard]] std::string offer_message(const services::UpdateInfo& info) const;
  void take_offer(const services::UpdateInfo& info);
  /// The start-up check's offer: asked once the user is not busy, asked again when it was
  /// withdrawn by keys typed as it opened.
  void offer_when_user_rests(const services::UpdateInfo& info);

  std::shared_ptr<const services::AppUpdateManager> manager_;
  std::shared_ptr<Dispatcher> dispatcher_;
  UpdateHost host_;
  RegistryConfig config_;
  mutable std::mutex check_lock_;
  bool check_in_flight_ = false;
  wxWeakRef<wxProgressDialog> progress_dialog_;
  /// The download in progress has said that its archive is being checked.
  bool checking_said_ = false;
};

}  // namespace vt::app
