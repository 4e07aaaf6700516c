// SPDX-License-Identifier: MIT
// A download's staging folder is known by what the program recorded of it, never by its name,
// owner or mode, in a download folder other local users can write into (no sticky bit; here
// shared with the tests' stranger alone): a folder exchanged in for the new one just before it
// is opened is neither used nor changed; the sweep at start removes a killed run's folder only
// while it is still the folder recorded, and leaves every other folder of the staging name
// alone; a sweep that comes between the making and the lock leaves the new folder and its run
// alone; a file system that fixes every mode changes none of this.
#include "services/downloads/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "services/downloads/run.h"
#include "services/downloads/staging_records.h"
#include "services/downloads/staging_test_support.h"
#include "support/root_rights.h"
#include "support/temp_env.h"
#include "utils/error_logger.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::services::DownloadItem;
using vt::services::DownloadRun;
using vt::services::FileTime;
using vt::services::FolderIdentity;
using vt::services::MadeFolderReading;
using vt::services::StagingOptions;
using vt::services::StagingRecord;
using vt::services::StagingStep;
using vt::test::RootRight;
using vt::test::tree_state;

const std::string SOME_NAME = ".vellumtide-staging-0123456789abcdef0123456789abcdef";

TEST(DownloadStagingRecords, ARecordSaysWhichFolderItWasAndNothingElseReadsAsOne) {
  using vt::services::format_staging_record;
  using vt::services::parse_staging_record;
  const std::string token = "token-fedcba9876543210fedcba9876543210";
  const StagingRecord records[] = {
      {"/home/me/Downloads",
       SOME_NAME,
       {2049, 1234567, FileTime{1767000000, 123456789u}},
       token,
       FolderIdentity{2049, 1234566, FileTime{1767000000, 120000000u}}},
      {"/mnt/usb stick", SOME_NAME, {64, 9, std::nullopt}, token, FolderIdentity{64, 8, std::nullopt}},
      {"/odd\nname=folder/caf\xc3\xa9 \x80",
       SOME_NAME,
       {1, 2, FileTime{-5, 0u}},
       token,
       FolderIdentity{1, 1, {}}},
      // The earlier format, still read: no token, no identity of the staging folder itself.
      {"/home/me/Downloads", SOME_NAME, {2049, 1234567, FileTime{1767000000, 123456789u}}, "", std::nullopt},
      {"/mnt/usb stick", SOME_NAME, {64, 9, std::nullopt}, "", std::nullopt},
  };
  for (const StagingRecord& record : records) {
    SCOPED_TRACE(format_staging_record(record));
    EXPECT_EQ(parse_staging_record(format_staging_record(record)), record);
  }
  EXPECT_TRUE(format_staging_record(records[3]).starts_with("vellumtide staging folder 1\n"));
  EXPECT_EQ(vt::services::record_file_name(SOME_NAME), "0123456789abcdef0123456789abcdef.record");

  const std::string good = format_staging_record(records[0]);
  const std::string earlier = format_staging_record(records[3]);
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string refused[] = {
      "",
      good.substr(0, good.find("folder=")),  // cut before the folder
      replaced(good, "vellumtide staging folder 2", "vellumtide staging folder 3"),
      replaced(good, "name=" + SOME_NAME, "name=Mixtape"),
      replaced(good, "name=" + SOME_NAME, "name=" + SOME_NAME + "/.."),
      replaced(good, "\ninode=1234567", "\ninode=12x"),
      replaced(good, "\ninode=1234567\n", "\n"),
      replaced(good, "\nbirth=1767000000.123456789", "\nbirth=1767000000.1234567890"),
      replaced(good, "\nbirth=1767000000.123456789", "\ncolour=blue"),
      replaced(good, "folder=/home/me/Downloads", "folder=Downloads"),
      replaced(good, "token=" + token, "token=../work"),
      replaced(good, "token=" + token, "token=work"),
      replaced(good, "token=" + token + "\n", ""),
      replaced(good, "staging-inode=1234566\n", ""),
      replaced(good, "staging-inode=1234566", "staging-inode=1234566\ninode=1"),  // a key twice
      replaced(earlier, "\ninode=1234567", "\ntoken=" + token + "\ninode=1234567"),
      replaced(earlier, "\ninode=1234567", "\nstaging-inode=3\ninode=1234567"),
  };
  for (const std::string& text : refused) EXPECT_EQ(parse_staging_record(text), std::nullopt) << text;
}

