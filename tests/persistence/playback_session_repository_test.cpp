// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "persistence/sessions_backup_file.h"
#include "persistence_test_support.h"

using namespace vt::persistence;
using vt::Record;

namespace {

// Exercises stored playback sessions from saving and trimming through export, backup files and
// import. Calls under test go through data, while open() gives a separate connection for raw rows,
// bulk seeding and deliberately broken payloads. names() shows the list as callers get it, newest
// first, and table() shows the stored columns by id, for comparing before and after. Seeding,
// saving and importing share one test clock, and the order checks rely on it moving forward
// between calls. A bound of 100 stored sessions decides most of the expected counts.
struct SessionsTest : ::testing::Test, vt::test::DatabaseFixture {
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& s : data->get_playback_sessions()) out.push_back(s["name"]);
    return out;
  }
  std::vector<vt::persistence::SqlRow> table() {
    auto conn = open();
    return conn.execute("SELECT id, name, created_at, updated_at, payload FROM playback_sessions ORDER BY id")
        .rows;
  }
  /// Sessions "s0".."s<n-1>", each newer than the last, in one transaction.
  void seed_sessions(int n) {
    auto conn = open();
    auto insert = conn.prepare(
        "INSERT INTO playback_sessions (name, created_at, updated_at, payload) VALUES (?, ?, ?, '{}')");
    for (int i = 0; i < n; ++i) {
      const auto t = clock->timestamp();
      insert.run({"s" + std::to_string(i), t, t});
    }
    conn.commit();
  }
};

Record snapshot(const std::string& title) { return Record{{"current", {{"title", title}}}, {"version", 1}}; }

}  // namespace

// A name is cleaned before it is looked up, so two spellings that clean to the same text update
// one row. Blank and absent names are refused.
TEST_F(SessionsTest, SavingUpsertsByCleanedNameAndKeepsTheNewestHundred) {
  EXPECT_FALSE(data->save_playback_session("   ", snapshot("x")));
  EXPECT_FALSE(data->save_playback_session(std::nullopt, snapshot("x")));
  ASSERT_TRUE(data->save_playback_session("  Rock &amp; roll<br> mix ", snapshot("one")));
  ASSERT_TRUE(data->save_playback_session("Other", snapshot("two")));
  // The list is newest first, so back() is the first of the two saves. Saving that name again
  // below refreshes its update time and moves it to front().
  const auto first = data->get_playback_sessions().back();
  EXPECT_EQ(first["name"], "Rock & roll<br> mix");
  ASSERT_TRUE(data->save_playback_session("Rock &amp; roll<br> mix", snapshot("three")));
  const auto again = data->get_playback_sessions().front();
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["created_at"], first["created_at"]);
  // Times are compared as text, which works because the stored form runs from year down to second
  // with fixed widths.
  EXPECT_GT(again["updated_at"].get<std::string>(), first["updated_at"].get<std::string>());
  EXPECT_EQ(again["payload"], snapshot("three"));

  ASSERT_TRUE(data->clear_playback_sessions());
  // Seeding inserts through SQL and so skips the trim that a save does. The table stands exactly
  // at the bound, and the next save has to remove one row.
  seed_sessions(100);
  ASSERT_TRUE(data->save_playback_session("newest", snapshot("n")));
  const auto list = names();
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front(), "newest");
  EXPECT_EQ(list.back(), "s1");  // s0, the oldest, made room
  // With the clock set back, the new session is older than the 100 stored ones, so the trim after
  // the save removes that very session. The save still returns true: true does not promise that
  // the row is in the list afterwards.
  clock->set_seconds(1000000000);
  ASSERT_TRUE(data->save_playback_session("from the past", snapshot("p")));
  const auto after = names();
  EXPECT_EQ(after.size(), 100u);
  EXPECT_EQ(std::count(after.begin(), after.end(), "from the past"), 0);
}

