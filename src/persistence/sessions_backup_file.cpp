// SPDX-License-Identifier: MIT
#include "persistence/sessions_backup_file.h"

#include <algorithm>

#include "persistence/playback_session_repository.h"

namespace vt::persistence {

namespace {

// Writes backup files and reads them back through a chain of checks, giving failures as a result
// with a reason. Reading goes from the bounded file read to parse_backup_text, which checks the
// raw text and parses it, and then to checked_sessions_backup, which checks the shape. Text
// already in memory enters at parse_sessions_backup and passes the same last two steps. The
// general read_backup_file stops before the shape check, so its callers must check the shape
// themselves.
SessionsBackupFileResult refused(std::string why) { return {std::nullopt, std::move(why)}; }

SessionsBackupFileResult checked_sessions_backup(Record parsed) {
  if (!parsed.is_object()) return refused("backup is not a JSON object");
  const Record* format = find_value(parsed, "format");
  // The type test has to come before get, which throws when the value is not a string.
  if (format == nullptr || !format->is_string() || format->get<std::string>() != SESSIONS_BACKUP_FORMAT) {
    return refused("backup has no sessions format tag");
  }
  const Record* sessions = find_value(parsed, "sessions");
  if (sessions == nullptr || !sessions->is_array()) return refused("backup has no list of sessions");
  return {std::move(parsed), {}};
}

}  // namespace

SessionsBackupFileResult write_backup_file(const std::filesystem::path& path, const Record& document,
                                           const platform::WriteFaultHook& hook) {
  // The whole text is built before the file is touched. Invalid UTF-8 is replaced in the text
  // only; the record returned on success is the caller's own, without that change.
  const std::string text = document.dump(2, ' ', false, Record::error_handler_t::replace);
  try {
    platform::write_file_atomically(path, text, 0600, hook);
  } catch (const std::exception& e) {
    return refused(e.what());
  }
  return {document, {}};
}

SessionsBackupFileResult write_sessions_backup_file(const std::filesystem::path& path, const Record& backup,
                                                    const platform::WriteFaultHook& hook) {
  return write_backup_file(path, backup, hook);
}

BackupFileRead parse_backup_text(std::string_view text) {
  const auto bad = [](std::string why) { return BackupFileRead{std::nullopt, std::move(why), true}; };
  // The JSON reader would skip a byte-order mark silently; a backup this program wrote has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return bad("backup starts with a byte-order mark");
  // The depth is measured on the raw text, so deeply nested input is turned away before the parser
  // sees it. A depth of 64 passes and 65 is refused.
  if (json_nesting_depth(text) > MAX_SESSIONS_BACKUP_DEPTH) return bad("backup nests too deeply");
  auto parsed = parse_record(text);
  if (!parsed) return bad("backup is not JSON");
  return {std::move(parsed), {}, false};
}

BackupFileRead read_backup_file(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                const OpenedHook& opened) {
  ReadError error;
  const auto text = read_bounded_file(path, static_cast<std::size_t>(max_bytes), error, opened);
  if (!text) {
    // Being too large says something about the content, so content_error is true. The other read
    // failures say nothing about it and leave the flag false.
    if (error.failure == ReadFailure::TooLarge) return {std::nullopt, "file is too large for a backup", true};
    return {std::nullopt, "cannot read " + error.message, false};
  }
  return parse_backup_text(*text);
}

SessionsBackupFileResult read_sessions_backup_file(const std::filesystem::path& path,
                                                   const OpenedHook& opened) {
  const BackupFileRead read = read_backup_file(path, MAX_SESSIONS_BACKUP_BYTES, opened);
  // The sessions result has no content_error field, so just the reason is passed on. A caller that
  // needs the difference must use read_backup_file.
  if (!read.value) return refused(read.error);
  return checked_sessions_backup(*read.value);
}

SessionsBackupFileResult parse_sessions_backup(std::string_view text) {
  BackupFileRead read = parse_backup_text(text);
  if (!read.value) return refused(std::move(read.error));
  return checked_sessions_backup(std::move(*read.value));
}

}  // namespace vt::persistence
