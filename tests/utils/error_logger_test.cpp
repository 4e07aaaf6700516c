// SPDX-License-Identifier: MIT
#include "utils/error_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>

#include "base/errors.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "utils/error_log_test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using vt::ErrorLogger;
using vt::LocalDateTime;
using vt::test::local_at;
using vt::test::read_file;
using vt::test::write_text;

namespace {

// Tests the logger from its static calls through to the bytes on disk: record format, pruning at
// start, rollover, the choice of a fallback file, escaping and cutting of text, and writers in
// several threads and processes. The logger's state is shared by the whole process, so the fixture
// resets it around each test, and a reset followed by another call plays the part of a program
// restart. Logging without configuring first opens the log on demand. The fixture's clock refers
// to `clock_time`, so assigning that variable changes the stamp of later records.
class ErrorLogRecords : public vt::test::ErrorLogTest {};

TEST_F(ErrorLogRecords, AreWrittenExactlyWithFullThreadNamesAndCrLf) {
  // The percent sequences look like format directives and must come out untouched.
  ErrorLogger::warning("disk 100% full, %s and %(name)s stay as they are");
  // Single-digit day, hour, minute and second values show the zero padding in the expected stamps.
  clock_time = local_at(year{2026} / 12 / 1, 23, 5, 7, 999);
  ErrorLogger::info("first line\nsecond line");
  // The name has 31 characters, more than the 15 Linux keeps for a thread, so the record can't
  // take it from the kernel's copy.
  auto worker = vt::spawn("ChannelSubscriptionSnapshotSync", [] { ErrorLogger::error("sync failed"); });
  // The worker must finish before the main thread logs again, or the order of the records in the
  // file would vary.
  ASSERT_TRUE(worker->wait_for(5s));
  try {
    throw vt::Error(vt::ErrorKind::Io, "disk gone");
  } catch (...) {
    ErrorLogger::exception("Saving failed");
  }
  try {
    try {
      throw std::out_of_range("index 7");
    } catch (...) {
      // This keeps the out_of_range as the nested cause of the new exception. The log lists the
      // outer failure first and the inner one below it after "Caused by:".
      std::throw_with_nested(std::runtime_error("cannot read row"));
    }
  } catch (...) {
    ErrorLogger::exception("Loading failed");
  }
  // Unlike the records for caught exceptions, this one ends with an empty line.
  ErrorLogger::log_uncaught_exception(std::make_exception_ptr(std::logic_error("boom")));
  // The lone lead byte C3 and the unfinished sequence E2 82 each become a single U+FFFD, so the
  // replacement goes by broken sequence and not by byte.
  ErrorLogger::info("bad bytes \xC3 here \xE2\x82 end");

  EXPECT_EQ(read_file(primary()),
            "2026-03-14 09:26:53,058 [WARNING] MainThread Vellumtide: disk 100% full, %s and "
            "%(name)s stay as they are\r\n"
            "2026-12-01 23:05:07,999 [INFO] MainThread Vellumtide: first line\\x0asecond line\r\n"
            "2026-12-01 23:05:07,999 [ERROR] ChannelSubscriptionSnapshotSync Vellumtide: sync "
            "failed\r\n"
            "2026-12-01 23:05:07,999 [ERROR] MainThread Vellumtide: Saving failed\r\n"
            "vt::Error: disk gone\r\n"
            "2026-12-01 23:05:07,999 [ERROR] MainThread Vellumtide: Loading failed\r\n"
            "std::runtime_error: cannot read row\r\n"
            "Caused by: std::out_of_range: index 7\r\n"
            "2026-12-01 23:05:07,999 [ERROR] MainThread Vellumtide: Unhandled exception:\r\n"
            "std::logic_error: boom\r\n"
            "\r\n"
            "2026-12-01 23:05:07,999 [INFO] MainThread Vellumtide: bad bytes \xEF\xBF\xBD here "
            "\xEF\xBF\xBD end\r\n");
}

TEST(LocalDateTime, TruncatesToTheMillisecond) {
  // The point lies 999.999 ms into its second. Rounding would carry into the next second and leave
  // 0 ms, whereas truncation leaves 999.
  const auto point = system_clock::from_time_t(1'000'000'000) + microseconds{999'999};
  const auto local = vt::to_local_date_time(point);
  EXPECT_EQ(local.time_since_epoch() % seconds{1}, milliseconds{999});
}

class ErrorLogStart : public vt::test::ErrorLogTest {};

TEST_F(ErrorLogStart, FirstStartCreatesAnEmptyPrimaryLog) {
  ErrorLogger::configure();
  EXPECT_EQ(ErrorLogger::active_log_path(), primary());
  EXPECT_EQ(ErrorLogger::get_log_path(), primary().string());
  ASSERT_TRUE(fs::exists(primary()));
  EXPECT_EQ(fs::file_size(primary()), 0u);
  // The mask covers the permission bits for owner, group and others, so the comparison fails if
  // anyone but the owner gets access.
  EXPECT_EQ(fs::status(primary()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ErrorLogStart, PrunesOldRecordsAndBackupsOnceBeforeOpening) {
  // Backups are aged by file modification times, which come from the real clock, so the fixed test
  // time can't be used here. Whole seconds are needed because `stamp` writes a literal ",000" that
  // must equal the stamp of the new record.
  clock_time = floor<seconds>(vt::local_now());
  const auto stamp = [](LocalDateTime t) {
    const auto day = floor<days>(t);
    const year_month_day d{day};
    const hh_mm_ss hms{floor<seconds>(t - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d,000", int(d.year()), unsigned(d.month()),
                  unsigned(d.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    return std::string(text);
  };
  // Nine days and one day lie on either side of the retention limit. The "trace" and "kept" lines
  // carry no stamp and must share the fate of the header above them.
  const std::string old_header = stamp(clock_time - days{9}) + " [ERROR] MainThread Vellumtide: old";
  const std::string new_header = stamp(clock_time - days{1}) + " [INFO] MainThread Vellumtide: new";
  fs::create_directories(app.app_data_dir());
  write_text(primary(), old_header + "\r\ntrace\r\n" + new_header + "\r\nkept\r\n");
  write_text(fs::path(primary().string() + ".1"), "old backup");
  fs::last_write_time(primary().string() + ".1", fs::file_time_type::clock::now() - days{8});

  // This first call configures the logger, so pruning runs before the append. The kept lines
  // therefore end in LF from the rewrite, while the new record ends in CR LF.
  ErrorLogger::info("after start");
  EXPECT_EQ(read_file(primary()),
            new_header + "\nkept\n" + stamp(clock_time) + " [INFO] MainThread Vellumtide: after start\r\n");
  EXPECT_FALSE(fs::exists(primary().string() + ".1"));

  // Only the first configuration prunes.
  write_text(fs::path(primary().string() + ".2"), "another old backup");
  // At eight days this backup is as old as the one just deleted, so its survival can't be put down
  // to its age.
  fs::last_write_time(primary().string() + ".2", fs::file_time_type::clock::now() - days{8});
  ErrorLogger::configure();
  ErrorLogger::info("later");
  EXPECT_TRUE(fs::exists(primary().string() + ".2"));
}

}  // namespace

namespace {

class ErrorLogRotation : public vt::test::ErrorLogTest {
 protected:
  [[nodiscard]] fs::path backup(int n) const { return primary().string() + "." + std::to_string(n); }
  // Padding to an exact size lets the tests work out in advance which record starts a new file.
  static std::string numbered(int n, std::size_t size) {
    std::string text = "record " + std::to_string(n) + " ";
    text.resize(size, 'x');
    return text;
  }
};

TEST_F(ErrorLogRotation, RollsOverAtOneMebibyteKeepingTwoWholeBackups) {
  // Records of 60,054 characters: seventeen fill a file, the eighteenth starts the next one.
  for (int n = 1; n <= 60; ++n) ErrorLogger::info(numbered(n, 60'000));
  // Only the start goes through the regex: the rest is checked by hand (std::regex recurses per
  // character and would exhaust the stack on a long line).
  const std::regex header(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[INFO\] MainThread Vellumtide: record (\d+) x)");
  const auto numbers_in = [&](const fs::path& file) {
    std::vector<int> numbers;
    std::string text = read_file(file);
    EXPECT_LT(text.size(), 1'048'576u) << file;
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find("\r\n", at);
      std::smatch m;
      const std::string line = text.substr(at, end - at);
      const std::string start = line.substr(0, 80);
      EXPECT_TRUE(std::regex_search(start, m, header)) << "torn or foreign line in " << file;
      EXPECT_EQ(line.size(), 54u + 60'000u);
      // The pattern ends at the first 'x' and is anchored at the start, so the match length is
      // also the offset in the full line from which nothing but 'x' may follow.
      EXPECT_EQ(line.find_first_not_of('x', m.length()), std::string::npos);
      // EXPECT_TRUE doesn't stop the test, so a failed match gets here and has no number to
      // convert.
      if (!m.empty()) numbers.push_back(std::stoi(m[1]));
      at = end + 2;
    }
    return numbers;
  };
  const auto range = [](int from, int to) {
    std::vector<int> numbers;
    for (int n = from; n <= to; ++n) numbers.push_back(n);
    return numbers;
  };
  // Sixty records fill three files of 17 and leave 9. The third rollover pushes out the file
  // holding 1 to 17, so the oldest record left is 18.
  EXPECT_EQ(numbers_in(backup(2)), range(18, 34));
  EXPECT_EQ(numbers_in(backup(1)), range(35, 51));
  EXPECT_EQ(numbers_in(primary()), range(52, 60));
  EXPECT_FALSE(fs::exists(backup(3)));
}

TEST_F(ErrorLogRotation, ALogTooLargeToPruneIsRolledOverWholeAtStart) {
  fs::create_directories(app.app_data_dir());
  std::string oversized = "2026-01-01 10:00:00,000 [INFO] MainThread Vellumtide: old\r\n";
  // This line alone exceeds one mebibyte. The January record before it would be due for pruning at
  // the fixture's date, so finding it in the backup shows that pruning was skipped.
  oversized += std::string(1'500'000, 'x') + "\r\n";
  oversized += "2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\r\n";
  write_text(primary(), oversized);
  ErrorLogger::configure();
  EXPECT_EQ(ErrorLogger::active_log_path(), primary());
  EXPECT_EQ(read_file(backup(1)), oversized) << "set aside whole, not pruned in memory";
  EXPECT_EQ(fs::file_size(primary()), 0u);
}

// Opens as the system does, except that the paths in `refused` cannot be opened.
vt::LogFileOpener refusing(std::set<std::string> refused) {
  // The set is moved into the closure, so the opener stays valid after the caller's set is gone.
  return [refused = std::move(refused)](const std::string& path, int flags, unsigned mode) {
    if (refused.count(path) != 0) {
      // Setting errno and returning -1 is how the system call itself reports a refusal.
      errno = EACCES;
      return -1;
    }
    return ::open(path.c_str(), flags, mode);
  };
}

class ErrorLogFallback : public vt::test::ErrorLogTest {
 protected:
  [[nodiscard]] fs::path first(const fs::path& dir) const { return dir / "Vellumtide-errors.log"; }
  [[nodiscard]] fs::path second(const fs::path& dir) const {
    // The process id gives each running copy its own last-resort name.
    return dir / ("Vellumtide-errors-" + std::to_string(::getpid()) + ".log");
  }
};

TEST_F(ErrorLogFallback, CandidatesAreTriedInOrder) {
  const fs::path dir = fallback_dir();
  // The list names the candidates whether or not they exist; at this point nothing has been
  // logged.
  EXPECT_EQ(ErrorLogger::candidate_log_paths(), (std::vector<fs::path>{primary(), first(dir), second(dir)}));
  struct Case {
    std::set<std::string> refused;
    std::optional<fs::path> chosen;
  };
  const std::vector<Case> cases = {
      {{primary().string()}, first(dir)},
      {{primary().string(), first(dir).string()}, second(dir)},
      {{primary().string(), first(dir).string(), second(dir).string()}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without the reset the logger would keep the file chosen in the previous case.
    ErrorLogger::reset_for_testing();
    ErrorLogger::set_file_opener(refusing(c.refused));
    ErrorLogger::warning("where am I");
    EXPECT_EQ(ErrorLogger::active_log_path(), c.chosen);
    if (c.chosen) {
      EXPECT_EQ(read_file(*c.chosen),
                "2026-03-14 09:26:53,058 [WARNING] MainThread Vellumtide: where am I\r\n");
      // The file chosen in one case is refused in the next, where the check below would trip over
      // text left in it.
      fs::remove(*c.chosen);
    }
    // A refused path may be missing or empty, but it must not hold any text.
    for (const auto& path : c.refused) EXPECT_FALSE(fs::exists(path) && fs::file_size(path) > 0) << path;
  }
  // The fallback folder is this user's alone.
  struct stat st {};
  // lstat doesn't follow links, so a link to a private folder would not pass as the folder itself.
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ErrorLogFallback, UsesAPrivateRuntimeFolderWhenThereIsOne) {
  vt::test::TempDir runtime("vt-runtime");
  fs::permissions(runtime.path(), fs::perms::owner_all);
  // The fixture unsets this variable; this override applies for the rest of the test.
  vt::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_EQ(vt::fallback_log_dir(), runtime.path());
  ErrorLogger::set_file_opener(refusing({primary().string()}));
  ErrorLogger::info("in the runtime folder");
  EXPECT_EQ(ErrorLogger::active_log_path(), first(runtime.path()));

  // A runtime folder others can enter is passed over.
  fs::permissions(runtime.path(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  // The answer changes within one process, so the folder is judged afresh on each call and not
  // remembered.
  EXPECT_EQ(vt::fallback_log_dir(), fallback_dir());
}

TEST_F(ErrorLogFallback, NeverFollowsALinkPlantedAtAFallbackName) {
  const fs::path dir = fallback_dir();
  fs::create_directory(dir);
  // The folder itself has to be acceptable. Otherwise it would be refused as a whole, and the link
  // inside would never come into play.
  fs::permissions(dir, fs::perms::owner_all);
  const fs::path target = tmp.path() / "victim";
  write_text(target, "precious");
  fs::create_symlink(target, first(dir));
  ErrorLogger::set_file_opener(refusing({primary().string()}));
  ErrorLogger::info("not into the link");
  EXPECT_EQ(ErrorLogger::active_log_path(), second(dir));
  EXPECT_EQ(read_file(target), "precious");
}

TEST_F(ErrorLogFallback, RefusesAFallbackFolderThatIsNotPrivate) {
  const fs::path dir = fallback_dir();
  const fs::path elsewhere = tmp.path() / "elsewhere";
  fs::create_directory(elsewhere);
  // The link's target is private, so the first case can fail only because the path is a link.
  fs::permissions(elsewhere, fs::perms::owner_all);
  const struct {
    const char* name;
    bool another_user;
    std::function<void()> spoil;
  } cases[] = {
      {"a link", false, [&] { fs::create_directory_symlink(elsewhere, dir); }},
      {"open to everyone", false,
       [&] {
         fs::create_directory(dir);
         fs::permissions(dir, fs::perms::all);
       }},
      {"another user's folder", true,
       [&] {
         fs::create_directory(dir);
         fs::permissions(dir, fs::perms::owner_all);
         // ASSERT_EQ returns from this lambda only; the loop goes on to its checks after a failed
         // chown.
         ASSERT_EQ(::chown(dir.c_str(), vt::test::stranger_uid(), ::getegid()), 0);
       }},
  };
  vt::test::CasesLeftOut left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a folder to another user takes root rights. Without them the case is left out and
    // noted, and the others still run.
    if (c.another_user && !left_out.runs(c.name, vt::test::RootRight::GiveToAnotherUser)) continue;
    ErrorLogger::reset_for_testing();
    // remove_all deletes a link itself and not what it points to, so `elsewhere` survives the
    // first case. The name must be free before the next case creates it.
    fs::remove_all(dir);
    c.spoil();
    ErrorLogger::set_file_opener(refusing({primary().string()}));
    ErrorLogger::info("nowhere safe");
    // Both fallback files live in the one folder, so refusing it leaves no candidate once the
    // primary log is refused too.
    EXPECT_EQ(ErrorLogger::active_log_path(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
  // The skip comes after the loop so that the cases that can run are checked first.
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST_F(ErrorLogFallback, AnUncreatableDataFolderDiscardsEvenWithATemporaryFolder) {
  const fs::path blocker = tmp.path() / "a-file";
  write_text(blocker, "");
  // A folder can't be created below a plain file. Unlike a primary log that merely fails to open,
  // this doesn't lead to the fallback folder, which is not even created.
  vt::test::ScopedEnv env("APPDATA", (blocker / "sub").string());
  ErrorLogger::configure();
  EXPECT_EQ(ErrorLogger::active_log_path(), std::nullopt);
  ErrorLogger::error("goes nowhere, quietly");
  EXPECT_FALSE(fs::exists(fallback_dir()));
}

TEST_F(ErrorLogFallback, LinksPlantedAtTheLogOrItsLockAreNeverFollowed) {
  fs::create_directories(app.app_data_dir());
  const fs::path victim = tmp.path() / "victim";
  const fs::path lock = app.app_data_dir() / "errors.lock";
  // With the link at the lock, the log's own name is free, yet the logger must still give up the
  // primary location and use the first fallback.
  for (const fs::path& planted : {primary(), lock}) {
    SCOPED_TRACE(planted);
    ErrorLogger::reset_for_testing();
    write_text(victim, "precious");
    fs::remove(planted);
    fs::create_symlink(victim, planted);
    ErrorLogger::info("not through the link");
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(ErrorLogger::active_log_path(), first(fallback_dir()));
    fs::remove(planted);
    // Removing the link and the fallback log lets the second case start from the same state as the
    // first.
    fs::remove(first(fallback_dir()));
  }
}

TEST_F(ErrorLogFallback, NoFailureToOpenTheLogEscapesConfigure) {
  // This opener throws instead of returning -1. Each candidate then counts as failed, the log
  // stays without a file, and later records are dropped without an exception.
  ErrorLogger::set_file_opener(
      [](const std::string&, int, unsigned) -> int { throw std::runtime_error("the opener broke"); });
  EXPECT_NO_THROW(ErrorLogger::configure());
  EXPECT_EQ(ErrorLogger::active_log_path(), std::nullopt);
  EXPECT_NO_THROW(ErrorLogger::error("goes nowhere"));
}

class ErrorLogRecordSafety : public vt::test::ErrorLogTest {};

TEST_F(ErrorLogRecordSafety, ControlCharactersLineBreaksIncludedAreEscaped) {
  // A line break in a logged value would start a line that reads as a record of its own, and
  // an ESC sequence would recolour (or worse) a terminal that shows the log.
  using namespace std::string_literals;
  ErrorLogger::info("title\r2026-03-14 09:26:53,058 [ERROR] MainThread Vellumtide: forged by CR");
  ErrorLogger::info("title\n2026-03-14 09:26:53,058 [ERROR] MainThread Vellumtide: forged by LF");
  ErrorLogger::info("a\x1b[31mred\x1b[0m\x07\x7f\xC2\x9B\x00z\tb\r\nc"s);
  EXPECT_EQ(read_file(primary()),
            "2026-03-14 09:26:53,058 [INFO] MainThread Vellumtide: title\\x0d"
            "2026-03-14 09:26:53,058 [ERROR] MainThread Vellumtide: forged by CR\r\n"
            "2026-03-14 09:26:53,058 [INFO] MainThread Vellumtide: title\\x0a"
            "2026-03-14 09:26:53,058 [ERROR] MainThread Vellumtide: forged by LF\r\n"
            "2026-03-14 09:26:53,058 [INFO] MainThread Vellumtide: "
            "a\\x1b[31mred\\x1b[0m\\x07\\x7f\\u009b\\x00z\tb\\x0d\\x0ac\r\n");
}

TEST_F(ErrorLogRecordSafety, AForgedLineNeverMakesTheNextStartPruneARealRecord) {
  // A value carrying a line feed and an old time stamp: were it a line of its own, the next
  // start would take it for an expired record and delete the real lines after it.
  const std::string forged = "\n2020-01-01 00:00:00,000 [ERROR] MainThread Vellumtide: forged";
  try {
    // The forged text travels both in the exception and in the message, since the two end up on
    // different lines of the record and each needs escaping.
    throw vt::Error(vt::ErrorKind::Io, "reading " + forged);
  } catch (...) {
    ErrorLogger::exception("Loading failed" + forged);
  }
  // The next call opens the log anew and prunes it against the fixed date in 2026, for which a
  // record from 2020 is long expired.
  ErrorLogger::reset_for_testing();
  ErrorLogger::info("after the next start");
  const std::string log = read_file(primary());
  EXPECT_NE(log.find("Vellumtide: Loading failed\\x0a2020-01-01"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nvt::Error: reading \\x0a2020-01-01"), std::string::npos) << log;
  EXPECT_NE(log.find("after the next start"), std::string::npos) << log;
}

TEST_F(ErrorLogRecordSafety, ARecordIsCutAtSixtyFourKibibytesWithAMarker) {
  // The 54-byte header and 100,000 letters give the 100,054 in the marker. The marker takes 39
  // bytes, so 65,497 bytes of the record remain in front of it.
  ErrorLogger::info(std::string(100'000, 'y'));
  ErrorLogger::info("next");
  const std::string text = read_file(primary());
  const auto end = text.find("\r\n");
  ASSERT_NE(end, std::string::npos);
  const std::string first_line = text.substr(0, end);
  EXPECT_EQ(first_line.size(), 65'536u);
  const std::string marker = " [record cut: it was 100054 bytes long]";
  EXPECT_EQ(first_line.substr(first_line.size() - marker.size()), marker);
  EXPECT_EQ(text.substr(end + 2), "2026-03-14 09:26:53,058 [INFO] MainThread Vellumtide: next\r\n");
  // A cut never splits a character.
  ErrorLogger::reset_for_testing();
  fs::remove(primary());
  std::string accents = "a";  // so the cut falls inside a character and must step back
  // The record has 54 + 1 + 80,000 = 80,055 bytes and its marker 38, which leaves room for 65,498.
  // After the 55 bytes of header and "a" that is 65,443, an odd number, so the cut has to move
  // back one byte.
  for (int i = 0; i < 40'000; ++i) accents += "\xC3\xA9";
  ErrorLogger::info(accents);
  const std::string cut = read_file(primary());
  // The 2 allows for CR LF. The comparison is not exact because stepping back makes the line
  // shorter.
  EXPECT_LE(cut.size(), 65'536u + 2);
  const std::size_t marker_at = cut.find(" [record cut");
  ASSERT_NE(marker_at, std::string::npos);
  EXPECT_EQ(cut.substr(marker_at - 2, 2), "\xC3\xA9");
}

class ErrorLogThreads : public vt::test::ErrorLogTest {};

TEST_F(ErrorLogThreads, FourWritersNeverTearALineAcrossRollovers) {
  constexpr int WRITERS = 4;
  constexpr int RECORDS = 250;
  std::vector<std::shared_ptr<vt::SpawnedThread>> threads;
  for (int w = 0; w < WRITERS; ++w) {
    threads.push_back(vt::spawn("DownloadWorker-" + std::to_string(w), [w] {
      for (int i = 0; i < RECORDS; ++i) {
        std::string message = "w" + std::to_string(w) + " #" + std::to_string(i) + " ";
        // Each writer pads with its own letter, so bytes of another thread inside a line would
        // break the pattern below.
        message.resize(2000, static_cast<char>('a' + w));
        // A record of two lines: the message and the failure the logger describes below it.
        try {
          throw std::runtime_error("continued " + std::to_string(w));
        } catch (...) {
          ErrorLogger::exception(message);
        }
      }
    }));
  }
  // Reading may start only when the writers are done, or the files could still be growing or
  // rolling over.
  for (const auto& t : threads) ASSERT_TRUE(t->wait_for(60s));

  std::string all;
  // Oldest file first, so that the joined text follows the order of writing. A record with its
  // second line takes 2,096 bytes; the 1,000 records need 2,096,000, which crosses one rollover
  // without pushing any out.
  for (const auto& file : {primary().string() + ".2", primary().string() + ".1", primary().string()}) {
    all += read_file(file);
  }
  ASSERT_TRUE(fs::exists(primary().string() + ".1")) << "the writers must cross a rollover";
  const std::regex header(
      R"(^2026-03-14 09:26:53,058 \[ERROR\] DownloadWorker-(\d) Vellumtide: w(\d) #(\d+) ([a-d])[a-d]*$)");
  std::vector<int> next(WRITERS, 0);
  std::size_t at = 0;
  while (at < all.size()) {
    // Each step takes two lines, so a record split by another writer or by a rollover shows up as
    // a mismatch in one of them.
    const auto end1 = all.find("\r\n", at);
    const auto end2 = all.find("\r\n", end1 + 2);
    ASSERT_NE(end2, std::string::npos);
    const std::string line = all.substr(at, end1 - at);
    const std::string continuation = all.substr(end1 + 2, end2 - end1 - 2);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, header)) << line.substr(0, 120);
    const int w = std::stoi(m[1]);
    ASSERT_EQ(std::stoi(m[2]), w);
    ASSERT_EQ(m[4].str()[0], 'a' + w);
    // The expected number moves up by one per record, which exposes a lost or repeated record as
    // well as a swapped one.
    EXPECT_EQ(std::stoi(m[3]), next[w]++) << "records of one thread keep their order";
    EXPECT_EQ(continuation, "std::runtime_error: continued " + std::to_string(w));
    at = end2 + 2;
  }
  for (int w = 0; w < WRITERS; ++w) EXPECT_EQ(next[w], RECORDS);
}

}  // namespace

namespace {

class ErrorLogProcesses : public vt::test::ErrorLogTest {};

// A restart starts the new copy while the old one still logs: both append to one log across
// rollovers, and every record of each must survive, whole and in order. The steps are taken in
// turn so that each copy meets a file the other one has rolled away.
TEST_F(ErrorLogProcesses, TwoCopiesLoggingAcrossRolloversLoseNoRecord) {
  const auto message = [](const char* who, int i) {
    std::string text = std::string(who) + " #" + std::to_string(i) + " ";
    // With the 54-byte header and CR LF this comes to 1,996 bytes, so 525 records fit in a file.
    text.resize(1940, who[0]);
    return text;
  };
  // Each record takes 1,996 bytes: 300 + 300 records cross the first rollover, and 600 more
  // the second; the three files hold all 1,201 of them.
  ErrorLogger::configure();
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const auto wait_for = [](int fd) {
    // The read blocks until the other side has written its byte, which is what makes the two
    // copies take turns.
    char c = 0;
    return ::read(fd, &c, 1) == 1;
  };
  const auto signal = [](int fd) { return ::write(fd, "g", 1) == 1; };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other copy: its own open log and lock, as a separate program would have.
    ErrorLogger::reset_for_testing();
    ErrorLogger::configure();
    int i = 0;
    for (; i < 300; ++i) ErrorLogger::info(message("child", i));
    // The child gathers its result in `ok` and hands it over as the exit code, because a test
    // failure recorded in the child's memory would never reach the parent.
    bool ok = signal(to_parent[1]) && wait_for(to_child[0]);
    // The parent has rolled the log over since: this record belongs in the new live file.
    ErrorLogger::info(message("child", i++));
    ok = ok && signal(to_parent[1]);
    // The reset is done by hand because _exit runs no destructors. Returning normally would send
    // the child through the fixture's teardown and the rest of the test program.
    ErrorLogger::reset_for_testing();
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_TRUE(wait_for(to_parent[0]));
  int i = 0;
  // The child's 300 records are already in the file, so the rollover comes after 225 of these and
  // leaves 75 in the new one.
  for (; i < 300; ++i) ErrorLogger::info(message("parent", i));
  ASSERT_TRUE(fs::exists(primary().string() + ".1")) << "the first rollover";
  ASSERT_TRUE(signal(to_child[1]));
  ASSERT_TRUE(wait_for(to_parent[0]));
  // The live file holds 76 records after the child's last one. Another 449 fill it, and the
  // remaining 151 go into a third file, so nothing is pushed out.
  for (; i < 900; ++i) ErrorLogger::info(message("parent", i));
  int status = 0;
  // Once the child has ended, the files can no longer change while they are read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);

  std::string all;
  for (const auto& file : {primary().string() + ".2", primary().string() + ".1", primary().string()}) {
    all += read_file(file);
  }
  ASSERT_TRUE(fs::exists(primary().string() + ".1")) << "the copies must cross a rollover";
  int next_child = 0, next_parent = 0;
  for (std::size_t at = 0; at < all.size();) {
    const auto end = all.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(at, end - at);
    ASSERT_EQ(line.size(), 54u + 1940u) << line.substr(0, 100);
    std::smatch m;
    const std::string start = line.substr(0, 80);
    ASSERT_TRUE(std::regex_search(
        start, m,
        std::regex(R"(^2026-03-14 09:26:53,058 \[INFO\] MainThread Vellumtide: (child|parent) #(\d+) )")))
        << start;
    // The reference picks the counter of the copy that wrote the line, so each sequence is checked
    // by itself however the two interleave.
    int& next = m[1] == "child" ? next_child : next_parent;
    EXPECT_EQ(std::stoi(m[2]), next++) << "records of one copy keep their order";
    at = end + 2;
  }
  // 300 records before the handover and one after it; the parent's total is 300 and then 600 more.
  EXPECT_EQ(next_child, 301);
  EXPECT_EQ(next_parent, 900);
}

}  // namespace
