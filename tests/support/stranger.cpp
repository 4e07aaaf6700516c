// SPDX-License-Identifier: MIT
#include "support/stranger.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace vt::test {

namespace {

// The kernel's form of an access-control list (linux/posix_acl_xattr.h), little-endian: a version
// word, then entries of a tag, permissions and an id, sorted by tag, then by id.
constexpr const char* ACL_NAME = "system.posix_acl_access";
constexpr std::uint32_t ACL_VERSION = 2;
// The tag numbers rise in the order the kernel wants the entries, so sorting by number is enough.
constexpr std::uint16_t TAG_USER_OBJ = 0x01;
constexpr std::uint16_t TAG_USER = 0x02;
constexpr std::uint16_t TAG_GROUP_OBJ = 0x04;
constexpr std::uint16_t TAG_GROUP = 0x08;
constexpr std::uint16_t TAG_MASK = 0x10;
constexpr std::uint16_t TAG_OTHER = 0x20;
// Stands in entries whose tag carries no id. As an id to keep clear of, it excludes nothing, being
// outside the range random_unused_id draws from.
constexpr std::uint32_t NO_ID = 0xffffffffu;

struct AclEntry {
  std::uint16_t tag = 0;
  std::uint16_t permissions = 0;
  std::uint32_t id = NO_ID;
};

// Goes from the highest byte down, so the first byte ends up lowest: 02 00 00 00 reads as 2. The
// result holds at most 4 bytes.
std::uint32_t read_le(const unsigned char* at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// The reverse of read_le, appending the lowest byte first: 0x0102 in two bytes becomes 02 01.
void write_le(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

/// Whether a process has `id` among its real, effective, saved or file-system user or group ids.
bool process_has_id(const fs::path& status_file, uid_t id) {
  std::ifstream status(status_file);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0 && line.rfind("Gid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    for (unsigned long value = 0; ids >> value;) {
      if (value == id) return true;
    }
  }
  return false;
}

// Draws until an id passes unused_id, and throws after 100 failed tries. The numbers stay positive
// as signed 32-bit values, and random ones make it unlikely that two runs side by side settle on
// the same user.
uid_t random_unused_id(uid_t besides) {
  std::random_device source;
  std::uniform_int_distribution<std::uint32_t> numbers(0x40000000u, 0x7ffffffeu);
  for (int tries = 0; tries < 100; ++tries) {
    const uid_t id = numbers(source);
    if (id != besides && unused_id(id)) return id;
  }
  throw std::runtime_error("no unused uid found for the tests' other user");
}

uid_t pick_stranger() {
  // An id handed down in the environment is used only when the whole text is a number between
  // root's 0 and NO_ID, both excluded. Text such as "12x", or a number too large, falls through to
  // a random draw.
  if (const char* named = std::getenv("VT_STRANGER_UID"); named != nullptr && *named != '\0') {
    char* end = nullptr;
    const unsigned long value = std::strtoul(named, &end, 10);
    // The run's own tests run as it, so only the accounts and groups are looked at again.
    if (end != nullptr && *end == '\0' && value > 0 && value < NO_ID && ::getpwuid(value) == nullptr &&
        ::getgrgid(value) == nullptr)
      return static_cast<uid_t>(value);
  }
  return random_unused_id(NO_ID);
}

/// Whether the stranger may search `folder`, tried as the stranger.
std::string stranger_can_search(const fs::path& folder) {
  // access() judges by the real ids, which as_stranger has changed along with the effective ones.
  // An empty result means yes; otherwise the text says why not.
  const int searched = as_stranger([&folder] { return ::access(folder.c_str(), X_OK) == 0 ? 0 : 1; });
  if (searched == 0) return {};
  if (searched < 0) return "cannot act as the tests' other user";
  return "the temporary folder " + folder.string() + " is closed to the tests' other user (uid " +
         std::to_string(stranger_uid()) + ")";
}

}  // namespace

// Runs `act` in a forked child, so what it changes in memory is lost to the caller and only its
// exit status comes back. 255 is kept for a failed change of user, leaving `act` 0 to 254; -1
// means that the fork or the change failed, or that the child did not exit normally.
int as_stranger(const std::function<int()>& act) {
  // Asked for before the fork: an id first picked in the child would be lost with it, and the
  // parent could later pick another.
  const uid_t stranger = stranger_uid();
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The groups go first and the user last, since giving up root's user id also gives up the
    // right to change groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(stranger, stranger, stranger) != 0 ||
        ::setresuid(stranger, stranger, stranger) != 0)
      ::_exit(255);
    ::_exit(act());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// An id belongs to a table's range from `first` up to, not including, first + count:
// "user:100000:65536" covers 100000 to 165535. Lines of another form are passed over.
bool subordinate_id(uid_t id, const std::vector<fs::path>& tables) {
  for (const fs::path& table : tables) {
    std::ifstream lines(table);
    for (std::string line; std::getline(lines, line);) {
      // owner:first:count
      const std::size_t first_at = line.find(':') + 1;
      // A colon that is not found gives npos, and npos + 1 wraps to 0, so 0 means "missing" for
      // both positions.
      const std::size_t count_at = first_at == 0 ? std::string::npos : line.find(':', first_at) + 1;
      if (first_at == 0 || count_at == 0) continue;
      const std::string first_text = line.substr(first_at, count_at - 1 - first_at);
      const std::string count_text = line.substr(count_at);
      // At most 19 digits, which fit an unsigned long long, so std::stoull cannot throw.
      const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 20 && text.find_first_not_of("0123456789") == std::string::npos;
      };
      if (!digits(first_text) || !digits(count_text)) continue;
      const unsigned long long first = std::stoull(first_text);
      // Subtracting rather than adding `first` and the count keeps a huge count from overflowing.
      if (id >= first && id - first < std::stoull(count_text)) return true;
    }
  }
  return false;
}

