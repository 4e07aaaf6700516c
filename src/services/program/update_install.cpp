// SPDX-License-Identifier: MIT
#include "services/program/update_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app_errors.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

// Replaces an installed program folder with the contents of a downloaded tar.gz.
// `replaceable_install` decides whether the folder can be swapped, `stage_update` unpacks the
// archive into a new folder beside it, and `switch_to_update` exchanges the two; a staged update
// that is not switched in goes to `discard_staged_update`. The running install stays untouched
// until the switch, so a bad archive costs only the staging folder. The tar reader accepts plain
// files and folders in ustar form and throws at the first thing it does not expect.
constexpr std::size_t BLOCK = 512;

[[noreturn]] void refuse() { throw AppUpdateError("update_archive_invalid"); }

// Owns the zlib handle. `gzclose` also closes the descriptor handed to `gzdopen`, so that
// descriptor must not be closed separately once the handle exists.
struct GzFile {
  gzFile file = nullptr;
  ~GzFile() {
    if (file != nullptr) gzclose(file);
  }
};

/// Reads exactly `size` bytes; false at a clean end before the first byte.
bool read_exact(gzFile file, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // `gzread` may deliver less than asked, hence the loop. The cast to unsigned loses nothing, as
    // callers ask for at most 64 KiB at a time.
    const int got = gzread(file, into + done, static_cast<unsigned>(size - done));
    if (got < 0) refuse();
    if (got == 0) {
      if (done == 0) return false;
      // The data ended in the middle of a block, which is a truncated archive and not a clean end.
      refuse();
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

/// A NUL-terminated (or full-width) field.
std::string_view field(const char* header, std::size_t offset, std::size_t width) {
  const std::string_view raw(header + offset, width);
  return raw.substr(0, raw.find('\0'));
}

/// An octal number field (blanks and NULs around it allowed); refuses anything else.
std::uint64_t octal(const char* header, std::size_t offset, std::size_t width) {
  // The base-256 form of large sizes is not written by a release archive.
  if ((static_cast<unsigned char>(header[offset]) & 0x80) != 0) refuse();
  std::uint64_t value = 0;
  bool digits = false;
  for (std::size_t i = offset; i < offset + width; ++i) {
    const char c = header[i];
    if (c >= '0' && c <= '7') {
      // Checked before the multiplication by 8, so the value cannot wrap around.
      if (value > (UINT64_MAX >> 3)) refuse();
      value = value * 8 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    } else if (c == ' ' || c == '\0') {
      // Blanks before the digits are skipped, and the first one after them ends the number:
      // "0000644" and a NUL give 0644, or 420. A field of blanks alone gives 0.
      if (digits) break;
    } else {
      refuse();
    }
  }
  return value;
}

// Sums the header's 512 bytes as unsigned values, with the checksum field itself (bytes 148 to
// 155) counted as eight spaces, or 256, because the sum was made before that field was filled in.
bool checksum_matches(const char* header) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < BLOCK; ++i)
    sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(header[i]);
  return sum == octal(header, 148, 8);
}

/// The member's path as folder parts inside the target; refuses an absolute path, "..", and
/// anything that is not a plain relative path.
std::vector<std::string> member_parts(std::string_view name) {
  if (name.empty() || name.front() == '/') refuse();
  std::vector<std::string> parts;
  std::size_t start = 0;
  // `<=` lets a name ending in "/" run one last round with an empty part, which is dropped.
  // "./lib//a/" gives {"lib", "a"}, and "./" gives no parts at all, so callers must handle an
  // empty result.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") refuse();
    for (const char c : part) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) refuse();
    }
    parts.emplace_back(part);
  }
  return parts;
}

/// Makes the folders of `parts` below `root` (all but the last part unless `whole`); each one
/// that exists must be a real folder, never a link.
fs::path make_folders(const fs::path& root, const std::vector<std::string>& parts, bool whole) {
  fs::path path = root;
  // With `whole` false, `parts` must not be empty, or the subtraction would wrap around;
  // `unpack_update_archive` checks this first.
  const std::size_t count = whole ? parts.size() : parts.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    path /= parts[i];
    if (::mkdir(path.c_str(), 0755) != 0) {
      // An existing folder is normal: "lib/" may have its own member before "lib/a" needs it.
      if (errno != EEXIST) refuse();
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) refuse();
    }
  }
  return path;
}

void write_member(gzFile archive, const fs::path& path, std::uint64_t size, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) refuse();  // a second member of the same name, or a folder there
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t left = size;
  while (left > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!read_exact(archive, buffer.data(), take)) refuse();
    std::size_t done = 0;
    while (done < take) {
      const ssize_t written = ::write(fd, buffer.data() + done, take - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw AppUpdateError("update_install_failed");
      }
      done += static_cast<std::size_t>(written);
    }
    left -= take;
  }
  // The umask may have removed bits from the mode given to `open`; this sets it exactly.
  if (::fchmod(fd, mode) != 0) throw AppUpdateError("update_install_failed");
}

void skip(gzFile archive, std::uint64_t size) {
  std::array<char, BLOCK> pad{};
  while (size > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, pad.size()));
    if (!read_exact(archive, pad.data(), take)) refuse();
    size -= take;
  }
}

}  // namespace

