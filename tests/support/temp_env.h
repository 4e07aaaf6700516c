// SPDX-License-Identifier: MIT
// Temporary folders and environment overrides for tests. Each restores what it changed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt::test {

/// Removes `path` and everything below it without following a link anywhere in it (a link is
/// removed, never what it points at), as a test's folder that another user could write into
/// must be removed.
void remove_tree(const std::filesystem::path& path);

/// A fresh folder under the system temporary folder, removed with everything in it (remove_tree).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vt-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Writes `content` to a file below the folder (parents created) and returns its path.
  std::filesystem::path write_file(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

/// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

/// A private home for the program: APPDATA, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and the
/// settings folder all point into one temporary folder.
class TempAppData {
 public:
  TempAppData();
  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
  [[nodiscard]] std::filesystem::path appdata() const { return dir_.path() / "appdata"; }
  [[nodiscard]] std::filesystem::path home() const { return dir_.path() / "home"; }
  /// The program's application-data folder under the temporary APPDATA.
  [[nodiscard]] std::filesystem::path app_data_dir() const;

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

/// Every regular file below `root` (subfolders included), as paths relative to it; a file that
/// goes while the folder is read (another process renames it) is no error.
std::set<std::string> files_below(const std::filesystem::path& root);

/// A helper program the tests start, built in the build folder's tests/support.
std::filesystem::path helper_program(const std::string& name);

/// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
/// Reads the file until it holds exactly `expected` (another process writes it), for 9 seconds
/// at most; what it held last.
std::string wait_for_file_text(const std::filesystem::path& path, const std::string& expected);
/// The same wait as a test's assertion: on failure it shows what the file held and what was
/// expected.
::testing::AssertionResult file_holds(const std::filesystem::path& path, const std::string& expected);
/// Reads the file until one of its lines ends with `line` (a recorded line is often
/// "<kind>: <text>"), for 9 seconds at most.
bool file_has_line(const std::filesystem::path& path, const std::string& line);

}  // namespace vt::test
