// SPDX-License-Identifier: MIT
#include "support/ytdlp_stand_in.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vt::test {

YtdlpStandIn::YtdlpStandIn(const fs::path& executable, const std::string& media_url)
    : log_dir_("vt-ytdlp-log"), log_(log_dir_.path() / "runs.jsonl") {
  fs::create_directories(executable.parent_path());
  fs::copy_file(fs::path(VT_TEST_SOURCE_DIR) / "tests" / "support" / "ytdlp_stand_in.py", executable,
                fs::copy_options::overwrite_existing);
  fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  env_.push_back(std::make_unique<ScopedEnv>("VT_YTDLP_STAND_IN_LOG", log_.string()));
  env_.push_back(std::make_unique<ScopedEnv>("VT_YTDLP_MEDIA_URL", media_url));
}

YtdlpStandIn::~YtdlpStandIn() = default;

std::vector<Record> YtdlpStandIn::runs() const {
  std::vector<Record> runs;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    if (auto run = parse_record(line)) runs.push_back(std::move(*run));
  }
  return runs;
}

std::vector<std::string> YtdlpStandIn::last_arguments() const {
  const auto all = runs();
  if (all.empty()) return {};
  return all.back().at("argv").get<std::vector<std::string>>();
}

}  // namespace vt::test
