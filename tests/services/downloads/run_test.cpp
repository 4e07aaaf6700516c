// SPDX-License-Identifier: MIT
// The files of one download run: its private staging folder, the entries yt-dlp names finished
// in a file there, each found in the staging folder by name and moved out without replacing
// anything ("Title (2).mp4" when "Title.mp4" is taken), never through a link; a playlist's
// folder that cannot take them refused before anything is downloaded; the staging folder gone
// once the run is, and nothing else a run finds in the download folder ever touched.
#include "services/downloads/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "services/downloads/staging.h"
#include "services/downloads/staging_records.h"
#include "services/downloads/staging_test_support.h"
#include "support/root_rights.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::services::DownloadItem;
using vt::services::DownloadRun;
using vt::services::final_file_name;
using vt::services::FINISHED_LINES_FILE;
using vt::test::files_below;
using vt::test::finish;

/// The one staging folder in `folder`.
fs::path staging_in(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (vt::services::is_staging_name(entry.path().filename().string())) return entry.path();
  }
  return {};
}

TEST(DownloadRun, FinishedEntriesMoveOutWithoutReplacingAndTheStagingFolderGoes) {
  // The program's private data, where the staging folders are recorded, in a temporary home.
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  dir.write_file("dl/Intro.mp4", "the user's own recording");
  dir.write_file("dl/Intro (2).mp4", "another of theirs");
  {
    DownloadRun run(folder);
    const fs::path staging = staging_in(folder);
    ASSERT_FALSE(staging.empty());
    EXPECT_EQ(staging, run.staging_path());
    const fs::path work = run.work_path();
    EXPECT_EQ(work, staging / "work") << "yt-dlp works in the folder made inside it";
    for (const fs::path& made : {staging, work}) {
      struct stat info {};
      ASSERT_EQ(lstat(made.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    // Beside the working folder, never in it where yt-dlp writes: the token, a regular file.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(staging)) beside.insert(entry.path().filename().string());
    ASSERT_EQ(beside.size(), 2u);
    const std::string token = *beside.begin() == "work" ? *beside.rbegin() : *beside.begin();
    EXPECT_TRUE(beside.contains("work"));
    EXPECT_TRUE(vt::services::is_token_name(token)) << token;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(staging / token)));
    // Recorded in the private data folder while it lives, by a record of its own.
    const fs::path records = vt::services::staging_records_folder({});
    EXPECT_EQ(files_below(records),
              std::set<std::string>{vt::services::record_file_name(run.staging_path().filename().string())});
    DownloadItem item("https://www.youtube.com/watch?v=a", "Intro");
    run.collect(item);
    EXPECT_EQ(item.output_path(), "") << "nothing finished yet";

    // Two entries of one title: apart in the staging folder by their ids, apart after it too.
    finish(run, "aaaa", "Intro [aaaa].mp4", "first");
    run.collect(item);
    EXPECT_EQ(item.output_path(), (folder / "Intro (3).mp4").string());
    EXPECT_EQ(run.last_numbered_name(), "Intro (3).mp4") << "the name it got, not the one it wanted";
    finish(run, "bbbb", "Intro [bbbb].mp4", "second");
    // A line of yt-dlp's names a file by its path; only its name in the staging folder counts.
    std::ofstream(work / std::string(FINISHED_LINES_FILE), std::ios::app)
        << R"(["cccc", "/etc/passwd"])"
        << "\n"
        << R"(["dddd", ")" << (folder / "Intro.mp4").string() << "\"]\n";
    // A link there is not moved either.
    fs::create_symlink(folder / "Intro.mp4", work / "Link [eeee].mp4");
    std::ofstream(work / std::string(FINISHED_LINES_FILE), std::ios::app)
        << R"(["eeee", "Link [eeee].mp4"])"
        << "\n"
        << R"(["ffff", "half)";  // a line not ended yet
    std::ofstream(work / "Next [gggg].mp4.part") << "half written";
    run.collect(item);
    EXPECT_EQ(item.output_path(), (folder / "Intro (4).mp4").string());
    EXPECT_EQ(run.placed(), (std::vector<std::string>{(folder / "Intro (3).mp4").string(),
                                                      (folder / "Intro (4).mp4").string()}));
    EXPECT_FALSE(run.refusal());
    run.discard();
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(files_below(records), std::set<std::string>{}) << "its record went after it";
  }
  EXPECT_EQ(files_below(folder),
            (std::set<std::string>{"Intro.mp4", "Intro (2).mp4", "Intro (3).mp4", "Intro (4).mp4"}));
  EXPECT_EQ(vt::test::read_file(folder / "Intro.mp4"), "the user's own recording");
  EXPECT_EQ(vt::test::read_file(folder / "Intro (2).mp4"), "another of theirs");
  EXPECT_EQ(vt::test::read_file(folder / "Intro (3).mp4"), "first");
  EXPECT_EQ(vt::test::read_file(folder / "Intro (4).mp4"), "second");
  EXPECT_TRUE(fs::is_regular_file("/etc/passwd"));
}