TEST_F(SessionsTest, PruneListGetDeleteAndClear) {
  seed_sessions(25);
  // 25 rows are within the default bound, so nothing goes. Zero and negative limits also delete
  // nothing; they do not mean "keep none". A limit of 10 removes 25 - 10 = 15 and returns that
  // number.
  EXPECT_EQ(data->prune_playback_sessions(), 0);
  EXPECT_EQ(data->prune_playback_sessions(0), 0);
  EXPECT_EQ(data->prune_playback_sessions(-3), 0);
  EXPECT_EQ(data->prune_playback_sessions(10), 15);
  EXPECT_EQ(names().front(), "s24");
  const auto id = data->get_playback_sessions().front()["id"].get<std::int64_t>();
  EXPECT_EQ((*data->get_playback_session(id))["name"], "s24");
  EXPECT_EQ(data->get_playback_session(999), std::nullopt);
  // Delete reports whether a row was removed, so the second call with the same id gives false.
  // Clear differs: it returns true on an empty table too.
  EXPECT_TRUE(data->delete_playback_session(id));
  EXPECT_FALSE(data->delete_playback_session(id));
  {
    // The payload is broken through SQL because a save takes a Record and could not store this
    // text. The block closes the connection before data reads the table again.
    auto conn = open();
    conn.execute("UPDATE playback_sessions SET payload = 'not json'");
    conn.commit();
  }
  // An unreadable payload comes back as an empty object; the session stays in the list and the
  // read does not fail.
  EXPECT_EQ(data->get_playback_sessions().front()["payload"], Record::object());
  EXPECT_TRUE(data->clear_playback_sessions());
  EXPECT_TRUE(data->clear_playback_sessions());
  EXPECT_TRUE(data->get_playback_sessions().empty());
}

TEST_F(SessionsTest, BackupRoundTripsPayloadsByteForByte) {
  // With no sessions the export is still a complete backup, with its header fields and an empty
  // array.
  const Record empty = data->export_playback_sessions();
  EXPECT_EQ(empty["format"], "vellumtide.playback_sessions");
  EXPECT_EQ(empty["format_version"], 1);
  EXPECT_EQ(empty["app"], "Vellumtide");
  EXPECT_EQ(empty["sessions"], Record::array());
  ASSERT_TRUE(
      data->save_playback_session("A", Record::parse(R"({"z": [1, 2.5], "current": {"title": "Ünï"}})")));
  ASSERT_TRUE(data->save_playback_session("B", snapshot("b")));
  // Raw columns are compared, not parsed records, so a change in number format, text encoding, id
  // or time would show.
  const auto before = table();
  vt::test::TempDir dir;
  const auto path = dir.path() / "sessions.json";
  ASSERT_TRUE(write_sessions_backup_file(path, data->export_playback_sessions()).backup);
  const auto read = read_sessions_backup_file(path);
  ASSERT_TRUE(read.backup) << read.error;
  // Both names are still stored, so the import updates the two rows in place and counts them as
  // kept. The rows can only match because update times come from the backup and not from the
  // clock.
  EXPECT_EQ(data->import_playback_sessions(*read.backup), (SessionsImport{2, 2}));
  const auto after = table();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

TEST_F(SessionsTest, MalformedBackupsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(data->save_playback_session("Kept", snapshot("k")));
  const auto before = table();
  vt::test::TempDir dir;
  // Each text breaks one thing: no content, no JSON, a leading byte order mark, a top level that
  // is no object, a format in the wrong case or absent, sessions that are no array or absent. The
  // last has balanced brackets and is valid JSON, so its nesting depth is what gets it refused.
  const std::vector<std::string> bad = {
      "",
      "not json",
      "\xEF\xBB\xBF{\"format\": \"vellumtide.playback_sessions\", \"format_version\": 1, \"sessions\": []}",
      "[]",
      R"({"format": "Vellumtide.playback_sessions", "format_version": 1, "sessions": []})",
      R"({"format_version": 1, "sessions": []})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 1, "sessions": {"a": 1}})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 1})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 1, "sessions": [)" +
          std::string(100, '[') + std::string(100, ']') + "]}",
  };
  for (const auto& text : bad) {
    const auto path = dir.write_file("bad.json", text);
    const auto result = read_sessions_backup_file(path);
    EXPECT_FALSE(result.backup) << text;
    // A refusal carries a message as well as an absent backup, so a caller has something to show.
    EXPECT_FALSE(result.error.empty());
  }
  EXPECT_FALSE(read_sessions_backup_file(dir.path() / "missing.json").backup);
  // Records given directly: the same refusals at the import, with 0.
  for (const Record& record :
       {Record::array(), Record{{"format", "x"}, {"sessions", Record::array()}},
        Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::object()}},
        Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::array()}}}) {
    // The last record has the right format and an empty list. It is no malformed backup, yet it
    // gives the same all-zero result because there is nothing to import.
    EXPECT_EQ(data->import_playback_sessions(record), SessionsImport{});
  }
  EXPECT_EQ(table(), before);
}

