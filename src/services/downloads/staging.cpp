// SPDX-License-Identifier: MIT
#include "services/downloads/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

#include "core/config.h"
#include "services/downloads/staging_records.h"
#include "utils/error_logger.h"

namespace vt::services {

namespace fs = std::filesystem;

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

/// The names in the folder open at `fd` ("." and ".." left out); none when it cannot be read.
std::optional<std::vector<std::string>> read_names(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return std::nullopt;
  }
  rewinddir(dir);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const bool failed = errno != 0;
  closedir(dir);
  if (failed) return std::nullopt;
  return names;
}

/// Removes everything in the folder open at `fd`, never following a link: a link is removed
/// as a link, a folder is opened relative to its parent and emptied the same way.
void empty_folder(int fd, int depth = 0) {
  if (depth > 16) return;
  // Two passes: a helper that was still ending may have left one more file.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<std::string> names = names_in_folder(fd);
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

enum class Unlinked {
  Removed,    ///< the name was the folder, and is gone
  Elsewhere,  ///< the name is missing or another file's: the folder was moved away
  Stays,      ///< the name still is the folder, which could not be removed
};

/// Removes the empty folder `name` of `parent` when that name still is the folder open at `fd`.
/// (Another user who can write into `parent` may swap the name between the look and the
/// removal; then an empty folder goes, which that user could have removed as well.)
Unlinked remove_entry_if_same(int parent, const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) != 0 || fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(held, named))
    return Unlinked::Elsewhere;
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? Unlinked::Removed : Unlinked::Stays;
}

/// Runs the test hook before `step`; a refusal stands for the step's system call failing with
/// `error`.
bool allowed(const StagingOptions& options, StagingStep step, int parent, const std::string& name,
             int error) {
  if (options.hook && !options.hook(step, parent, name)) {
    errno = error;
    return false;
  }
  return true;
}

/// File-system clocks are coarse (a tick or more behind the system's clock).
constexpr std::int64_t BIRTH_SLACK_SECONDS = 2;

/// Whether the folder open at `fd` can be the one made after `made_after`: this user's, with no
/// entry, and born no earlier than BIRTH_SLACK_SECONDS before where a birth time is kept. Its
/// mode proves nothing: some file systems fix every mode.
bool is_just_made(int fd, const FolderIdentity& identity, const timespec& made_after) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  const auto names = read_names(fd);
  if (!names || !names->empty()) return false;
  if (identity.birth) {
    const std::pair<std::int64_t, std::uint32_t> earliest{
        static_cast<std::int64_t>(made_after.tv_sec) - BIRTH_SLACK_SECONDS,
        static_cast<std::uint32_t>(made_after.tv_nsec)};
    if (*identity.birth < earliest) return false;
  }
  return true;
}

/// Opens what has the name `name` in `parent` just after the folder of that name was made (the
/// clock read just before, in `before`) and checks it is that folder; none when it is not.
/// `may_open` false stands for an open that failed.
std::optional<std::pair<FolderHandle, FolderIdentity>> open_made_folder(int parent, const std::string& name,
                                                                        const timespec& before,
                                                                        bool may_open) {
  FolderHandle fd;
  if (may_open)
    fd = FolderHandle(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() && errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
    throw std::system_error(errno, std::generic_category(), "cannot open the download's folder");
  const auto identity = fd.valid() ? identity_of(fd.get()) : std::nullopt;
  if (!identity || !is_just_made(fd.get(), *identity, before)) return std::nullopt;
  return std::make_pair(std::move(fd), *identity);
}

timespec realtime_now() {
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

/// The umask may have taken bits away, never added them; a file system that fixes the mode
/// (vfat, exfat, CIFS) refuses the change, and downloads there work as before.
void narrow_to_owner(int fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & 07777) != 0700) (void)fchmod(fd, 0700);
}

enum class Leftover { Removed, Gone, Changed, InUse, Unreachable };

