// SPDX-License-Identifier: MIT
// One item's way from queued to its end, on the worker that took it: marked downloading, run
// through yt-dlp, retried once with the user's browser session when yt-dlp asks for age
// verification and once more when the media address was refused with HTTP 403, then ended
// completed, failed or cancelled, moved into the history, spoken and reported to the page.
// An error anywhere in the run ends that item as failed; it never reaches the worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/downloads/item.h"

namespace vt::services {

class DownloadManager;
class DownloadRun;

/// The warnings the error log receives, word for word.
inline constexpr std::string_view AGE_RETRY_WARNING =
    "yt-dlp reported an age-verification requirement; retrying once with the selected browser session";
inline constexpr std::string_view FORBIDDEN_RETRY_WARNING =
    "yt-dlp media URL was rejected with HTTP 403; retrying once with fresh extraction";

/// The failure message of an error text: its first line that is not blank, trimmed (the
/// whole text when every line is blank), at most 500 characters.
[[nodiscard]] std::string failure_message(std::string_view error_text);

class DownloadExecutionController {
 public:
  explicit DownloadExecutionController(DownloadManager& manager) : manager_(manager) {}

  /// Runs the item to its end on the calling worker. Returns once it is filed.
  void process(const DownloadItemPtr& item);
  /// Ends the item as failed with `error_text`, files it, speaks and reports it.
  void fail(const DownloadItemPtr& item, std::string_view error_text);

 private:
  /// Files the item as completed with the last file the run placed; a file that found no place
  /// fails it instead.
  void complete(const DownloadItemPtr& item, DownloadRun& run);
  /// For every ending: the run's staging folder goes; a cancelled item leaves the active list,
  /// is filed once and reported; every item drops its child.
  void finalize(const DownloadItemPtr& item, std::optional<DownloadRun>& run);

  DownloadManager& manager_;
};

}  // namespace vt::services
