// SPDX-License-Identifier: MIT
#include "support/temp_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace vt::test {

namespace {

/// Removes `name` in the folder `parent_fd` with everything below it, following no link: each
/// folder is opened with O_NOFOLLOW and emptied through its own descriptor, so a name that another
/// user swaps for a link while the tree goes (a test's folder may be shared with one) is removed
/// as the link it is, and nothing outside the tree is reached.
void remove_below(int parent_fd, const char* name) {
  if (::unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return;
  int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    // A folder a test closed to its own user: opened to it again, never through a link.
    (void)::fchmodat(parent_fd, name, 0700, AT_SYMLINK_NOFOLLOW);
    fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return;
  (void)::fchmod(fd, 0700);  // its entries can go, also where a test took away its write right
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view entry_name(entry->d_name);
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
  }
  for (const std::string& entry_name : names) remove_below(::dirfd(folder), entry_name.c_str());
  ::closedir(folder);
  (void)::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

}  // namespace

void remove_tree(const fs::path& path) {
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  remove_below(parent_fd, path.filename().c_str());
  ::close(parent_fd);
}

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() { remove_tree(path_); }

fs::path TempDir::write_file(const std::string& relative, const std::string& content) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  return p;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

TempAppData::TempAppData() : dir_("vt-appdata") {
  fs::create_directories(appdata());
  fs::create_directories(home());
  auto set = [this](const char* name, const fs::path& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value.string()));
  };
  set("APPDATA", appdata());
  set("HOME", home());
  set("XDG_CONFIG_HOME", home() / ".config");
  set("XDG_DATA_HOME", home() / ".local" / "share");
  set("VELLUMTIDE_CONFIG_DIR", home() / ".config" / "Vellumtide");
}

fs::path TempAppData::app_data_dir() const { return appdata() / "orlanvex" / "vellumtide"; }

std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) files.insert(it->path().lexically_relative(root).string());
  }
  return files;
}

fs::path helper_program(const std::string& name) {
  return fs::path(VT_TEST_BINARY_DIR) / "tests" / "support" / name;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string wait_for_file_text(const fs::path& path, const std::string& expected) {
  std::string seen;
  for (int i = 0; i < 300; ++i) {
    seen = read_file(path);
    if (seen == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return seen;
}

::testing::AssertionResult file_holds(const fs::path& path, const std::string& expected) {
  const std::string seen = wait_for_file_text(path, expected);
  if (seen == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "recorded:\n" << seen << "expected:\n" << expected;
}

bool file_has_line(const fs::path& path, const std::string& line) {
  for (int i = 0; i < 300; ++i) {
    if (read_file(path).find(line + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

}  // namespace vt::test
