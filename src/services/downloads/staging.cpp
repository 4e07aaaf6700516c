// SPDX-License-Identifier: MIT
#include "services/downloads/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

#include "core/config.h"
#include "platform/atomic_file.h"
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

/// True when every character of `text` is a lower-case hex digit.
bool is_hex_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
  Filled,     ///< the name still is the folder, which is not empty
  Stays,      ///< the name still is the folder, which could not be removed for another reason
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
  if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return Unlinked::Removed;
  return errno == ENOTEMPTY || errno == EEXIST ? Unlinked::Filled : Unlinked::Stays;
}

/// Runs the test hook before `step`; a refusal stands for the step's system call failing with
/// `error`.
bool allowed(const StagingHook& hook, StagingStep step, int parent, const std::string& name, int error) {
  if (hook && !hook(step, parent, name)) {
    errno = error;
    return false;
  }
  return true;
}

/// A folder's modification time can lag its new entry's birth by a clock tick, and FAT keeps
/// it to 2 s.
constexpr std::int64_t STAMP_SLACK_SECONDS = 2;

/// Whether the file system of what is open at `fd` keeps the modes it is given. vfat and exfat
/// mounts, CIFS (SMB2 and later too) and FUSE file systems show every file with the mode the
/// mount or its server fixes, whatever mkdirat asked for; a file system that cannot be asked
/// counts as one that keeps them.
bool keeps_modes(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return true;
  switch (static_cast<unsigned long>(info.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
      return false;
    default:
      return true;
  }
}

/// Whether the folder open at `fd`, read as `read`, can be the one mkdirat(..., 0700) just
/// made: this user's, with no entry, without group or other write bits where the file system
/// keeps modes (the umask and a default ACL only take bits away), and, where a birth time is
/// kept, born no earlier than STAMP_SLACK_SECONDS before its parent's modification time read
/// just after the making. The making stamps that time, and so does an exchange that put
/// another folder in its place, so only a folder born within the slack of that passes. Both
/// stamps are the file system's own, from one clock (a share's are its server's): no clock of
/// this machine is compared with them.
bool is_just_made(int fd, const MadeFolderReading& read) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if (read.modes_honoured && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  const auto names = read_names(fd);
  if (!names || !names->empty()) return false;
  if (read.birth) {
    const FileTime earliest{read.parent_modified.first - STAMP_SLACK_SECONDS, read.parent_modified.second};
    if (*read.birth < earliest) return false;
  }
  return true;
}

/// Opens what has the name `name` in `parent` just after the folder of that name was made there
/// and checks it is that folder; none when it is not. `may_open` false stands for an open that
/// failed.
std::optional<std::pair<FolderHandle, FolderIdentity>> open_made_folder(int parent, const std::string& name,
                                                                        bool may_open,
                                                                        const StagingOptions& options) {
  FolderHandle fd;
  if (may_open)
    fd = FolderHandle(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "cannot open the download's folder");
  }
  // Read once the folder is held: whatever exchange put it there came before, and stamped it.
  struct stat parent_info {};
  if (fstat(parent, &parent_info) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot read the download folder");
  const auto identity = identity_of(fd.get());
  if (!identity) return std::nullopt;
  MadeFolderReading read{identity->birth,
                         {static_cast<std::int64_t>(parent_info.st_mtim.tv_sec),
                          static_cast<std::uint32_t>(parent_info.st_mtim.tv_nsec)},
                         keeps_modes(fd.get())};
  if (options.reading) options.reading(name, read);
  if (!is_just_made(fd.get(), read)) return std::nullopt;
  return std::make_pair(std::move(fd), *identity);
}

/// The umask may have taken bits away, never added them; a file system that fixes the mode
/// (vfat, exfat, CIFS) refuses the change, and downloads there work as before.
void narrow_to_owner(int fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & 07777) != 0700) (void)fchmod(fd, 0700);
}

/// Makes the token in the staging folder open at `folder`: a new, empty regular file whose
/// name holds 128 random bits. Where the file system keeps modes the folder is this user's
/// alone, so nobody else learns the name, and no other folder ever holds a file of this user's
/// by that name: it tells the folder from any that later takes its name or its inodes.
/// On vfat, exfat and CIFS, where the mount fixes the mode, other users can list the folder
/// and read the name; there every folder is theirs to write already, so the token takes
/// nothing away, but it is no guarantee there.
std::string make_token(int folder) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = std::string(STAGING_TOKEN_PREFIX) + random_hex();
    const FolderHandle file(
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.valid()) return name;
    if (errno != EEXIST) break;
  }
  throw std::system_error(errno, std::generic_category(), "cannot make a folder for the download");
}

/// What the sweep found of a recorded folder. Unproven: it may be the one recorded, but nothing
/// tells it from a folder that took its name and inodes.
enum class Leftover { Removed, Gone, Changed, Unproven, InUse, Unreachable };

