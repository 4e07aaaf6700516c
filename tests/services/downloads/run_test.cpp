// SPDX-License-Identifier: MIT
// The files of one download run: its private staging folder, the entries yt-dlp names finished
// in a file there, each found in the staging folder by name and moved out without replacing
// anything ("Title (2).mp4" when "Title.mp4" is taken), never through a link; the staging
// folder gone once the run is, and what crashed runs left cleaned only when it is plainly ours.
#include "services/downloads/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "services/downloads/staging.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::services::DownloadItem;
using vt::services::DownloadRun;
using vt::services::final_file_name;
using vt::services::FINISHED_LINES_FILE;
using vt::test::files_below;

/// The one staging folder in `folder`.
fs::path staging_in(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (vt::services::is_staging_name(entry.path().filename().string())) return entry.path();
  }
  return {};
}

/// Writes a file of yt-dlp's into the staging folder and names it finished, as yt-dlp does.
void finish(const DownloadRun& run, const std::string& id, const std::string& name,
            const std::string& content = "downloaded") {
  std::ofstream(run.staging_path() / name, std::ios::binary) << content;
  std::ofstream(run.staging_path() / std::string(FINISHED_LINES_FILE), std::ios::app)
      << "[\"" << id << "\", \"" << (run.staging_path() / name).string() << "\"]\n";
}

TEST(DownloadRun, FinishedEntriesMoveOutWithoutReplacingAndTheStagingFolderGoes) {
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  dir.write_file("dl/Intro.mp4", "the user's own recording");
  dir.write_file("dl/Intro (2).mp4", "another of theirs");
  {
    DownloadRun run(folder);
    const fs::path staging = staging_in(folder);
    ASSERT_FALSE(staging.empty());
    EXPECT_EQ(staging, run.staging_path());
    struct stat info {};
    ASSERT_EQ(lstat(staging.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    DownloadItem item("https://www.youtube.com/watch?v=a", "Intro");
    run.collect(item);
    EXPECT_EQ(item.output_path(), "") << "nothing finished yet";

    // Two entries of one title: apart in the staging folder by their ids, apart after it too.
    finish(run, "aaaa", "Intro [aaaa].mp4", "first");
    run.collect(item);
    EXPECT_EQ(item.output_path(), (folder / "Intro (3).mp4").string());
    finish(run, "bbbb", "Intro [bbbb].mp4", "second");
    // A line of yt-dlp's names a file by its path; only its name in the staging folder counts.
    std::ofstream(staging / std::string(FINISHED_LINES_FILE), std::ios::app)
        << R"(["cccc", "/etc/passwd"])"
        << "\n"
        << R"(["dddd", ")" << (folder / "Intro.mp4").string() << "\"]\n";
    // A link there is not moved either.
    fs::create_symlink(folder / "Intro.mp4", staging / "Link [eeee].mp4");
    std::ofstream(staging / std::string(FINISHED_LINES_FILE), std::ios::app)
        << R"(["eeee", "Link [eeee].mp4"])"
        << "\n"
        << R"(["ffff", "half)";  // a line not ended yet
    dir.write_file("dl/" + staging.filename().string() + "/Next [gggg].mp4.part", "half written");
    run.collect(item);
    EXPECT_EQ(item.output_path(), (folder / "Intro (4).mp4").string());
    EXPECT_EQ(run.placed(), (std::vector<std::string>{(folder / "Intro (3).mp4").string(),
                                                      (folder / "Intro (4).mp4").string()}));
    EXPECT_FALSE(run.refusal());
    run.discard();
    EXPECT_FALSE(fs::exists(staging));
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
// (to a folder of the victim's outside, or to another folder inside). The finished entry never
// goes through it; the run says why, and nothing outside is written.
TEST(DownloadRun, APlaylistFolderThatIsALinkTakesNothing) {
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "shared";
  dir.write_file("Documents/private.txt", "the victim's");
  dir.write_file("shared/Music/keep.mp3", "kept");
  fs::create_symlink(dir.path() / "Documents", folder / "Mixtape");
  fs::create_symlink(folder / "Music", folder / "Alias");
  for (const std::string subfolder : {"Mixtape", "Alias"}) {
    SCOPED_TRACE(subfolder);
    DownloadRun run(folder, subfolder);
    DownloadItem item("https://www.youtube.com/playlist?list=PLx", subfolder, "playlist");
    finish(run, "e1", "keep [e1].mp3");
    run.collect(item);
    ASSERT_TRUE(run.refusal());
    EXPECT_EQ(run.refusal()->name, subfolder);
    EXPECT_TRUE(run.placed().empty());
  }
  EXPECT_EQ(files_below(dir.path() / "Documents"), std::set<std::string>{"private.txt"});
  EXPECT_EQ(files_below(folder / "Music"), std::set<std::string>{"keep.mp3"});
  EXPECT_EQ(vt::test::read_file(folder / "Music" / "keep.mp3"), "kept");
  EXPECT_TRUE(staging_in(folder).empty());

  // A real folder of the user's is used, and made when missing.
  DownloadRun run(folder, "New list");
  DownloadItem item("https://www.youtube.com/playlist?list=PLy", "New list", "playlist");
  finish(run, "e2", "Song [e2].mp3");
  run.collect(item);
  EXPECT_EQ(item.output_path(), (folder / "New list" / "Song.mp3").string());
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

// What a crash left is cleaned when the next run starts there, only when it is plainly a
// staging folder of this user's (its name, a real folder, mode 0700) that no running download
// holds; a link is removed as a link, never followed.
TEST(DownloadRun, LeftoversAreCleanedOnlyWhenPlainlyOurs) {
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

  { DownloadRun run(folder); }
  close(held);
  EXPECT_FALSE(fs::exists(folder / a));
  EXPECT_TRUE(fs::exists(folder / b / "kept.txt"));
  EXPECT_TRUE(fs::is_symlink(folder / c));
  EXPECT_TRUE(fs::exists(folder / ".vellumtide-staging-short" / "kept.txt"));
  EXPECT_TRUE(fs::exists(folder / d / "running.part"));
  EXPECT_EQ(files_below(dir.path() / "outside"), std::set<std::string>{"precious.txt"});
}

TEST(DownloadRun, AFolderThatCannotBeOpenedIsAnError) {
  vt::test::TempDir dir;
  dir.write_file("file", "x");
  EXPECT_THROW(DownloadRun(dir.path() / "missing"), std::system_error);
  EXPECT_THROW(DownloadRun(dir.path() / "file"), std::system_error);
}

}  // namespace
