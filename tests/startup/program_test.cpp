// SPDX-License-Identifier: MIT
// The real program on a desktop of its own, with a private application-data folder: it opens
// its main window when yt-dlp and Deno are there and ends with status 0 when the window is
// closed; without a tool and with the first-run dialog cancelled it says the components are
// required and ends; with a database it cannot open it says so and ends with an error status.
// `cmake --install` of this build into a fresh prefix lays out the executable with its shipped
// folders under lib/vellumtide, a bin/ link and the desktop entry and nothing else, and the
// program started through the link runs the same way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/process_runner.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;

constexpr const char* MAIN_TITLE = "Vellumtide v2.3.0";
constexpr const char* COMPONENTS_TITLE = "Downloading components";
constexpr const char* REQUIRED_TITLE = "Components required";
constexpr const char* ERROR_TITLE = "Vellumtide error";
/// Nothing listens here: every outside service the program might reach is refused at once.
constexpr const char* REFUSED = "https://127.0.0.1:9";

/// A private home for one run of the program, every outside address on the loopback.
class ProgramHome {
 public:
  ProgramHome() {
    for (const char* name :
         {"VELLUMTIDE_GITHUB_API_URL", "VELLUMTIDE_GITHUB_URL", "VELLUMTIDE_DENO_DOWNLOAD_URL",
          "VELLUMTIDE_YOUTUBE_API_URL", "VELLUMTIDE_OAUTH_AUTH_URL", "VELLUMTIDE_OAUTH_TOKEN_URL",
          "VELLUMTIDE_OAUTH_REVOKE_URL", "VELLUMTIDE_SERVER_URL", "VELLUMTIDE_SITE_URL"}) {
      env_.push_back(std::make_unique<vt::test::ScopedEnv>(name, REFUSED));
    }
  }
  /// Stand-ins for the two tools in the private tool folder.
  void install_tools(bool ytdlp, bool deno) const {
    const auto folder = app_.app_data_dir() / "yt-dlp";
    std::filesystem::create_directories(folder);
    if (ytdlp) write_tool(folder / "yt-dlp");
    if (deno) write_tool(folder / "deno");
  }
  [[nodiscard]] std::filesystem::path app_data_dir() const { return app_.app_data_dir(); }

 private:
  static void write_tool(const std::filesystem::path& path) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  vt::test::TempAppData app_;
  std::vector<std::unique_ptr<vt::test::ScopedEnv>> env_;
};

