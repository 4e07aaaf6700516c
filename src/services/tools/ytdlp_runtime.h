// SPDX-License-Identifier: MIT
// The one way the program reaches the private yt-dlp: its paths, the recorded release channel
// and version, the Deno runtime handed to it, the update checks, the downloads and the channel
// switch. Nothing is cached: every call reads the tool folder anew.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/threads.h"
#include "platform/process_runner.h"
#include "services/tools/component_installation.h"
#include "services/tools/ytdlp_component.h"

namespace vt::services::ytdlp_runtime {

inline constexpr std::string_view CHANNEL_STABLE = "stable";
inline constexpr std::string_view CHANNEL_NIGHTLY = "nightly";
/// The waiting download's time limit.
inline constexpr std::chrono::seconds SYNC_DOWNLOAD_TIMEOUT{600};

[[nodiscard]] std::filesystem::path get_ytdlp_dir();
[[nodiscard]] std::filesystem::path get_ytdlp_path();
[[nodiscard]] std::filesystem::path get_version_file_path();
[[nodiscard]] std::filesystem::path get_channel_file_path();
[[nodiscard]] std::filesystem::path get_deno_path();
[[nodiscard]] bool is_installed();
/// The recorded release tag; "" when it is recorded as unknown; nullopt without a record.
[[nodiscard]] std::optional<std::string> get_installed_version();
void save_version(const std::string& version);
void save_channel(const std::string& channel);
/// The recorded channel when it is exactly "stable" or "nightly", else "stable".
[[nodiscard]] std::string get_installed_channel();
/// Records a valid channel (true, even when the write failed); false for any other text.
bool set_channel(std::string_view channel);

/// "--js-runtimes" and "deno:<absolute path>" when Deno is installed, else nothing.
[[nodiscard]] std::vector<std::string> get_js_runtime_args();
/// What every yt-dlp run carries right after the executable: "--ignore-config" (no configuration
/// file of the user, the system or the current folder may add options such as --exec).
[[nodiscard]] std::vector<std::string> base_arguments();
/// The argument vector of one yt-dlp run: the executable, the base arguments, the Deno runtime
/// items, then `arguments`. Every yt-dlp the program starts begins so.
[[nodiscard]] std::vector<std::string> ytdlp_command(const std::vector<std::string>& arguments);
/// Runs `ytdlp_command(arguments)` with the tool folder as its working folder, so a
/// configuration or plugin planted in the folder the program was started from plays no part.
/// The time limit ends the child and all it started (terminated, then killed) and waits.
[[nodiscard]] platform::ProcessResult run_ytdlp(const std::vector<std::string>& arguments,
                                                std::chrono::milliseconds time_limit, std::size_t max_output);

/// An environment to edit: names to values.
using Environment = std::map<std::string, std::string>;
/// Puts Deno's folder first on "PATH" of `environ` (the process environment when null) unless
/// it is there already; false when Deno is not installed. Linux paths: ":" separates entries and
/// letter case counts.
bool ensure_js_runtime_on_path(Environment* environ = nullptr);

/// The latest release of `channel` (the recorded one when nullopt).
[[nodiscard]] YtdlpLatestRelease get_latest_version(std::optional<std::string> channel = std::nullopt);
[[nodiscard]] YtdlpUpdateEvaluation check_for_update(bool verbose = false);
struct ChannelUpdateCheck {
  YtdlpUpdateEvaluation evaluation;
  std::string checked_channel;
};
[[nodiscard]] ChannelUpdateCheck check_for_update_with_channel(
    std::optional<std::string> channel = std::nullopt, bool verbose = false);
/// Starts the "YtdlpDownload" thread; the callbacks run on it.
std::shared_ptr<SpawnedThread> download_ytdlp(
    VT_RUNS_ON_ITS_OWN_THREAD ProgressCallback progress_callback = nullptr,
    VT_RUNS_ON_ITS_OWN_THREAD CompletionCallback completion_callback = nullptr, std::string url = {},
    std::optional<std::string> channel = std::nullopt);
[[nodiscard]] DownloadOutcome download_ytdlp_sync(ProgressCallback progress_callback = nullptr,
                                                  std::optional<std::string> channel = std::nullopt,
                                                  std::chrono::milliseconds timeout = SYNC_DOWNLOAD_TIMEOUT);
[[nodiscard]] DownloadOutcome switch_channel(std::string_view target_channel);

/// What the facade hands a download: the real providers, savers and verified opener.
[[nodiscard]] YtdlpDownloadCollaborators download_collaborators();

}  // namespace vt::services::ytdlp_runtime