FolderHandle open_below(int folder, const std::string& name) {
  return FolderHandle(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

/// Removes the token `token` of the staging folder open at `outer`, then that folder (named
/// `name` in `parent`) when it is empty: the last steps of a removal. False when the token
/// stays.
bool remove_token_and_folder(int parent, const std::string& name, int outer, const std::string& token) {
  if (!token.empty() && unlinkat(outer, token.c_str(), 0) != 0 && errno != ENOENT) return false;
  // Goes only when empty: whatever else came into it is not the run's to remove.
  (void)remove_entry_if_same(parent, name, outer);
  return true;
}

/// Empties and removes the staging folder `record` names when it still is the folder recorded
/// and no running download holds it, finishing what a run killed in its removal began. Every
/// step after the open goes through the folders' descriptors, so a rename meanwhile changes
/// nothing of what is emptied.
Leftover clear_leftover(const StagingRecord& record) {
  int error = 0;
  const FolderHandle parent = open_download_folder(record.folder, error);
  if (!parent.valid()) return error == ENOENT || error == ENOTDIR ? Leftover::Gone : Leftover::Unreachable;
  const FolderHandle outer = open_below(parent.get(), record.name);
  if (!outer.valid()) {
    if (errno == ENOENT) return Leftover::Gone;
    return errno == ELOOP || errno == ENOTDIR ? Leftover::Changed : Leftover::Unreachable;
  }
  // Of the earlier format, without a birth time: its inodes alone fit any folder that took
  // them once the recorded one was gone.
  if (record.token.empty() && !record.identity.birth) return Leftover::Unproven;
  if (!record.token.empty()) {
    const auto found = identity_of(outer.get());
    if (!found) return Leftover::Unreachable;
    if (!record.staging || !is_recorded_folder(*record.staging, *found)) return Leftover::Changed;
    struct stat token {};
    if (fstatat(outer.get(), record.token.c_str(), &token, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Leftover::Unreachable;
      // Killed between the token's removal and the folder's: then only the folder's own birth
      // time tells it, and it goes only when empty.
      if (!record.staging->birth) return Leftover::Unproven;
      switch (remove_entry_if_same(parent.get(), record.name, outer.get())) {
        case Unlinked::Removed:
          return Leftover::Removed;
        case Unlinked::Stays:
          return Leftover::Unreachable;
        default:
          return Leftover::Changed;
      }
    }
    if (!S_ISREG(token.st_mode) || token.st_uid != geteuid()) return Leftover::Changed;
  }
  const FolderHandle fd = open_below(outer.get(), std::string(STAGING_WORK_FOLDER));
  if (!fd.valid()) {
    const int why = errno;
    // Killed after its working folder went: the token and the folder go.
    if (why == ENOENT && !record.token.empty())
      return remove_token_and_folder(parent.get(), record.name, outer.get(), record.token)
                 ? Leftover::Removed
                 : Leftover::Unreachable;
    // A folder of that name without the working folder is another folder.
    return why == ENOENT || why == ELOOP || why == ENOTDIR ? Leftover::Changed : Leftover::Unreachable;
  }
  const auto found = identity_of(fd.get());
  if (!found) return Leftover::Unreachable;
  if (!is_recorded_folder(record.identity, *found)) return Leftover::Changed;
  // A running download (of this program or another copy of it) holds it.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Leftover::InUse;
  empty_folder(fd.get());
  const Unlinked work = remove_entry_if_same(outer.get(), std::string(STAGING_WORK_FOLDER), fd.get());
  if (work == Unlinked::Filled || work == Unlinked::Stays) return Leftover::Unreachable;
  return remove_token_and_folder(parent.get(), record.name, outer.get(), record.token)
             ? Leftover::Removed
             : Leftover::Unreachable;
}

/// How many of the unrecorded folders the log names.
constexpr std::size_t NAMED_UNRECORDED = 3;

/// One line for all the folders of the staging pattern that no record names, however many
/// (another user can make any number): their count and the first few.
void log_unrecorded(const std::vector<fs::path>& unrecorded) {
  if (unrecorded.empty()) return;
  std::string names;
  for (std::size_t i = 0; i < std::min(unrecorded.size(), NAMED_UNRECORDED); ++i)
    names += (i == 0 ? "" : ", ") + unrecorded[i].string();
  if (unrecorded.size() > NAMED_UNRECORDED)
    names += " and " + std::to_string(unrecorded.size() - NAMED_UNRECORDED) + " more";
  ErrorLogger::warning(
      "Left alone: " + std::to_string(unrecorded.size()) + (unrecorded.size() == 1 ? " folder" : " folders") +
      " named like a download's staging folder that this program has no record of making: " + names);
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
  return name.starts_with(STAGING_PREFIX) && name.size() == STAGING_PREFIX.size() + STAGING_DIGITS &&
         is_hex_digits(name.substr(STAGING_PREFIX.size()));
}

bool is_token_name(std::string_view name) {
  return name.starts_with(STAGING_TOKEN_PREFIX) &&
         name.size() == STAGING_TOKEN_PREFIX.size() + STAGING_DIGITS &&
         is_hex_digits(name.substr(STAGING_TOKEN_PREFIX.size()));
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
  for (int number = 1; number <= MAX_NUMBERED_NAMES; ++number) {
    const std::string target = numbered_name(wanted, number);
    const int error = platform::rename_without_replacing(from, name.c_str(), to, target.c_str());
    if (error == 0) return {target, 0};
    if (error != EEXIST) return {std::nullopt, error};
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
    if (mkdirat(parent, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      throw std::system_error(errno, std::generic_category(), "cannot make a folder for the download");
    }
    // From here the name may be another user's doing (anyone who can write into the parent can
    // exchange it for a folder of theirs or of the user's): only the descriptor is trusted, and
    // nothing is changed before it passed.
    auto outer = open_made_folder(parent, name,
                                  allowed(options.hook, StagingStep::Open, parent, name, ENOENT), options);
    if (!outer) throw StagingFolderReplaced(parent_path / name);
    // From here, what was made goes again when a step fails (the folder's destructor).
    StagingFolder folder(std::move(own_parent), std::move(outer->first), name, parent_path / name,
                         options.hook);
    const bool may_change_mode = folder.may(StagingStep::ChangeMode, EPERM);
    if (may_change_mode) narrow_to_owner(folder.outer_.get());
    folder.token_ = make_token(folder.outer_.get());
    // yt-dlp works in a folder made inside it, which is all a run or a sweep ever empties: in a
    // folder nobody else can write into, nobody can put another in its place. So even a young,
    // empty folder of the user's that passed for the one made leaves with whatever of the
    // user's comes into it meanwhile.
    const std::string work(STAGING_WORK_FOLDER);
    if (mkdirat(folder.outer_.get(), work.c_str(), 0700) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot make a folder for the download");
    auto inner = open_made_folder(folder.outer_.get(), work, true, options);
    if (!inner) throw StagingFolderReplaced(parent_path / name);
    if (may_change_mode) narrow_to_owner(inner->first.get());
    folder.fd_ = std::move(inner->first);
    // Held for the folder's life: a sweep (of this program or another copy of it) skips it.
    if (!folder.may(StagingStep::Lock, ENOLCK) || flock(folder.fd(), LOCK_EX | LOCK_NB) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot lock the download's folder");
    folder.record(parent_path, outer->second, inner->second, options);
    return folder;
  }
  throw std::system_error(EEXIST, std::generic_category(), "cannot make a folder for the download");
}

fs::path StagingFolder::work_path() const { return path_ / std::string(STAGING_WORK_FOLDER); }

bool StagingFolder::may(StagingStep step, int error) const {
  return allowed(hook_, step, parent_.get(), name_, error);
}

void StagingFolder::record(const fs::path& parent_path, const FolderIdentity& staging,
                           const FolderIdentity& work, const StagingOptions& options) {
  int error = 0;
  FolderHandle records;
  try {
    records = open_records_folder(staging_records_folder(options), true, error);
  } catch (const std::exception&) {
    error = errno != 0 ? errno : EIO;  // no application-data folder to be had
  }
  if (records.valid()) {
    if (may(StagingStep::Record, EROFS) &&
        write_staging_record(records.get(), StagingRecord{parent_path, name_, work, token_, staging},
                             error)) {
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
  if (!outer_.valid()) return;
  const auto closed = [this] {
    fd_ = FolderHandle();
    outer_ = FolderHandle();
    parent_ = FolderHandle();
    records_ = FolderHandle();
    record_name_.clear();
  };
  if (fd_.valid()) {
    if (may(StagingStep::EmptyWork, EIO)) empty_folder(fd_.get());
    const Unlinked work =
        may(StagingStep::RemoveWork, EBUSY)
            ? remove_entry_if_same(outer_.get(), std::string(STAGING_WORK_FOLDER), fd_.get())
            : Unlinked::Stays;
    // A working folder that stays (a file in it would not go) keeps the token and the record:
    // the next start clears it.
    if (work == Unlinked::Filled || work == Unlinked::Stays) return closed();
  }
  if (!token_.empty() && (!may(StagingStep::RemoveToken, EIO) ||
                          (unlinkat(outer_.get(), token_.c_str(), 0) != 0 && errno != ENOENT)))
    return closed();  // the folder stays with its token, and its record: the next start clears it
  // Goes only when empty: whatever else came into it is not the run's to remove.
  const Unlinked folder = may(StagingStep::RemoveFolder, EBUSY)
                              ? remove_entry_if_same(parent_.get(), name_, outer_.get())
                              : Unlinked::Stays;
  // An empty folder that could not be removed keeps its record: the next start removes it.
  if (folder != Unlinked::Stays && records_.valid() && may(StagingStep::EraseRecord, EIO))
    erase_staging_record(records_.get(), record_name_);
  closed();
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
          erase_staging_record(records.get(), file.file_name);
          ++sweep.dropped;
          break;
        case Leftover::Unproven:
          ErrorLogger::warning(
              "Left alone: " + where +
              " may be the staging folder this program made there, but neither it nor its record "
              "can tell it from another folder that took its place");
          erase_staging_record(records.get(), file.file_name);
          ++sweep.dropped;
          break;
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
    }
  }
  std::sort(sweep.unrecorded.begin(), sweep.unrecorded.end());
  log_unrecorded(sweep.unrecorded);
  return sweep;
}

}  // namespace vt::services