std::optional<InstallTarget> replaceable_install(const fs::path& executable) {
  if (executable.empty() || !executable.is_absolute()) return std::nullopt;
  const fs::path folder = executable.parent_path();
  const fs::path parent = folder.parent_path();
  // What the package manager installed is the package manager's to replace.
  const std::string text = folder.string();
  // The slash in "/usr/" keeps a folder such as "/usrlocal" from matching. A folder equal to its
  // parent is the root, which has no place beside it for staging.
  if (text == "/usr" || text.rfind("/usr/", 0) == 0 || folder == parent) return std::nullopt;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return std::nullopt;
  // The parent must be writable too, because the staging folder is made there and the switch
  // renames entries in it.
  if (::access(folder.c_str(), W_OK) != 0 || ::access(parent.c_str(), W_OK | X_OK) != 0) return std::nullopt;
  return InstallTarget{folder, executable.filename().string()};
}

// Unpacks into an existing folder. A throw leaves the members written so far behind, so the caller
// has to remove `into`, as `stage_update` does.
void unpack_update_archive(const fs::path& archive, const fs::path& into) {
  const int fd = ::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) refuse();
  GzFile gz;
  gz.file = gzdopen(fd, "rb");
  if (gz.file == nullptr) {
    ::close(fd);
    refuse();
  }
  std::uint64_t unpacked = 0;
  std::size_t members = 0;
  std::array<char, BLOCK> header{};
  while (true) {
    if (!read_exact(gz.file, header.data(), BLOCK)) refuse();  // no end blocks
    // The first all-zero block ends the archive; nothing after it is read.
    if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) break;
    if (!checksum_matches(header.data()) || field(header.data(), 257, 5) != "ustar") refuse();
    if (++members > UPDATE_MAX_MEMBERS) refuse();
    const std::uint64_t size = octal(header.data(), 124, 12);
    const char type = header[156];
    std::string name(field(header.data(), 0, 100));
    if (const std::string_view prefix = field(header.data(), 345, 155); !prefix.empty())
      name = std::string(prefix) + "/" + name;
    // Runs on the joined prefix and name, so a ".." in either is refused.
    const std::vector<std::string> parts = member_parts(name);
    // Drops setuid, setgid, sticky and the write bits of group and others, and keeps the owner
    // able to read and write: 04755 becomes 0755, 0666 and 0444 both become 0644.
    const auto mode = static_cast<mode_t>((octal(header.data(), 100, 8) & 0755) | 0600);
    if (type == '5') {
      if (size != 0) refuse();
      if (!parts.empty()) make_folders(into, parts, true);
    } else if (type == '0' || type == '\0') {
      if (parts.empty()) refuse();
      unpacked += size;
      // Tested on the size the header announces, before any byte of the member is written.
      if (unpacked > UPDATE_MAX_UNPACKED_BYTES) refuse();
      const fs::path path = make_folders(into, parts, false) / parts.back();
      write_member(gz.file, path, size, mode);
    } else {
      // Links, devices, FIFOs and extended headers have no place in a release archive.
      refuse();
    }
    // Member data is padded to whole blocks: 700 bytes leave a rest of 188, so 324 are skipped.
    // Without this the next header would be read from the wrong place.
    if (const std::uint64_t rest = size % BLOCK; rest != 0) skip(gz.file, BLOCK - rest);
  }
}

StagedUpdate stage_update(const fs::path& archive, const InstallTarget& target) {
  // Staging beside the program folder, as "/opt/.app.update-XXXXXX" for "/opt/app", because a
  // rename cannot cross file systems. `mkdtemp` replaces the X's in place, so `pattern` holds the
  // real name afterwards.
  std::string pattern = (target.program_folder.parent_path() /
                         ("." + target.program_folder.filename().string() + ".update-XXXXXX"))
                            .string();
  if (::mkdtemp(pattern.data()) == nullptr) throw AppUpdateError("update_install_failed");
  StagedUpdate staged{target, fs::path(pattern)};
  try {
    unpack_update_archive(archive, staged.staging_folder);
    struct stat info {};
    const fs::path executable = staged.staging_folder / target.executable_name;
    // The program must lie at the top of the archive under its present name, as a regular file its
    // owner can execute; `lstat` does not follow a link there.
    if (::lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0)
      throw AppUpdateError("update_archive_invalid");
    // The new folder takes the old one's permissions (mkdtemp made it 0700).
    if (::stat(target.program_folder.c_str(), &info) == 0)
      (void)::chmod(staged.staging_folder.c_str(), info.st_mode & 07777);
  } catch (...) {
    discard_staged_update(staged);
    throw;
  }
  return staged;
}

void switch_to_update(const StagedUpdate& staged) {
  const fs::path& program = staged.target.program_folder;
  // The exchange is one atomic step, so the program's path names a complete install at every
  // moment. The fallback below has a short gap between its two renames.
  if (::renameat2(AT_FDCWD, staged.staging_folder.c_str(), AT_FDCWD, program.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) throw AppUpdateError("update_install_failed");
    // A file system without the exchange: two renames, the old install put back on failure.
    const fs::path old = staged.staging_folder.string() + ".old";
    if (::rename(program.c_str(), old.c_str()) != 0) throw AppUpdateError("update_install_failed");
    if (::rename(staged.staging_folder.c_str(), program.c_str()) != 0) {
      (void)::rename(old.c_str(), program.c_str());
      throw AppUpdateError("update_install_failed");
    }
    std::error_code ignored;
    fs::remove_all(old, ignored);
    return;
  }
  // The staging name now holds the old install.
  std::error_code ignored;
  // The update is already in place, so a failure to delete the old install is ignored.
  fs::remove_all(staged.staging_folder, ignored);
}

// Swallows removal errors, so the `catch` in `stage_update` rethrows the original failure. A
// folder that is already gone is no error either.
void discard_staged_update(const StagedUpdate& staged) {
  std::error_code ignored;
  if (!staged.staging_folder.empty()) fs::remove_all(staged.staging_folder, ignored);
}

}  // namespace vt::services
