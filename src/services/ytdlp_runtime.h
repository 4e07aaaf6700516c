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
#include "services/component_installation.h"
#include "services/ytdlp_component.h"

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

/// How the program starts every yt-dlp of its own: lookups, extraction and downloads.
struct YtdlpCommand {
  /// The executable, then "--ignore-config": no yt-dlp.conf beside the tool, in the working
  /// folder or in the user's and the system's config folders can add options (a planted
  /// "--exec" would run commands as the user). Callers append their options, "--" and the
  /// address.
  std::vector<std::string> argv;
  /// The tool folder (created when missing), so that nothing is read from or written to the
  /// folder the program was started from. Hand it to platform::ProcessOptions.
  std::filesystem::path working_directory;
};
/// The command for `executable` (empty: the tool folder's yt-dlp).
[[nodiscard]] YtdlpCommand base_command(std::string executable = {});
/// Its argument vector alone (no folder is made).
[[nodiscard]] std::vector<std::string> base_arguments(std::string executable = {});

/// "--js-runtimes" and "deno:<absolute path>" when Deno is installed, else nothing.
[[nodiscard]] std::vector<std::string> get_js_runtime_args();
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
std::shared_ptr<SpawnedThread> download_ytdlp(ProgressCallback progress_callback = nullptr,
                                              CompletionCallback completion_callback = nullptr,
                                              std::string url = {},
                                              std::optional<std::string> channel = std::nullopt);
[[nodiscard]] DownloadOutcome download_ytdlp_sync(ProgressCallback progress_callback = nullptr,
                                                  std::optional<std::string> channel = std::nullopt,
                                                  std::chrono::milliseconds timeout = SYNC_DOWNLOAD_TIMEOUT);
[[nodiscard]] DownloadOutcome switch_channel(std::string_view target_channel);

/// What the facade hands a download: the real providers, savers and verified opener.
[[nodiscard]] YtdlpDownloadCollaborators download_collaborators();

}  // namespace vt::services::ytdlp_runtime
