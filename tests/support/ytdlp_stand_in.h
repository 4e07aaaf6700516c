// SPDX-License-Identifier: MIT
// The yt-dlp stand-in (ytdlp_stand_in.py) put in place as a tool folder's yt-dlp, with the log
// of what it was run with. Its ids and answers, and the download modes an address names, are
// listed at the top of the script.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "support/temp_env.h"

namespace vt::test {

class YtdlpStandIn {
 public:
  /// One run: its arguments (without the executable), the folder it ran in, its process id.
  struct Call {
    std::vector<std::string> args;
    std::string cwd;
    int pid = 0;
  };

  /// Copies the stand-in to `executable` (folders created, mode 0755) and points its log at a
  /// file of its own; `media_url` is what its videos resolve to.
  explicit YtdlpStandIn(const std::filesystem::path& executable, const std::string& media_url = {});
  ~YtdlpStandIn();
  YtdlpStandIn(const YtdlpStandIn&) = delete;
  YtdlpStandIn& operator=(const YtdlpStandIn&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return executable_; }
  /// Each run so far: {"argv": [...], "cwd": "...", "pid": N}, in order.
  [[nodiscard]] std::vector<Record> runs() const;
  /// The same runs as records of their own.
  [[nodiscard]] std::vector<Call> calls() const;
  /// The arguments of the last run; empty when it never ran.
  [[nodiscard]] std::vector<std::string> last_arguments() const;

  /// A download address the stand-in reads:
  /// "https://www.youtube.com/watch?v=<id>&mode=<mode>&title=<title>", then `more` as further
  /// query values (a playlist's "entries", "last" and "playlist_title").
  [[nodiscard]] static std::string address(const std::string& mode,
                                           const std::string& title = "Stand-in clip",
                                           const std::string& id = "standin01",
                                           const std::vector<std::pair<std::string, std::string>>& more = {});

 private:
  std::filesystem::path executable_;
  TempDir log_dir_;
  std::filesystem::path log_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

/// True when `pid` is no child of this process any more: reaped (no zombie left) or never one.
[[nodiscard]] bool is_reaped(int pid);

}  // namespace vt::test
