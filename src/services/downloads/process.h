// SPDX-License-Identifier: MIT
// One yt-dlp child per download run: started from its argument vector, its output read line by
// line (every line of standard output to a callback, standard error only kept when the child
// keeps it apart; the last 40 of both kept), stopped when the item is
// cancelled, and always reaped before the run returns, on every way out. Beside it, the two
// readings of the kept output the execution needs: the one-line failure reason the user is
// shown, and whether the media address was refused with HTTP 403.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"
#include "services/downloads/item.h"

namespace vt::services {

struct DownloadProcessResult {
  int return_code = 0;  ///< the exit status; minus the signal's number for a child ended by one
  bool cancelled = false;
  /// The last 40 lines (oldest first), trimmed, joined with LF.
  std::string error_output;

  [[nodiscard]] bool succeeded() const { return return_code == 0 && !cancelled; }
  friend bool operator==(const DownloadProcessResult&, const DownloadProcessResult&) = default;
};

/// Starts one child from its argument vector, where and how `options` say; throws when it
/// cannot be started.
using ProcessLauncher = std::function<std::shared_ptr<platform::ChildProcess>(
    const std::vector<std::string>& command, const platform::ChildProcess::Options& options)>;
using OutputLineCallback = std::function<void(DownloadItem& item, const std::string& line)>;

class DownloadProcessRunner {
 public:
  static constexpr std::size_t KEPT_LINES = 40;
  static constexpr std::chrono::milliseconds DEFAULT_TERMINATE_TIMEOUT{3000};
  /// How long a silent child's reader waits before it looks at the item's status again.
  static constexpr std::chrono::milliseconds CANCEL_CHECK_INTERVAL{100};

  explicit DownloadProcessRunner(ProcessLauncher launcher,
                                 std::chrono::milliseconds terminate_timeout = DEFAULT_TERMINATE_TIMEOUT);

  /// Runs `command` to its end on the calling thread, started with `options`. The child is the
  /// item's `process` while it runs. Each trimmed line of its standard output goes to
  /// `line_callback` (a line of a separate standard error is only kept), until the item reads
  /// cancelled: then
  /// the child is ended and reading stops. With `after_cancel`, what the child had written by
  /// then (the line that saw the cancel included) is read to its end and handed to it instead:
  /// the caller learns which files the run finished before it was stopped. A failing start is
  /// thrown before the item is touched; a failure while reading or in a callback ends and reaps
  /// the child first.
  [[nodiscard]] DownloadProcessResult run(DownloadItem& item, const std::vector<std::string>& command,
                                          const OutputLineCallback& line_callback,
                                          const OutputLineCallback& after_cancel = {},
                                          const platform::ChildProcess::Options& options = {}) const;

  /// Ends a child: nothing when it has ended already; else SIGTERM and up to `timeout`, then
  /// SIGKILL and up to `timeout` again. Never throws; may run for one child on two threads.
  static void terminate(const std::shared_ptr<platform::ChildProcess>& process,
                        std::chrono::milliseconds timeout = DEFAULT_TERMINATE_TIMEOUT) noexcept;
  [[nodiscard]] std::chrono::milliseconds terminate_timeout() const { return terminate_timeout_; }

 private:
  ProcessLauncher launcher_;
  std::chrono::milliseconds terminate_timeout_;
};

/// The length of the terminal escape sequence (a colour code, say) that starts at `pos`: ESC and
/// one character of "@" to "Z" or "\\" to "_", or ESC "[", parameters, intermediates and a final
/// character; 0 when none starts there.
[[nodiscard]] std::size_t terminal_escape_length(std::string_view text, std::size_t pos);
/// `line` after the terminal escape sequences that begin it.
[[nodiscard]] std::string_view after_leading_escapes(std::string_view line);
/// One output line without terminal escape sequences and NUL characters, its white space
/// runs made single blanks, trimmed.
[[nodiscard]] std::string clean_output_line(std::string_view line);
/// What yt-dlp itself gave as the reason a run failed: the last distinct text after an
/// "ERROR:" (any letter case, anywhere in a line), at most 500 characters; none when no line
/// says one.
[[nodiscard]] std::optional<std::string> download_error_reason(std::string_view output);
/// The reason a run failed, at most 500 characters: the last distinct text after an "ERROR:"
/// (any letter case, anywhere in a line); else the last line that is not progress, page
/// fetching or an address; else "yt-dlp exited with code N".
[[nodiscard]] std::string summarize_download_error(std::string_view output, int return_code);
/// The output says the server refused the media address with HTTP 403 while downloading the
/// video or audio data, which a fresh extraction may mend.
[[nodiscard]] bool is_refreshable_media_url_error(std::string_view output);

}  // namespace vt::services
