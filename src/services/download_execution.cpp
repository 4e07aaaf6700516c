// SPDX-License-Identifier: MIT
#include "services/download_execution.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/utf8.h"
#include "core/translations.h"
#include "services/download_paths.h"
#include "services/download_run.h"
#include "services/downloads.h"
#include "services/youtube_access_errors.h"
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

/// The extension an audio download's conversion ends in (".mp3"); none for a video.
std::string converted_extension(const DownloadItem& item, const std::string& default_audio_format) {
  if (item.output_format() != OutputFormat::AUDIO) return {};
  const std::string& format = item.audio_format().empty() ? default_audio_format : item.audio_format();
  const bool plain = !format.empty() && std::all_of(format.begin(), format.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  return plain ? "." + format : std::string();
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
    run.emplace(absolute_folder(settings.download_path), new_output_marker(),
                converted_extension(*item, settings.default_audio_format));
    const std::string ffmpeg_dir = manager.tools_.ffmpeg_dir();
    const auto on_line = [&manager, item, &run](DownloadItem&, const std::string& line) {
      manager.parse_output_line(item, *run, line);
    };
    // Once stopped, the run's last lines still say which videos it finished: those stay.
    const auto after_cancel = [&run](DownloadItem&, const std::string& line) {
      if (const auto structured = parse_structured_line(line, run->marker())) run->note(*structured);
    };
    // A cancel between two runs, when no child runs, is seen here: no further run starts.
    const auto run_once = [&](const std::vector<std::string>& command) {
      if (item->status() == DownloadStatus::CANCELLED) return DownloadProcessResult{0, true, {}};
      return manager.process_runner_.run(*item, command, on_line, after_cancel);
    };
    const auto may_retry = [&](const DownloadProcessResult& result) {
      return !result.cancelled && !result.succeeded() && !manager.is_shutting_down();
    };

    std::vector<std::string> command =
        manager.build_ytdlp_command(*item, settings, ytdlp.string(), ffmpeg_dir, {}, run->marker());
    DownloadProcessResult result = run_once(command);
    const std::string& browser = settings.authenticated_browser;
    if (may_retry(result) && is_age_verification_error(result.error_output) && !browser.empty()) {
      ErrorLogger::warning(AGE_RETRY_WARNING);
      command =
          manager.build_ytdlp_command(*item, settings, ytdlp.string(), ffmpeg_dir, browser, run->marker());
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
        throw std::runtime_error(message);
      }
      complete(item, settings);
    }
  } catch (const std::exception& error) {
    try {
      fail(item, error.what());
    } catch (...) {
      finalize(item, run);
      throw;
    }
  } catch (...) {
    try {
      fail(item, "unknown error");
    } catch (...) {
      finalize(item, run);
      throw;
    }
  }
  finalize(item, run);
}

void DownloadExecutionController::complete(const DownloadItemPtr& item, const DownloadSettings& settings) {
  DownloadManager& manager = manager_;
  item->set_output_path(manager.resolve_completed_output_path(*item, settings));
  {
    std::lock_guard lock(manager.lock_);
    item->set_status(DownloadStatus::COMPLETED);
    item->set_completed_at(time_now());
    item->set_progress(100.0);
    manager.registry_.remove_active_locked(*item);
    manager.append_completed_locked(item);
  }
  manager.speak(_("dl_complete_title", {{"title", item->title()}}));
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
  manager.speak(_("dl_failed_msg", {{"error", message}}));
  manager.report_complete(item);
}

void DownloadExecutionController::finalize(const DownloadItemPtr& item, std::optional<DownloadRun>& run) {
  DownloadManager& manager = manager_;
  if (item->status() == DownloadStatus::CANCELLED) {
    // The run is over and its child reaped: the video it was in the middle of loses what it
    // left half written; the videos it finished and what the folder held before stay.
    if (run) (void)run->remove_unfinished();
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
