// SPDX-License-Identifier: MIT
#include "utils/rotating_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_env.h"
#include "utils/error_log_test_env.h"

namespace fs = std::filesystem;
using vt::RotatingLogFile;
using vt::test::read_file;

namespace {

// Writes records to a rotating log with small size limits and reads back the live file and its
// numbered backups. Each record ends in CR LF on disk, and write() returns false when a record was
// not stored. The tests cover the exact size at which the log rolls over, a rollover that fails
// and is tried again, and a live path that was replaced or is no regular file.
class RotatingLogFileTest : public ::testing::Test {
 protected:
  [[nodiscard]] fs::path live() const { return dir.path() / "errors.log"; }
  [[nodiscard]] fs::path backup(int n) const { return live().string() + "." + std::to_string(n); }
  vt::test::TempDir dir{"vt-rotating"};
};

TEST_F(RotatingLogFileTest, RollsOverWhenSizePlusCharactersPlusOneReachesTheLimit) {
  // After a first record of 19 bytes, a second one of n characters rolls over when
  // 19 + n + 1 >= 40. Characters count, not bytes; an LF inside counts one (written as two).
  struct Case {
    std::string second;
    bool rolls;
  };
  const std::string e_acute = "\xC3\xA9";
  // Repeats a whole string, because the accented letter takes two bytes and std::string(n, c)
  // repeats a single char.
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // With 19 characters the sum is 19 + 19 + 1 = 39, which stays; with 20 it is 40, which rolls
  // over. Nineteen accented letters are 38 bytes and would roll over if bytes were counted.
  const std::vector<Case> cases = {
      {std::string(19, 'b'), false},
      {std::string(20, 'b'), true},
      {"bbbbbbbbb\nbbbbbbbbb", false},
      {times(e_acute, 19), false},
      {times(e_acute, 20), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Each case has its own folder, so a backup from one cannot be taken for a backup of the next.
    const fs::path path = dir.path() / std::to_string(i) / "errors.log";
    fs::create_directories(path.parent_path());
    RotatingLogFile file(path, 40, 2);
    ASSERT_TRUE(file.write(std::string(17, 'a')));
    ASSERT_TRUE(file.write(cases[i].second));
    std::string second = cases[i].second;
    // After the insert the LF sits at at + 1, so the search resumes two further on; otherwise it
    // would find the same LF for ever.
    for (std::size_t at = 0; (at = second.find('\n', at)) != std::string::npos; at += 2) second.insert(at, "\r");
    std::string first(17, 'a');
    first += "\r\n";
    if (cases[i].rolls) {
      EXPECT_EQ(read_file(path.string() + ".1"), first);
      EXPECT_EQ(read_file(path), second + "\r\n");
    } else {
      EXPECT_FALSE(fs::exists(path.string() + ".1"));
      EXPECT_EQ(read_file(path), first + second + "\r\n");
    }
  }
}

TEST_F(RotatingLogFileTest, AFailedRolloverDropsTheRecordAndTheNextOneTriesAgain) {
  // "first record" fits, as 0 + 12 + 1 = 13 is below 20. It takes 14 bytes with its CR LF, so the
  // second gives 14 + 13 + 1 = 28 and rolls over.
  RotatingLogFile file(live(), 20, 2);
  ASSERT_TRUE(file.write("first record"));
  ASSERT_TRUE(file.write("second record"));  // rolls over: "first" is .1
  // A ".2" that cannot be deleted blocks the next rollover.
  fs::create_directories(backup(2) / "occupied");
  // The record is not added to the live file instead, and the check comes before anything is
  // moved: .1 and the live file keep their contents.
  EXPECT_FALSE(file.write("third record"));
  EXPECT_EQ(read_file(backup(1)), "first record\r\n");
  EXPECT_EQ(read_file(live()), "second record\r\n");

  // The same object recovers once the obstacle is gone. The third record appears in none of the
  // files.
  fs::remove_all(backup(2));
  ASSERT_TRUE(file.write("fourth record"));
  EXPECT_EQ(read_file(backup(2)), "first record\r\n");
  EXPECT_EQ(read_file(backup(1)), "second record\r\n");
  EXPECT_EQ(read_file(live()), "fourth record\r\n");
}

TEST_F(RotatingLogFileTest, AnOversizedRecordGetsAFreshFileOfItsOwn) {
  RotatingLogFile file(live(), 40, 2);
  const std::string big(50, 'b');
  // 0 + 50 + 1 is already over 40, so the empty live file becomes .1 before the record is written.
  ASSERT_TRUE(file.write(big));
  EXPECT_EQ(fs::file_size(backup(1)), 0u) << "even an empty live file rolls over";
  EXPECT_EQ(read_file(live()), big + "\r\n");
  ASSERT_TRUE(file.write("small"));
  EXPECT_EQ(read_file(backup(1)), big + "\r\n");
  EXPECT_EQ(fs::file_size(backup(2)), 0u);
  EXPECT_EQ(read_file(live()), "small\r\n");
}

TEST_F(RotatingLogFileTest, FollowsThePathWhenAnotherWriterReplacedTheFile) {
  // The limit is far above what is written, so any change of file here comes from the renames and
  // not from a rollover.
  RotatingLogFile file(live(), 1000, 2);
  ASSERT_TRUE(file.write("one"));
  // Another copy of the program rolled the log over (or pruned it) behind this one's back.
  fs::rename(live(), backup(1));
  // A writer that kept using its open handle would add "two" to the renamed file, now .1.
  ASSERT_TRUE(file.write("two"));
  EXPECT_EQ(read_file(backup(1)), "one\r\n");
  EXPECT_EQ(read_file(live()), "two\r\n");
  vt::test::write_text(live().string() + ".new", "pruned\r\n");
  fs::rename(live().string() + ".new", live());
  ASSERT_TRUE(file.write("three"));
  EXPECT_EQ(read_file(live()), "pruned\r\nthree\r\n");
}

TEST_F(RotatingLogFileTest, NeverWritesThroughALinkOrIntoAFifo) {
  const fs::path victim = dir.path() / "victim";
  vt::test::write_text(victim, "precious");
  fs::create_symlink(victim, live());
  EXPECT_THROW(RotatingLogFile(live(), 1000, 2), fs::filesystem_error);
  // Removes the link and not its target; mkfifo would fail if the path still existed.
  fs::remove(live());
  ASSERT_EQ(::mkfifo(live().c_str(), 0600), 0);
  // Opening a FIFO for writing normally blocks until a reader comes, so the constructor has to
  // refuse it without waiting.
  EXPECT_THROW(RotatingLogFile(live(), 1000, 2), fs::filesystem_error);
  EXPECT_EQ(read_file(victim), "precious");
}

}  // namespace
