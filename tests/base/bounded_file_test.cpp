// SPDX-License-Identifier: MIT
#include "base/bounded_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::read_bounded_file;
using vt::ReadError;
using vt::ReadFailure;

// Runs read_bounded_file on real files in a temporary directory and checks both of its results:
// the contents, or no value together with a ReadError that gives the kind of failure and a
// message. The optional callback after the error runs once the file is open and before its data is
// read, so a test can change the path or the file at exactly that moment. The directory belongs to
// the fixture, which gtest builds anew for each test, so tests may use the same file names.
class BoundedFileTest : public ::testing::Test {
 protected:
  vt::test::TempDir dir_;
};

TEST_F(BoundedFileTest, ReadsFilesUpToTheLimitAndRefusesLargerOnes) {
  struct Case {
    std::string contents;
    std::size_t limit;
    bool read;
  };
  // The limit is inclusive: 3 bytes with limit 3 are read and 4 are refused, and limit 0 still
  // admits an empty file. The last two rows repeat that edge on a larger file.
  const Case cases[] = {
      {"", 0, true},
      {"", 10, true},
      {"abc", 3, true},
      {"abcd", 3, false},
      {"abc", 1000, true},
      {std::string(70000, 'x'), 70000, true},
      {std::string(70001, 'x'), 70000, false},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_.write_file("file", c.contents);
    ReadError error;
    const auto data = read_bounded_file(file, c.limit, error);
    SCOPED_TRACE(std::to_string(c.contents.size()) + " bytes, limit " + std::to_string(c.limit));
    if (c.read) {
      ASSERT_TRUE(data.has_value()) << error.message;
      EXPECT_EQ(*data, c.contents);
    } else {
      EXPECT_FALSE(data.has_value());
      EXPECT_EQ(error.failure, ReadFailure::TooLarge);
      // The message has to name the file, as the failure kind alone does not say which one was too
      // large.
      EXPECT_NE(error.message.find(file.string()), std::string::npos);
    }
  }
}

TEST_F(BoundedFileTest, RefusesWhatIsNotAPlainFileWithoutBlocking) {
  const fs::path target = dir_.write_file("real", "secret");
  const fs::path link = dir_.path() / "link";
  fs::create_symlink(target, link);
  const fs::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir_.path() / "folder";
  fs::create_directory(folder);

  struct Case {
    fs::path path;
    ReadFailure failure;
  };
  // The link leads to a readable plain file, so its refusal rests on the link itself and not on
  // what it points at.
  const Case cases[] = {
      {dir_.path() / "missing", ReadFailure::Missing},
      {link, ReadFailure::Link},
      {fifo, ReadFailure::NotRegularFile},         // no writer: a blocking open would wait for ever
      {"/dev/zero", ReadFailure::NotRegularFile},  // endless: reading it would exhaust memory
      {folder, ReadFailure::NotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    ReadError error;
    // A limit of 1 MiB is far above the few bytes of "real", so size cannot be what refuses these.
    EXPECT_FALSE(read_bounded_file(c.path, 1 << 20, error).has_value());
    EXPECT_EQ(error.failure, c.failure);
    EXPECT_FALSE(error.message.empty());
    std::string message;
    // The overload that takes a string must refuse the same paths with the same words.
    EXPECT_FALSE(read_bounded_file(c.path, 1 << 20, &message).has_value());
    EXPECT_EQ(message, error.message);
  }
}

TEST_F(BoundedFileTest, AFifoWithAWriterIsRefusedToo) {
  const fs::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes first: a non-blocking open for writing fails with ENXIO while a FIFO has no
  // reader.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ReadError error;
  EXPECT_FALSE(read_bounded_file(fifo, 100, error).has_value());
  EXPECT_EQ(error.failure, ReadFailure::NotRegularFile);
  ::close(writer);
  ::close(reader);
}

TEST_F(BoundedFileTest, APathSwappedForALinkAfterOpeningStillReadsTheFileThatWasOpened) {
  const fs::path file = dir_.write_file("backup", "the user's own");
  const fs::path elsewhere = dir_.write_file("elsewhere", "what a link would lead to");
  ReadError error;
  // Removing the file takes away only its name; the open descriptor still holds the old contents,
  // and the new link is never followed.
  const auto data = read_bounded_file(file, 1000, error, [&] {
    fs::remove(file);
    fs::create_symlink(elsewhere, file);
  });
  ASSERT_TRUE(data.has_value()) << error.message;
  EXPECT_EQ(*data, "the user's own");
  // Now that the path is a link, the next read refuses it.
  EXPECT_FALSE(read_bounded_file(file, 1000, error).has_value());
  EXPECT_EQ(error.failure, ReadFailure::Link);
}

// What counts is what the descriptor gives, not the size fstat saw: a file that grows past the
// limit while being read is refused, one that stays within it is read whole.
TEST_F(BoundedFileTest, AFileGrowingWhileBeingReadIsBoundedByWhatIsRead) {
  struct Case {
    std::size_t limit;
    bool read;
  };
  // Both limits admit the 100 bytes there at opening. The callback makes it 50,100, which is over
  // 150 and under 100,000.
  for (const Case c : {Case{150, false}, Case{100000, true}}) {
    const fs::path file = dir_.write_file("growing", std::string(100, 'a'));
    ReadError error;
    // The temporary stream is destroyed at the end of its statement, so the added bytes are in the
    // file before reading starts.
    const auto data = read_bounded_file(
        file, c.limit, error, [&] { std::ofstream(file, std::ios::app) << std::string(50000, 'b'); });
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(data.has_value(), c.read) << error.message;
    if (data) {
      EXPECT_EQ(data->size(), 50100u);
    } else {
      EXPECT_EQ(error.failure, ReadFailure::TooLarge);
    }
  }
}

}  // namespace