TEST_F(SessionsTest, ImportSkipsUnusableElementsAndChecksTimes) {
  ASSERT_TRUE(data->save_playback_session("Existing", snapshot("old")));
  // Taken before the import as a lower limit: times that the import fills in itself must be later
  // than this.
  const std::string now = clock->timestamp();
  // Of the eight elements, three are unusable: a plain string, a blank name and a payload that is
  // an array. That leaves five, and the two named "Twice" share one row, so four are kept.
  const Record backup = Record::parse(R"({"format": "vellumtide.playback_sessions", "sessions": [
      "not a map",
      {"name": "   ", "payload": {}},
      {"name": "No payload", "payload": [1]},
      {"name": " Existing ", "created_at": "2001-01-01T00:00:00", "updated_at": "2001-01-02T00:00:00", "payload": {}},
      {"name": "Future", "created_at": "2999-01-01T00:00:00", "updated_at": "2999-01-01T00:00:00", "payload": {}},
      {"name": "Garbled", "created_at": [1], "updated_at": "yesterday", "payload": {"k": 1}},
      {"name": "Twice", "payload": {"n": 1}},
      {"name": "Twice", "payload": {"n": 2}}
  ]})");
  EXPECT_EQ(data->import_playback_sessions(backup), (SessionsImport{5, 4}));  // "Twice" counts twice
  const auto sessions = data->get_playback_sessions();
  ASSERT_EQ(sessions.size(), 4u);
  for (const auto& s : sessions) {
    if (s["name"] == "Existing") {
      // The padded name " Existing " cleans to the stored one and updates that row. A valid past
      // time is taken over even though it is older than the row's own.
      EXPECT_EQ(s["updated_at"], "2001-01-02T00:00:00");
      EXPECT_NE(s["created_at"], "2001-01-01T00:00:00");  // an existing session keeps its creation time
    } else {
      // Future, unreadable and absent update times are all replaced by the time of the import,
      // which lies between now and the clock's present reading.
      EXPECT_LE(s["updated_at"].get<std::string>(), clock->timestamp());
      EXPECT_GT(s["updated_at"].get<std::string>(), now);
    }
    if (s["name"] == "Twice") {
      // Elements are applied in backup order, so the later of two equal names sets the payload.
      EXPECT_EQ(s["payload"], (Record{{"n", 2}}));
    }
  }
}

// An import of far-future sessions must not silently push the user's own sessions out.
TEST_F(SessionsTest, ImportReportsOnlySessionsThatWereKept) {
  // 99 rows leave one free place under the bound of 100, and the backup brings four new names.
  seed_sessions(99);
  Record backup = Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::array()}};
  for (int i = 0; i < 3; ++i) {
    // The index becomes the last digit of the seconds, so this form gives valid times only for
    // indexes below 10.
    backup["sessions"].push_back(Record{{"name", "old" + std::to_string(i)},
                                        {"created_at", "1999-01-01T00:00:00"},
                                        {"updated_at", "1999-01-01T00:00:0" + std::to_string(i)},
                                        {"payload", Record::object()}});
  }
  backup["sessions"].push_back(
      Record{{"name", "future"}, {"updated_at", "9999-12-31T23:59:59"}, {"payload", Record::object()}});
  // One place was free: the first imported session takes it, the rest are not kept.
  EXPECT_EQ(data->import_playback_sessions(backup), (SessionsImport{4, 1, 3}));
  const auto list = names();
  EXPECT_EQ(list.size(), 100u);
  // The oldest stored session must survive. Places go by backup order and not by time: old0 gets
  // the free one although its date is the earliest, and "future" comes too late in the list.
  EXPECT_EQ(std::count(list.begin(), list.end(), "s0"), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), "old0"), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), "future"), 0);
}

