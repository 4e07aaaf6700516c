// SPDX-License-Identifier: MIT
// What a test makes in a folder that another user can write into (one it shares with the
// tests' stranger): every entry is made through the folder's descriptor, never by a path, which
// a link planted on its way would lead elsewhere. A folder is made with mkdirat and a file with
// openat(O_CREAT | O_EXCL | O_NOFOLLOW), and each is then changed through its own descriptor
// (fchmod, fchown), so nothing is written, narrowed or given away through a link. A name already
// there fails the test, saying so, rather than being used.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vt::test {

/// A file or folder of the test's, held open by its descriptor. Each call throws
/// std::runtime_error, naming the path and the system's reason, when it cannot do what it says.
class OpenEntry {
 public:
  /// The test's own folder at `path`, opened without following a link at its end.
  [[nodiscard]] static OpenEntry folder_at(const std::filesystem::path& path);
  /// The folder open at `fd` (which stays the caller's), opened again as an entry of its own;
  /// `path` is where it is, for messages.
  [[nodiscard]] static OpenEntry folder_of(int fd, const std::filesystem::path& path);

  OpenEntry(OpenEntry&& other) noexcept;
  OpenEntry& operator=(OpenEntry&& other) noexcept;
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  ~OpenEntry();

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  /// Makes the folder `name` in this folder, with `mode`, and holds it open.
  [[nodiscard]] OpenEntry make_folder(const std::string& name, mode_t mode = 0755) const;
  /// Makes the file `name` in this folder, holding `content`, with `mode`.
  OpenEntry make_file(const std::string& name, std::string_view content, mode_t mode = 0644) const;
  /// Adds `text` to the file `name` in this folder, made when missing: only a regular file of
  /// this user's, with no other name, is written.
  void append_to_file(const std::string& name, std::string_view text) const;
  /// Makes a symbolic link `name` in this folder, to `target`.
  void make_link(const std::string& name, const std::filesystem::path& target) const;
  /// The folder `name` in this folder, this user's, opened without following a link.
  [[nodiscard]] OpenEntry open_folder(const std::string& name) const;
  /// Renames `from` to `to` in this folder, never replacing what is at `to`.
  void rename(const std::string& from, const std::string& to) const;

  /// Gives the entry `mode`.
  const OpenEntry& set_mode(mode_t mode) const;
  /// Gives the entry to `owner` (as its uid and its gid).
  const OpenEntry& give_to(uid_t owner) const;
  /// Gives the entry to the tests' stranger (its uid and gid).
  const OpenEntry& give_to_stranger() const;

 private:
  OpenEntry(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  [[noreturn]] void fail(const std::string& what, const std::string& name = {}) const;

  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace vt::test
