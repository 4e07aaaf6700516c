// SPDX-License-Identifier: MIT
#include "support/session_as_user.h"

#include <unistd.h>

#include <exception>
#include <vector>

#include "support/atspi_session.h"
#include "support/open_entry.h"
#include "support/stranger.h"
#include "support/test_desktop.h"

namespace vt::test {

namespace {

constexpr const char* SESSION_WINDOW = "accessible_controls";
constexpr const char* SESSION_WINDOW_TITLE = "Accessible controls probe";

/// What the session program puts in the place of the machine's for its own mount namespace
/// (helpers/desktop_session.cpp), in a folder of root's alone: the machine's accounts and one of
/// the stranger's, and a folder of the stranger's for its X server's compiled keymaps. Throws
/// std::runtime_error when one cannot be made.
void write_system(const OpenEntry& base, uid_t stranger, const std::string& home) {
  const OpenEntry system = base.make_folder("system", 0700);
  const std::string id = std::to_string(stranger);
  const auto with_line = [](std::string text, const std::string& line) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text + line + "\n";
  };
  (void)system.make_file(
      "passwd",
      with_line(read_file("/etc/passwd"),
                "vt-stranger:x:" + id + ":" + id + ":the tests' other user:" + home + ":/usr/sbin/nologin"),
      0644);
  (void)system.make_file("group", with_line(read_file("/etc/group"), "vt-stranger:x:" + id + ":"), 0644);
  (void)system.make_folder("xkb", 0700).give_to(stranger);
}

}  // namespace

SessionAsUser::SessionAsUser(uid_t runner, bool inherited, const std::vector<std::string>& enter)
    : dir_("vt-session-user") {
  const bool stranger = runner != ::geteuid();
  if (stranger) {
    if (error_ = let_stranger_reach(dir_.path()); !error_.empty()) return;
  }
  try {
    const OpenEntry base = OpenEntry::folder_at(dir_.path());
    for (const char* name : {"home", "run", "tmp"}) (void)base.make_folder(name, 0700).give_to(runner);
    if (stranger) write_system(base, runner, (dir_.path() / "home").string());
  } catch (const std::exception& error) {
    error_ = error.what();
    return;
  }
  const std::string home = (dir_.path() / "home").string();
  const std::string run = (dir_.path() / "run").string();
  std::vector<std::string> changes = {"HOME=" + home,
                                      "XDG_CONFIG_HOME=" + home + "/.config",
                                      "XDG_DATA_HOME=" + home + "/.local/share",
                                      "XDG_CACHE_HOME=" + home + "/.cache",
                                      "XDG_STATE_HOME=" + home + "/.local/state",
                                      "XDG_RUNTIME_DIR=" + run,
                                      "TMPDIR=" + (dir_.path() / "tmp").string()};
  // The runner's session locks the inherited display in the run's runtime folder, as every
  // test of the run does; the stranger's in its own, the only one it may write.
  if (stranger) changes.push_back("VT_RUNNER_RUNTIME_DIR=" + run);
  std::vector<std::string> args = {helper_program("vt_desktop_session").string()};
  // The program becomes the stranger itself, once it has put its system files in place.
  if (stranger) args.insert(args.end(), {"--as", std::to_string(runner), (dir_.path() / "system").string()});
  args.insert(args.end(), {WindowProgram::path_of(SESSION_WINDOW), SESSION_WINDOW_TITLE});
  if (inherited) args.emplace_back("inherited");
  program_ = std::make_unique<ProgramAsUser>(::geteuid(), args, environment_with(changes), enter);
  if (!program_->started()) error_ = "cannot start the session program";
}

std::string SessionAsUser::display(std::chrono::milliseconds wait) {
  return program_ ? program_->line(wait) : std::string();
}

void SessionAsUser::go() {
  if (program_) program_->say("go");
}

std::string SessionAsUser::answer(std::chrono::milliseconds wait) {
  return program_ ? program_->line(wait) : std::string();
}

}  // namespace vt::test
