// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "utils/error_log_test_env.h"
#include "utils/error_logger.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using vt::LocalDateTime;
using vt::test::local_at;
using vt::test::read_file;
using vt::test::write_text;

namespace {

// Tests three functions that work on log files: one reads the time stamp at the start of a line,
// one drops old records from a log, and one deletes expired rotated logs. The record tests write a
// log into a temporary folder, prune it against a fixed `now`, then compare both the returned
// count and the exact bytes left. The backup test sets file modification times relative to the
// real clock, so it passes the real local time or leaves the time out.
TEST(RecordTimestamp, RecognisesOnlyHeadersWithARealDateAndTime) {
  struct Case {
    const char* line;
    std::optional<local_seconds> expected;
  };
  const auto at = [](year_month_day d, int h, int m, int s) {
    return local_days{d} + hours{h} + minutes{m} + seconds{s};
  };
  // The fraction may be missing, but a comma must be followed by exactly three digits, and a space
  // must end the stamp in either form, so a bare "09:26:53" at the end of a line fails. The
  // expected value holds whole seconds: 23:59:59,999 gives 23:59:59.
  const Case cases[] = {
      {"2026-03-14 09:26:53,058 [WARNING] MainThread Vellumtide: x", at(year{2026} / 3 / 14, 9, 26, 53)},
      {"2026-03-14 09:26:53 no milliseconds", at(year{2026} / 3 / 14, 9, 26, 53)},
      {"2024-02-29 23:59:59,999 ", at(year{2024} / 2 / 29, 23, 59, 59)},
      {"2000-02-29 00:00:00 leap century", at(year{2000} / 2 / 29, 0, 0, 0)},
      {"0001-01-01 00:00:00 first year", at(year{1} / 1 / 1, 0, 0, 0)},
      {"2026-03-14 09:26:53,05 two digits", std::nullopt},
      {"2026-03-14 09:26:53,0588 four digits", std::nullopt},
      {"2026-03-14 09:26:53,058[INFO] no space", std::nullopt},
      {"2026-03-14 09:26:53[INFO] no space", std::nullopt},
      {"2026-03-14 09:26:53", std::nullopt},
      {" 2026-03-14 09:26:53 indented", std::nullopt},
      {"2026-3-14 09:26:53 short month", std::nullopt},
      {"2026-02-30 10:00:00 30 February", std::nullopt},
      {"2023-02-29 10:00:00 not a leap year", std::nullopt},
      {"1900-02-29 10:00:00 not a leap century", std::nullopt},
      {"2026-13-01 10:00:00 month 13", std::nullopt},
      {"2026-00-10 10:00:00 month 0", std::nullopt},
      {"2026-04-31 10:00:00 31 April", std::nullopt},
      {"0000-01-01 10:00:00 year 0", std::nullopt},
      {"2026-03-14 24:00:00 hour 24", std::nullopt},
      {"2026-03-14 23:60:00 minute 60", std::nullopt},
      {"2026-03-14 23:59:60 second 60", std::nullopt},
      {"Traceback line", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vt::record_timestamp(c.line), c.expected) << c.line;
}

class PruneLogRecords : public vt::test::ErrorLogTest {
 protected:
  [[nodiscard]] fs::path log() const { return tmp.path() / "errors.log"; }
  /// Temporary files of a rewrite left in the folder.
  [[nodiscard]] std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
      const std::string name = entry.path().filename().string();
      // The match is anchored at position 0 and includes the dash, so the log itself is not
      // counted, while links with such names are.
      if (name.rfind("errors.log.prune-", 0) == 0) names.push_back(name);
    }
    return names;
  }
  // Cutoff: 2026-03-07 12:00:00.
  const LocalDateTime now = local_at(year{2026} / 3 / 14, 12, 0, 0);
};

