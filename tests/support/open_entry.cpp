// SPDX-License-Identifier: MIT
#include "support/open_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/write_all.h"
#include "support/stranger.h"

namespace fs = std::filesystem;

namespace vt::test {

namespace {

// O_NOFOLLOW guards the last part of a path only: links in earlier parts are still followed.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

OpenEntry OpenEntry::folder_at(const fs::path& path) {
  const int fd = ::open(path.c_str(), FOLDER_FLAGS);
  OpenEntry entry(fd, path);
  if (fd < 0) entry.fail("cannot be opened as a folder without following a link");
  struct stat info {};
  // A successful fstat leaves errno as it was, so it is cleared first: a wrong owner is then
  // reported without an unrelated system reason.
  errno = 0;
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) entry.fail("is not the test's own folder");
  return entry;
}

OpenEntry OpenEntry::folder_of(int fd, const fs::path& path) {
  // Opening "." gives a descriptor with an open file description of its own, so the two are closed
  // independently and share no read position.
  OpenEntry entry(::openat(fd, ".", FOLDER_FLAGS), path);
  if (entry.fd_ < 0) entry.fail("cannot be opened again");
  return entry;
}

// The source is left with -1, which its destructor takes as nothing to close.
OpenEntry::OpenEntry(OpenEntry&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OpenEntry& OpenEntry::operator=(OpenEntry&& other) noexcept {
  // Without this check a self-move would close the entry's own descriptor.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OpenEntry::~OpenEntry() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads errno before building the message, which could change it. With `name` the message is about
// that entry in this folder, without it about this entry itself; an errno of 0 adds no reason.
void OpenEntry::fail(const std::string& what, const std::string& name) const {
  const int error = errno;
  throw std::runtime_error((name.empty() ? path_ : path_ / name).string() + " " + what +
                           (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

OpenEntry OpenEntry::make_folder(const std::string& name, mode_t mode) const {
  // Starts at 0700 so that other users are kept out until set_mode runs. The final mode goes
  // through fchmod, which the umask does not narrow: under umask 022, mkdirat with 0777 would give
  // 0755.
  if (::mkdirat(fd_, name.c_str(), 0700) != 0)
    fail(errno == EEXIST ? "was already there when the test came to make it" : "cannot be made", name);
  OpenEntry made = open_folder(name);
  made.set_mode(mode);
  return made;
}

OpenEntry OpenEntry::make_file(const std::string& name, std::string_view content, mode_t mode) const {
  // O_EXCL makes the open fail on a name that exists, even a dangling link. The entry returned is
  // open for writing only.
  OpenEntry made(::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
                 path_ / name);
  if (made.fd_ < 0)
    fail(errno == EEXIST ? "was already there when the test came to make it" : "cannot be made", name);
  if (!write_all(made.fd_, content)) made.fail("cannot be written");
  made.set_mode(mode);
  return made;
}

void OpenEntry::append_to_file(const std::string& name, std::string_view text) const {
  // There is no O_EXCL here, as the file may exist already; the checks below decide whether it may
  // be written.
  OpenEntry file(::openat(fd_, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600),
                 path_ / name);
  if (file.fd_ < 0) fail("cannot be opened without following a link", name);
  struct stat info {};
  errno = 0;
  // The checks look at the open descriptor, so what passes them is what gets written, even if the
  // name is changed meanwhile. A link count other than 1 means the file has another name, perhaps
  // outside this folder, or none left.
  if (::fstat(file.fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      info.st_nlink != 1)
    file.fail("is not a file of the test's own");
  if (!write_all(file.fd_, text)) file.fail("cannot be written");
}

void OpenEntry::make_link(const std::string& name, const fs::path& target) const {
  // The target is stored as given and not looked up, so it may be relative or missing.
  if (::symlinkat(target.c_str(), fd_, name.c_str()) != 0)
    fail(errno == EEXIST ? "was already there when the test came to make it" : "cannot be made", name);
}

OpenEntry OpenEntry::open_folder(const std::string& name) const {
  OpenEntry folder(::openat(fd_, name.c_str(), FOLDER_FLAGS), path_ / name);
  if (folder.fd_ < 0) fail("cannot be opened as a folder without following a link", name);
  struct stat info {};
  errno = 0;
  if (::fstat(folder.fd_, &info) != 0 || info.st_uid != ::geteuid())
    folder.fail("is not the test's own folder");
  return folder;
}

void OpenEntry::rename(const std::string& from, const std::string& to) const {
  // The kernel tests for `to` and renames in one step, so an entry that appears there just before
  // is kept and the call fails with EEXIST.
  if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) != 0)
    fail(errno == EEXIST ? "was already there when the test came to rename " + from + " to it"
                         : "cannot take the name of " + from,
         to);
}

// Returns the entry itself, so that calls can be chained.
const OpenEntry& OpenEntry::set_mode(mode_t mode) const {
  if (::fchmod(fd_, mode) != 0) fail("cannot be given its mode");
  return *this;
}

const OpenEntry& OpenEntry::give_to(uid_t owner) const {
  if (::fchown(fd_, owner, owner) != 0) fail("cannot be given to uid " + std::to_string(owner));
  return *this;
}

const OpenEntry& OpenEntry::give_to_stranger() const { return give_to(stranger_uid()); }

}  // namespace vt::test