/// A download folder that another local user can write into, and the program's private data
/// folder. What a test makes in the download folder it makes through `shared`.
struct DownloadStaging : ::testing::Test {
  DownloadStaging() { vt::ErrorLogger::reset_for_testing(); }
  ~DownloadStaging() override { vt::ErrorLogger::reset_for_testing(); }
  void SetUp() override { VT_SKIP_WITHOUT(vt::test::RootRight::NameAnotherUser) << " (the shared folder)"; }

  vt::test::TempAppData app;
  fs::path folder = app.root() / "shared";
  vt::test::OpenEntry shared = vt::test::share_with_stranger(folder);
  fs::path records = vt::services::staging_records_folder({});

  /// A folder of the user's in the shared folder, with `files` in it.
  fs::path victim(const std::string& name, fs::perms mode, const std::vector<std::string>& files) const {
    const vt::test::OpenEntry made = shared.make_folder(name, 0700);
    for (const std::string& file : files) made.make_file(file, "the user's " + file);
    made.set_mode(static_cast<mode_t>(mode));
    return made.path();
  }
  [[nodiscard]] std::set<std::string> record_files() const { return vt::test::files_below(records); }
  [[nodiscard]] static std::string log() {
    const auto path = vt::ErrorLogger::active_log_path();
    return path ? vt::test::read_file(*path) : std::string();
  }
  vt::services::LeftoverSweep sweep() const {
    return vt::services::sweep_staging_leftovers(records, {folder});
  }
};

/// Options whose hook, at `when`, does `act` with the download folder's descriptor and the new
/// folder's name, and lets every step run.
StagingOptions acting_at(StagingStep when, std::function<void(int parent, const std::string& name)> act) {
  StagingOptions options;
  options.hook = [when, act = std::move(act)](StagingStep step, int parent, const std::string& name) {
    if (step == when) act(parent, name);
    return true;
  };
  return options;
}

/// What a share whose clock is `offset` from this machine's reads: every stamp moved by it, and
/// the staging folder's own birth `older` still before that (a folder made long ago).
vt::services::ReadingHook share_clock(std::chrono::seconds offset, std::chrono::seconds older = 0s) {
  return [offset, older](const std::string& name, MadeFolderReading& read) {
    const auto moved = [](FileTime time, std::chrono::seconds by) {
      return FileTime{time.first + by.count(), time.second};
    };
    const bool staging_folder = name != vt::services::STAGING_WORK_FOLDER;
    if (read.birth) read.birth = moved(*read.birth, offset - (staging_folder ? older : 0s));
    read.parent_modified = moved(read.parent_modified, offset);
  };
}

/// The device and inode of what is at `path`.
FolderIdentity inodes_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), std::nullopt};
}