namespace {

// Builds a backup of count sessions named prefix0, prefix1 and so on. With a null updated_at the
// key is left out altogether, so the import has to supply the time.
Record backup_of(int count, const std::string& prefix, const char* updated_at = nullptr) {
  Record backup = Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::array()}};
  for (int i = 0; i < count; ++i) {
    Record element{{"name", prefix + std::to_string(i)}, {"payload", Record::object()}};
    if (updated_at != nullptr) element["updated_at"] = updated_at;
    backup["sessions"].push_back(std::move(element));
  }
  return backup;
}

}  // namespace

// Undated imports count as newest; the trim would otherwise delete the user's own sessions.
TEST_F(SessionsTest, ImportsNeverEvictTheUsersSessions) {
  // expected holds the usable elements, those kept, and those left out for lack of room.
  struct Case {
    int stored;
    Record backup;
    SessionsImport expected;
  };
  // With 5 stored, 95 places are free, so 100 undated elements split into 95 kept and 5 left out.
  // The entry with 150 must stay last, because the checks after the loop read the rows it leaves.
  const Case cases[] = {
      {5, backup_of(100, "undated"), {100, 95, 5}},
      {100,
       backup_of(5, "older", "2001-01-01T00:00:00"),
       {5, 0, 5}},  // valid, nothing kept: no "invalid backup", and the full list is the reason
      {100, backup_of(5, "undated"), {5, 0, 5}},
      {0, backup_of(150, "n"), {150, 100, 50}},  // stops storing after what the bound allows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " stored, " + std::to_string(c.backup["sessions"].size()) +
                 " imported");
    (void)data->clear_playback_sessions();
    seed_sessions(c.stored);
    EXPECT_EQ(data->import_playback_sessions(c.backup), c.expected);
    const auto list = names();
    // The list holds stored plus kept, at most 100. The explicit template argument lets std::min
    // take operands of different integer types.
    EXPECT_EQ(list.size(), static_cast<std::size_t>(std::min<std::int64_t>(100, c.stored + c.expected.kept)));
    for (int i = 0; i < c.stored; ++i) {
      EXPECT_EQ(std::count(list.begin(), list.end(), "s" + std::to_string(i)), 1) << "s" << i;
    }
  }
  // Of a backup larger than the bound, the first sessions in its order are the ones stored.
  const auto list = names();
  // Numbering starts at 0, so n99 is the hundredth element and the last one to fit.
  EXPECT_EQ(std::count(list.begin(), list.end(), "n99"), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), "n100"), 0);
}

TEST_F(SessionsTest, AnyFormatVersionIsImported) {
  vt::test::TempDir dir;
  // Each fragment brings its own trailing comma, so the empty one, with no version at all, still
  // gives valid JSON.
  for (const std::string version :
       {R"("format_version": 2,)", R"("format_version": "1",)", R"("format_version": null,)", ""}) {
    const std::string text = R"({"format": "vellumtide.playback_sessions", )" + version +
                             R"( "sessions": [{"name": "S", "payload": {}}]})";
    const auto read = read_sessions_backup_file(dir.write_file("backup.json", text));
    ASSERT_TRUE(read.backup) << text << ": " << read.error;
    // The name is the same in each pass, so from the second on the import updates an existing row.
    // An update counts as kept, just like a new row.
    EXPECT_EQ(data->import_playback_sessions(*read.backup), (SessionsImport{1, 1})) << text;
  }
}

