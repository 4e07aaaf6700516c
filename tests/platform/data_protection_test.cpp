// SPDX-License-Identifier: MIT
// The sealing key file against hostile files: a FIFO, a link, a key of another user, a folder
// of another user. (The seal itself is tested with the token it protects, in tests/security.)
#include "platform/data_protection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/temp_env.h"

using vt::platform::DataProtection;
using vt::platform::DataProtectionError;
using vt::test::RootRight;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class KeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms(0700));
  }
  /// A well-formed seal under another key: opening it makes the key file be read.
  [[nodiscard]] std::string foreign_seal() const {
    return DataProtection(dir_.path() / "foreign" / "data_protection.key").protect("x", "e", "d");
  }

  vt::test::TempDir dir_{"vt-key"};
  fs::path folder_ = dir_.path() / "config";
  fs::path key_ = folder_ / "data_protection.key";
};

TEST_F(KeyFile, AFifoAtTheKeyPathNeitherHangsNorServes) {
  ASSERT_EQ(::mkfifo(key_.c_str(), 0600), 0);
  const std::string sealed_elsewhere = foreign_seal();
  auto opened =
      std::async(std::launch::async, [&] { return DataProtection(key_).unprotect(sealed_elsewhere, "e"); });
  if (opened.wait_for(10s) != std::future_status::ready) {
    // Let the blocked open go, so the test can end and report.
    const int writer = ::open(key_.c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "opening the key file hung on a FIFO";
    opened.wait();
    if (writer >= 0) ::close(writer);
    return;
  }
  EXPECT_FALSE(opened.get().has_value());
  // Sealing replaces what is no key with a fresh one.
  const DataProtection protection(key_);
  const std::string sealed = protection.protect("secret", "e", "d");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(key_)));
  EXPECT_EQ(protection.unprotect(sealed, "e"), "secret");
}

TEST_F(KeyFile, ALinkIsNeverFollowed) {
  const fs::path elsewhere = dir_.write_file("elsewhere.key", std::string(32, 'k'));
  fs::create_symlink(elsewhere, key_);
  const DataProtection protection(key_);
  EXPECT_FALSE(protection.unprotect(foreign_seal(), "e").has_value());
  EXPECT_EQ(protection.unprotect(protection.protect("secret", "e", "d"), "e"), "secret");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(key_))) << "the link was replaced by a key of our own";
  EXPECT_EQ(vt::test::read_file(elsewhere), std::string(32, 'k')) << "the link's target was read or changed";
}

TEST_F(KeyFile, AKeyOfAnotherUserIsNeverUsed) {
  VT_SKIP_WITHOUT(RootRight::GiveToAnotherUser) << " (to make a key of another user)";
  std::ofstream(key_) << std::string(32, 'k');
  ASSERT_EQ(::chown(key_.c_str(), vt::test::stranger_uid(), vt::test::stranger_uid()), 0);
  ASSERT_EQ(::chmod(key_.c_str(), 0600), 0);
  const DataProtection protection(key_);
  EXPECT_THROW((void)protection.protect("secret", "e", "d"), DataProtectionError);
  EXPECT_EQ(vt::test::read_file(key_), std::string(32, 'k')) << "another user's key was replaced";
}

TEST_F(KeyFile, AKeyInAFolderOfAnotherUserIsNeverUsed) {
  VT_SKIP_WITHOUT(RootRight::GiveToAnotherUser) << " (to make a folder of another user)";
  // The other user's folder and the key they made there: a seal under it would be theirs to open.
  std::ofstream(key_) << std::string(32, 'k');
  ASSERT_EQ(::chown(folder_.c_str(), vt::test::stranger_uid(), vt::test::stranger_uid()), 0);
  ASSERT_EQ(::chown(key_.c_str(), ::geteuid(), ::getegid()), 0);
  const DataProtection protection(key_);
  EXPECT_THROW((void)protection.protect("secret", "e", "d"), DataProtectionError);
  EXPECT_FALSE(protection.unprotect(foreign_seal(), "e").has_value());
  // A folder of our own that others may write into is read from only once it is closed again.
  ASSERT_EQ(::chown(folder_.c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
  EXPECT_FALSE(protection.unprotect(foreign_seal(), "e").has_value());
  const std::string sealed = protection.protect("secret", "e", "d");
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(protection.unprotect(sealed, "e"), "secret");
}

TEST_F(KeyFile, TheKeyIsMadeOwnerOnlyInAFolderOfOurOwn) {
  fs::remove(folder_);
  const DataProtection protection(key_);
  const std::string sealed = protection.protect("secret", "e", "d");
  struct stat info {};
  ASSERT_EQ(::stat(key_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(protection.unprotect(sealed, "e"), "secret");
}

}  // namespace
