// SPDX-License-Identifier: MIT
// Any file content through the sessions backup reader and, when it is accepted, the import into
// a real database: nothing may crash, the session bound holds, and every stored payload reads
// back as a record.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "persistence/playback_session_repository.h"
#include "persistence/sessions_backup_file.h"

namespace {

using namespace vt::persistence;

void check(bool condition) {
  if (!condition) std::abort();
}

struct FuzzDatabase {
  std::string path;
  DatabaseHandle handle;
  PlaybackSessionRepository sessions;
  FuzzDatabase()
      : path(make_path()),
        handle([this] { return Connection::open(path); }, vt::system_clock()),
        sessions(handle) {
    Connection conn = Connection::open(path);
    conn.execute(
        "CREATE TABLE IF NOT EXISTS playback_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "name TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, payload TEXT NOT "
        "NULL)");
  }
  // The runner names a scratch folder it removes after the run (libFuzzer's timed exit skips
  // every clean-up of ours); run by hand, a fresh temporary folder is made.
  static std::string make_path() {
    if (const char* scratch = std::getenv("VT_FUZZ_SCRATCH_DIR"); scratch != nullptr && *scratch != '\0') {
      std::filesystem::create_directories(scratch);
      char dir[PATH_MAX];
      check(std::snprintf(dir, sizeof dir, "%s/sessions-XXXXXX", scratch) < static_cast<int>(sizeof dir));
      check(mkdtemp(dir) != nullptr);
      return std::string(dir) + "/fuzz.sqlite";
    }
    char dir[] = "/tmp/vt-fuzz-sessions-XXXXXX";
    check(mkdtemp(dir) != nullptr);
    return std::string(dir) + "/fuzz.sqlite";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzDatabase db;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SessionsBackupFileResult result = parse_sessions_backup(text);
  check(result.backup.has_value() == result.error.empty());
  if (!result.backup) return 0;
  const SessionsImport imported = db.sessions.import_backup(*result.backup);
  check(imported.kept >= 0 && imported.kept <= 100 && imported.kept <= imported.imported);
  const auto stored = db.sessions.get_all();
  check(stored.size() <= 100);
  for (const auto& session : stored) check(session["payload"].is_object());
  return 0;
}
