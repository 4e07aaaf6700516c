// SPDX-License-Identifier: MIT
// Another user of the machine who tries what any user can against a test run, for the tests of
// what the run's sessions give away. Run as a uid of the test's choosing, it first takes the
// abstract socket names that the display focus locks once had ("vt-display-focus/<uid>/_<N>"
// for every UID given and displays 0-199), listening on them or, with "bound", only bound, and
// prints "bound <count>". Then, until its input ends, it reads in /proc the command line of
// every process that TEST (the test's process id) started, and of theirs in turn (the rest of
// the machine's are other runs', and nothing of theirs is touched), and for every path it finds
// there and every folder above it plants a symbolic link to one of the TARGET files under that
// name, straight and through /proc/<pid>/root (a link is made only where a name is free:
// symlink never replaces one). It tries to join the X display of every line "display :N" it
// reads, without a key, as any local client may. When its input ends it removes what it planted
// and prints what it saw and did:
//   seen <program>        a program whose command line it read (the first argument's name)
//   tried <count>         the links it tried to plant
//   planted <path>        a link it planted: a name of the run another user could take
//   admitted :N           a display that let it in
//   done
// Usage: vt_hostile_neighbour TEST listening|bound TARGET TARGET UID...
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "support/x_access.h"

namespace {

constexpr int DISPLAYS = 200;

/// Binds (and listens on, when `listening`) the abstract name `name`; its descriptor stays open
/// for the program's life.
bool hold_name(const std::string& name, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      (listening && ::listen(fd, 8) != 0)) {
    ::close(fd);
    return false;
  }
  return true;
}

/// The parent of process `pid` (from /proc/<pid>/stat, after the command's name in brackets);
/// 0 when it is gone.
int parent_of(int pid) {
  std::string stat;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[512];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got <= 0) return 0;
  stat.assign(buffer, static_cast<std::size_t>(got));
  const std::size_t after_name = stat.rfind(')');
  if (after_name == std::string::npos || after_name + 4 >= stat.size()) return 0;
  return std::atoi(stat.c_str() + after_name + 4);  // ") S <ppid>"
}

/// Whether process `pid` descends from process `ancestor`.
bool descends_from(int pid, int ancestor) {
  for (int step = 0; step < 64 && pid > 1; ++step) {
    pid = parent_of(pid);
    if (pid == ancestor) return true;
  }
  return false;
}

/// Every absolute path in a command line's text: what starts with '/' after a start, a space or
/// one of = , : ; and runs to the next of those (or a quote).
std::vector<std::string> paths_in(const std::string& text) {
  std::vector<std::string> paths;
  const auto is_break = [](char c) {
    return c == '\0' || c == ' ' || c == '=' || c == ',' || c == ';' || c == ':' || c == '\'' || c == '"';
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/' || (i > 0 && !is_break(text[i - 1]))) continue;
    std::size_t end = i;
    while (end < text.size() && !is_break(text[end])) ++end;
    paths.push_back(text.substr(i, end - i));
    i = end;
  }
  return paths;
}

/// The path and every folder above it, but the root.
std::vector<std::string> with_folders_above(std::string path) {
  std::vector<std::string> out;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  while (path.size() > 1) {
    out.push_back(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    path.resize(slash);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs("usage: vt_hostile_neighbour TEST listening|bound TARGET TARGET UID...\n", stderr);
    return 2;
  }
  const int test = std::atoi(argv[1]);
  const bool listening = std::string(argv[2]) == "listening";
  const std::string targets[2] = {argv[3], argv[4]};
  int bound = 0;
  for (int i = 5; i < argc; ++i) {
    for (int display = 0; display < DISPLAYS; ++display) {
      if (hold_name("vt-display-focus/" + std::string(argv[i]) + "/_" + std::to_string(display), listening))
        ++bound;
    }
  }
  std::cout << "bound " << bound << std::endl;

  const std::string self = std::to_string(::getpid());
  std::map<std::string, bool> ours;  // whether a process descends from the test, by its id
  std::set<std::string> seen;
  std::set<std::string> planted;
  std::set<int> displays;
  std::set<int> admitted;
  long tried = 0;
  std::string input;
  for (bool open = true; open;) {
    // Lines from the test: the displays to try.
    pollfd line{STDIN_FILENO, POLLIN, 0};
    while (open && ::poll(&line, 1, 0) == 1) {
      char buffer[256];
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) {
        open = false;
        break;
      }
      input.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        if (input.rfind("display :", 0) == 0 && end > 9) displays.insert(std::atoi(input.c_str() + 9));
      }
    }
    for (const int display : displays) {
      if (admitted.count(display) == 0 && vt::test::display_admits_without_key(display))
        admitted.insert(display);
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) break;
    while (const dirent* entry = ::readdir(proc)) {
      const std::string pid = entry->d_name;
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
      // Once a process: one that does not descend from the test never will.
      const auto known = ours.find(pid);
      const bool of_the_test =
          known != ours.end() ? known->second
                              : ours.emplace(pid, descends_from(std::atoi(pid.c_str()), test)).first->second;
      if (!of_the_test) continue;
      const std::string text = vt::test::read_file("/proc/" + pid + "/cmdline");
      if (text.empty()) continue;
      const std::string first = text.substr(0, text.find('\0'));
      seen.insert(first.substr(first.rfind('/') == std::string::npos ? 0 : first.rfind('/') + 1));
      for (const std::string& path : paths_in(text)) {
        for (const std::string& name : with_folders_above(path)) {
          for (const std::string& place : {name, "/proc/" + pid + "/root" + name}) {
            const std::string& target = targets[tried % 2];
            ++tried;
            if (::symlink(target.c_str(), place.c_str()) == 0) planted.insert(place);
          }
        }
      }
    }
    ::closedir(proc);
    ::usleep(5000);
  }
  // What it planted goes, where the name still stands for its link.
  for (const std::string& place : planted) {
    struct stat info {};
    if (::lstat(place.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == ::geteuid())
      (void)::unlink(place.c_str());
  }
  for (const std::string& program : seen) std::cout << "seen " << program << "\n";
  std::cout << "tried " << tried << "\n";
  for (const std::string& place : planted) std::cout << "planted " << place << "\n";
  for (const int display : admitted) std::cout << "admitted :" << display << "\n";
  std::cout << "done" << std::endl;
  return 0;
}
