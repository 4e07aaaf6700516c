// SPDX-License-Identifier: MIT
// The private tool folder of yt-dlp and Deno and its five files: where each lies, and the three
// file operations the tool facades use (is the executable there, read and write a one-line text
// file). The tools are the Linux builds, so the executables carry no ".exe".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt::services {

inline constexpr std::string_view YTDLP_EXECUTABLE_NAME = "yt-dlp";
inline constexpr std::string_view YTDLP_VERSION_FILE_NAME = "version.txt";
inline constexpr std::string_view YTDLP_CHANNEL_FILE_NAME = "channel.txt";
inline constexpr std::string_view DENO_EXECUTABLE_NAME = "deno";
inline constexpr std::string_view DENO_VERSION_FILE_NAME = "deno_version.txt";

/// The tool folder and the paths of its files, each derived from `root` when asked for.
class ComponentPaths {
 public:
  explicit ComponentPaths(std::filesystem::path root) : root_(std::move(root)) {}
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path ytdlp_executable() const { return root_ / YTDLP_EXECUTABLE_NAME; }
  [[nodiscard]] std::filesystem::path ytdlp_version() const { return root_ / YTDLP_VERSION_FILE_NAME; }
  [[nodiscard]] std::filesystem::path ytdlp_channel() const { return root_ / YTDLP_CHANNEL_FILE_NAME; }
  [[nodiscard]] std::filesystem::path deno_executable() const { return root_ / DENO_EXECUTABLE_NAME; }
  [[nodiscard]] std::filesystem::path deno_version() const { return root_ / DENO_VERSION_FILE_NAME; }

 private:
  std::filesystem::path root_;
};

class ComponentStorage {
 public:
  explicit ComponentStorage(ComponentPaths paths) : paths_(std::move(paths)) {}
  [[nodiscard]] const ComponentPaths& paths() const { return paths_; }

  /// True when `path` names an existing regular file (its content and mode are not looked at).
  [[nodiscard]] static bool executable_exists(const std::filesystem::path& path);
  /// The file's UTF-8 text without white space at either end; nullopt when the file is absent,
  /// not a regular file, unreadable or not valid UTF-8. An empty file gives "".
  [[nodiscard]] static std::optional<std::string> read_text(const std::filesystem::path& path);
  /// Replaces the file's content with `value` (no line end added) through a temporary file and
  /// a rename, so a reader never sees it emptied. On failure prints "Error saving <name>: <why>"
  /// on standard output and returns false; the folder is never created.
  static bool write_text(const std::filesystem::path& path, std::string_view value,
                         std::string_view component_name);

 private:
  ComponentPaths paths_;
};

}  // namespace vt::services
