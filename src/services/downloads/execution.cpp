// SPDX-License-Identifier: MIT
#include "services/downloads/execution.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/utf8.h"
#include "core/translations.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/paths.h"
#include "services/downloads/run.h"
#include "services/downloads/staging.h"
#include "services/downloads/ytdlp_download.h"
#include "services/youtube/access_errors.h"
#include "utils/error_logger.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_FAILURE_CHARACTERS = 500;

DownloadTime time_now() { return std::chrono::system_clock::now(); }

std::string absolute_folder(const std::string& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  return (error ? fs::path(folder) : absolute).lexically_normal().string();
}

/// How yt-dlp is started for a download: in the run's staging folder (by its descriptor), its
/// standard error apart and its output cut at LF only, its helpers ending with it.
platform::ChildProcess::Options ytdlp_options(const DownloadRun& run) {
  platform::ChildProcess::Options options;
  options.working_folder_fd = run.staging_fd();
  options.separate_errors = true;
  options.lines_end_at_lf_only = true;
  options.end_group_with_child = true;
  return options;
}

}  // namespace

std::string failure_message(std::string_view error_text) {
  for (const std::string_view line : utf8::split_lines(error_text)) {
    const std::string_view trimmed = utf8::strip(line);
    if (!trimmed.empty()) return std::string(utf8::first_characters(trimmed, MAX_FAILURE_CHARACTERS));
  }
  return std::string(utf8::first_characters(error_text, MAX_FAILURE_CHARACTERS));
}

void DownloadExecutionController::process(const DownloadItemPtr& item) {
  DownloadManager& manager = manager_;
  {
    std::lock_guard lock(manager.lock_);
    // Cancelled or removed since the worker took it: it is dealt with already.
    if (item->status() != DownloadStatus::QUEUED) return;
    if (manager.shutting_down_) {
      item->set_status(DownloadStatus::CANCELLED);
      item->set_completed_at(time_now());
      if (!manager.registry_.is_in_history_locked(*item)) manager.append_completed_locked(item);
      return;
    }
    item->set_status(DownloadStatus::DOWNLOADING);
    item->set_started_at(time_now());
    manager.registry_.add_active_locked(item);
  }
  // Reported as it starts: yt-dlp may look at the video for seconds before its first progress
  // line, and until a report the page lists the download as waiting and counts it so.
  manager.report_progress(item);

  std::optional<DownloadRun> run;
  try {
    const fs::path ytdlp = manager.tools_.ytdlp_path();
    if (!is_file(ytdlp)) throw std::runtime_error(_("dl_manager_ytdlp_missing"));
    // The folder is made here, not when the program starts: one that cannot be made fails this
    // download, saying which folder and why. This one copy of the settings serves the whole
    // download, its retries included, so yt-dlp writes where the run watches.
    const DownloadSettings settings = manager.settings();
    if (const auto problem = download_folder_problem(settings.download_path))
      throw std::runtime_error(*problem);
    const std::string folder = absolute_folder(settings.download_path);
    try {
      run.emplace(folder,
                  collection_subfolder(*item, settings.create_subfolder, _("playlist_folder_name"),
                                       _("channel_folder_name")),
                  manager.staging_);
    } catch (const SubfolderRefused& refused) {
      throw std::runtime_error(_("dl_subfolder_refused",
                                 {{"folder", refused.folder()}, {"reason", std::strerror(refused.error())}}));
    } catch (const StagingFolderReplaced&) {
      throw std::runtime_error(_("dl_staging_replaced", {{"folder", settings.download_path}}));
    } catch (const std::system_error& error) {
      throw std::runtime_error(
          _("dl_folder_unusable", {{"folder", settings.download_path}, {"reason", error.code().message()}}));
    }
    item->set_folder(run->destination().string());
    const std::string ffmpeg_dir = manager.tools_.ffmpeg_dir();
    const auto on_line = [&manager, item, &run](DownloadItem&, const std::string& line) {
      manager.parse_output_line(item, *run, line);
    };
    // A cancel between two runs, when no child runs, is seen here: no further run starts.
    const auto run_once = [&](const std::vector<std::string>& command) {
      if (item->status() == DownloadStatus::CANCELLED) return DownloadProcessResult{0, true, {}};
      DownloadProcessResult result =
          manager.process_runner_.run(*item, command, on_line, {}, ytdlp_options(*run));
      // The child is gone: every entry it finished, a failed or stopped run's too, is placed.
      run->collect(*item);
      return result;
    };
    const auto may_retry = [&](const DownloadProcessResult& result) {
      return !result.cancelled && !result.succeeded() && !manager.is_shutting_down();
    };

    std::vector<std::string> command =
        manager.build_ytdlp_command(*item, settings, ytdlp.string(), ffmpeg_dir, {});
    DownloadProcessResult result = run_once(command);
    const std::string& browser = settings.authenticated_browser;
    if (may_retry(result) && is_age_verification_error(result.error_output) && !browser.empty()) {
      ErrorLogger::warning(AGE_RETRY_WARNING);
      command = manager.build_ytdlp_command(*item, settings, ytdlp.string(), ffmpeg_dir, browser);
      result = run_once(command);
    }
    if (may_retry(result) && is_refreshable_media_url_error(result.error_output)) {
      ErrorLogger::warning(FORBIDDEN_RETRY_WARNING);
      // The last run's command, its browser session included: a fresh extraction of an
      // age-restricted video needs the session as much as the run that reached the 403.
      result = run_once(command);
    }
    if (!result.cancelled) {
      if (!result.succeeded()) {
        const std::string message = summarize_download_error(result.error_output, result.return_code);
        ErrorLogger::warning("yt-dlp download failed with exit code " + std::to_string(result.return_code) +
                             ": " + message);
        // Without a reason of yt-dlp's own, the last line it printed (a file name, a progress
        // line) or its exit code would mean nothing to the user: the log keeps them.
        throw std::runtime_error(download_error_reason(result.error_output) ? message
                                                                            : _("dl_failed_no_reason"));
      }
      complete(item, *run);
    }
  } catch (const std::exception& error) {
    // The child is gone: its staging folder goes before the ending is heard.
    if (run) run->discard();
    try {
      fail(item, error.what());
    } catch (...) {
      finalize(item, run);
      throw;
    }
  } catch (...) {
    if (run) run->discard();
    try {
      fail(item, "unknown error");
    } catch (...) {
      finalize(item, run);
      throw;
    }
  }
  finalize(item, run);
}

