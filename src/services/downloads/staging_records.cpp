// SPDX-License-Identifier: MIT
#include "services/downloads/staging_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <set>

#include "base/write_all.h"
#include "platform/atomic_file.h"

namespace vt::services {

namespace {

// Turns staging records into small text files and back, and keeps them in a private folder reached
// through an open descriptor. Writing runs from format_staging_record to a temporary file and then
// a rename; reading runs from a size-limited read through parse_staging_record to a check of the
// file's name against the record inside it. The folder is opened first with open_records_folder,
// and its descriptor goes to the write, erase and read calls. The identity functions supply and
// compare the device, inode and birth time that the records carry.
constexpr std::string_view FORMAT_LINE = "vellumtide staging folder 2";
/// Records written before staging folders held a token.
constexpr std::string_view EARLIER_FORMAT_LINE = "vellumtide staging folder 1";
constexpr std::string_view RECORD_SUFFIX = ".record";
// Differs from RECORD_SUFFIX so that read_staging_records never takes a half-written file for a
// record.
constexpr std::string_view TEMPORARY_SUFFIX = ".new";
/// A record is a few hundred bytes; a path is at most 4096.
constexpr std::size_t MAX_RECORD_BYTES = 16 * 1024;
/// A temporary record lives for the microseconds of its writing; one this old was left by a
/// writer that was killed.
constexpr auto STALE_TEMPORARY = std::chrono::hours(24);

template <class Number>
std::optional<Number> number_of(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit without reporting an error, so "12x"
  // would pass as 12 if `end` were not compared with the end of the text. A number too large for
  // the type sets `error`.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

/// Reads at most MAX_RECORD_BYTES of the file open at `fd`; none when it holds more.
std::optional<std::string> read_small_file(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    // Tested after the append, so the text can pass the limit by at most one buffer before it is
    // refused; exactly 16384 bytes are still accepted.
    if (text.size() > MAX_RECORD_BYTES) return std::nullopt;
  }
}

}  // namespace

std::optional<FolderIdentity> identity_of(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  FolderIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  struct statx extended {};
  // The empty path with AT_EMPTY_PATH asks about `fd` itself. The returned mask tells whether the
  // file system filled in the birth time; without that bit the identity keeps none instead of a
  // zero time that would look real.
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &extended) == 0 &&
      (extended.stx_mask & STATX_BTIME) != 0) {
    identity.birth = FileTime{static_cast<std::int64_t>(extended.stx_btime.tv_sec),
                              static_cast<std::uint32_t>(extended.stx_btime.tv_nsec)};
  }
  return identity;
}

bool is_recorded_folder(const FolderIdentity& recorded, const FolderIdentity& found) {
  if (recorded.device != found.device || recorded.inode != found.inode) return false;
  // A record without a birth time matches on device and inode alone. One that has a birth time
  // does not match a folder for which none could be read.
  return !recorded.birth || recorded.birth == found.birth;
}

std::string format_staging_record(const StagingRecord& record) {
  // Both the token and the staging identity are needed for the newer format; with either one
  // missing, the other is left out too.
  const bool earlier = record.token.empty() || !record.staging;
  std::string text(earlier ? EARLIER_FORMAT_LINE : FORMAT_LINE);
  text += "\nname=" + record.name;
  const auto add_identity = [&text](const std::string& prefix, const FolderIdentity& identity) {
    text += "\n" + prefix + "device=" + std::to_string(identity.device);
    text += "\n" + prefix + "inode=" + std::to_string(identity.inode);
    // The nanoseconds are a plain count without leading zeros: "100.5" is 100 seconds and 5
    // nanoseconds, not half a second.
    if (identity.birth)
      text += "\n" + prefix + "birth=" + std::to_string(identity.birth->first) + "." +
              std::to_string(identity.birth->second);
  };
  if (!earlier) {
    text += "\ntoken=" + record.token;
    add_identity("staging-", *record.staging);
  }
  add_identity("", record.identity);
  // No line feed follows, because the parser would read it as part of the path.
  text += "\nfolder=" + record.folder.string();
  return text;
}