// Imported names are cleaned as a save cleans them; white space is Unicode white space.
TEST_F(SessionsTest, SavedAndImportedNamesAreCleanedAlike) {
  // Built by length, because a string made from a "\0" literal would end at the zero and be empty.
  const std::string nul(1, '\0');
  struct Case {
    std::string raw;
    std::string stored;  // empty: refused
  };
  const Case cases[] = {
      {"\u00a0Rock &amp; roll" + nul + " mix\u3000", "Rock & roll mix"},
      {"\u00a0", ""},
      {"\u3000 \u2003", ""},
      {nul, ""},
      {std::string(250, 'x'), std::string(200, 'x')},
      {[] {
         // A loop is needed because the string constructor repeats a single char, and this
         // character takes two bytes in UTF-8.
         std::string s;
         for (int i = 0; i < 250; ++i) s += "\u00e9";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\u00e9";
         return s;
       }()},
      {std::string(199, 'y') + "\u00a0z", std::string(199, 'y')},  // cut, then trimmed again
      // One line, without controls, terminal sequences or direction marks.
      {"Late\a\x1b[2J show\u202E\u2066\nnight\r\n\tout", "Late show night out"},
      {"\a\x1b[31m\u202E\n\u2069 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The same raw name goes through the cleaning function, a save and an import, with the table
    // cleared in between so each path must store the name itself.
    EXPECT_EQ(clean_session_name(c.raw), c.stored);
    (void)data->clear_playback_sessions();
    EXPECT_EQ(data->save_playback_session(c.raw, snapshot("s")), !c.stored.empty());
    EXPECT_EQ(names(), c.stored.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.stored});
    (void)data->clear_playback_sessions();
    const Record backup{
        {"format", "vellumtide.playback_sessions"},
        {"sessions", Record::array({Record{{"name", c.raw}, {"payload", Record::object()}}})}};
    // A name that cleans to nothing makes the element unusable, so it is missing from both counts
    // and not merely from the kept one.
    const std::int64_t n = c.stored.empty() ? 0 : 1;
    EXPECT_EQ(data->import_playback_sessions(backup), (SessionsImport{n, n}));
    EXPECT_EQ(names(), c.stored.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.stored});
  }
}

// Names in a backup file come in as one line of text: nothing of a bell, a screen clear, a
// direction mark or a line feed is stored, shown or read; a name of nothing else is no name.
TEST_F(SessionsTest, ImportedNamesFromAFileLoseTheirHiddenCharacters) {
  vt::test::TempDir dir;
  Record sessions = Record::array();
  // The fourth name consists of a terminal sequence, a bell and a direction mark. Nothing is left
  // of it, so three of the four elements are imported.
  for (const std::string name :
       {"Road\a trip\x1b[2J", "\u202Eyalp\u2066 list", "two\nlines", "\a\x1b]0;x\a\u202E"})
    sessions.push_back(Record{{"name", name}, {"payload", Record::object()}});
  // JSON carries control characters as escapes, so they are harmless text in the file and become
  // real characters on parsing. The cleaning therefore has to work on the parsed name.
  const auto path = dir.write_file(
      "sessions.json", Record{{"format", "vellumtide.playback_sessions"}, {"sessions", sessions}}.dump());
  const auto read = read_sessions_backup_file(path);
  ASSERT_TRUE(read.backup) << read.error;
  EXPECT_EQ(data->import_playback_sessions(*read.backup), (SessionsImport{3, 3}));
  std::vector<std::string> stored = names();
  // Sorted so that the check depends on the names alone and not on the order of their times.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"Road trip", "two lines", "yalp list"}));
}

// A backup is opened once, without following a link or waiting on a FIFO, and only a regular
// file within the size bound is read, from that one descriptor.
TEST_F(SessionsTest, BackupReadsRefuseWhatIsNoPlainFile) {
  vt::test::TempDir dir;
  // The content is a good backup, so the link below can only be refused for being a link.
  const std::string valid = R"({"format": "vellumtide.playback_sessions", "sessions": []})";
  const auto real = dir.write_file("real.json", valid);
  const auto link = dir.path() / "link.json";
  std::filesystem::create_symlink(real, link);
  const auto fifo = dir.path() / "fifo.json";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = dir.path() / "huge.json";
  // resize_file needs an existing file, hence the empty one made first. One byte over the bound is
  // the smallest size that must be refused.
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, MAX_SESSIONS_BACKUP_BYTES + 1);  // sparse: no disk used
  // /dev/zero never reaches an end, so a reader that went by content alone would not finish.
  for (const std::filesystem::path& path : {link, fifo, std::filesystem::path("/dev/zero"), huge}) {
    const auto result = read_sessions_backup_file(path);
    EXPECT_FALSE(result.backup) << path;
    EXPECT_FALSE(result.error.empty());
  }
  EXPECT_NE(read_sessions_backup_file(huge).error.find("too large"), std::string::npos);
  // The link's target reads well under its own path, which shows that the refusals above are not
  // caused by the content.
  EXPECT_TRUE(read_sessions_backup_file(real).backup);
}

