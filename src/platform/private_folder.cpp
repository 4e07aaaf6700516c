// SPDX-License-Identifier: MIT
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace vt::platform {

namespace {

// The caller passes the error number in, because a close() on the way here may change errno.
[[noreturn]] void refuse(const char* what, const fs::path& folder, int error) {
  throw fs::filesystem_error(what, folder, std::error_code(error, std::generic_category()));
}

}  // namespace

bool is_private_folder(const fs::path& folder) {
  struct stat st {};
  // lstat looks at a link itself, not its target, so a link to a folder fails the directory test
  // below.
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

void ensure_private_folder(const fs::path& folder, FolderCreation creation, WideFolderModes wide) {
  if (creation == FolderCreation::WithParents && folder.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    // An error counts only when the parent is still no folder afterwards.
    if (ec && !fs::is_directory(folder.parent_path())) {
      throw fs::filesystem_error("cannot create folder", folder.parent_path(), ec);
    }
  }
  // A folder that is there already is no failure here: it goes through the same checks as a new
  // one.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    refuse("cannot create folder", folder, errno);
  }
  // Checked and narrowed through one descriptor, so a folder swapped for a link between the
  // two steps is never the one changed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    refuse("the folder is not a real folder", folder, errno == ELOOP ? ENOTDIR : errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    refuse("cannot check the folder", folder, error);
  }
  // Asked before any mode is changed, since a process run as root could otherwise narrow another
  // user's folder.
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    refuse("the folder belongs to another user", folder, EPERM);
  }
  if ((st.st_mode & 077) != 0) {
    if (wide == WideFolderModes::Refuse) {
      ::close(fd);
      refuse("others can enter the folder", folder, EPERM);
    }
    // Only takes bits away: 0755 becomes 0700, and 0550 becomes 0500 with no write bit added for
    // the owner.
    if (::fchmod(fd, st.st_mode & 0700) != 0) {
      const int error = errno;
      ::close(fd);
      refuse("cannot close the folder to others", folder, error);
    }
  }
  ::close(fd);
}

std::optional<std::string> read_private_file(const fs::path& path, std::size_t limit, ReadError& error) {
  try {
    // With the default for wide modes, a folder open to others is narrowed and the read goes on; a
    // missing one is made, provided its own parent exists.
    ensure_private_folder(path.parent_path(), FolderCreation::FolderOnly);
  } catch (const fs::filesystem_error& e) {
    error.failure = ReadFailure::OtherOwner;
    error.message = path.string() + ": " + e.what();
    return std::nullopt;
  }
  return read_bounded_file(path, limit, error, {}, FileOwnership::OwnPrivate);
}

}  // namespace vt::platform
