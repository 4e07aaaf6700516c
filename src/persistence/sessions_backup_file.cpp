// SPDX-License-Identifier: MIT
#include "persistence/sessions_backup_file.h"

#include <algorithm>

#include "persistence/playback_session_repository.h"

namespace vt::persistence {

namespace {

SessionsBackupFileResult refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

SessionsBackupFileResult write_sessions_backup_file(const std::filesystem::path& path, const Record& backup,
                                                    const platform::WriteFaultHook& hook) {
  const std::string text = backup.dump(2, ' ', false, Record::error_handler_t::replace) + "\n";
  try {
    platform::write_file_atomically(path, text, 0600, hook);
  } catch (const std::exception& e) {
    return refused(e.what());
  }
  return {backup, {}};
}

SessionsBackupFileResult read_sessions_backup_file(const std::filesystem::path& path,
                                                   const OpenedHook& opened) {
  ReadError error;
  const auto text = read_bounded_file(path, MAX_SESSIONS_BACKUP_BYTES, error, opened);
  if (!text) {
    return refused(error.failure == ReadFailure::TooLarge ? "file is too large for a sessions backup"
                                                          : "cannot read " + error.message);
  }
  return parse_sessions_backup(*text);
}

SessionsBackupFileResult parse_sessions_backup(std::string_view text) {
  // The JSON reader would skip a byte-order mark silently; a backup this program wrote has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return refused("backup starts with a byte-order mark");
  if (json_nesting_depth(text) > MAX_SESSIONS_BACKUP_DEPTH) return refused("backup nests too deeply");
  auto parsed = parse_record(text);
  if (!parsed) return refused("backup is not JSON");
  if (!parsed->is_object()) return refused("backup is not a JSON object");
  const Record* format = find_value(*parsed, "format");
  if (format == nullptr || !format->is_string() || format->get<std::string>() != SESSIONS_BACKUP_FORMAT) {
    return refused("backup has no sessions format tag");
  }
  const Record* sessions = find_value(*parsed, "sessions");
  if (sessions == nullptr || !sessions->is_array()) return refused("backup has no list of sessions");
  return {std::move(*parsed), {}};
}

}  // namespace vt::persistence
