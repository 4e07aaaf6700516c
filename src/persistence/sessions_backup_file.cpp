// SPDX-License-Identifier: MIT
#include "persistence/sessions_backup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "persistence/playback_sessions.h"

namespace vt::persistence {

namespace {

SessionsBackupFileResult refused(std::string why) { return {std::nullopt, std::move(why)}; }

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// How deeply arrays and objects nest, strings skipped. Deeper backups are refused before they
/// are parsed: copying and writing a record recurse once per level.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

SessionsBackupFileResult write_sessions_backup_file(const std::filesystem::path& path, const Record& backup) {
  const std::string text = backup.dump(2, ' ', false, Record::error_handler_t::replace) + "\n";
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return refused("cannot create " + temp.string() + ": " + std::strerror(errno));
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  const int write_errno = errno;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(temp, ec);
    return refused("cannot write " + temp.string() + ": " + std::strerror(written ? errno : write_errno));
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return refused("cannot replace " + path.string() + ": " + ec.message());
  }
  return {backup, {}};
}

SessionsBackupFileResult read_sessions_backup_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return refused("cannot read " + path.string() + ": " + ec.message());
  if (size > MAX_SESSIONS_BACKUP_BYTES) return refused("file is too large for a sessions backup");
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused("cannot open " + path.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return refused("cannot read " + path.string());
  return parse_sessions_backup(text);
}

SessionsBackupFileResult parse_sessions_backup(std::string_view text) {
  // The JSON reader would skip a byte-order mark silently; a backup this program wrote has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return refused("backup starts with a byte-order mark");
  if (nesting_depth(text) > MAX_SESSIONS_BACKUP_DEPTH) return refused("backup nests too deeply");
  auto parsed = parse_record(text);
  if (!parsed) return refused("backup is not JSON");
  if (!parsed->is_object()) return refused("backup is not a JSON object");
  const Record* format = find_value(*parsed, "format");
  if (format == nullptr || !format->is_string() || format->get<std::string>() != SESSIONS_BACKUP_FORMAT) {
    return refused("backup has no sessions format tag");
  }
  const Record* version = find_value(*parsed, "format_version");
  if (version == nullptr || !version->is_number_integer() || version->get<std::int64_t>() != SESSIONS_BACKUP_VERSION) {
    return refused("backup has an unsupported format version");
  }
  const Record* sessions = find_value(*parsed, "sessions");
  if (sessions == nullptr || !sessions->is_array()) return refused("backup has no list of sessions");
  return {std::move(*parsed), {}};
}

}  // namespace vt::persistence