// A folder another user can write into: they plant a link where the playlist's folder goes
// (to a folder of the victim's outside, or to another folder inside), or a folder of their own.
// The run is refused before anything is downloaded, saying which folder and why, and nothing
// outside is written.
TEST(DownloadRun, APlaylistFolderThatIsALinkOrAnotherUsersIsRefusedAtOnce) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "shared";
  dir.write_file("Documents/private.txt", "the victim's");
  dir.write_file("shared/Music/keep.mp3", "kept");
  fs::create_symlink(dir.path() / "Documents", folder / "Mixtape");
  fs::create_symlink(folder / "Music", folder / "Alias");
  std::vector<std::string> subfolders{"Mixtape", "Alias"};
  vt::test::CasesLeftOut left_out;
  if (left_out.runs("another user's folder", vt::test::RootRight::GiveToAnotherUser)) {
    vt::test::OpenEntry::folder_at(folder).make_folder("Theirs").give_to_stranger();
    subfolders.push_back("Theirs");
  }
  const auto before = vt::test::tree_state(dir.path());
  for (const std::string& subfolder : subfolders) {
    SCOPED_TRACE(subfolder);
    try {
      DownloadRun run(folder, subfolder);
      ADD_FAILURE() << "the run was made";
    } catch (const vt::services::SubfolderRefused& refused) {
      EXPECT_EQ(refused.folder(), subfolder);
      EXPECT_NE(refused.error(), 0);
    }
  }
  EXPECT_EQ(vt::test::tree_state(dir.path()), before) << "no staging folder was made, nothing changed";

  // A real folder of the user's is used, and made when missing.
  DownloadRun run(folder, "New list");
  EXPECT_TRUE(fs::is_directory(folder / "New list")) << "made before anything is downloaded";
  DownloadItem item("https://www.youtube.com/playlist?list=PLy", "New list", "playlist");
  finish(run, "e2", "Song [e2].mp3");
  run.collect(item);
  EXPECT_EQ(item.output_path(), (folder / "New list" / "Song.mp3").string());
  EXPECT_EQ(run.last_numbered_name(), std::nullopt);
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST(DownloadRun, AFinishedFilesNameLosesItsIdAndLeadingDots) {
  const struct {
    std::string staged;
    std::string id;
    std::string expected;
  } cases[] = {
      {"Intro [abc].mp4", "abc", "Intro.mp4"},
      {"Live [part 1] [abc].mp4", "abc", "Live [part 1].mp4"},
      {"Odd id [a⧸b].mp4", "a/b", "Odd id.mp4"},
      {"No id.mp4", "abc", "No id.mp4"},
      {".hidden [abc].mp4", "abc", "hidden.mp4"},
      {".. [abc].mp4", "abc", "download.mp4"},
      {"caf\xc3\xa9 \x80 [abc].mp3", "abc", "caf\xc3\xa9 \x80.mp3"},
  };
  for (const auto& c : cases) EXPECT_EQ(final_file_name(c.staged, c.id), c.expected) << c.staged;
  EXPECT_EQ(vt::services::numbered_name("Intro.mp4", 1), "Intro.mp4");
  EXPECT_EQ(vt::services::numbered_name("Intro.mp4", 2), "Intro (2).mp4");
  EXPECT_EQ(vt::services::numbered_name("a.b.mp3", 12), "a.b (12).mp3");
  EXPECT_EQ(vt::services::numbered_name("plain", 3), "plain (3)");
}

// What looks like a crash's leftover (a folder of the staging name, this user's, mode 0700, not
// locked) may be any folder of the user's that another user renamed: a run touches none of it,
// and the sweep at start, with no record of making any of them, leaves them all alone and
// names them in the log. A link is never followed.
TEST(DownloadRun, AFolderLookingLikeALeftoverIsLeftAlone) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  const std::string a = ".vellumtide-staging-0123456789abcdef0123456789abcdef";
  const std::string b = ".vellumtide-staging-fedcba9876543210fedcba9876543210";
  const std::string c = ".vellumtide-staging-00000000000000000000000000000000";
  const std::string d = ".vellumtide-staging-11111111111111111111111111111111";
  dir.write_file("outside/precious.txt", "outside");
  dir.write_file("dl/" + a + "/Clip [x].mp4.part", "left");
  dir.write_file("dl/" + a + "/inner/deep.part", "left");
  fs::create_symlink(dir.path() / "outside", folder / a / "link");
  dir.write_file("dl/" + b + "/kept.txt", "mode 0755");
  fs::permissions(folder / b, fs::perms(0755));
  fs::create_symlink(dir.path() / "outside", folder / c);
  dir.write_file("dl/.vellumtide-staging-short/kept.txt", "another name");
  dir.write_file("dl/" + d + "/running.part", "a running download's");
  fs::permissions(folder / a, fs::perms(0700));
  fs::permissions(folder / d, fs::perms(0700));
  // A download still running holds its staging folder's lock.
  const int held = open((folder / d).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto before = vt::test::tree_state(dir.path());

  {
    DownloadRun run(folder);
    auto during = vt::test::tree_state(dir.path());
    std::erase_if(during, [&](const auto& entry) {
      return entry.first.starts_with("dl/" + run.staging_path().filename().string());
    });
    EXPECT_EQ(during, before) << "a run sweeps nothing";
  }
  close(held);
  const auto sweep =
      vt::services::sweep_staging_leftovers(vt::services::staging_records_folder({}), {folder});
  EXPECT_EQ(sweep.removed, 0u);
  EXPECT_EQ(std::set<fs::path>(sweep.unrecorded.begin(), sweep.unrecorded.end()),
            (std::set<fs::path>{folder / a, folder / b, folder / d}));
  EXPECT_EQ(vt::test::tree_state(dir.path()), before);
}

TEST(DownloadRun, AFolderThatCannotBeOpenedIsAnError) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  dir.write_file("file", "x");
  EXPECT_THROW(DownloadRun(dir.path() / "missing"), std::system_error);
  EXPECT_THROW(DownloadRun(dir.path() / "file"), std::system_error);
}

}  // namespace