// Another user watching the shared folder exchanges the name just made for a folder of theirs,
// a folder of the user's (a playlist folder with its videos, an empty one made earlier) or a
// link, between the making and the opening: the run refuses it, uses nothing there and
// changes nothing (no mode made 0700, nothing emptied or removed, no record).
TEST_F(DownloadStaging, AFolderExchangedInForTheNewOneIsNeitherUsedNorChanged) {
  // Made first: by its last case it is older than the making less the clocks' slack.
  const fs::path earlier = victim("Made earlier", fs::perms(0700), {});
  vt::test::CasesLeftOut left_out;
  const fs::path theirs = folder / "Theirs";
  const bool theirs_made = left_out.runs("an empty folder of another user's", RootRight::GiveToAnotherUser);
  if (theirs_made) shared.make_folder("Theirs", 0700).give_to_stranger();
  victim("Private", fs::perms(0700), {"diary.txt"});
  shared.make_link("Alias", folder / "Private");
  const struct {
    const char* what;
    fs::path exchanged;
  } cases[] = {
      {"a playlist folder of the user's with its videos",
       victim("Mixtape", fs::perms(0755), {"a.mp4", "b.mp4"})},
      {"an empty folder of another user's", theirs},
      {"a link to a folder of the user's", folder / "Alias"},
      {"an empty folder of the user's made before the download", earlier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.exchanged == theirs && !theirs_made) continue;
    if (c.exchanged == earlier) {
      struct statx born {};
      ASSERT_EQ(statx(AT_FDCWD, earlier.c_str(), 0, STATX_BTIME, &born), 0);
      ASSERT_TRUE(born.stx_mask & STATX_BTIME) << "the test folder's file system keeps birth times";
      const auto birth = std::chrono::system_clock::from_time_t(born.stx_btime.tv_sec) +
                         std::chrono::nanoseconds(born.stx_btime.tv_nsec);
      while (std::chrono::system_clock::now() < birth + 2.2s) std::this_thread::sleep_for(50ms);
    }
    const auto before = tree_state(c.exchanged);
    std::string made;
    const StagingOptions options = acting_at(StagingStep::Open, [&](int parent, const std::string& name) {
      made = name;
      ASSERT_EQ(renameat2(parent, name.c_str(), parent, c.exchanged.filename().c_str(), RENAME_EXCHANGE), 0);
    });
    EXPECT_THROW(DownloadRun(folder, {}, options), vt::services::StagingFolderReplaced);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(tree_state(folder / made), before) << "what took the name is as it was";
    EXPECT_TRUE(fs::is_empty(c.exchanged)) << "the folder made is where the other was, untouched";
    EXPECT_EQ(record_files(), std::set<std::string>{});
    // Put back for the next case.
    ASSERT_EQ(renameat2(AT_FDCWD, (folder / made).c_str(), AT_FDCWD, c.exchanged.c_str(), RENAME_EXCHANGE),
              0);
    fs::remove(folder / made);
  }
  EXPECT_EQ(vt::test::read_file(folder / "Mixtape" / "a.mp4"), "the user's a.mp4");
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

// What no check can tell from the folder made: an empty folder of the user's made within the
// clocks' slack before it ("New folder", about to be filled), exchanged in. The run works in a
// folder it makes inside, and empties and removes only that: the user's files that came into
// the folder meanwhile stay, with the folder.
TEST_F(DownloadStaging, AYoungEmptyFolderTakenForTheNewOneLosesNothingOfTheUsers) {
  std::string made;
  const StagingOptions options = acting_at(StagingStep::Open, [&](int parent, const std::string& name) {
    made = name;
    ASSERT_EQ(mkdirat(parent, "New folder", 0755), 0);
    ASSERT_EQ(renameat2(parent, name.c_str(), parent, "New folder", RENAME_EXCHANGE), 0);
  });
  {
    DownloadRun run(folder, {}, options);
    ASSERT_EQ(run.staging_path(), folder / made);
    shared.open_folder(made).make_file("letter.txt", "the user's letter");
    DownloadItem item("https://www.youtube.com/watch?v=a", "Clip");
    vt::test::finish(run, "a", "Clip [a].mp4");
    vt::test::OpenEntry::folder_of(run.staging_fd(), run.work_path())
        .make_file("Next [b].mp4.part", "half written");
    run.collect(item);
    EXPECT_EQ(item.output_path(), (folder / "Clip.mp4").string());
  }
  EXPECT_EQ(vt::test::files_below(folder), (std::set<std::string>{"Clip.mp4", made + "/letter.txt"}));
  EXPECT_EQ(vt::test::read_file(folder / made / "letter.txt"), "the user's letter");
  EXPECT_EQ(record_files(), std::set<std::string>{});
}

// The next start after runs killed in the middle: their recorded folders go, what they held
// with them, also where the file system fixed the mode at 0755. A recorded folder that was
// moved away and whose name another folder (the user's) took, a folder of the user's renamed to
// a staging name, a folder a running download holds: each stays as it was.
TEST_F(DownloadStaging, TheStartRemovesOnlyRecordedFoldersThatAreStillTheOnesRecorded) {
  // The records' folder is named here, so the killed child looks nothing up.
  const fs::path killed = vt::test::killed_run(folder, records, "Clip [a].mp4.part");
  const fs::path killed_on_vfat = vt::test::killed_run(folder, records, "Clip [b].mp4.part", "fixed-modes");
  const fs::path swapped = vt::test::killed_run(folder, records, "Clip [c].mp4.part");
  const fs::path gone = vt::test::killed_run(folder, records, "Clip [d].mp4.part");
  ASSERT_FALSE(killed.empty() || killed_on_vfat.empty() || swapped.empty() || gone.empty());
  EXPECT_EQ(fs::status(killed_on_vfat).permissions(), fs::perms(0755));
  EXPECT_EQ(record_files().size(), 4u);
  // The killed run's folder moved away, and a folder of the user's renamed to its name.
  shared.rename(swapped.filename(), "Moved away");
  shared.rename(victim("Private", fs::perms(0700), {"diary.txt"}).filename(), swapped.filename());
  fs::remove_all(gone);
  const fs::path renamed = folder / ".vellumtide-staging-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  shared.rename(victim("Photos", fs::perms(0700), {"one.jpg", "two.jpg"}).filename(), renamed.filename());
  std::ofstream(records / "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.record") << "not a record";
  DownloadRun running(folder);
  const auto kept = tree_state(folder / "Moved away");
  const auto kept_swapped = tree_state(swapped);
  const auto kept_renamed = tree_state(renamed);

  const auto first = sweep();
  EXPECT_EQ(first.removed, 2u);
  EXPECT_EQ(first.dropped, 3u) << "the swapped, the gone and the unreadable record";
  EXPECT_EQ(first.in_use, 1u);
  EXPECT_EQ(first.unrecorded, std::vector<fs::path>{renamed});
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(killed_on_vfat));
  EXPECT_EQ(tree_state(folder / "Moved away"), kept);
  EXPECT_EQ(tree_state(swapped), kept_swapped);
  EXPECT_EQ(tree_state(renamed), kept_renamed);
  EXPECT_TRUE(fs::exists(running.staging_path()));
  EXPECT_EQ(record_files(), std::set<std::string>{
                                vt::services::record_file_name(running.staging_path().filename().string())});
  EXPECT_TRUE(vt::test::logged_as_unrecorded(log(), renamed)) << log();
  EXPECT_NE(log().find("Left alone: " + swapped.string() + " is no longer the staging folder"),
            std::string::npos)
      << log();

  running.discard();
  EXPECT_EQ(record_files(), std::set<std::string>{});
  const auto second = sweep();
  EXPECT_EQ(second.removed + second.dropped + second.in_use, 0u);
  EXPECT_EQ(std::set<fs::path>(second.unrecorded.begin(), second.unrecorded.end()),
            (std::set<fs::path>{renamed, swapped}))
      << "the user's folders of that name: no record names either";
  EXPECT_EQ(tree_state(renamed), kept_renamed);
}