// The id must be free as a user and as a group, because as_stranger takes it for both.
bool unused_id(uid_t id) {
  if (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr ||
      subordinate_id(id, {"/etc/subuid", "/etc/subgid"}))
    return false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (process_has_id(entry.path() / "status", id)) return false;
  }
  return true;
}

uid_t stranger_uid() {
  // Picked at the first call and kept for the life of the process, so the access granted and the
  // children that use it agree on one id.
  static const uid_t id = pick_stranger();
  return id;
}

uid_t unused_uid_besides_the_stranger() { return random_unused_id(stranger_uid()); }

// Rewrites the whole access-control list of the open file with one entry for the stranger, keeping
// the other users' and groups' entries. Returns an empty string on success, otherwise the reason.
std::string grant_to_stranger(int fd, unsigned permissions) {
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::string("cannot read what is to be shared: ") + std::strerror(errno);
  std::vector<AclEntry> entries;
  const ssize_t needed = ::fgetxattr(fd, ACL_NAME, nullptr, 0);
  std::string stored(needed > 0 ? static_cast<std::size_t>(needed) : 0, '\0');
  const ssize_t size = needed > 0 ? ::fgetxattr(fd, ACL_NAME, stored.data(), stored.size()) : needed;
  if (size >= 0) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
    // A 4-byte version and 8 bytes an entry: three entries make 28 bytes.
    if (size < 4 || read_le(bytes, 4) != ACL_VERSION || (size - 4) % 8 != 0)
      return "an access-control list of an unknown form is there";
    for (ssize_t at = 4; at < size; at += 8)
      entries.push_back({static_cast<std::uint16_t>(read_le(bytes + at, 2)),
                         static_cast<std::uint16_t>(read_le(bytes + at + 2, 2)), read_le(bytes + at + 4, 4)});
  } else if (errno == ENODATA) {
    // No list is stored, so the mode bits supply the three basic entries: 0750 gives 7, 5 and 0.
    entries = {{TAG_USER_OBJ, static_cast<std::uint16_t>((info.st_mode >> 6) & 7), NO_ID},
               {TAG_GROUP_OBJ, static_cast<std::uint16_t>((info.st_mode >> 3) & 7), NO_ID},
               {TAG_OTHER, static_cast<std::uint16_t>(info.st_mode & 7), NO_ID}};
  } else {
    return std::string("cannot read the access-control list: ") + std::strerror(errno);
  }
  const uid_t stranger = stranger_uid();
  // The stranger's old entry goes so that a repeated grant replaces it instead of adding a
  // duplicate; the mask is worked out anew below.
  std::erase_if(entries, [&](const AclEntry& entry) {
    return entry.tag == TAG_MASK || (entry.tag == TAG_USER && entry.id == stranger);
  });
  entries.push_back({TAG_USER, static_cast<std::uint16_t>(permissions & 7), stranger});
  // The mask lets every entry of the group class have what it names.
  std::uint16_t mask = 0;
  // With the group at 5 and the stranger at 1, the mask is 5. The owner's and the others' entries
  // are not subject to it.
  for (const AclEntry& entry : entries) {
    if (entry.tag == TAG_GROUP_OBJ || entry.tag == TAG_USER || entry.tag == TAG_GROUP)
      mask |= entry.permissions;
  }
  entries.push_back({TAG_MASK, mask, NO_ID});
  std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  std::string out;
  write_le(out, ACL_VERSION, 4);
  for (const AclEntry& entry : entries) {
    write_le(out, entry.tag, 2);
    write_le(out, entry.permissions, 2);
    write_le(out, entry.id, 4);
  }
  if (::fsetxattr(fd, ACL_NAME, out.data(), out.size(), 0) != 0)
    return std::string("cannot write the access-control list: ") + std::strerror(errno);
  return {};
}