/// Empties and removes the working folder `record` names when it still is the folder recorded
/// and no running download holds it, then its staging folder when that is left empty. Every
/// step after the open goes through the folders' descriptors, so a rename meanwhile changes
/// nothing of what is emptied.
Leftover clear_leftover(const StagingRecord& record) {
  int error = 0;
  const FolderHandle parent = open_download_folder(record.folder, error);
  if (!parent.valid()) return error == ENOENT || error == ENOTDIR ? Leftover::Gone : Leftover::Unreachable;
  const auto open_below = [](int folder, const std::string& name) {
    return FolderHandle(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  };
  const FolderHandle outer = open_below(parent.get(), record.name);
  const FolderHandle fd =
      outer.valid() ? open_below(outer.get(), std::string(STAGING_WORK_FOLDER)) : FolderHandle();
  if (!fd.valid()) {
    // A folder of that name without the working folder is another folder.
    if (errno == ENOENT) return outer.valid() ? Leftover::Changed : Leftover::Gone;
    return errno == ELOOP || errno == ENOTDIR ? Leftover::Changed : Leftover::Unreachable;
  }
  const auto found = identity_of(fd.get());
  if (!found) return Leftover::Unreachable;
  if (!is_recorded_folder(record.identity, *found)) return Leftover::Changed;
  // A running download (of this program or another copy of it) holds it.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Leftover::InUse;
  empty_folder(fd.get());
  if (remove_entry_if_same(outer.get(), std::string(STAGING_WORK_FOLDER), fd.get()) == Unlinked::Stays)
    return Leftover::Unreachable;
  // Goes only when empty: whatever else came into it is not the run's to remove.
  (void)remove_entry_if_same(parent.get(), record.name, outer.get());
  return Leftover::Removed;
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

std::vector<std::string> names_in_folder(int fd) {
  return read_names(fd).value_or(std::vector<std::string>{});
}

fs::path staging_records_folder(const StagingOptions& options) {
  if (!options.records_folder.empty()) return options.records_folder;
  return fs::path(config::get_app_data_dir()) / "staging-folders";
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

FolderHandle open_own_folder(int parent, const std::string& path, int& error) {
  error = 0;
  FolderHandle folder(openat(parent, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
  return open_own_folder(parent, name, error);
}

FolderHandle open_download_folder(const std::filesystem::path& folder, int& error) {
  FolderHandle handle(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  error = handle.valid() ? 0 : errno;
  return handle;
}

StagingFolder StagingFolder::create(int parent, const fs::path& parent_path, const StagingOptions& options) {
  FolderHandle own_parent(fcntl(parent, F_DUPFD_CLOEXEC, 0));
  if (!own_parent.valid()) throw std::system_error(errno, std::generic_category(), "cannot hold the folder");
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = std::string(STAGING_PREFIX) + random_hex();
    const timespec before = realtime_now();
    if (mkdirat(parent, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      throw std::system_error(errno, std::generic_category(), "cannot make a folder for the download");
    }
    // From here the name may be another user's doing (anyone who can write into the parent can
    // exchange it for a folder of theirs or of the user's): only the descriptor is trusted, and
    // nothing is changed before it passed.
    auto outer =
        open_made_folder(parent, name, before, allowed(options, StagingStep::Open, parent, name, ENOENT));
    if (!outer) throw StagingFolderReplaced(parent_path / name);
    const bool may_change_mode = allowed(options, StagingStep::ChangeMode, parent, name, EPERM);
    if (may_change_mode) narrow_to_owner(outer->first.get());
    // yt-dlp works in a folder made inside it, which is all a run or a sweep ever empties: in a
    // folder nobody else can write into, nobody can put another in its place. So even a young,
    // empty folder of the user's that passed for the one made leaves with whatever of the
    // user's comes into it meanwhile.
    const timespec inner_before = realtime_now();
    const std::string work(STAGING_WORK_FOLDER);
    if (mkdirat(outer->first.get(), work.c_str(), 0700) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot make a folder for the download");
    auto inner = open_made_folder(outer->first.get(), work, inner_before, true);
    if (!inner) throw StagingFolderReplaced(parent_path / name);
    if (may_change_mode) narrow_to_owner(inner->first.get());
    StagingFolder folder(std::move(own_parent), std::move(outer->first), std::move(inner->first), name,
                         parent_path / name);
    // Held for the folder's life: a sweep (of this program or another copy of it) skips it. When
    // it cannot be taken, what was made goes again (the folder's destructor).
    if (!allowed(options, StagingStep::Lock, parent, name, ENOLCK) ||
        flock(folder.fd(), LOCK_EX | LOCK_NB) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot lock the download's folder");
    folder.record(parent_path, inner->second, options);
    return folder;
  }
  throw std::system_error(EEXIST, std::generic_category(), "cannot make a folder for the download");
}

fs::path StagingFolder::work_path() const { return path_ / std::string(STAGING_WORK_FOLDER); }

void StagingFolder::record(const fs::path& parent_path, const FolderIdentity& identity,
                           const StagingOptions& options) {
  int error = 0;
  FolderHandle records;
  try {
    records = open_records_folder(staging_records_folder(options), true, error);
  } catch (const std::exception&) {
    error = errno != 0 ? errno : EIO;  // no application-data folder to be had
  }
  if (records.valid()) {
    if (allowed(options, StagingStep::Record, parent_.get(), name_, EROFS) &&
        write_staging_record(records.get(), StagingRecord{parent_path, name_, identity}, error)) {
      records_ = std::move(records);
      record_name_ = record_file_name(name_);
      return;
    }
    if (error == 0) error = errno;
  }
  ErrorLogger::warning("The download's staging folder " + path_.string() + " could not be recorded (" +
                       std::strerror(error) +
                       "): the download goes on, but what it leaves there if it is cut short stays.");
}

StagingFolder::~StagingFolder() { remove(); }

void StagingFolder::remove() {
  if (!fd_.valid()) return;
  empty_folder(fd_.get());
  const Unlinked unlinked =
      outer_.valid() ? remove_entry_if_same(outer_.get(), std::string(STAGING_WORK_FOLDER), fd_.get())
                     : Unlinked::Elsewhere;
  // Goes only when empty: whatever else came into it is not the run's to remove.
  if (unlinked == Unlinked::Removed && parent_.valid())
    (void)remove_entry_if_same(parent_.get(), name_, outer_.get());
  // A folder that stays (a file in it would not go) keeps its record: the next start clears it.
  if (unlinked != Unlinked::Stays && records_.valid()) erase_staging_record(records_.get(), record_name_);
  fd_ = FolderHandle();
  outer_ = FolderHandle();
  parent_ = FolderHandle();
  records_ = FolderHandle();
  record_name_.clear();
}

LeftoverSweep sweep_staging_leftovers(const fs::path& records_folder, const std::vector<fs::path>& look_in) {
  LeftoverSweep sweep;
  int error = 0;
  const FolderHandle records = open_records_folder(records_folder, false, error);
  std::set<std::string> recorded;
  if (records.valid()) {
    for (const RecordFile& file : read_staging_records(records.get())) {
      if (!file.record) {
        // Records are published whole: this one says nothing the sweep could trust.
        erase_staging_record(records.get(), file.file_name);
        ++sweep.dropped;
        continue;
      }
      recorded.insert(file.record->name);
      const std::string where = (file.record->folder / file.record->name).string();
      switch (clear_leftover(*file.record)) {
        case Leftover::Removed:
          erase_staging_record(records.get(), file.file_name);
          ++sweep.removed;
          ErrorLogger::info("Removed what a stopped download left in " + where);
          break;
        case Leftover::Changed:
          ErrorLogger::warning("Left alone: " + where +
                               " is no longer the staging folder this program made there");
          [[fallthrough]];
        case Leftover::Gone:
          erase_staging_record(records.get(), file.file_name);
          ++sweep.dropped;
          break;
        case Leftover::InUse:
          ++sweep.in_use;
          break;
        case Leftover::Unreachable:
          break;  // tried again at the next start
      }
    }
  }
  for (const fs::path& folder : look_in) {
    const FolderHandle handle = open_download_folder(folder, error);
    if (!handle.valid()) continue;
    for (const std::string& name : names_in_folder(handle.get())) {
      if (!is_staging_name(name) || recorded.contains(name)) continue;
      // A download of this program may have made and recorded it since the records were read.
      if (records.valid() &&
          faccessat(records.get(), record_file_name(name).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        continue;
      struct stat info {};
      if (fstatat(handle.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
        continue;
      sweep.unrecorded.push_back(folder / name);
      ErrorLogger::warning("Left alone: " + (folder / name).string() +
                           " is named like a download's staging folder, but this program has no record of "
                           "making it");
    }
  }
  return sweep;
}

}  // namespace vt::services
