// SPDX-License-Identifier: MIT
#include "support/ytdlp_stand_in.h"

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vt::test {

// Puts a Python script in the place of an executable and reads back what its runs logged. The log
// path and the media address travel in environment variables, so a program must be started while
// this object lives to inherit them. The log is read afresh on each query: runs parses its lines,
// calls turns them into arguments, folder and pid, and last_arguments takes the newest.
YtdlpStandIn::YtdlpStandIn(const fs::path& executable, const std::string& media_url)
    : executable_(executable), log_dir_("vt-ytdlp-log"), log_(log_dir_.path() / "runs.jsonl") {
  fs::create_directories(executable.parent_path());
  fs::copy_file(fs::path(VT_TEST_SOURCE_DIR) / "tests" / "support" / "ytdlp_stand_in.py", executable,
                fs::copy_options::overwrite_existing);
  fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  env_.push_back(std::make_unique<ScopedEnv>("VT_YTDLP_STAND_IN_LOG", log_.string()));
  env_.push_back(std::make_unique<ScopedEnv>("VT_YTDLP_MEDIA_URL", media_url));
}

YtdlpStandIn::~YtdlpStandIn() = default;

// A log that does not exist yet reads as no runs, and a line that yields no record is skipped.
std::vector<Record> YtdlpStandIn::runs() const {
  std::vector<Record> runs;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    if (auto run = parse_record(line)) runs.push_back(std::move(*run));
  }
  return runs;
}

std::vector<YtdlpStandIn::Call> YtdlpStandIn::calls() const {
  std::vector<Call> calls;
  for (const Record& run : runs()) {
    if (!run.is_object()) continue;
    Call call;
    for (const auto& arg : run.value("argv", Record::array())) call.args.push_back(arg.get<std::string>());
    call.cwd = run.value("cwd", std::string());
    call.pid = run.value("pid", 0);
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::string> YtdlpStandIn::last_arguments() const {
  const auto all = calls();
  return all.empty() ? std::vector<std::string>{} : all.back().args;
}

std::string YtdlpStandIn::address(const std::string& mode, const std::string& title, const std::string& id,
                                  const std::vector<std::pair<std::string, std::string>>& more) {
  std::ostringstream out;
  // Works byte by byte, so a space becomes %20 and a UTF-8 "é" becomes %C3%A9. The unsigned type
  // keeps the shift from giving a negative index for bytes above 127.
  const auto encoded = [&out](const std::string& text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        out << c;
      } else {
        out << '%' << HEX[c >> 4] << HEX[c & 0x0F];
      }
    }
  };
  // Only the title and the extra values are encoded; id, mode and the extra keys go in as given.
  out << "https://www.youtube.com/watch?v=" << id << "&mode=" << mode << "&title=";
  encoded(title);
  for (const auto& [key, value] : more) {
    out << '&' << key << '=';
    encoded(value);
  }
  return out.str();
}

// True once the pid is no child of this process, which includes one that never was. A child that
// has ended but was not yet waited for is collected by this very call, which returns false; the
// next call returns true.
bool is_reaped(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace vt::test
