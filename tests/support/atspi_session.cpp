// SPDX-License-Identifier: MIT
#include "support/atspi_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "support/test_runtime.h"

// Runs a window program on a test desktop and reads or drives its accessibility tree through a
// separate Python reader process. WindowProgram spawns the program and ends it on destruction;
// AtspiSession takes a focus lock, starts the reader on the program's pid, and waits for a first
// "ok" line before use. After that each call sends one JSON line down a pipe and waits for one
// line back, which node_from turns into nodes. The first failure stays in error_ and stops later
// requests, while refused_ holds why the latest tree or key press gave nothing. The waiting calls
// repeat such requests until a deadline, and the free functions at the end search or print node
// lists already read.
extern char** environ;

namespace vt::test {

namespace {

using namespace std::chrono_literals;

constexpr auto LOCK_WAIT = 180s;
// The reader looks for the program for 17 s of these (atspi_probe.py, LOOK_FOR_APP_SECONDS).
constexpr auto START_WAIT = 20s;

std::string probe_script() { return std::string(VT_TEST_SOURCE_DIR) + "/tests/support/atspi_probe.py"; }
// Where the reader finds its script open.
constexpr int READER_SCRIPT_FD = 3;

// A missing key or a value that is no array gives an empty list. Items that are not strings are
// turned into text rather than dropped, so the result keeps the array's length and order.
std::vector<std::string> strings_of(const vt::Record& record, const char* key) {
  std::vector<std::string> out;
  if (const vt::Record* list = vt::find_value(record, key); list != nullptr && list->is_array()) {
    for (const auto& item : *list)
      out.push_back(item.is_string() ? item.get<std::string>() : vt::to_text(item));
  }
  return out;
}

AccessibleNode node_from(const vt::Record& r) {
  AccessibleNode node;
  node.path = vt::get_string(r, "path");
  node.depth = static_cast<int>(vt::get_int(r, "depth"));
  node.role = vt::get_string(r, "role");
  node.name = vt::get_string(r, "name");
  node.description = vt::get_string(r, "description");
  node.states = strings_of(r, "states");
  node.label_for = strings_of(r, "label_for");
  node.labelled_by = strings_of(r, "labelled_by");
  node.actions = strings_of(r, "actions");
  node.key_binding = vt::get_string(r, "key_binding");
  node.text = vt::get_string(r, "text");
  // -1 stands for an answer without a caret, since 0 is a real position at the start of a text.
  node.caret = static_cast<int>(vt::get_int(r, "caret", -1));
  node.selections = static_cast<int>(vt::get_int(r, "selections"));
  node.child_count = static_cast<int>(vt::get_int(r, "child_count"));
  // The extent counts only as a pair [x, width]. A part that is not an integer becomes -1 for x or
  // 0 for width, so [null, 40] gives x -1 and width 40; any other shape leaves the node's
  // defaults.
  if (const vt::Record* extent = vt::find_value(r, "extent");
      extent != nullptr && extent->is_array() && extent->size() == 2) {
    node.x = (*extent)[0].is_number_integer() ? (*extent)[0].get<int>() : -1;
    node.width = (*extent)[1].is_number_integer() ? (*extent)[1].get<int>() : 0;
  }
  if (const vt::Record* table = vt::find_value(r, "table"); table != nullptr) node.table = *table;
  return node;
}

}  // namespace

// The match is on the whole state name, case included.
bool AccessibleNode::has_state(std::string_view state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

// The program gets a desktop of its own here, which lives as long as this object. The other two
// constructors keep only a pointer to the caller's desktop, so that desktop must outlive the
// program.
WindowProgram::WindowProgram(const std::string& path, const std::vector<std::string>& arguments)
    : own_desktop_(std::make_unique<TestDesktop>()), desktop_(own_desktop_.get()) {
  start(path, arguments);
}

WindowProgram::WindowProgram(const TestDesktop& desktop, const std::string& path,
                             const std::vector<std::string>& arguments)
    : desktop_(&desktop) {
  start(path, arguments);
}

WindowProgram::WindowProgram(const TestDesktop& desktop, const HeldFile& program,
                             const std::vector<std::string>& arguments)
    : desktop_(&desktop) {
  start(program.path().string(), arguments, &program);
}

// Nothing is thrown on failure: the reason goes into error_ and no running pid is recorded, so
// callers look at error() before using the program. With `held` the program is started through
// that open file, and `path` serves only the message.
void WindowProgram::start(const std::string& path, const std::vector<std::string>& arguments,
                          const HeldFile* held) {
  if (!desktop_->ok()) {
    error_ = "no desktop for the window program: " + desktop_->error();
    return;
  }
  if (held != nullptr) {
    if (!held->error().empty()) {
      error_ = held->error();
    } else if (pid_ = held->start(arguments, desktop_->environment()); pid_ <= 0) {
      error_ = "cannot start " + path + " by its descriptor: " + std::strerror(errno);
    }
    return;
  }
  std::vector<std::string> args{path};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv holds pointers into the strings of `args`, so `args` must be complete before this loop
  // and stay unchanged until the spawn; the same goes for `environment` and envp below.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = desktop_->environment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0) {
    pid_ = child;
  } else {
    error_ = "cannot start " + path;
  }
}

WindowProgram::~WindowProgram() {
  // Also the way out after wait_for_exit has reaped the program: it resets pid_, so no signal goes
  // to a pid the system may have given to another process.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::kill(pid_, SIGCONT);  // a test may have left it stopped
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  // waitpid answers 0 only while the child still runs, so the loop ends on its exit or on an
  // error. A program still there after 3 s is killed, then waited for so that no zombie stays
  // behind.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
}

void WindowProgram::pause() const {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void WindowProgram::resume() const {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Returns nothing when there is no program to wait for or when time runs out. A timeout leaves
// pid_ as it was, so the caller may wait again and the destructor still ends the program.
std::optional<int> WindowProgram::wait_for_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  pid_ = -1;
  // Death by a signal is reported the way a shell does it: SIGKILL, signal 9, gives 137. An
  // ordinary exit gives its own code.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::string WindowProgram::path_of(const std::string& name) {
  return std::string(VT_TEST_BINARY_DIR) + "/tests/windows/vt_window_" + name;
}

// With no program given, display_, lock_folder_ and environment_ stay empty, and start falls back
// on this process's own DISPLAY, the runner's folder and the inherited environment.
AtspiSession::AtspiSession(int target_pid) { start(target_pid); }

// The script is opened once, at the first call, and every later session in this process starts its
// reader from the same open file. An error in opening it is therefore kept too, and fails each of
// those sessions.
const HeldFile& AtspiSession::reader_script() {
  static const HeldFile script(probe_script());
  return script;
}

AtspiSession::AtspiSession(const WindowProgram& program)
    : display_(program.desktop().display()),
      lock_folder_(program.desktop().folder()),
      environment_(program.desktop().environment()) {
  // A program that did not start passes its own reason on, which says more than the missing pid
  // start would report.
  if (!program.error().empty()) {
    fail(program.error());
    return;
  }
  start(program.pid());
}

void AtspiSession::start(int target_pid) {
  if (target_pid <= 0) {
    fail("no window program to read (it did not start)");
    return;
  }
  const char* inherited = std::getenv("DISPLAY");
  // The lock is taken before the reader exists and is kept in a member, so it covers the whole
  // session. It is named by folder and display: sessions on different displays ask for different
  // locks.
  focus_lock_ = std::make_unique<DisplayFocusLock>(
      lock_folder_.empty() ? runner_runtime_folder() : std::optional<std::filesystem::path>(lock_folder_),
      display_.empty() ? std::string_view(inherited != nullptr ? inherited : "") : std::string_view(display_),
      LOCK_WAIT);
  if (!focus_lock_->held()) {
    fail(focus_lock_->error());
    return;
  }

  const HeldFile& reader = reader_script();
  if (!reader.error().empty()) {
    fail("the AT-SPI reader's script cannot be read: " + reader.error());
    return;
  }
  // O_CLOEXEC keeps these pipe ends out of other programs spawned while the session lives. A stray
  // copy of the write end would hide the end of input from the reader.
  int in_pipe[2];
  int out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    fail("cannot make pipes");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 copies lose the close-on-exec flag, so the reader keeps descriptors 0, 1 and 3 from these
  // three steps. The script comes last because descriptor 3 may itself be one of the pipe ends,
  // which must be copied to its place before it is overwritten.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, reader.fd(), READER_SCRIPT_FD);
  std::string python = "/usr/bin/python3";
  // -E makes Python ignore PYTHONPATH and the other PYTHON* variables, so the caller's settings do
  // not change which modules the reader loads.
  std::string isolate = "-E";
  std::string script = "/proc/self/fd/" + std::to_string(READER_SCRIPT_FD);
  std::string pid = std::to_string(target_pid);
  char* argv[] = {python.data(), isolate.data(), script.data(), pid.data(), nullptr};
  // The reader joins the program's desktop: its accessibility bus, and its display for xdotool.
  std::vector<char*> envp;
  for (std::string& entry : environment_) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  const int rc = posix_spawn(&child, python.c_str(), &actions, nullptr, argv,
                             environment_.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // With the reader's ends closed here, the only write end of the answer pipe is the reader's own.
  // Its exit then shows up as end of file in read_line instead of a wait until the deadline.
  to_reader_ = in_pipe[1];
  from_reader_ = out_pipe[0];
  // The descriptors are stored before this check so that the destructor closes them even when no
  // reader was started.
  if (rc != 0) {
    fail("cannot start " + python + " (python3-pyatspi is needed)");
    return;
  }
  // pid_ is set before the first line is awaited, so a reader that starts but never reports is
  // still ended by the destructor.
  pid_ = child;
  ::signal(SIGPIPE, SIG_IGN);

  std::string line;
  if (!read_line(line, Clock::now() + START_WAIT)) {
    fail("the AT-SPI reader did not start in time");
    return;
  }
  // The first line is a greeting, not an answer to a request, and must be consumed here or every
  // later answer would be taken for the one before it. If it cannot be parsed, the raw line goes
  // into the message.
  const auto hello = vt::parse_record(line);
  if (!hello || !vt::get_bool(*hello, "ok")) {
    {
      fail("the AT-SPI reader cannot see this program: " + (hello ? vt::get_string(*hello, "error") : line));
      return;
    }
  }
}

AtspiSession::~AtspiSession() {
  if (pid_ > 0) {
    // The reader is asked to quit and its input is closed as well, so it can end by either.
    // Setting to_reader_ to -1 keeps the close after this block from closing the same number
    // twice.
    if (to_reader_ >= 0) {
      static const char quit[] = "{\"cmd\":\"quit\"}\n";
      (void)!::write(to_reader_, quit, sizeof(quit) - 1);
      ::close(to_reader_);
      to_reader_ = -1;
    }
    int status = 0;
    const auto deadline = Clock::now() + 3s;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  if (to_reader_ >= 0) ::close(to_reader_);
  if (from_reader_ >= 0) ::close(from_reader_);
}

// Only the first reason is kept: later failures usually follow from it and would hide the cause.
void AtspiSession::fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
}

// Bytes past the newline wait in pending_ for the next call: "a\nb" gives the line "a" and leaves
// "b". The buffer is searched before the clock is checked, so a line that has already arrived is
// returned even after the deadline.
bool AtspiSession::read_line(std::string& line, Clock::time_point deadline) {
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{from_reader_, POLLIN, 0};
    // A poll that timed out or was interrupted by a signal goes round again, and the deadline
    // check above decides whether to give up.
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(from_reader_, buffer, sizeof(buffer));
    if (n == 0) return false;  // the reader ended
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

vt::Record AtspiSession::request(const vt::Record& message, std::chrono::milliseconds timeout) {
  // After a failure the reader is no longer spoken to. Callers get a record of the same shape as a
  // refused request, so they need no separate path for it.
  if (!ok()) return {{"ok", false}, {"error", error_}};
  const std::string text = message.dump() + "\n";
  // start ignores SIGPIPE, so writing to a reader that has ended returns -1 instead of killing the
  // test process. A partial write counts as failure too, since the reader would be left with half
  // a line.
  if (::write(to_reader_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    fail("the AT-SPI reader stopped listening");
    return {{"ok", false}, {"error", error_}};
  }
  std::string line;
  // A timeout ends the session for good: answers carry no number, so one that came late would be
  // taken for the answer to the next request.
  if (!read_line(line, Clock::now() + timeout)) {
    fail("no answer from the AT-SPI reader to " + message.dump());
    return {{"ok", false}, {"error", error_}};
  }
  auto answer = vt::parse_record(line);
  // An unreadable answer does not fail the session, because its whole line was consumed and the
  // next request still meets its own answer.
  if (!answer) return {{"ok", false}, {"error", "unreadable answer: " + line}};
  return *answer;
}

std::vector<AccessibleNode> AtspiSession::tree(std::string_view window_title) {
  vt::Record message{{"cmd", "tree"}};
  if (!window_title.empty()) message["window"] = std::string(window_title);
  const vt::Record answer = request(message);
  std::vector<AccessibleNode> nodes;
  if (const vt::Record* list = vt::find_value(answer, "nodes"); list != nullptr && list->is_array()) {
    for (const auto& item : *list) nodes.push_back(node_from(item));
  }
  // A tree that read nothing says why, as refused keys do: the windows shown instead.
  refused_ = nodes.empty() ? vt::get_string(answer, "reason", vt::get_string(answer, "error", "nothing read"))
                           : std::string();
  return nodes;
}

std::optional<AccessibleNode> AtspiSession::focused() {
  const vt::Record answer = request({{"cmd", "focused"}});
  const vt::Record* node = vt::find_value(answer, "node");
  if (node == nullptr || !node->is_object()) return std::nullopt;
  return node_from(*node);
}

std::optional<AccessibleNode> AtspiSession::focus_on(
    std::string_view window_title, const std::function<bool(const AccessibleNode&)>& accept) {
  // The first round only waits, for up to 5 s; the second and third first send a press with no
  // keys to the window. A refused press ends the tries early.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0 && !press(window_title, {})) break;
    auto focus = wait_for_focus(accept, std::chrono::milliseconds(5000));
    // wait_for_focus also returns a control that was not accepted when its time runs out, hence
    // the second test.
    if (focus && accept(*focus)) return focus;
  }
  return std::nullopt;
}

std::optional<AccessibleNode> AtspiSession::focus_on(std::string_view window_title, const std::string& role,
                                                     const std::string& name) {
  return focus_on(window_title, [&](const AccessibleNode& n) { return n.role == role && n.name == name; });
}

// Returns the last focus read, accepted or not, so a failing test can say where the focus was
// instead. The focus is read before the clock is checked, so even a zero timeout gets one reading.
std::optional<AccessibleNode> AtspiSession::wait_for_focus(
    const std::function<bool(const AccessibleNode&)>& accept, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::optional<AccessibleNode> last;
  while (ok()) {
    last = focused();
    if ((last && accept(*last)) || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(30ms);
  }
  return last;
}

vt::Record AtspiSession::table(std::string_view name, const std::vector<int>& rows) {
  const vt::Record answer = request({{"cmd", "table"}, {"name", std::string(name)}, {"rows", rows}});
  const vt::Record* table = vt::find_value(answer, "table");
  // Without a table the whole answer is returned, so the caller can see its error.
  return table != nullptr ? *table : answer;
}

bool AtspiSession::wait_for_window(std::string_view window_title, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (ok()) {
    const auto nodes = tree(window_title);
    // A single node is not enough: the window must show something inside it.
    if (nodes.size() > 1) return true;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  // Unlike a refused press, a wait that runs out fails the whole session, so the requests after it
  // return at once. The reason kept by the last tree call is added.
  fail("no window '" + std::string(window_title) + "' appeared" + (refused_.empty() ? "" : ": " + refused_));
  return false;
}

bool AtspiSession::wait_for_page(std::string_view window_title, int number,
                                 std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (ok()) {
    // The tabs of the outermost notebook: the page tabs that lie inside no other page tab.
    std::vector<const AccessibleNode*> tabs;
    const std::vector<AccessibleNode> nodes = tree(window_title);
    for (const AccessibleNode& node : nodes) {
      if (node.role != "page tab") continue;
      // The slash keeps siblings apart: "0/1" contains "0/1/3" but not "0/10". The test relies on
      // a tab being listed before those inside it, and only outer tabs are kept for comparison.
      const bool nested = std::any_of(tabs.begin(), tabs.end(), [&](const AccessibleNode* tab) {
        return node.path.rfind(tab->path + "/", 0) == 0;
      });
      if (!nested) tabs.push_back(&node);
    }
    // `number` counts from 1, so page 1 is tabs[0]. The bounds are checked first, as the tabs may
    // not be there yet in an early reading.
    if (number >= 1 && static_cast<std::size_t>(number) <= tabs.size() &&
        tabs[static_cast<std::size_t>(number) - 1]->has_state("selected"))
      return true;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  fail("page " + std::to_string(number) + " of '" + std::string(window_title) + "' was not shown");
  return false;
}

std::map<std::string, std::string> AtspiSession::label_alt_keys(std::string_view window_title) {
  const vt::Record answer =
      request({{"cmd", "label_keys"}, {"title", std::string(window_title)}}, KEYS_TIMEOUT);
  std::map<std::string, std::string> keys;
  // A failed request has no "keys" and gives an empty map, the same as a window without any;
  // error() or ok() tells the two apart when the session failed.
  if (const vt::Record* found = vt::find_value(answer, "keys"); found != nullptr && found->is_object()) {
    for (const auto& [path, key] : found->items()) {
      if (key.is_string()) keys[path] = key.get<std::string>();
    }
  }
  return keys;
}

bool AtspiSession::pressed(const vt::Record& answer) {
  // The session goes on (a caller may try again), but a failed press says why.
  const bool done = vt::get_bool(answer, "ok");
  refused_ = done ? std::string() : vt::get_string(answer, "error", "the keys were not pressed");
  return done;
}

bool AtspiSession::press(std::string_view window_title, const std::vector<std::string>& keys) {
  return pressed(
      request({{"cmd", "keys"}, {"title", std::string(window_title)}, {"keys", keys}}, KEYS_TIMEOUT));
}

bool AtspiSession::press_hardware_keys(std::string_view window_title,
                                       const std::vector<std::vector<int>>& chords, int group) {
  return pressed(request(
      {{"cmd", "hardware_keys"}, {"title", std::string(window_title)}, {"group", group}, {"chords", chords}},
      KEYS_TIMEOUT));
}

// The result points into `nodes`, so it is valid only while that vector lives unchanged. The first
// match in list order wins, and null means none.
const AccessibleNode* find_node(const std::vector<AccessibleNode>& nodes, std::string_view role,
                                std::string_view name) {
  for (const AccessibleNode& node : nodes) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

const AccessibleNode* find_node_with_key(const std::vector<AccessibleNode>& nodes, std::string_view role,
                                         std::string_view name) {
  // For "Queue" the prefix is "Queue Alt+", so "Queue Alt+q" matches. A name that stops at the
  // plus sign does not, because the name must be longer than the prefix.
  const std::string prefix = std::string(name) + " Alt+";
  for (const AccessibleNode& node : nodes) {
    if (node.role == role && node.name.size() > prefix.size() && node.name.rfind(prefix, 0) == 0)
      return &node;
  }
  return nullptr;
}

std::vector<const AccessibleNode*> ancestors_of(const std::vector<AccessibleNode>& nodes,
                                                const AccessibleNode& node) {
  std::vector<const AccessibleNode*> out;
  for (const AccessibleNode& candidate : nodes) {
    // The length test comes first so that the index two lines down stays inside node.path, and it
    // also leaves out the node itself. "0/1" is an ancestor of "0/1/4", but not of "0/12", where
    // the next character is no slash.
    if (candidate.path.size() < node.path.size() &&
        node.path.compare(0, candidate.path.size(), candidate.path) == 0 &&
        node.path[candidate.path.size()] == '/') {
      out.push_back(&candidate);
    }
  }
  // All ancestors are prefixes of one path, so ordering by length puts the outermost first and the
  // parent last.
  std::sort(out.begin(), out.end(),
            [](const AccessibleNode* a, const AccessibleNode* b) { return a->path.size() < b->path.size(); });
  return out;
}

bool AtspiSession::wait_until_active(std::string_view window_title, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (ok()) {
    const auto nodes = tree(window_title);
    // The state is read from the first node of the tree, which stands for the window.
    if (!nodes.empty() && nodes.front().has_state("active")) return true;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  fail("the window '" + std::string(window_title) + "' did not become active");
  return false;
}

std::vector<AccessibleNode> AtspiSession::open_window(std::string_view window_title) {
  if (!wait_for_window(window_title)) return {};
  // On a program's own display it is enough to wait until the window is active; without one, a
  // press with no keys is sent to it. The tree is read again afterwards because the first reading
  // may predate the change of focus.
  if (display_.empty() ? !press(window_title, {}) : !wait_until_active(window_title)) return {};
  return tree(window_title);
}

std::string describe(const AccessibleNode& node) {
  std::ostringstream out;
  out << node.role << " '" << node.name << "'";
  if (!node.key_binding.empty()) out << " key " << node.key_binding;
  for (const auto& target : node.label_for) out << " label-for '" << target << "'";
  for (const auto& label : node.labelled_by) out << " labelled-by '" << label << "'";
  if (node.has_state("focused")) out << " [focused]";
  if (!node.table.is_null()) out << " table " << node.table.dump();
  return out.str();
}

// One line per node, indented two spaces per level: a node at depth 3 starts after six spaces.
std::string describe(const std::vector<AccessibleNode>& nodes) {
  std::ostringstream out;
  for (const AccessibleNode& node : nodes)
    out << std::string(static_cast<std::size_t>(node.depth) * 2, ' ') << describe(node) << "\n";
  return out.str();
}

}  // namespace vt::test
