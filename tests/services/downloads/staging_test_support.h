// SPDX-License-Identifier: MIT
// What the staging tests do to a download folder as another local user, or a crash, would: a
// folder another user can write into (a folder without the sticky bit, where renaming anything
// in it needs only write permission on it), shared with the tests' stranger alone, two names
// exchanged in one step, a copy of the program killed in the middle of a download. What a test
// makes in such a folder it makes through the folder's descriptor (support/open_entry.h).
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
#include "support/open_entry.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/temp_env.h"

namespace vt::test {

/// Makes the folder `folder` in the test's own folder above it, shared with the tests'
/// stranger alone as a folder every user may write into is shared with each of them: 0700, and
/// an access-control entry that lets the stranger read, write and search it. The folders above
/// stay closed to every other user, the stranger included: the stranger reaches the folder by
/// a descriptor of it (exchange_as_stranger), never by its path. Returns it open.
inline OpenEntry share_with_stranger(const std::filesystem::path& folder) {
  OpenEntry shared = OpenEntry::folder_at(folder.parent_path()).make_folder(folder.filename(), 0700);
  // Where no entry may name another user, the folder stays the user's: the test skips first.
  if (!missing_right(RootRight::NameAnotherUser).empty()) return shared;
  if (const std::string why = grant_to_stranger(shared.fd(), 7); !why.empty())
    throw std::runtime_error(folder.string() + " cannot be shared with the tests' other user: " + why);
  return shared;
}

/// Exchanges the names `a` and `b` in the folder open at `folder` in one step (renameat2
/// RENAME_EXCHANGE), as the tests' stranger through setpriv: what another user who can write
/// into the folder can do. The stranger's process starts in the folder and is given its names
/// alone, no path. "" when it was done, else why not.
inline std::string exchange_as_stranger(int folder, const std::string& a, const std::string& b) {
  const std::string uid = std::to_string(stranger_uid());
  platform::ChildProcess::Options options;
  options.working_folder_fd = folder;
  options.separate_errors = true;
  const auto child = platform::ChildProcess::start(
      {"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "--", "/usr/bin/python3", "-I", "-c",
       "import ctypes, os, sys\n"
       "libc = ctypes.CDLL(None, use_errno=True)\n"
       "if libc.renameat2(-100, sys.argv[1].encode(), -100, sys.argv[2].encode(), 2) != 0:\n"
       "    sys.exit(os.strerror(ctypes.get_errno()))\n",
       a, b},
      options);
  std::string said;
  for (std::string line;
       child->read_line(line, std::chrono::seconds(30)) == platform::ChildProcess::Read::line;)
    said += line + "\n";
  if (!child->wait_for(std::chrono::seconds(30))) {
    child->kill();
    return "the stranger's exchange did not end";
  }
  const int status = child->wait();
  return status == 0 ? std::string()
                     : "the stranger's exchange ended with " + std::to_string(status) + ": " + said;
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
  const OpenEntry work = OpenEntry::folder_of(run.staging_fd(), run.work_path());
  work.make_file(name, content);
  work.append_to_file(std::string(services::FINISHED_LINES_FILE),
                      "[\"" + id + "\", \"" + (run.work_path() / name).string() + "\"]\n");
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
