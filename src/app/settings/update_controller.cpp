// SPDX-License-Identifier: MIT
#include "app/settings/update_controller.h"

#include <wx/checkbox.h>
#include <wx/filedlg.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "base/thread_starts.h"
#include "core/app_errors.h"
#include "core/translations.h"
#include "platform/self_restart.h"
#include "platform/shell.h"
#include "services/downloads/gauge.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/update_save_prompt.h"
#include "utils/app_restart.h"
#include "utils/error_logger.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace vt::app {

namespace fs = std::filesystem;

namespace {

// Carries an update from check to restart by passing results between worker threads and the GUI
// thread. Workers hold a weak pointer to the controller and post closures through the dispatcher;
// a closure locks that pointer when it runs, so a result for a controller that is gone is not
// shown. The in-flight flag is guarded by its lock because both sides clear it, while the progress
// dialog belongs to the GUI steps. An accepted offer leads through the save choice to the
// download, and the final step must switch the staged install in before it restarts the program.
constexpr double MIB = 1048576.0;

/// Removes what a download left that will not be used: the archive when it was only kept until
/// the install, and an unpacked new install.
void clean_up(const fs::path& target, bool delete_after_launch,
              const std::optional<services::StagedUpdate>& staged) {
  // The unpacked install goes whatever the flag says; the archive goes only when the flag is set,
  // so a file saved where the user chose stays.
  if (staged) services::discard_staged_update(*staged);
  // With an error code, a missing or locked archive is ignored instead of throwing out of a
  // closure or an exception handler.
  std::error_code ignored;
  if (delete_after_launch) fs::remove(target, ignored);
}

}  // namespace

// For example, 1572864 of 3145728 bytes gives 1.5 of 3.0 MB and 50 percent.
DownloadProgress calculate_download_progress(std::int64_t downloaded, std::int64_t total) {
  downloaded = std::max<std::int64_t>(0, downloaded);
  total = std::max<std::int64_t>(0, total);
  DownloadProgress progress;
  progress.downloaded_mb = static_cast<double>(downloaded) / MIB;
  // Leaving here keeps total and percent both empty and avoids a division by zero.
  if (total == 0) return progress;
  progress.total_mb = static_cast<double>(total) / MIB;
  const double share = static_cast<double>(downloaded) / static_cast<double>(total);
  // Cutting instead of rounding keeps 1999 of 2000 bytes at 99 percent. The cap turns 3000 of 2000
  // into 100, and applying it before the cast keeps a huge quotient within the range of int.
  progress.percent = static_cast<int>(std::min(100.0, std::trunc(share * 100.0)));
  return progress;
}