// Walks down from the temporary folder to `folder`, granting search on each folder below the
// start, the last included. It stops at the first failure, and grants already made stay.
std::string let_stranger_reach(const fs::path& folder) {
  // The path is taken as written, never resolved: a link on the way is refused below, not
  // followed to wherever it points.
  std::error_code error;
  fs::path root = fs::absolute(fs::temp_directory_path(error), error).lexically_normal();
  if (error) return "the temporary folder cannot be read: " + error.message();
  // "/tmp/" becomes "/tmp", while "/" stays as it is.
  if (!root.has_filename() && root != root.root_path()) root = root.parent_path();
  const fs::path target = fs::absolute(folder, error).lexically_normal();
  if (error) return folder.string() + " cannot be read: " + error.message();
  // From /tmp, /tmp/a/b gives a/b, but /var/x gives ../var/x and is refused. The temporary folder
  // itself gives ".", for which nothing is granted.
  const fs::path below = target.lexically_relative(root);
  if (below.empty() || *below.begin() == "..")
    return folder.string() + " is not below the temporary folder " + root.string();
  // The temporary folder is only tried, never changed.
  if (std::string why = stranger_can_search(root); !why.empty()) return why;
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return "cannot open " + root.string() + ": " + std::strerror(errno);
  fs::path reached = root;
  std::string why;
  for (const fs::path& step : below) {
    if (step == "." || step.empty()) continue;
    reached /= step;
    // Opened relative to the folder already held, so renaming a parent meanwhile cannot lead the
    // walk elsewhere.
    const int next = ::openat(at, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(at);
    at = next;
    struct stat info {};
    if (at < 0 || ::fstat(at, &info) != 0) {
      why = "cannot open " + reached.string() + " without following a link: " + std::strerror(errno);
      break;
    }
    if (info.st_uid != ::geteuid()) {
      why = reached.string() + " is not the test's own folder";
      break;
    }
    // 1 is the execute bit: the stranger may pass through the folder but not list it.
    if (why = grant_to_stranger(at, 1); !why.empty()) {
      why = reached.string() + ": " + why;
      break;
    }
  }
  if (at >= 0) ::close(at);
  return why;
}

}  // namespace vt::test
