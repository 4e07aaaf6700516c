// SPDX-License-Identifier: MIT
// The real program on a desktop of its own, with a private application-data folder: it opens
// its main window when yt-dlp and Deno are there and ends with status 0 when the window is
// closed; without a tool and with the first-run dialog cancelled it says the components are
// required and ends; with a database it cannot open it says so and ends with an error status.
// `cmake --install` of this build into a fresh prefix lays out the executable with its shipped
// folders under lib/vellumtide, a bin/ link and the desktop entry and nothing else, and the
// program started through the link runs the same way. Started without a display it says so in
// one line, ends with status 1 and makes nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "core/config.h"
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
  /// The folder that holds the home, the application data and everything else of the run.
  [[nodiscard]] const std::filesystem::path& root() const { return app_.root(); }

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

/// A display name nothing answers at, which no other user can take meanwhile: an X display on
/// the loopback whose port this object holds without listening, so that a connection there is
/// refused, as it is where an ssh session's forwarded display has gone.
class UnansweredDisplay {
 public:
  UnansweredDisplay() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 100; fd_ >= 0 && number < 1000; ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        name_ = "127.0.0.1:" + std::to_string(number);
        return;
      }
    }
  }
  ~UnansweredDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  UnansweredDisplay(const UnansweredDisplay&) = delete;
  UnansweredDisplay& operator=(const UnansweredDisplay&) = delete;
  /// "127.0.0.1:N"; empty when no port could be held.
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

/// Every entry below `root`, folders included, as paths relative to it.
std::vector<std::string> entries_below(const std::filesystem::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    found.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(found.begin(), found.end());
  return found;
}

// Started from a console, over ssh or as another user: one line says why, whatever the
// arguments, and nothing is made on disk (no data or settings folder, no error log).
TEST(Program, WithoutADisplayItSaysWhyInOneLineEndsWithStatusOneAndMakesNothing) {
  const UnansweredDisplay refused;
  ASSERT_FALSE(refused.name().empty()) << "no loopback port to hold";
  struct Case {
    const char* what;
    std::optional<std::string> x11;
    std::optional<std::string> wayland;
    std::vector<std::string> arguments;
    std::string why;
  };
  const Case cases[] = {
      {"no display named", std::nullopt, std::nullopt, {}, "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {"no display named, --version",
       std::nullopt,
       std::nullopt,
       {"--version"},
       "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {"DISPLAY naming no server",
       refused.name(),
       std::nullopt,
       {},
       "WAYLAND_DISPLAY is not set, and it cannot connect to DISPLAY=" + refused.name()},
      {"both naming no server",
       refused.name(),
       "vt-no-compositor",
       {"--version"},
       "it cannot connect to WAYLAND_DISPLAY=vt-no-compositor, and it cannot connect to DISPLAY=" +
           refused.name()},
  };
  for (const Case& c : cases) {
    ProgramHome home;
    // Wayland's sockets lie in the runtime folder: one of the test's own, which holds none.
    const vt::test::TempDir runtime("vt-runtime");
    const vt::test::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
    const vt::test::ScopedEnv x11("DISPLAY", c.x11);
    const vt::test::ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    const vt::test::ScopedEnv socket("WAYLAND_SOCKET", std::nullopt);
    const vt::test::ScopedEnv backend("GDK_BACKEND", std::nullopt);
    std::vector<std::string> command{VT_PROGRAM_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const std::vector<std::string> before = entries_below(home.root());

    const auto run = vt::platform::run_process(command, 30s);
    ASSERT_TRUE(run.started) << run.start_error;
    EXPECT_EQ(run.signal, 0) << c.what << ": " << run.errors;
    EXPECT_EQ(run.exit_code, 1) << c.what << ": " << run.errors;
    EXPECT_EQ(run.errors, std::string(vt::config::APP_NAME) + " " + std::string(vt::config::APP_VERSION) +
                              " cannot start without a graphical display: " + c.why + ".\n")
        << c.what;
    EXPECT_EQ(run.output, "") << c.what;
    EXPECT_EQ(entries_below(home.root()), before) << c.what << ": made on disk";
    EXPECT_TRUE(entries_below(runtime.path()).empty()) << c.what << ": made in the runtime folder";
  }
}

}  // namespace
