// SPDX-License-Identifier: MIT
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"

namespace vt::platform {
namespace {

std::string step_name(WriteStep step) {
  switch (step) {
    case WriteStep::CreateTemp:
      return "create a temporary file for";
    case WriteStep::WriteData:
      return "write";
    case WriteStep::SyncFile:
      return "sync";
    case WriteStep::Rename:
      return "move into place";
    case WriteStep::SyncFolder:
      return "sync the folder of";
  }
  return "write";
}

[[noreturn]] void fail(WriteStep step, const std::filesystem::path& target, int error) {
  throw Error(ErrorKind::Io, "cannot " + step_name(step) + " " + target.string() + ": " +
                                 (error != 0 ? std::strerror(error) : "injected failure"));
}

/// Runs the fault hook for `step`; a refusal counts as an I/O error.
bool allowed(const WriteFaultHook& hook, WriteStep step) {
  if (hook && !hook(step)) {
    errno = EIO;
    return false;
  }
  return true;
}

void sync_folder(const std::filesystem::path& folder, const std::filesystem::path& target,
                 const WriteFaultHook& hook) {
  if (!allowed(hook, WriteStep::SyncFolder)) fail(WriteStep::SyncFolder, target, errno);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail(WriteStep::SyncFolder, target, errno);
  const int rc = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  if (rc != 0) fail(WriteStep::SyncFolder, target, error);
}

}  // namespace

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string temp_file_prefix(const std::filesystem::path& target) {
  return target.filename().string() + ".tmp-";
}

namespace {

/// The steps after the temporary file is open: mode, data, sync, rename, folder sync. Every
/// failure removes the temporary file, so only a crash leaves one.
void finish_atomic_write(int fd, const std::string& temp, const std::filesystem::path& target,
                         const std::filesystem::path& folder, std::string_view contents, mode_t mode,
                         const WriteFaultHook& hook) {
  auto abandon = [&](WriteStep step, int error, bool close_fd) {
    if (close_fd) ::close(fd);
    ::unlink(temp.c_str());
    fail(step, target, error);
  };
  if (::fchmod(fd, mode) != 0) abandon(WriteStep::CreateTemp, errno, true);
  if (!allowed(hook, WriteStep::WriteData) || !write_all(fd, contents)) {
    abandon(WriteStep::WriteData, errno, true);
  }
  if (!allowed(hook, WriteStep::SyncFile) || ::fsync(fd) != 0) {
    abandon(WriteStep::SyncFile, errno, true);
  }
  if (::close(fd) != 0) abandon(WriteStep::SyncFile, errno, false);
  if (!allowed(hook, WriteStep::Rename) || ::rename(temp.c_str(), target.c_str()) != 0) {
    abandon(WriteStep::Rename, errno, false);
  }
  sync_folder(folder, target, hook);
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

void write_file_atomically(const std::filesystem::path& target, std::string_view contents, mode_t mode,
                           const WriteFaultHook& hook) {
  const std::filesystem::path folder = folder_of(target);
  std::string pattern = (folder / (temp_file_prefix(target) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  if (!allowed(hook, WriteStep::CreateTemp)) fail(WriteStep::CreateTemp, target, errno);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail(WriteStep::CreateTemp, target, errno);
  finish_atomic_write(fd, std::string(name.data()), target, folder, contents, mode, hook);
}

}  // namespace vt::platform