// Another run's sweep (of this program or of another copy of it) that comes between the making
// and the lock finds the new folder with no record yet: it leaves it alone, and the run goes on.
TEST_F(DownloadStaging, ASweepBetweenTheMakingAndTheLockLeavesTheNewFolderAndItsRunAlone) {
  vt::services::LeftoverSweep seen;
  const StagingOptions options =
      acting_at(StagingStep::Lock, [&](int, const std::string&) { seen = sweep(); });
  DownloadRun run(folder, {}, options);
  EXPECT_EQ(seen.unrecorded, std::vector<fs::path>{run.staging_path()});
  EXPECT_EQ(seen.removed, 0u);
  DownloadItem item("https://www.youtube.com/watch?v=a", "Clip");
  vt::test::finish(run, "a", "Clip [a].mp4");
  run.collect(item);
  EXPECT_EQ(item.output_path(), (folder / "Clip.mp4").string());
  EXPECT_EQ(sweep().in_use, 1u) << "once locked and recorded, held";
}

// A lock that cannot be taken fails the run; a record that cannot be written (the data folder
// full or read only) does not: the run goes on, the log says so, and if it is cut short what it
// leaves is never removed.
TEST_F(DownloadStaging, AFailedLockFailsTheRunAndAFailedRecordDoesNot) {
  const auto refusing = [](StagingStep refused) {
    StagingOptions options;
    options.hook = [refused](StagingStep step, int, const std::string&) { return step != refused; };
    return options;
  };
  EXPECT_THROW(DownloadRun(folder, {}, refusing(StagingStep::Lock)), std::system_error);

  DownloadRun run(folder, {}, refusing(StagingStep::Record));
  EXPECT_EQ(record_files(), std::set<std::string>{});
  EXPECT_NE(
      log().find("The download's staging folder " + run.staging_path().string() + " could not be recorded"),
      std::string::npos)
      << log();
  DownloadItem item("https://www.youtube.com/watch?v=b", "Clip");
  vt::test::finish(run, "b", "Clip [b].mp4");
  run.collect(item);
  EXPECT_EQ(item.output_path(), (folder / "Clip.mp4").string());
  const auto swept = sweep();
  EXPECT_EQ(std::count(swept.unrecorded.begin(), swept.unrecorded.end(), run.staging_path()), 1);
  EXPECT_TRUE(fs::exists(run.staging_path()));
}

