// SPDX-License-Identifier: MIT
#include "services/downloads/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

namespace vt::services {

namespace {

constexpr std::size_t STAGING_DIGITS = 32;
constexpr int MAX_NUMBERED_NAMES = 9999;

std::string random_hex() {
  static const bool sodium_ready = sodium_init() >= 0;
  (void)sodium_ready;  // randombytes falls back to the system's source when it could not start
  std::array<unsigned char, STAGING_DIGITS / 2> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += HEX[byte >> 4];
    text += HEX[byte & 0x0F];
  }
  return text;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// The names in the folder open at `fd` ("." and ".." left out).
std::vector<std::string> names_in(int fd) {
  std::vector<std::string> names;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return names;
  }
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

/// Removes everything in the folder open at `fd`, never following a link: a link is removed
/// as a link, a folder is opened relative to its parent and emptied the same way.
void empty_folder(int fd, int depth = 0) {
  if (depth > 16) return;
  // Two passes: a helper that was still ending may have left one more file.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<std::string> names = names_in(fd);
    if (names.empty()) return;
    for (const std::string& name : names) {
      struct stat info {};
      if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        FolderHandle inner(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.valid()) empty_folder(inner.get(), depth + 1);
        (void)unlinkat(fd, name.c_str(), AT_REMOVEDIR);
      } else {
        (void)unlinkat(fd, name.c_str(), 0);
      }
    }
  }
}

/// Removes the empty folder `name` of `parent` when that name still is the folder open at `fd`.
void remove_entry_if_same(int parent, const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) != 0 || fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (same_file(held, named)) (void)unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

bool is_staging_name(std::string_view name) {
  if (!name.starts_with(STAGING_PREFIX) || name.size() != STAGING_PREFIX.size() + STAGING_DIGITS)
    return false;
  for (const char c : name.substr(STAGING_PREFIX.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string numbered_name(std::string_view name, int number) {
  if (number <= 1) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

MoveOutcome move_without_replacing(int from, const std::string& name, int to, const std::string& wanted) {
  struct stat info {};
  if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {std::nullopt, errno};
  if (S_ISLNK(info.st_mode)) return {std::nullopt, ELOOP};
  if (!S_ISREG(info.st_mode)) return {std::nullopt, EISDIR};
  bool links_only = false;
  for (int number = 1; number <= MAX_NUMBERED_NAMES; ++number) {
    const std::string target = numbered_name(wanted, number);
    if (!links_only) {
      if (renameat2(from, name.c_str(), to, target.c_str(), RENAME_NOREPLACE) == 0) return {target, 0};
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return {std::nullopt, errno};
      links_only = true;  // the file system knows no RENAME_NOREPLACE
    }
    // A new name for the same file is made only where no name is: it never replaces either.
    if (linkat(from, name.c_str(), to, target.c_str(), 0) == 0) {
      (void)unlinkat(from, name.c_str(), 0);
      return {target, 0};
    }
    if (errno == EEXIST) continue;
    return {std::nullopt, errno};
  }
  return {std::nullopt, EEXIST};
}

FolderHandle open_own_subfolder(int parent, const std::string& name, int& error) {
  error = 0;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    error = EINVAL;
    return {};
  }
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
    error = errno;
    return {};
  }
  FolderHandle folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    error = errno;  // ELOOP for a link, ENOTDIR for a file
    return {};
  }
  struct stat info {};
  if (fstat(folder.get(), &info) != 0) {
    error = errno;
    return {};
  }
  if (info.st_uid != geteuid()) {
    error = EPERM;  // planted by another user: it is theirs to change under us
    return {};
  }
  return folder;
}

FolderHandle open_download_folder(const std::filesystem::path& folder, int& error) {
  FolderHandle handle(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  error = handle.valid() ? 0 : errno;
  return handle;
}

StagingFolder StagingFolder::create(int parent, const std::filesystem::path& parent_path) {
  FolderHandle own_parent(fcntl(parent, F_DUPFD_CLOEXEC, 0));
  if (!own_parent.valid()) throw std::system_error(errno, std::generic_category(), "cannot hold the folder");
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = std::string(STAGING_PREFIX) + random_hex();
    if (mkdirat(parent, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      throw std::system_error(errno, std::generic_category(), "cannot make a folder for the download");
    }
    FolderHandle fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
      throw std::system_error(errno, std::generic_category(), "cannot open the download's folder");
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || info.st_uid != geteuid())
      throw std::system_error(EPERM, std::generic_category(), "the download's folder is not this user's");
    // The umask may have taken bits away, never added them; 0700 exactly is what a cleaner
    // of leftovers looks for.
    if ((info.st_mode & 07777) != 0700) (void)fchmod(fd.get(), 0700);
    // Held for the folder's life: a cleaner (of this program or another copy of it) skips it.
    (void)flock(fd.get(), LOCK_EX | LOCK_NB);
    return StagingFolder(std::move(own_parent), std::move(fd), name, parent_path / name);
  }
  throw std::system_error(EEXIST, std::generic_category(), "cannot make a folder for the download");
}

StagingFolder::~StagingFolder() { remove(); }

void StagingFolder::remove() {
  if (!fd_.valid()) return;
  empty_folder(fd_.get());
  if (parent_.valid()) remove_entry_if_same(parent_.get(), name_, fd_.get());
  fd_ = FolderHandle();
  parent_ = FolderHandle();
}

std::size_t remove_staging_leftovers(int parent) {
  std::size_t removed = 0;
  for (const std::string& name : names_in(parent)) {
    if (!is_staging_name(name)) continue;
    FolderHandle fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 07777) != 0700) continue;
    // A running download (here or in another copy of the program) holds it.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    empty_folder(fd.get());
    remove_entry_if_same(parent, name, fd.get());
    ++removed;
  }
  return removed;
}

}  // namespace vt::services