UpdateHost UpdateHost::for_window(std::function<wxWindow*()> parent, std::function<bool()> is_alive,
                                  std::function<void(const std::string&)> speak,
                                  std::function<void()> close_main_window) {
  UpdateHost host;
  // Copied, not moved, because the file chooser below captures the same function.
  host.parent = parent;
  host.is_alive = std::move(is_alive);
  host.speak = std::move(speak);
  host.close_main_window = std::move(close_main_window);
  host.restart = [] { return restart_application(); };
  host.open_uri = [](const std::string& uri) { return platform::shell().open_uri(uri); };
  // An unknown image becomes an empty path, which is then put to the same replaceable-install test
  // as a real one.
  host.executable = [] { return platform::running_image().value_or(fs::path()); };
  host.choose_file = [parent](const std::string& default_name) -> std::optional<fs::path> {
    wxFileDialog dialog(parent ? parent() : nullptr, to_wx(_("update_save_dialog_title")), wxEmptyString,
                        to_wx(default_name), to_wx(_("update_save_dialog_filter")),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Anything but OK counts as a cancel, and begin_download then ends without a message.
    if (show_modal(dialog) != wxID_OK) return std::nullopt;
    return fs::path(from_wx(dialog.GetPath()));
  };
  return host;
}

AppUpdateController::AppUpdateController(std::shared_ptr<const services::AppUpdateManager> manager,
                                         std::shared_ptr<Dispatcher> dispatcher, UpdateHost host,
                                         RegistryConfig config)
    : manager_(std::move(manager)),
      dispatcher_(std::move(dispatcher)),
      host_(std::move(host)),
      config_(std::move(config)) {}

bool AppUpdateController::check_in_flight() const {
  // The lock is needed because post_completion can clear the flag on the worker.
  std::lock_guard lock(check_lock_);
  return check_in_flight_;
}

wxProgressDialog* AppUpdateController::progress_dialog() const { return progress_dialog_.get(); }

void AppUpdateController::schedule_startup_update_check() {
  if (host_.is_alive && !host_.is_alive()) return;
  // With these arguments a missing update shows nothing, a failure is only logged, and a found
  // update waits for the keyboard to rest.
  if (config_.ReadBool("CheckAppUpdatesOnStartup", config::APP_UPDATE_CHECK_ON_STARTUP_DEFAULT))
    (void)check_for_app_updates(true, false);
}

bool AppUpdateController::check_for_app_updates(bool silent_no_update, bool manual) {
  {
    // Test and set share one lock, so two callers cannot both find the flag clear. From here each
    // outcome has to clear it again: complete_check normally, post_completion when posting throws,
    // or the start-failure callback below.
    std::lock_guard lock(check_lock_);
    if (check_in_flight_) return false;
    check_in_flight_ = true;
  }
  std::weak_ptr<AppUpdateController> weak = weak_from_this();
  // The worker gets its own share of the manager, so the manager outlives a controller destroyed
  // during the check.
  auto manager = manager_;
  const bool started =
      spawn_or_else(
          "AppUpdateCheck",
          [weak, manager, dispatcher = dispatcher_, silent_no_update, manual] {
            // Capturing by reference is enough here, since this helper is called only while the
            // worker's body runs. What it posts captures by value.
            const auto post = [&](std::function<void()> callback) {
              post_completion(weak, dispatcher, std::move(callback));
            };
            try {
              auto info = manager->check_for_update(config::APP_VERSION);
              post([weak, info, silent_no_update, manual] {
                if (const auto self = weak.lock()) self->on_check_result(info, silent_no_update, manual);
              });
            } catch (const AppFriendlyError& error) {
              ErrorLogger::warning("App update check unavailable: " + error.fallback_message());
              // The empty callback still has to be posted: complete_check clears the flag on
              // receiving it, and without that later checks would be refused.
              if (!manual) return post({});
              // The text is built now because the exception no longer exists when the posted
              // callback runs.
              const std::string message = error.to_user_message();
              post([weak, message] {
                if (const auto self = weak.lock())
                  (void)self->show_box(_("update_check_failed_title"), message, ui::MessageIcon::error);
              });
            } catch (const std::exception&) {
              ErrorLogger::exception("App update check failed");
              if (!manual) return post({});
              const std::string message = _("update_check_failed_message");
              post([weak, message] {
                if (const auto self = weak.lock())
                  (void)self->show_box(_("update_check_failed_title"), message, ui::MessageIcon::error);
              });
            }
          },
          [this](const std::string& reason) {
            // A check that could not start must not block every later one.
            std::lock_guard lock(check_lock_);
            check_in_flight_ = false;
            ErrorLogger::error("App update check could not start: " + reason);
          }) != nullptr;
  return started;
}

void AppUpdateController::post_completion(const std::weak_ptr<AppUpdateController>& weak,
                                          const std::shared_ptr<Dispatcher>& dispatcher,
                                          std::function<void()> callback) {
  try {
    // The callback is wrapped so that it passes through complete_check, which frees the flag
    // before anything is shown.
    dispatcher->post([weak, callback = std::move(callback)] {
      if (const auto self = weak.lock()) self->complete_check(callback);
    });
  } catch (...) {
    // Nothing reaches the GUI thread: the check is given up here, or no later one could start.
    if (const auto self = weak.lock()) {
      std::lock_guard lock(self->check_lock_);
      self->check_in_flight_ = false;
    }
  }
}

void AppUpdateController::complete_check(const std::function<void()>& callback) {
  {
    // The flag is cleared before the callback because that may open a modal box, and a check asked
    // for meanwhile would be refused. The lock ends with this block; holding it during the
    // callback would deadlock on a call to check_in_flight.
    std::lock_guard lock(check_lock_);
    check_in_flight_ = false;
  }
  if (!callback) return;
  if (host_.is_alive && !host_.is_alive()) return;
  callback();
}

int AppUpdateController::show_box(const std::string& title, const std::string& message,
                                  ui::MessageIcon icon) {
  return ui::show_localized_message(host_.parent ? host_.parent() : nullptr, title, message, icon);
}

void AppUpdateController::on_check_result(const std::optional<services::UpdateInfo>& info,
                                          bool silent_no_update, bool manual) {
  if (host_.is_alive && !host_.is_alive()) return;
  if (!info) {
    // The box alone says it: a screen reader reads an alert whole as it opens, so the sentence
    // spoken as well would be heard twice, as no other box of the program is.
    if (manual && !silent_no_update)
      (void)show_box(_("update_no_update_title"), _("update_no_update"), ui::MessageIcon::information);
    return;
  }
  if (!manual) {
    offer_when_user_rests(*info);
    return;
  }
  if (ui::ask_localized_ok_cancel(host_.parent ? host_.parent() : nullptr, _("update_available_title"),
                                  offer_message(*info), false, ui::MessageIcon::information) == wxID_OK)
    take_offer(*info);
}

void AppUpdateController::offer_when_user_rests(const services::UpdateInfo& info) {
  // The start-up offer opens while the user may be typing or reading: it waits until the
  // keyboard rests, takes no key in its first moments (the keys go where they were meant), and
  // Cancel takes a key it catches later, so only a deliberate OK fetches anything.
  auto offer = [weak = weak_from_this(), info] {
    const auto self = weak.lock();
    if (!self || (self->host_.is_alive && !self->host_.is_alive())) return;
    switch (ui::offer_ok_cancel(self->host_.parent ? self->host_.parent() : nullptr,
                                _("update_available_title"), self->offer_message(info),
                                ui::MessageIcon::information)) {
      case ui::OfferAnswer::accepted:
        self->take_offer(info);
        break;
      case ui::OfferAnswer::declined:
        break;
      case ui::OfferAnswer::withdrawn:
        // Withdrawn is not a refusal: the same offer goes back to waiting for the next rest.
        self->offer_when_user_rests(info);
        break;
    }
  };
  if (host_.when_keyboard_rests) {
    host_.when_keyboard_rests(std::move(offer));
  } else {
    offer();
  }
}

std::string AppUpdateController::offer_message(const services::UpdateInfo& info) const {
  const std::string notes = info.release_notes.empty() ? _("update_release_notes_empty") : info.release_notes;
  const FormatArgs values{{"version", info.version}, {"notes", notes}};
  const fs::path executable = host_.executable ? host_.executable() : fs::path();
  // A packaged install is the package manager's to replace: the new version is announced and
  // its release page offered.
  if (!services::replaceable_install(executable)) return _("update_available_manual_message", values);
  return _("update_available_message", values);
}

void AppUpdateController::take_offer(const services::UpdateInfo& info) {
  const fs::path executable = host_.executable ? host_.executable() : fs::path();
  if (services::replaceable_install(executable)) {
    begin_download(info);
  } else if (host_.open_uri) {
    (void)host_.open_uri(manager_->options().release_page_url);
  }
}

std::optional<std::string> AppUpdateController::ask_save_preference() {
  const bool ask = config_.ReadBool("UpdateAskSaveLocation", config::APP_UPDATE_ASK_SAVE_LOCATION_DEFAULT);
  const std::string saved = config_.Read("UpdateSaveLocationMode", config::APP_UPDATE_DEFAULT_SAVE_MODE);
  // When the settings already decide the mode, no prompt opens. None from this method therefore
  // means that the user dismissed the prompt.
  if (auto mode = ui::configured_save_mode(ask, saved)) return mode;
  ui::UpdateSavePrompt prompt(host_.parent ? host_.parent() : nullptr);
  const std::optional<std::string> mode = ui::UpdateSavePrompt::mode_for(show_modal(prompt));
  // The tick counts only together with a chosen mode, so cancelling with the box ticked stores
  // nothing and the question comes again next time.
  if (mode && prompt.dont_ask_again()->GetValue()) {
    (void)config_.WriteBool("UpdateAskSaveLocation", false);
    (void)config_.Write("UpdateSaveLocationMode", *mode);
    config_.Flush();
    if (host_.show_ask_save_location) host_.show_ask_save_location(false);
  }
  return mode;
}

void AppUpdateController::begin_download(const services::UpdateInfo& info) {
  const std::optional<std::string> mode = ask_save_preference();
  if (!mode) return;
  if (*mode == "choose") {
    // Without a file name from the release, version 1.4.0 is offered as the program name, a
    // hyphen, 1.4.0 and the archive suffix.
    const std::string default_name = !info.file_name.empty()
                                         ? info.file_name
                                         : std::string(config::APP_NAME) + "-" + info.version +
                                               std::string(services::UPDATE_ARCHIVE_SUFFIX);
    const auto target = host_.choose_file ? host_.choose_file(default_name) : std::nullopt;
    if (!target) return;
    // False keeps the archive after the install, because the user picked its place.
    download_and_open(info, *target, false);
    return;
  }
  // Any mode other than "choose" ends here with a temporary archive, which is removed once the
  // update is switched in.
  download_and_open(info, manager_->build_temp_destination(info), true);
}

// The outcome of one download, moved from the worker to the GUI thread as a whole. Success starts
// false, so a step that throws leaves it a failure. The staged install is set only if the program
// folder is replaceable and unpacking succeeded.
struct AppUpdateController::Finished {
  bool success = false;
  std::string error_message;
  fs::path target;
  bool delete_after_launch = false;
  std::optional<services::StagedUpdate> staged;
};

void AppUpdateController::download_and_open(const services::UpdateInfo& info, const fs::path& target,
                                            bool delete_after_launch) {
  // Reset for each download, so the checking message is spoken once per download and not once per
  // run of the program.
  checking_said_ = false;
  // The member is a weak reference and does not own the dialog; on_download_finished has to
  // destroy it. The maximum of 100 matches the percent scale, and no abort flag is passed, so the
  // dialog has no cancel button.
  progress_dialog_ =
      new wxProgressDialog(to_wx(_("update_downloading_title")), to_wx(_("update_downloading_message")), 100,
                           host_.parent ? host_.parent() : nullptr,
                           wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
  // Worked out before the thread starts, so the worker need not touch the host's functions. None
  // means the archive is downloaded but not unpacked.
  const auto install = services::replaceable_install(host_.executable ? host_.executable() : fs::path());
  std::weak_ptr<AppUpdateController> weak = weak_from_this();
  auto manager = manager_;
  auto dispatcher = dispatcher_;
  (void)spawn_or_else(
      "AppUpdateDownload",
      [weak, manager, dispatcher, info, target, delete_after_launch, install] {
        Finished finished;
        finished.target = target;
        finished.delete_after_launch = delete_after_launch;
        try {
          (void)manager->download_update(
              info, target, [weak, dispatcher](std::uint64_t downloaded, std::uint64_t total) {
                // A plain cast of a count above the signed maximum would turn negative and then be
                // shown as 0. Clamping makes 2^63 into 9223372036854775807 instead.
                const auto clamp = [](std::uint64_t value) {
                  return static_cast<std::int64_t>(
                      std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
                };
                const DownloadProgress progress =
                    calculate_download_progress(clamp(downloaded), clamp(total));
                dispatcher->post([weak, progress] {
                  if (const auto self = weak.lock()) self->apply_download_progress(progress);
                });
              });
          // The verified archive is unpacked here, beside the program's folder, so the GUI thread
          // only has to switch it in.
          if (install) finished.staged = services::stage_update(target, *install);
          // Set last, so a throw from the download or from unpacking leaves the result a failure
          // with its message filled in.
          finished.success = true;
        } catch (const AppFriendlyError& error) {
          finished.error_message = error.to_user_message();
          ErrorLogger::exception("App update download failed (friendly)");
        } catch (const std::exception&) {
          finished.error_message = _("update_download_failed");
          ErrorLogger::exception("App update download failed");
        }
        // The closure is mutable so that the result can really be moved out; in a const closure
        // the move would turn into a copy.
        dispatcher->post([weak, finished = std::move(finished)]() mutable {
          if (const auto self = weak.lock()) {
            self->on_download_finished(std::move(finished));
          } else if (finished.success) {
            clean_up(finished.target, finished.delete_after_launch, finished.staged);
          }
        });
      },
      [this, target, delete_after_launch](const std::string& reason) {
        // No thread: the download ends as a failed one, so the application-modal progress dialog
        // closes and the program is not left blocked behind it.
        ErrorLogger::error("App update download could not start: " + reason);
        Finished finished;
        finished.target = target;
        finished.delete_after_launch = delete_after_launch;
        finished.error_message = _("update_download_failed");
        on_download_finished(std::move(finished));
      });
}

void AppUpdateController::apply_download_progress(const DownloadProgress& progress) {
  if (host_.is_alive && !host_.is_alive()) return;
  wxProgressDialog* dialog = progress_dialog_.get();
  // Progress posted earlier can arrive when the dialog is already gone. The weak reference is null
  // once the window is destroyed, and the second test covers a dialog whose deletion is still
  // pending.
  if (dialog == nullptr || dialog->IsBeingDeleted()) return;
  const services::DownloadGaugeStep step = services::download_gauge_step(progress.percent);
  if (step.checking) {
    // Every byte has come, but the archive is only good once its checksum matched.
    (void)dialog->Update(*step.value, to_wx(_("update_checking")));
    // Several progress reports may fall into the checking phase; the dialog is updated for each,
    // but the speech comes once.
    if (!checking_said_) {
      checking_said_ = true;
      if (host_.speak) host_.speak(_("update_checking"));
    }
  } else if (step.value) {
    (void)dialog->Update(*step.value, to_wx(_("update_downloading_progress",
                                              {{"downloaded", one_decimal_text(progress.downloaded_mb)},
                                               {"total", one_decimal_text(*progress.total_mb)},
                                               {"percent", *progress.percent}})));
  } else {
    (void)dialog->Pulse(to_wx(_("update_downloading_progress_unknown",
                                {{"downloaded", one_decimal_text(progress.downloaded_mb)}})));
  }
}

void AppUpdateController::on_download_finished(Finished finished) {
  if (host_.is_alive && !host_.is_alive()) {
    // The window closed during the download: what it left is not used.
    clean_up(finished.target, finished.delete_after_launch, finished.staged);
    return;
  }
  // The dialog is application-modal, so it has to go before any of the boxes below opens.
  if (wxProgressDialog* dialog = progress_dialog_.get()) dialog->Destroy();
  progress_dialog_ = nullptr;
  if (!finished.success) {
    const std::string message =
        finished.error_message.empty() ? _("update_download_failed") : finished.error_message;
    (void)show_box(_("update_download_failed_title"), message, ui::MessageIcon::error);
    return;
  }
  (void)show_box(_("update_download_complete_title"), _("update_download_complete_opening"),
                 ui::MessageIcon::information);
  try {
    // Without an unpacked install there is nothing to switch in. Throwing here keeps the code from
    // reaching the restart.
    if (!finished.staged) throw AppUpdateError("update_install_failed");
    services::switch_to_update(*finished.staged);
    // Cleared as soon as the switch succeeds, so the handler below can no longer discard an
    // install that is now in use.
    finished.staged.reset();
    std::error_code ignored;
    if (finished.delete_after_launch) fs::remove(finished.target, ignored);
  } catch (const std::exception&) {
    ErrorLogger::exception("Failed to launch downloaded installer");
    // False keeps the archive even when it was a temporary one; only the unpacked install is
    // discarded. The old version goes on running, as the return below skips the restart and the
    // close.
    clean_up(finished.target, false, finished.staged);
    (void)show_box(_("update_download_complete_title"), _("update_open_installer_failed"),
                   ui::MessageIcon::warning);
    return;
  }
  // The new version is in place: start it, and end this one through the ordinary close.
  if (!host_.restart || !host_.restart())
    (void)show_box(_("update_download_complete_title"), _("update_installed_restart_failed"),
                   ui::MessageIcon::warning);
  // Reached after a failed restart too, once the warning has been read, because the new version is
  // already in place of the running one.
  if (host_.close_main_window) host_.close_main_window();
}

}  // namespace vt::app
