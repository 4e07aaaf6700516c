// SPDX-License-Identifier: MIT
// The stand-in yt-dlp for download tests (tests/support/ytdlp_standin.py): installed as the
// program's private yt-dlp in a tool folder, it prints the lines the real one prints and writes
// the files it writes, as the address's query asks, and logs how it was called.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace vt::test {

class YtdlpStandIn {
 public:
  /// One call: its arguments (without the executable), the folder it ran in, its process id.
  struct Call {
    std::vector<std::string> args;
    std::string cwd;
    int pid = 0;
  };

  /// Installs the stand-in as `tool_folder`/yt-dlp (the folder is created) and points its log
  /// and state at a temporary folder of its own, through the environment.
  explicit YtdlpStandIn(const std::filesystem::path& tool_folder);
  ~YtdlpStandIn();
  YtdlpStandIn(const YtdlpStandIn&) = delete;
  YtdlpStandIn& operator=(const YtdlpStandIn&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Every call so far, in order.
  [[nodiscard]] std::vector<Call> calls() const;

  /// A video address the stand-in reads: "https://www.youtube.com/watch?v=<id>&mode=<mode>&title=<title>".
  [[nodiscard]] static std::string address(const std::string& mode,
                                           const std::string& title = "Stand-in clip",
                                           const std::string& id = "standin01");

 private:
  std::filesystem::path path_;
  TempDir state_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

/// True when `pid` is no child of this process any more: reaped (no zombie left) or never one.
[[nodiscard]] bool is_reaped(int pid);

}  // namespace vt::test
