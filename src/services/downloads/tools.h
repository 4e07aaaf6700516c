// SPDX-License-Identifier: MIT
// How the download engine finds and starts its tools: the private yt-dlp and the Deno runtime
// handed to it (through the yt-dlp runtime facade), the ffmpeg shipped with the program, the
// arguments every yt-dlp call carries, and the start of the child in the tool folder. Tests
// replace any member; an empty member means the program's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/downloads/process.h"

namespace vt::services {

struct DownloadTools {
  /// The yt-dlp executable (whether it exists is tested before each run).
  std::function<std::filesystem::path()> ytdlp_path;
  /// The folder that holds ffmpeg, or empty to let yt-dlp find it.
  std::function<std::string()> ffmpeg_dir;
  /// "--js-runtimes" and "deno:<path>" when Deno is installed, else nothing.
  std::function<std::vector<std::string>()> js_runtime_args;
  /// What every yt-dlp call carries right after the executable.
  std::function<std::vector<std::string>()> base_args;
  /// Starts yt-dlp from its argument vector; throws when it cannot.
  ProcessLauncher launch;
  /// How long a child may take to end on SIGTERM, and then on SIGKILL.
  std::chrono::milliseconds terminate_timeout = DownloadProcessRunner::DEFAULT_TERMINATE_TIMEOUT;
};

/// `tools` with every empty member filled with the program's own.
[[nodiscard]] DownloadTools with_default_tools(DownloadTools tools);

/// Starts yt-dlp with `options`; with no folder given there, in the private tool folder, so a
/// configuration file in the folder the program was started from is never near it.
[[nodiscard]] std::shared_ptr<platform::ChildProcess> launch_ytdlp(
    const std::vector<std::string>& command, const platform::ChildProcess::Options& options);

}  // namespace vt::services