// A share (CIFS) stamps its files by the server's clock, which is often minutes from this
// machine's: downloads there work whichever way it is off, and a folder born an hour before the
// making by that clock, exchanged in for the new one, is still refused and left as it was.
TEST_F(DownloadStaging, AShareWhoseClockIsMinutesOffDownloadsAndStillRefusesAnOldFolder) {
  for (const std::chrono::seconds offset : {-300s, 300s}) {
    SCOPED_TRACE("the share's clock is off by " + std::to_string(offset.count()) + " s");
    StagingOptions options;
    options.reading = share_clock(offset);
    {
      DownloadRun run(folder, {}, options);
      DownloadItem item("https://www.youtube.com/watch?v=a", "Clip");
      vt::test::finish(run, "a", "Clip [a].mp4");
      run.collect(item);
      EXPECT_EQ(item.output_path(), (folder / "Clip.mp4").string());
    }
    EXPECT_EQ(vt::test::files_below(folder), std::set<std::string>{"Clip.mp4"});
    fs::remove(folder / "Clip.mp4");

    const fs::path old = victim("Old", fs::perms(0700), {});
    const auto before = tree_state(old);
    std::string made;
    options = acting_at(StagingStep::Open, [&](int parent, const std::string& name) {
      made = name;
      ASSERT_EQ(renameat2(parent, name.c_str(), parent, "Old", RENAME_EXCHANGE), 0);
    });
    options.reading = share_clock(offset, 1h);
    EXPECT_THROW(DownloadRun(folder, {}, options), vt::services::StagingFolderReplaced);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(tree_state(folder / made), before);
    EXPECT_EQ(record_files(), std::set<std::string>{});
    fs::remove(folder / made);
    fs::remove(old);
  }
}

// Where the file system keeps modes, a folder that mkdirat(..., 0700) made has no group or
// other write bits: an empty folder of the user's open to every user (0777), made just now and
// exchanged in for the new one, is refused and left as it was, though it is young enough to
// pass for the one made by its birth time.
TEST_F(DownloadStaging, AFolderOpenToEveryUserExchangedInIsRefusedWhereModesAreKept) {
  std::string made;
  const StagingOptions options = acting_at(StagingStep::Open, [&](int parent, const std::string& name) {
    made = name;
    ASSERT_EQ(mkdirat(parent, "Drop box", 0777), 0);
    ASSERT_EQ(fchmodat(parent, "Drop box", 0777, 0), 0);
    ASSERT_EQ(renameat2(parent, name.c_str(), parent, "Drop box", RENAME_EXCHANGE), 0);
  });
  EXPECT_THROW(DownloadRun(folder, {}, options), vt::services::StagingFolderReplaced);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(fs::status(folder / made).permissions(), fs::perms(0777));
  EXPECT_TRUE(fs::is_empty(folder / made));
  EXPECT_EQ(record_files(), std::set<std::string>{});
}

// Where the file system keeps no birth time, an inode number is given again once its folder is
// gone: a folder of the user's with a folder "work" in it can take a removed staging folder's
// inodes, and another user can rename it to the staging folder's name. A record that names
// such a folder by nothing more than its own device and inodes (what that reuse gives) leaves
// it byte for byte: without the recorded token in it, a regular file of the user's, it is not
// the folder recorded. The record goes, and the log names the folder.
TEST_F(DownloadStaging, ARecordThatFitsAFolderByItsInodesAloneLeavesItByteForByte) {
  const fs::path theirs = victim(SOME_NAME, fs::perms(0700), {"letter.txt"});
  const vt::test::OpenEntry in_theirs = shared.open_folder(SOME_NAME);
  in_theirs.make_folder("work").make_file("notes.txt", "the user's notes");
  const std::string token = "token-00112233445566778899aabbccddeeff";
  const StagingRecord reused{folder, SOME_NAME, inodes_of(theirs / "work"), token, inodes_of(theirs)};
  const std::string earlier = vt::services::format_staging_record(
      StagingRecord{folder, SOME_NAME, reused.identity, {}, std::nullopt});
  const std::string current = vt::services::format_staging_record(reused);
  ASSERT_TRUE(earlier.starts_with("vellumtide staging folder 1\n"));
  const struct {
    const char* what;
    std::string record;
    std::function<void()> plant;
    bool another_user = false;
  } cases[] = {
      {"a record of the earlier format, with no birth time", earlier, [] {}},
      {"no file of the token's name in it", current, [] {}},
      {"a folder of the token's name", current, [&] { (void)in_theirs.make_folder(token); }},
      {"a link of the token's name to a file of the user's", current,
       [&] { in_theirs.make_link(token, theirs / "letter.txt"); }},
      {"another user's file of the token's name", current,
       [&] { in_theirs.make_file(token, "theirs").give_to_stranger(); }, true},
  };
  int error = 0;
  const vt::services::FolderHandle held = vt::services::open_records_folder(records, true, error);
  ASSERT_TRUE(held.valid()) << error;
  vt::test::CasesLeftOut left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.another_user && !left_out.runs(c.what, RootRight::GiveToAnotherUser)) continue;
    c.plant();
    const auto before = tree_state(theirs);
    std::ofstream(records / vt::services::record_file_name(SOME_NAME)) << c.record;
    vt::ErrorLogger::reset_for_testing();
    const auto swept = sweep();
    EXPECT_EQ(swept.removed, 0u);
    EXPECT_EQ(swept.dropped, 1u);
    EXPECT_EQ(tree_state(theirs), before);
    EXPECT_EQ(record_files(), std::set<std::string>{});
    EXPECT_NE(log().find("Left alone: " + theirs.string() + " "), std::string::npos) << log();
    fs::remove(theirs / token);
  }
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