// The record at 11:59:59,999 goes together with its traceback and the 30 February line, and the
// one at exactly 12:00:00 stays. The record of 1 March goes although a younger one precedes it,
// taking the unterminated last line along. That makes two records.
TEST_F(PruneLogRecords, RemovesWholeOldRecordsAndRewritesWithSingleLineFeeds) {
  write_text(log(),
             "leading junk\r\n"
             "2026-03-07 11:59:59,999 [ERROR] MainThread Vellumtide: one second too old\r\n"
             "Traceback\r\n"
             "2026-02-30 10:00:00,000 not a real date, so a continuation\r\n"
             "2026-03-07 12:00:00,000 [INFO] MainThread Vellumtide: exactly at the cutoff\r\n"
             "continued\rlone CR\n"
             "2026-03-10 08:00:00 [WARNING] Worker Vellumtide: bad \xFF byte\r\n"
             "2026-03-01 00:00:00,000 [INFO] MainThread Vellumtide: old again\r\n"
             "last line without an end");
  EXPECT_EQ(vt::prune_log_records(log(), 7, now), 2);
  // The junk before the first header is dropped without being counted. In the kept text CR LF and
  // a lone CR each become one LF, and the invalid byte 0xFF becomes U+FFFD.
  EXPECT_EQ(read_file(log()),
            "2026-03-07 12:00:00,000 [INFO] MainThread Vellumtide: exactly at the cutoff\n"
            "continued\nlone CR\n"
            "2026-03-10 08:00:00 [WARNING] Worker Vellumtide: bad \xEF\xBF\xBD byte\n");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(PruneLogRecords, ALinkPlantedAtAPredictableTemporaryNameNeitherStopsNorReceivesTheRewrite) {
  const fs::path victim = tmp.path() / "victim";
  write_text(victim, "precious");
  // The names an earlier release used, and a few more.
  for (const std::string& suffix : {std::to_string(::getpid()), std::string("XXXXXX"), std::string("1")}) {
    // Writing through such a link would overwrite the victim, and giving up on a taken name would
    // return 0, so the checks below cover the count, the log and the victim together.
    fs::create_symlink(victim, log().string() + ".prune-" + suffix);
  }
  write_text(log(),
             "2026-01-01 10:00:00,000 [INFO] MainThread Vellumtide: old\r\n"
             "2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\r\n");
  EXPECT_EQ(vt::prune_log_records(log(), 7, now), 1);
  EXPECT_EQ(read_file(log()), "2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\n");
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(leftovers().size(), 3u) << "only the planted links are left";
}

TEST_F(PruneLogRecords, ARealDateAfterAnUnrealOneKeepsTheUnrealLineAsItsContinuation) {
  write_text(log(),
             "2026-02-30 10:00:00,000 leading: belongs to no record\r\n"
             "2026-03-01 10:00:00,000 [INFO] MainThread Vellumtide: old\r\n"
             "2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\r\n"
             "2026-13-01 10:00:00,000 continuation of young\r\n");
  // The first line has no record before it to join and vanishes uncounted; the month 13 line
  // follows a kept record and stays.
  EXPECT_EQ(vt::prune_log_records(log(), 7, now), 1);
  EXPECT_EQ(read_file(log()),
            "2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\n"
            "2026-13-01 10:00:00,000 continuation of young\n");
}

TEST_F(PruneLogRecords, LeavesTheFileUntouchedWhenNothingIsDue) {
  const std::string young =
      "leading\r\n2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\r\nmore\r\n";
  const std::string old = "2026-01-01 10:00:00,000 [INFO] MainThread Vellumtide: old\r\n";
  struct Case {
    std::string content;
    int retention_days;
  };
  // Retention of 0 or less turns pruning off, even for a record from January. The young case also
  // shows that leading text and CR LF survive when no record is due, because the file is then not
  // rewritten.
  const Case cases[] = {{young, 7}, {old, 0}, {old, -3}, {"no header at all\r\n", 7}, {"", 7}};
  for (const auto& c : cases) {
    write_text(log(), c.content);
    EXPECT_EQ(vt::prune_log_records(log(), c.retention_days, now), 0) << c.content;
    EXPECT_EQ(read_file(log()), c.content);
  }
  // A missing file and a folder both count as nothing removed; neither may throw.
  EXPECT_EQ(vt::prune_log_records(tmp.path() / "missing.log", 7, now), 0);
  EXPECT_EQ(vt::prune_log_records(tmp.path(), 7, now), 0) << "a folder is no log";
}

TEST_F(PruneLogRecords, AFailedRewriteLeavesTheLogAndNoTemporaryFile) {
  const std::string content =
      "2026-01-01 10:00:00,000 [INFO] MainThread Vellumtide: old\r\n"
      "2026-03-13 10:00:00,000 [INFO] MainThread Vellumtide: young\r\n";
  write_text(log(), content);
  // The temporary file is created, but writing to it fails.
  vt::ErrorLogger::set_file_opener([](const std::string& path, int flags, unsigned mode) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 && path.find(".prune-") != std::string::npos) {
      ::close(fd);
      // Reopening read-only yields a valid descriptor, so the failure comes at the first write and
      // not at the open. By then the temporary file exists and has to be removed again.
      return ::open(path.c_str(), O_RDONLY);
    }
    return fd;
  });
  EXPECT_EQ(vt::prune_log_records(log(), 7, now), 0);
  EXPECT_EQ(read_file(log()), content);
  EXPECT_TRUE(leftovers().empty());
}

class RemoveExpiredLogBackups : public vt::test::ErrorLogTest {};

TEST_F(RemoveExpiredLogBackups, DeletesEveryExpiredRotatedFileByAgeAlone) {
  // The brackets would act as a character class if the folder's path were ever used as a glob
  // pattern.
  const fs::path dir = tmp.path() / "logs [1]";
  fs::create_directories(dir);
  const fs::path live = dir / "errors.log";
  const auto make = [&](const std::string& name, int age_days) {
    const fs::path path = dir / name;
    write_text(path, "x");
    // The age must be set after the write, which itself updates the modification time.
    fs::last_write_time(path, fs::file_time_type::clock::now() - days{age_days});
    return path;
  };
  make("errors.log", 30);
  make("errors.log.1", 8);
  make("errors.log.2", 9);
  make("ERRORS.LOG.old", 10);
  make("errors.log.prune-77", 100);
  make("errors.log.young", 6);
  make("other.log.1", 30);
  fs::create_directory(dir / "errors.log.d");
  // Thirty days is past the limit, so the folder survives for being a folder and not for its age.
  fs::last_write_time(dir / "errors.log.d", fs::file_time_type::clock::now() - days{30});

  // Deleted are the files aged 8, 9 and 10 days, the last one despite its capitals. The live log
  // and the prune file stay however old they are.
  EXPECT_EQ(vt::remove_expired_log_backups(live, 7, vt::local_now()), 3);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"errors.log", "errors.log.prune-77", "errors.log.young",
                                         "other.log.1", "errors.log.d"}));

  // A fresh expired backup is needed here, since the call above deleted the first one.
  make("errors.log.1", 30);
  EXPECT_EQ(vt::remove_expired_log_backups(live, 0), 0);
  EXPECT_EQ(vt::remove_expired_log_backups(live, -1), 0);
  EXPECT_TRUE(fs::exists(dir / "errors.log.1"));
  EXPECT_EQ(vt::remove_expired_log_backups(tmp.path() / "nowhere" / "errors.log", 7), 0);
}

}  // namespace
