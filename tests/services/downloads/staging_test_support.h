// SPDX-License-Identifier: MIT
// What the staging tests do to a download folder as another local user, or a crash, would: a
// folder shared with every user (mode 0777 without the sticky bit, where renaming anything in
// it needs only write permission on it), two names exchanged in one step, a copy of the
// program killed in the middle of a download.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process_runner.h"
#include "services/downloads/run.h"
#include "services/downloads/staging.h"
#include "support/temp_env.h"

namespace vt::test {

/// A local user other than the one the tests run as.
inline constexpr uid_t OTHER_USER = 12345;

/// Makes `folder` (and its parents) one every local user may write into, without the sticky
/// bit; the folders from `root` down to it let others pass (mkdtemp made them 0700), so that
/// another user reaches it.
inline void share_folder(const std::filesystem::path& root, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  for (fs::path step = folder.parent_path();; step = step.parent_path()) {
    fs::permissions(step, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    if (step == root || !step.has_relative_path()) break;
  }
  fs::permissions(folder, fs::perms(0777));
}

/// Exchanges the names `a` and `b` in `parent` in one step (renameat2 RENAME_EXCHANGE), as
/// OTHER_USER through setpriv: what another user who can write into the folder can do. True
/// when it was done.
inline bool exchange_as_other_user(const std::filesystem::path& parent, const std::string& a,
                                   const std::string& b) {
  const std::string uid = std::to_string(OTHER_USER);
  const auto result = platform::run_process(
      {"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "--", "/usr/bin/python3", "-c",
       "import ctypes, sys\n"
       "libc = ctypes.CDLL(None, use_errno=True)\n"
       "done = libc.renameat2(-100, sys.argv[1].encode(), -100, sys.argv[2].encode(), 2)\n"
       "sys.exit(0 if done == 0 else 1)\n",
       (parent / a).string(), (parent / b).string()},
      std::chrono::seconds(30));
  return result.exit_code == 0;
}

/// Whether a line of `log` counts `folder` among the folders of the staging name left alone
/// because no record names them.
inline bool logged_as_unrecorded(const std::string& log, const std::filesystem::path& folder) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Left alone: ") != std::string::npos &&
        line.find(" named like a download's staging folder that this program has no record of making: ") !=
            std::string::npos &&
        line.find(folder.string()) != std::string::npos)
      return true;
  }
  return false;
}

/// Writes a file of yt-dlp's into the run's staging folder and names it finished, as yt-dlp does.
inline void finish(const services::DownloadRun& run, const std::string& id, const std::string& name,
                   const std::string& content = "downloaded") {
  std::ofstream(run.work_path() / name, std::ios::binary) << content;
  std::ofstream(run.work_path() / std::string(services::FINISHED_LINES_FILE), std::ios::app)
      << "[\"" << id << "\", \"" << (run.work_path() / name).string() << "\"]\n";
}

/// Everything at and below `root` as it stands: each entry's kind, mode and owner, a file's
/// bytes and a link's target. What a run or a sweep must leave as it was.
inline std::map<std::string, std::string> tree_state(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  const auto note = [&](const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    std::string text = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " ";
    if (S_ISLNK(info.st_mode)) text += "link to " + fs::read_symlink(path).string();
    if (S_ISREG(info.st_mode)) text += read_file(path);
    state[path.lexically_relative(root).string()] = text;
  };
  note(root);
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    note(it->path());
  return state;
}

/// A download run in a child process that is killed (SIGKILL) in the middle: it opened the
/// download folder, made its staging folder and recorded it in `records`, and wrote `file`
/// there. `how` is the helper's last argument: "fixed-modes" (the file system fixed the folder's
/// mode at 0755) or "killed-before=STEP" (killed while the ended run removed its folder, just
/// before that step). Returns the staging folder's path; empty when the child did not get that
/// far.
inline std::filesystem::path killed_run(const std::filesystem::path& folder,
                                        const std::filesystem::path& records, const std::string& file,
                                        const std::string& how = {}) {
  std::vector<std::string> argv{helper_program("vt_killed_download_run").string(), folder.string(),
                                records.string(), file};
  if (!how.empty()) argv.push_back(how);
  const platform::ProcessResult child = platform::run_process(argv, std::chrono::seconds(60));
  EXPECT_EQ(child.signal, SIGKILL) << child.start_error << child.errors;
  if (child.signal != SIGKILL) return {};
  return child.output;
}

}  // namespace vt::test
