// SPDX-License-Identifier: MIT
// The yt-dlp stand-in (ytdlp_stand_in.py) put in place as a tool folder's yt-dlp, with the log
// of what it was run with. Its ids and answers are listed at the top of the script.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/temp_env.h"

namespace vt::test {

class YtdlpStandIn {
 public:
  /// Copies the stand-in to `executable` (folders created, mode 0755) and points its log at a
  /// file of its own; `media_url` is what its videos resolve to.
  explicit YtdlpStandIn(const std::filesystem::path& executable, const std::string& media_url = {});
  ~YtdlpStandIn();
  YtdlpStandIn(const YtdlpStandIn&) = delete;
  YtdlpStandIn& operator=(const YtdlpStandIn&) = delete;

  /// Each run so far: {"argv": [...], "cwd": "..."}, in order.
  [[nodiscard]] std::vector<Record> runs() const;
  /// The arguments of the last run; empty when it never ran.
  [[nodiscard]] std::vector<std::string> last_arguments() const;

 private:
  TempDir log_dir_;
  std::filesystem::path log_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace vt::test
