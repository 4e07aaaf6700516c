// SPDX-License-Identifier: MIT
// The files of one download run, from yt-dlp's structured output: a stopped run removes the
// pieces of the video in progress and nothing else: not what the folder held before the run,
// not a video the run finished, not a path outside the folder, whatever the output names.
#include "services/download_run.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::services::DownloadItem;
using vt::services::DownloadRun;
using vt::services::parse_structured_line;
using vt::test::files_below;

const std::string MARKER = "vt0f1e2d3c";

/// Feeds one structured line to the run, as the engine does.
bool feed(DownloadRun& run, DownloadItem& item, const std::string& rest) {
  const auto line = parse_structured_line(MARKER + " " + rest, MARKER);
  EXPECT_TRUE(line) << rest;
  return line && run.apply(item, *line);
}

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

TEST(DownloadRun, AStoppedRunRemovesOnlyThePiecesOfTheVideoInProgress) {
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  const fs::path list = folder / "List";
  // The user's: files of the folder and of a playlist folder, one named like a fragment of the
  // video the run will be in the middle of.
  const std::set<std::string> before = {"Earlier.mp4", "List/Old.mp4", "List/Clip.mp4.part-Frag1"};
  for (const std::string& name : before) dir.write_file("dl/" + name, "x");
  dir.write_file("outside.mp4", "x");
  dir.write_file("outside.mp4.part", "x");

  DownloadRun run(folder, MARKER);
  DownloadItem item("https://www.youtube.com/playlist?list=PLx", "List", "playlist");
  // The first video: downloaded and finished (its destination given relative to the folder).
  EXPECT_FALSE(feed(run, item, "start \"List/One.mp4\""));
  dir.write_file("dl/List/One.mp4", "x");
  EXPECT_TRUE(feed(run, item,
                   R"(progress {"status": "finished", "filename": )" + quoted(list / "One.mp4") +
                       R"(, "_percent_str": "100.0%"})"));
  EXPECT_FALSE(feed(run, item, "moved " + quoted(list / "One.mp4")));
  EXPECT_EQ(item.output_path(), (list / "One.mp4").string());
  // The second: two streams, the first done, the second half way; the merge's temporary file
  // and the destination half made. Paths outside the folder are named too, and not taken.
  EXPECT_FALSE(feed(run, item, "start " + quoted(list / "Clip.mp4")));
  for (const char* name : {"Clip.f137.mp4", "Clip.f140.m4a.part", "Clip.f140.m4a.ytdl",
                           "Clip.f140.m4a.part-Frag2", "Clip.temp.mp4", "Clip.mp4"}) {
    dir.write_file("dl/List/" + std::string(name), "x");
  }
  EXPECT_TRUE(feed(run, item,
                   R"(progress {"status": "finished", "filename": )" + quoted(list / "Clip.f137.mp4") +
                       R"(, "_percent_str": "100.0%"})"));
  EXPECT_TRUE(feed(run, item,
                   R"(progress {"status": "downloading", "filename": )" + quoted(list / "Clip.f140.m4a") +
                       R"(, "_percent_str": " 40.0%", "_total_bytes_str": "1.00MiB"})"));
  EXPECT_DOUBLE_EQ(item.progress(), 40.0);
  EXPECT_TRUE(feed(run, item,
                   R"(progress {"status": "downloading", "filename": )" + quoted(dir.path() / "outside.mp4") +
                       R"(, "_percent_str": " 41.0%"})"));
  EXPECT_TRUE(
      feed(run, item,
           R"(progress {"status": "downloading", "filename": "../outside.mp4", "_percent_str": " 42.0%"})"));
  EXPECT_FALSE(feed(run, item, "moved " + quoted(dir.path() / "outside.mp4")));
  EXPECT_EQ(item.output_path(), (list / "One.mp4").string()) << "a file outside is never the download's";

  EXPECT_EQ(run.remove_unfinished(), 6u);
  std::set<std::string> expected = before;
  expected.insert("List/One.mp4");
  EXPECT_EQ(files_below(folder), expected);
  EXPECT_TRUE(fs::exists(dir.path() / "outside.mp4"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside.mp4.part"));
  EXPECT_EQ(run.remove_unfinished(), 0u) << "nothing is in progress any more";
}

TEST(DownloadRun, AVideoThatNeverFinishedGivesWayToTheNextAndAConversionsFileIsItsOwn) {
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  dir.write_file("dl/Song.mp3.keep", "x");
  DownloadRun run(folder, MARKER, ".mp3");
  DownloadItem item("https://www.youtube.com/watch?v=abcdefghijk", "Song", "video", "audio");
  // A video that failed on its own: yt-dlp went on to the next; its pieces are not this stop's.
  EXPECT_FALSE(feed(run, item, "start " + quoted(folder / "Failed.webm")));
  dir.write_file("dl/Failed.webm.part", "x");
  EXPECT_FALSE(feed(run, item, "start " + quoted(folder / "Song.webm")));
  dir.write_file("dl/Song.webm", "x");
  dir.write_file("dl/Song.mp3", "x");  // the conversion, half written when the run stopped
  EXPECT_EQ(run.remove_unfinished(), 2u);
  EXPECT_EQ(files_below(folder), (std::set<std::string>{"Failed.webm.part", "Song.mp3.keep"}));
}

TEST(DownloadRun, OnlyPathsInsideTheFolderAreTaken) {
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  fs::create_directories(folder);
  const DownloadRun run(folder / "", MARKER);
  EXPECT_EQ(run.folder(), folder);
  EXPECT_EQ(run.inside("a.mp4"), (folder / "a.mp4").string())
      << "relative to the folder, not the working one";
  EXPECT_EQ(run.inside("List/./a.mp4"), (folder / "List" / "a.mp4").string());
  EXPECT_EQ(run.inside((folder / "a.mp4").string()), (folder / "a.mp4").string());
  for (const std::string path :
       {std::string(), std::string(".."), std::string("../a.mp4"), std::string("."),
        (dir.path() / "a.mp4").string(), folder.string(), std::string("/etc/passwd")}) {
    EXPECT_EQ(run.inside(path), std::nullopt) << path;
  }
  EXPECT_TRUE(vt::services::new_output_marker().starts_with("vt"));
  EXPECT_EQ(vt::services::new_output_marker().size(), 34u);
  EXPECT_NE(vt::services::new_output_marker(), vt::services::new_output_marker());
}

}  // namespace