/// Waits up to `timeout` for the program to end by itself and reaps it: its exit status, or
/// 128 + the signal that ended it; none when it still runs.
std::optional<int> wait_for_exit(const vt::test::WindowProgram& program, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(program.pid(), &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

bool has_text(const std::vector<AccessibleNode>& nodes, const std::string& text) {
  return std::any_of(nodes.begin(), nodes.end(),
                     [&](const AccessibleNode& n) { return n.name.find(text) != std::string::npos; });
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Starts `binary` with both tools in place, checks its main window through AT-SPI, closes it
/// with Alt+F4 and expects status 0.
void open_and_close_main_window(const ProgramHome& home, const std::string& binary) {
  home.install_tools(true, true);
  vt::test::WindowProgram program(binary);
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(MAIN_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_NE(vt::test::find_node(nodes, "page tab", "Search (Alt+1)"), nullptr) << vt::test::describe(nodes);
  ASSERT_TRUE(session.press(MAIN_TITLE, {"alt+F4"})) << session.error();
  const auto status = wait_for_exit(program, 30s);
  // The program's log names each shutdown step that was slow, and a shutdown past its limit.
  ASSERT_TRUE(status) << "the program did not end after its window was closed; its log:\n"
                      << read_text(home.app_data_dir() / "errors.log");
  EXPECT_EQ(*status, 0);
}

TEST(Program, OpensTheMainWindowAndEndsWithStatusZeroWhenClosed) {
  ProgramHome home;
  open_and_close_main_window(home, VT_PROGRAM_BINARY);
  // The database was opened, and shut down with the program.
  EXPECT_TRUE(std::filesystem::exists(home.app_data_dir() / "vellumtide_data.sqlite"));
}

TEST(Program, InstalledIntoAPrefixItKeepsItsFoldersBesideItselfAndStartsThroughTheBinLink) {
  namespace fs = std::filesystem;
  vt::test::TempDir prefix;
  const auto install = vt::platform::run_process(
      {VT_CMAKE_COMMAND, "--install", VT_BUILD_DIR, "--prefix", prefix.path().string()}, 120s);
  ASSERT_EQ(install.exit_code, 0) << install.output << install.errors << install.start_error;

  const fs::path app = prefix.path() / "lib" / "vellumtide";
  for (const fs::path& shipped : {app / "vellumtide", app / "locales" / "en.lng", app / "docs" / "README.md",
                                  app / "prism" / "_native" / "libprism.so"}) {
    EXPECT_TRUE(fs::is_regular_file(shipped)) << shipped;
  }
  const fs::path link = prefix.path() / "bin" / "vellumtide";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::canonical(link), fs::canonical(app / "vellumtide"));
  const std::string entry = read_text(prefix.path() / "share" / "applications" / "vellumtide.desktop");
  EXPECT_NE(entry.find("\nExec=vellumtide\n"), std::string::npos) << entry;
  // Nothing else is installed: no test program, test key, fake's certificate or build file, only
  // what the program looks up beside itself, its bin/ link and its desktop entry.
  const auto shipped = [](const std::string& path) {
    const auto under = [&](const std::string& folder, const std::string& ending) {
      return path.rfind(folder, 0) == 0 && path.size() > folder.size() + ending.size() &&
             path.find('/', folder.size()) == std::string::npos && path.ends_with(ending);
    };
    return path == "bin/vellumtide" || path == "lib/vellumtide/vellumtide" ||
           path == "share/applications/vellumtide.desktop" || under("lib/vellumtide/locales/", ".lng") ||
           under("lib/vellumtide/docs/", ".md") || under("lib/vellumtide/prism/_native/", ".so");
  };
  for (const auto& item : fs::recursive_directory_iterator(prefix.path())) {
    if (item.is_directory() && !item.is_symlink()) continue;
    const std::string path = fs::relative(item.path(), prefix.path()).generic_string();
    EXPECT_TRUE(shipped(path)) << "installed but not shipped: " << path;
  }

  ProgramHome home;
  open_and_close_main_window(home, link.string());
}

TEST(Program, WithoutDenoAndTheFirstRunDialogCancelledSaysComponentsAreRequired) {
  ProgramHome home;
  home.install_tools(true, false);
  vt::test::WindowProgram program(VT_PROGRAM_BINARY);
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(COMPONENTS_TITLE)) << session.error();
  ASSERT_TRUE(session.press(COMPONENTS_TITLE, {"Escape"})) << session.error();
  const auto box = session.open_window(REQUIRED_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_TRUE(has_text(box, "cannot start without yt-dlp and Deno")) << vt::test::describe(box);
  EXPECT_NE(vt::test::find_node(box, "push button", "OK"), nullptr) << vt::test::describe(box);
  ASSERT_TRUE(session.press(REQUIRED_TITLE, {"Return"})) << session.error();
  const auto status = wait_for_exit(program, 30s);
  ASSERT_TRUE(status) << "the program did not end after the box";
  EXPECT_EQ(*status, 1);
  EXPECT_FALSE(std::filesystem::exists(home.app_data_dir() / "vellumtide_data.sqlite"));
}

TEST(Program, ADatabaseThatCannotBeOpenedIsReportedAndEndsWithAnErrorStatus) {
  ProgramHome home;
  home.install_tools(true, true);
  // A folder where the database file belongs.
  std::filesystem::create_directories(home.app_data_dir() / "vellumtide_data.sqlite" / "blocked");
  vt::test::WindowProgram program(VT_PROGRAM_BINARY);
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto box = session.open_window(ERROR_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_TRUE(has_text(box, "Unexpected error")) << vt::test::describe(box);
  ASSERT_TRUE(session.press(ERROR_TITLE, {"Return"})) << session.error();
  const auto status = wait_for_exit(program, 30s);
  ASSERT_TRUE(status) << "the program did not end after the box";
  EXPECT_EQ(*status, 1);
  const std::string log = vt::test::read_file(home.app_data_dir() / "errors.log");
  EXPECT_NE(log.find("The main window could not be built"), std::string::npos) << log;
}

}  // namespace
