// SPDX-License-Identifier: MIT
// The database file is the user's alone: created private, narrowed when found wider, and never
// reached through a link planted at its path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/config.h"
#include "persistence/data_manager.h"
#include "persistence/sqlite_connection.h"
#include "support/temp_env.h"

using namespace vt::persistence;
namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

fs::path with_suffix(fs::path path, const char* suffix) { return path += suffix; }

struct DatabaseFileTest : ::testing::Test {
  vt::test::TempAppData app_data;
  fs::path db_path() const { return app_data.app_data_dir() / std::string(vt::config::APP_DB_FILE); }
  void make_folder() const { fs::create_directories(app_data.app_data_dir()); }
};

}  // namespace

TEST_F(DatabaseFileTest, ANewDatabaseAndItsJournalAreOnlyTheUsers) {
  const DataManager data;
  EXPECT_EQ(mode_of(db_path()), 0600);
  // The journal exists while a write is open; SQLite gives it the database's mode.
  Connection conn = Connection::open(db_path().string());
  conn.execute("INSERT INTO search_history (query, search_type, timestamp) VALUES ('q', 'videos', 't')");
  EXPECT_EQ(mode_of(with_suffix(db_path(), "-journal")), 0600);
}

TEST_F(DatabaseFileTest, AWiderDatabaseFileAndJournalsAreNarrowedAtStart) {
  make_folder();
  std::ofstream(db_path()).close();
  fs::permissions(db_path(), fs::perms(0666));
  const DataManager data;
  EXPECT_EQ(mode_of(db_path()), 0600);

  // Left-over journals are narrowed too; a file that is the user's only stays as it is.
  vt::test::TempDir dir;
  const fs::path path = dir.path() / "db.sqlite";
  for (const auto& [suffix, mode] :
       {std::pair{"", 0640}, {"-journal", 0644}, {"-wal", 0604}, {"-shm", 0400}}) {
    std::ofstream(with_suffix(path, suffix)).close();
    fs::permissions(with_suffix(path, suffix), fs::perms(mode));
  }
  make_database_file_private(path.string());
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_EQ(mode_of(with_suffix(path, "-journal")), 0600);
  EXPECT_EQ(mode_of(with_suffix(path, "-wal")), 0600);
  EXPECT_EQ(mode_of(with_suffix(path, "-shm")), 0400);
}

TEST_F(DatabaseFileTest, ALinkPlantedAtTheDatabasePathIsNeverFollowed) {
  make_folder();
  vt::test::TempDir elsewhere;
  const fs::path missing_target = elsewhere.path() / "created-through-the-link.sqlite";
  fs::create_symlink(missing_target, db_path());
  EXPECT_THROW(DataManager{}, vt::Error);
  EXPECT_FALSE(fs::exists(missing_target));

  const fs::path victim = elsewhere.write_file("victim.sqlite", "precious");
  fs::permissions(victim, fs::perms(0644));
  fs::remove(db_path());
  fs::create_symlink(victim, db_path());
  EXPECT_THROW(DataManager{}, vt::Error);
  EXPECT_THROW((void)Connection::open(db_path().string()), DatabaseError);
  EXPECT_EQ(vt::test::read_file(victim), "precious");
  EXPECT_EQ(mode_of(victim), 0644u);  // not narrowed through the link either

  // A link at a journal's path is refused as well.
  fs::remove(db_path());
  fs::create_symlink(victim, with_suffix(db_path(), "-journal"));
  EXPECT_THROW(DataManager{}, vt::Error);
  EXPECT_EQ(vt::test::read_file(victim), "precious");
  EXPECT_EQ(mode_of(victim), 0644u);
}
