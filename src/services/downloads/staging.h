// SPDX-License-Identifier: MIT
// The private folder a download runs in, and the one way its files leave it. yt-dlp starts
// inside a folder the program makes for that download alone (mode 0700, in the download
// folder, so that the final move is a rename on one file system) and is given only fixed,
// relative names: nobody else can plant a link or a file where it writes, and no file of the
// user's is ever "already downloaded". A finished file is found in that folder by its name,
// relative to the folder's descriptor, and moved into the download folder (or a playlist's or
// channel's folder in it, reached without following a link) under a name that never replaces
// one that is there: "Title.mp4", else "Title (2).mp4" and so on. When the download ends, the
// staging folder is emptied relative to its descriptor and removed; a folder left by a crash
// is cleaned only when it is plainly one of ours.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt::services {

/// An open folder (or file) descriptor, closed with the object.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept : fd_(other.release()) {}
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// What every staging folder's name begins with; 32 random hex digits follow.
inline constexpr std::string_view STAGING_PREFIX = ".vellumtide-staging-";

/// True for a name of the staging pattern: the prefix and exactly 32 lower-case hex digits.
[[nodiscard]] bool is_staging_name(std::string_view name);

/// `name` with " (N)" before its extension ("Clip.mp4", 2: "Clip (2).mp4"); `name` for 1.
[[nodiscard]] std::string numbered_name(std::string_view name, int number);

/// The outcome of a move: the name the file took, else the system's error number.
struct MoveOutcome {
  std::optional<std::string> name;
  int error = 0;
};

/// Moves the regular file `name` of folder `from` into folder `to` as `wanted`, or "wanted
/// (2)" and so on when a name is taken; never replaces anything. renameat2 with
/// RENAME_NOREPLACE; where the file system refuses the flag, a hard link and then the unlink
/// of the old name. Anything else (a file system without hard links) is an error, never an
/// overwrite. A link or a folder at `name` is not moved (ELOOP, EISDIR).
[[nodiscard]] MoveOutcome move_without_replacing(int from, const std::string& name, int to,
                                                 const std::string& wanted);

/// The folder `name` directly in `parent`, made (mode 0755 less the umask) when missing, opened
/// without following a link: a link there, something else than a folder, or a folder of another
/// user gives an invalid handle and the error number in `error`.
[[nodiscard]] FolderHandle open_own_subfolder(int parent, const std::string& name, int& error);

/// Opens the download folder the user chose (its path may pass through links of theirs).
[[nodiscard]] FolderHandle open_download_folder(const std::filesystem::path& folder, int& error);

class StagingFolder {
 public:
  /// Makes a new staging folder in the folder open at `parent` (which stays the caller's to
  /// keep open), checks it is ours and closed to others, and holds a lock on it that tells a
  /// cleaner another run still uses it. Throws std::system_error.
  [[nodiscard]] static StagingFolder create(int parent, const std::filesystem::path& parent_path);

  StagingFolder(StagingFolder&&) = default;
  StagingFolder& operator=(StagingFolder&&) = default;
  /// Removes the folder when it was not removed yet.
  ~StagingFolder();

  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] const std::string& name() const { return name_; }
  /// Where it is (for messages and tests; nothing is opened by this path).
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Empties the folder relative to its descriptor, then removes it from its parent when that
  /// name still is this folder. Repeatable.
  void remove();

 private:
  StagingFolder(FolderHandle parent, FolderHandle fd, std::string name, std::filesystem::path path)
      : parent_(std::move(parent)), fd_(std::move(fd)), name_(std::move(name)), path_(std::move(path)) {}

  FolderHandle parent_;  // a descriptor of its own on the parent
  FolderHandle fd_;
  std::string name_;
  std::filesystem::path path_;
};

/// Cleans what crashed runs left in the folder open at `parent`: a folder there is emptied and
/// removed only when its name has the staging pattern, it opens without following a link, it
/// belongs to this user, has mode 0700, and no running download holds its lock. Returns how
/// many went.
std::size_t remove_staging_leftovers(int parent);

}  // namespace vt::services
