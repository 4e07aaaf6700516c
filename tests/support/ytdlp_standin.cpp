// SPDX-License-Identifier: MIT
#include "support/ytdlp_standin.h"

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/json.h"

namespace fs = std::filesystem;

namespace vt::test {

// Members are destroyed in reverse order of declaration, so the ScopedEnv entries in env_ go
// before state_, the folder their variables name.
YtdlpStandIn::YtdlpStandIn(const fs::path& tool_folder) : state_("vt-ytdlp-standin") {
  fs::create_directories(tool_folder);
  path_ = tool_folder / "yt-dlp";
  // copy_file throws when the target exists unless told to overwrite, so a folder that already
  // holds a yt-dlp is accepted.
  fs::copy_file(fs::path(VT_TEST_SOURCE_DIR) / "tests" / "support" / "ytdlp_standin.py", path_,
                fs::copy_options::overwrite_existing);
  // Replaces whatever mode the copy got with 0750; without an execute bit the script could not be
  // started as a program.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  env_.push_back(std::make_unique<ScopedEnv>("VT_STANDIN_LOG", (state_.path() / "calls.jsonl").string()));
  env_.push_back(std::make_unique<ScopedEnv>("VT_STANDIN_STATE", state_.path().string()));
}

YtdlpStandIn::~YtdlpStandIn() = default;

std::vector<YtdlpStandIn::Call> YtdlpStandIn::calls() const {
  std::vector<Call> calls;
  std::ifstream in(state_.path() / "calls.jsonl");
  std::string line;
  // A log that does not exist yet leaves the stream failed, so the loop is skipped and the answer
  // is an empty list.
  while (std::getline(in, line)) {
    const auto record = parse_record(line);
    if (!record || !record->is_object()) continue;
    Call call;
    for (const auto& arg : record->value("args", Record::array()))
      call.args.push_back(arg.get<std::string>());
    call.cwd = record->value("cwd", std::string());
    call.pid = record->value("pid", 0);
    calls.push_back(std::move(call));
  }
  return calls;
}

std::string YtdlpStandIn::address(const std::string& mode, const std::string& title, const std::string& id) {
  std::ostringstream out;
  out << "https://www.youtube.com/watch?v=" << id << "&mode=" << mode << "&title=";
  static constexpr char HEX[] = "0123456789ABCDEF";
  // Unsigned, so a byte above 0x7F gives isalnum a valid value and HEX an index from 0 to 15: a
  // space becomes %20, the UTF-8 bytes C3 A9 become %C3%A9. Only the title is encoded; mode and id
  // go in as given.
  for (const unsigned char c : title) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out << c;
    } else {
      out << '%' << HEX[c >> 4] << HEX[c & 0x0F];
    }
  }
  return out.str();
}

bool is_reaped(int pid) {
  int status = 0;
  // waitpid gives 0 for a child still running and the pid for one that has ended, both false here.
  // In the second case this very call reaps the child, so asking again would give true.
  return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace vt::test