std::optional<StagingRecord> parse_staging_record(std::string_view text) {
  const auto first_line_is = [&](std::string_view line) {
    // Demands the line feed as well, so a longer first line that merely begins with a known one is
    // refused.
    return text.starts_with(line) && text.substr(line.size(), 1) == "\n";
  };
  const bool earlier = first_line_is(EARLIER_FORMAT_LINE);
  if (!earlier && !first_line_is(FORMAT_LINE)) return std::nullopt;
  text.remove_prefix((earlier ? EARLIER_FORMAT_LINE : FORMAT_LINE).size() + 1);
  StagingRecord record;
  FolderIdentity staging;
  // Each key once: device, inode, staging-device, staging-inode, name, token.
  std::set<std::string, std::less<>> seen;
  for (;;) {
    // Looked for before the line is split, since the path may hold line feeds. This is the loop's
    // only successful way out, so a text without a folder ends in none.
    if (text.starts_with("folder=")) {
      record.folder = std::string(text.substr(7));
      break;
    }
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // The key is noted with its prefix still on, so "device" and "staging-device" count separately
    // while a second "device" refuses the whole record.
    if (!seen.emplace(key).second) return std::nullopt;
    if (key == "name") {
      record.name = std::string(value);
      continue;
    }
    if (key == "token" && !earlier) {
      record.token = std::string(value);
      continue;
    }
    // In the earlier format the prefix stays on, so such a key matches nothing below and the
    // record is refused. Otherwise "staging-inode" becomes "inode" and its number goes to
    // `staging`.
    const bool of_staging = !earlier && key.starts_with("staging-");
    if (of_staging) key.remove_prefix(8);
    FolderIdentity& identity = of_staging ? staging : record.identity;
    if (key == "device" || key == "inode") {
      const auto number = number_of<std::uint64_t>(value);
      if (!number) return std::nullopt;
      (key == "device" ? identity.device : identity.inode) = *number;
    } else if (key == "birth") {
      const std::size_t dot = value.find('.');
      if (dot == std::string_view::npos) return std::nullopt;
      const auto seconds = number_of<std::int64_t>(value.substr(0, dot));
      const auto nanoseconds = number_of<std::uint32_t>(value.substr(dot + 1));
      // A count of 1000000000 nanoseconds would be a whole second, so it cannot come from a valid
      // time.
      if (!seconds || !nanoseconds || *nanoseconds >= 1000000000u) return std::nullopt;
      identity.birth = FileTime{*seconds, *nanoseconds};
    } else {
      return std::nullopt;
    }
  }
  const auto has = [&](std::string_view key) { return seen.contains(key); };
  // Birth times may be missing, but device and inode may not, since their default of 0 would
  // otherwise pass for a recorded value. A NUL is refused because system calls would see the path
  // cut off there.
  if (!has("device") || !has("inode") || !is_staging_name(record.name) || !record.folder.is_absolute() ||
      record.folder.string().find('\0') != std::string::npos)
    return std::nullopt;
  if (!earlier) {
    if (!has("staging-device") || !has("staging-inode") || !is_token_name(record.token)) return std::nullopt;
    record.staging = staging;
  }
  return record;
}

std::string record_file_name(std::string_view staging_name) {
  // Drops as many characters as the prefix has without comparing them. The std::min keeps substr
  // from throwing on a shorter name, which gives just ".record".
  return std::string(staging_name.substr(std::min(staging_name.size(), STAGING_PREFIX.size()))) +
         std::string(RECORD_SUFFIX);
}

FolderHandle open_records_folder(const std::filesystem::path& folder, bool create, int& error) {
  error = 0;
  // A folder that exists already is fine here; what it really is gets checked on the opened handle
  // below. Only the last level is made, so its parent must exist.
  if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
    return {};
  }
  // The records say which folders may be emptied: only a folder of this user's that nobody
  // else can write into may hold them.
  FolderHandle handle = open_own_folder(AT_FDCWD, folder.string(), error);
  struct stat info {};
  if (!handle.valid() || fstat(handle.get(), &info) != 0) {
    // Keeps the error open_own_folder reported, and falls back to errno when there is none, as
    // after a failed fstat.
    if (error == 0) error = errno;
    return {};
  }
  // Takes away the access of group and others on a folder made earlier with a wider mode: 0755 has
  // 055 in those bits and becomes 0700.
  if ((info.st_mode & 077) != 0 && fchmod(handle.get(), info.st_mode & 0700) != 0) {
    error = errno;
    return {};
  }
  return handle;
}

bool write_staging_record(int records, const StagingRecord& record, int& error) {
  error = 0;
  const std::string name = record_file_name(record.name);
  const std::string temporary =
      name.substr(0, name.size() - RECORD_SUFFIX.size()) + std::string(TEMPORARY_SUFFIX);
  // O_EXCL makes the open fail when the temporary name is taken, so two writers never write into
  // the same file.
  FolderHandle file(
      openat(records, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) {
    error = errno;
    return false;
  }
  const auto give_up = [&] {
    // Read before unlinkat, which may change errno. EIO stands in when no cause was set, so a
    // failure never reports 0.
    error = errno != 0 ? errno : EIO;
    (void)unlinkat(records, temporary.c_str(), 0);
    return false;
  };
  if (!vt::write_all(file.get(), format_staging_record(record))) return give_up();
  file = FolderHandle();
  // Published whole under its own name, never over another record.
  if (const int moved = platform::rename_without_replacing(records, temporary.c_str(), records, name.c_str());
      moved != 0) {
    // The rename hands back its error number as a result, while give_up reads errno.
    errno = moved;
    return give_up();
  }
  return true;
}

// `name` is the record file's own name, as in RecordFile::file_name, not the staging folder's.
void erase_staging_record(int records, const std::string& name) { (void)unlinkat(records, name.c_str(), 0); }

std::vector<RecordFile> read_staging_records(int records) {
  std::vector<RecordFile> files;
  const auto now = std::chrono::system_clock::now();
  for (const std::string& name : names_in_folder(records)) {
    if (name.ends_with(TEMPORARY_SUFFIX)) {
      struct stat info {};
      // Looks at the entry itself, not at a link's target. A temporary file last changed 25 hours
      // ago goes; one of 23 hours stays, as its writer may still be at work.
      if (fstatat(records, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
          std::chrono::system_clock::from_time_t(info.st_mtime) + STALE_TEMPORARY < now)
        (void)unlinkat(records, name.c_str(), 0);
      continue;
    }
    if (!name.ends_with(RECORD_SUFFIX)) continue;
    RecordFile file{name, std::nullopt};
    // O_NONBLOCK keeps the open from waiting on a named pipe, which the regular-file test below
    // then skips.
    FolderHandle fd(openat(records, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
      continue;
    // A file that is too long or does not parse stays in the result without a record, so the
    // caller still learns its name.
    if (const auto text = read_small_file(fd.get())) file.record = parse_staging_record(*text);
    // The name ties a record to its folder: a record under another folder's name is no record.
    if (file.record && record_file_name(file.record->name) != name) file.record.reset();
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace vt::services