void DownloadExecutionController::complete(const DownloadItemPtr& item, DownloadRun& run) {
  DownloadManager& manager = manager_;
  run.collect(*item);
  // A finished file that found no place stays where it was made and goes with it: nothing of
  // the user's is ever replaced to make room.
  if (const auto& refused = run.refusal())
    throw std::runtime_error(_("dl_move_refused", {{"file", refused->name}, {"reason", refused->reason}}));
  if (run.placed().empty() &&
      (item->download_type() == DownloadType::PLAYLIST || item->download_type() == DownloadType::CHANNEL))
    item->set_output_path(run.destination().string());
  // Nothing of the download is left in its staging folder once it is heard finished.
  run.discard();
  {
    std::lock_guard lock(manager.lock_);
    item->set_status(DownloadStatus::COMPLETED);
    item->set_completed_at(time_now());
    item->set_progress(100.0);
    manager.registry_.remove_active_locked(*item);
    manager.append_completed_locked(item);
  }
  // A single file that found its name taken is announced under the name it got; a playlist's
  // or channel's sentence names the collection.
  const bool single =
      item->download_type() != DownloadType::PLAYLIST && item->download_type() != DownloadType::CHANNEL;
  const std::optional<std::string>& numbered = run.last_numbered_name();
  // The end comes when it comes, not when a key asks: said after what is being said.
  manager.speak(_("dl_complete_title", {{"title", single && numbered ? *numbered : item->title()}}), false);
  manager.report_complete(item);
}

void DownloadExecutionController::fail(const DownloadItemPtr& item, std::string_view error_text) {
  DownloadManager& manager = manager_;
  // The log has yt-dlp's own words; the user hears and reads what they mean.
  const std::string message = ytdlp_failure_message(failure_message(error_text));
  {
    std::lock_guard lock(manager.lock_);
    item->set_status(DownloadStatus::FAILED);
    item->set_error_message(message);
    manager.registry_.remove_active_locked(*item);
    item->set_completed_at(time_now());
    if (!manager.registry_.is_in_history_locked(*item)) manager.append_completed_locked(item);
  }
  manager.speak(_("dl_failed_msg", {{"error", message}}), false);
  manager.report_complete(item);
}

void DownloadExecutionController::finalize(const DownloadItemPtr& item, std::optional<DownloadRun>& run) {
  DownloadManager& manager = manager_;
  // The run is over and its child and the child's helpers are gone: the entries it finished are
  // in place, and its staging folder goes with whatever an entry stopped half way left there.
  if (run) run->discard();
  if (item->status() == DownloadStatus::CANCELLED) {
    bool report = false;
    {
      std::lock_guard lock(manager.lock_);
      if (item->status() == DownloadStatus::CANCELLED) {
        manager.registry_.remove_active_locked(*item);
        item->ensure_completed_at(time_now());
        if (!manager.registry_.is_in_history_locked(*item)) manager.append_completed_locked(item);
        report = true;
      }
    }
    if (report) manager.report_complete(item);
  }
  item->set_process(nullptr);
}

}  // namespace vt::services