// A record of the earlier format, with a birth time, is honoured as before: its folder (no
// token in it) goes with what it holds, and the record.
TEST_F(DownloadStaging, ARecordOfTheEarlierFormatWithABirthTimeIsHonoured) {
  const fs::path left = folder / SOME_NAME;
  const vt::test::OpenEntry work = shared.make_folder(SOME_NAME).make_folder("work");
  work.make_file("Clip [a].mp4.part", "half a video");
  const auto identity = vt::services::identity_of(work.fd());
  ASSERT_TRUE(identity && identity->birth) << "the test folder's file system keeps birth times";
  int error = 0;
  const vt::services::FolderHandle held = vt::services::open_records_folder(records, true, error);
  ASSERT_TRUE(held.valid()) << error;
  std::ofstream(records / vt::services::record_file_name(SOME_NAME))
      << vt::services::format_staging_record(StagingRecord{folder, SOME_NAME, *identity, {}, std::nullopt});
  const auto swept = sweep();
  EXPECT_EQ(swept.removed, 1u);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(record_files(), std::set<std::string>{});
}

// A run killed while it removes its folder, after any of its steps (the working folder
// emptied, then removed, the token removed, the folder removed): the next start finishes the
// removal, the record with it, and touches nothing else in the folder.
TEST_F(DownloadStaging, ARunKilledWhileItRemovesItsFolderIsFinishedByTheNextStart) {
  victim("Mixtape", fs::perms(0755), {"a.mp4", "b.mp4"});
  shared.make_file("Clip.mp4", "the user's clip");
  const auto before = tree_state(folder);
  for (const std::string step : {"remove-work", "remove-token", "remove-folder", "erase-record"}) {
    SCOPED_TRACE("killed before " + step);
    const fs::path killed =
        vt::test::killed_run(folder, records, "Clip [a].mp4.part", "killed-before=" + step);
    ASSERT_FALSE(killed.empty());
    EXPECT_EQ(record_files().size(), 1u);
    const auto swept = sweep();
    EXPECT_EQ(swept.removed + swept.dropped, 1u);
    EXPECT_EQ(swept.unrecorded, std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(record_files(), std::set<std::string>{});
    EXPECT_EQ(tree_state(folder), before);
  }
}

// Folders of the staging name that no record names (another user may make any number) are
// counted in one line of the log at each start, with a few of their names: the log keeps the
// lines it held (before, 20,000 such folders wrote a warning each and rotated the log away).
TEST_F(DownloadStaging, ManyUnrecordedFoldersOfTheNameAreOneLineOfTheLog) {
  vt::ErrorLogger::warning("A line the log held before the start");
  constexpr int COUNT = 5000;
  for (int i = 0; i < COUNT; ++i) {
    char digits[33];
    std::snprintf(digits, sizeof digits, "%032x", i);
    ASSERT_EQ(mkdirat(shared.fd(), (std::string(vt::services::STAGING_PREFIX) + digits).c_str(), 0700), 0);
  }
  const auto swept = sweep();
  EXPECT_EQ(swept.unrecorded.size(), static_cast<std::size_t>(COUNT));
  const std::string text = log();
  std::size_t lines = 0;
  for (std::size_t at = text.find("named like a download's staging folder"); at != std::string::npos;
       at = text.find("named like a download's staging folder", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  EXPECT_NE(text.find("A line the log held before the start"), std::string::npos);
  EXPECT_NE(text.find(std::to_string(COUNT)), std::string::npos) << "the line counts them";
}

}  // namespace
