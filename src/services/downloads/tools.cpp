// SPDX-License-Identifier: MIT
#include "services/downloads/tools.h"

#include "core/config.h"
#include "platform/process_runner.h"
#include "services/tools/ytdlp_runtime.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

/// The folder of the ffmpeg shipped in the program's tools folder; empty when there is none,
/// and yt-dlp then finds the system's.
std::string shipped_ffmpeg_dir() {
  // A tool path that is a bare file name has no parent, so it gives an empty string too.
  const fs::path tool(config::get_tool_path(std::string(config::FFMPEG_TOOL_NAME)));
  return tool.has_parent_path() ? tool.parent_path().string() : std::string();
}

}  // namespace

std::shared_ptr<platform::ChildProcess> launch_ytdlp(const std::vector<std::string>& command,
                                                     const platform::ChildProcess::Options& options) {
  platform::ChildProcess::Options where = options;
  std::error_code error;
  const fs::path folder = ytdlp_runtime::get_ytdlp_dir();
  // A working folder the caller gave, as a descriptor or as a path, is kept. With the error_code
  // overload a missing tool folder gives false instead of an exception, and `where` then stays as
  // the caller passed it.
  if (where.working_folder_fd < 0 && where.working_directory.empty() && fs::is_directory(folder, error))
    where.working_directory = folder;
  return platform::ChildProcess::start(command, where);
}

DownloadTools with_default_tools(DownloadTools tools) {
  // The defaults are stored as functions, so paths and arguments are looked up at each call and
  // not fixed here. Members already set, and the terminate timeout, pass through unchanged.
  if (!tools.ytdlp_path) tools.ytdlp_path = [] { return ytdlp_runtime::get_ytdlp_path(); };
  if (!tools.ffmpeg_dir) tools.ffmpeg_dir = shipped_ffmpeg_dir;
  if (!tools.js_runtime_args) tools.js_runtime_args = [] { return ytdlp_runtime::get_js_runtime_args(); };
  if (!tools.base_args) tools.base_args = [] { return ytdlp_runtime::base_arguments(); };
  if (!tools.launch) tools.launch = launch_ytdlp;
  return tools;
}

}  // namespace vt::services