TEST_F(SessionsTest, ABackupSwappedForALinkWhileBeingReadIsReadAsOpened) {
  vt::test::TempDir dir;
  const auto path =
      dir.write_file("backup.json", R"({"format": "vellumtide.playback_sessions", "sessions": []})");
  const auto other = dir.write_file("other.json", "not a backup");
  // The callback runs once the file is open and before its content is read. A reader that went
  // back to the path would now follow the link and get "not a backup"; the open descriptor still
  // refers to the removed file.
  const auto result = read_sessions_backup_file(path, [&] {
    std::filesystem::remove(path);
    std::filesystem::create_symlink(other, path);
  });
  ASSERT_TRUE(result.backup) << result.error;
  EXPECT_EQ((*result.backup)["sessions"], Record::array());
}

// The export's temporary file has a name nobody can guess and plant a link at; the folder is
// synced after the rename so the new backup survives a crash.
TEST_F(SessionsTest, ExportWritesANewPrivateTemporaryFileAndSyncsTheFolder) {
  ASSERT_TRUE(data->save_playback_session("A", snapshot("a")));
  // The link's target lives in a second folder, so the file count at the end covers only what the
  // export leaves beside the backup.
  vt::test::TempDir dir, elsewhere;
  const auto path = dir.path() / "sessions.json";
  const auto victim = elsewhere.path() / "victim";
  // The link sits at a temporary name built from the process id. Its target does not exist, so
  // writing through the link would create victim, which is what the check below looks for.
  std::filesystem::create_symlink(victim, path.string() + ".tmp-" + std::to_string(::getpid()));
  std::vector<vt::platform::WriteStep> steps;
  // The callback sees each write step, and returning true lets the write go on.
  const auto written = write_sessions_backup_file(path, data->export_playback_sessions(), [&](auto step) {
    steps.push_back(step);
    return true;
  });
  ASSERT_TRUE(written.backup) << written.error;
  EXPECT_FALSE(std::filesystem::exists(victim));
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), vt::platform::WriteStep::SyncFolder);
  // Sessions are private to the user: the owner may read and write, and nobody else has access.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
  const auto read = read_sessions_backup_file(path);
  ASSERT_TRUE(read.backup) << read.error;
  EXPECT_EQ(data->import_playback_sessions(*read.backup), (SessionsImport{1, 1}));
  // A failed step leaves the old backup and no temporary file behind.
  const auto before = vt::test::read_file(path);
  // Returning false at the rename makes the write fail at the last moment before the old backup
  // would be replaced. The old content must be intact and the temporary file gone.
  EXPECT_FALSE(write_sessions_backup_file(path, Record::object(), [](auto step) {
                 return step != vt::platform::WriteStep::Rename;
               }).backup);
  EXPECT_EQ(vt::test::read_file(path), before);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);  // the backup and the planted link
}

// The fraction may be absent or have six digits; a single digit is refused. Calendar rules count
// too: 29 February exists in 2024 but not in 2023, and hour 24 and month 13 are out of range.
TEST(SessionTimes, OnlyRealTimesInTheStoredFormCount) {
  for (const char* good : {"2024-02-29T23:59:59", "2024-01-01T00:00:00.000001"})
    EXPECT_TRUE(is_timestamp_text(good));
  for (const char* bad : {"2023-02-29T00:00:00", "2024-01-01 00:00:00", "2024-13-01T00:00:00",
                          "2024-01-01T24:00:00", "2024-01-01T00:00:00.1", "", "yesterday"}) {
    EXPECT_FALSE(is_timestamp_text(bad)) << bad;
  }
}
