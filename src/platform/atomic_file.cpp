// SPDX-License-Identifier: MIT
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/write_all.h"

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

std::string temp_file_prefix(const std::filesystem::path& target) {
  return target.filename().string() + ".tmp-";
}

namespace {

/// How many names `write_new_file` tries: more unreadable copies in one second than any user
/// makes, and few enough that a folder full of them fails soon.
constexpr int MAX_NEW_NAMES = 1000;

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

/// Removes the temporary file and reports the failed step.
[[noreturn]] void abandon(const std::string& temp, WriteStep step, const std::filesystem::path& target,
                          int error) {
  ::unlink(temp.c_str());
  fail(step, target, error);
}

/// Writes `contents` to a new temporary file beside `target` with the mode `mode`, synced and
/// closed; its name. Every failure removes it, so only a crash leaves one.
std::string write_temp_file(const std::filesystem::path& target, std::string_view contents, mode_t mode,
                            const WriteFaultHook& hook) {
  std::string pattern = (folder_of(target) / (temp_file_prefix(target) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!allowed(hook, WriteStep::CreateTemp)) fail(WriteStep::CreateTemp, target, errno);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail(WriteStep::CreateTemp, target, errno);
  const std::string temp(name.data());
  const auto give_up = [&](WriteStep step, int error) {
    ::close(fd);
    abandon(temp, step, target, error);
  };
  if (::fchmod(fd, mode) != 0) give_up(WriteStep::CreateTemp, errno);
  if (!allowed(hook, WriteStep::WriteData) || !write_all(fd, contents)) give_up(WriteStep::WriteData, errno);
  if (!allowed(hook, WriteStep::SyncFile) || ::fsync(fd) != 0) give_up(WriteStep::SyncFile, errno);
  if (::close(fd) != 0) abandon(temp, WriteStep::SyncFile, target, errno);
  return temp;
}

}  // namespace

void write_file_atomically(const std::filesystem::path& target, std::string_view contents, mode_t mode,
                           const WriteFaultHook& hook) {
  const std::string temp = write_temp_file(target, contents, mode, hook);
  if (!allowed(hook, WriteStep::Rename) || ::rename(temp.c_str(), target.c_str()) != 0) {
    abandon(temp, WriteStep::Rename, target, errno);
  }
  sync_folder(folder_of(target), target, hook);
}

int rename_without_replacing(int from_folder, const char* from, int to_folder, const char* to) {
  if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system knows no RENAME_NOREPLACE: a second name is made only where none is.
  if (::linkat(from_folder, from, to_folder, to, 0) != 0) return errno;
  (void)::unlinkat(from_folder, from, 0);
  return 0;
}

std::filesystem::path write_new_file(const std::filesystem::path& target, std::string_view contents,
                                     mode_t mode, const WriteFaultHook& hook) {
  const std::string temp = write_temp_file(target, contents, mode, hook);
  if (!allowed(hook, WriteStep::Rename)) abandon(temp, WriteStep::Rename, target, errno);
  for (int number = 1; number <= MAX_NEW_NAMES; ++number) {
    std::filesystem::path name = target;
    if (number > 1) name += "-" + std::to_string(number);
    const int error = rename_without_replacing(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str());
    if (error == EEXIST) continue;
    if (error != 0) abandon(temp, WriteStep::Rename, target, error);
    sync_folder(folder_of(target), name, hook);
    return name;
  }
  abandon(temp, WriteStep::Rename, target, EEXIST);
}

}  // namespace vt::platform
