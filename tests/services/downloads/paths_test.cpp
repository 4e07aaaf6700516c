// SPDX-License-Identifier: MIT
// Which file on disk belongs to a download: titles made comparable with file names, the
// extensions each mode expects, the file already there, the file yt-dlp finally left, what lies
// inside the download folder, a folder downloads cannot be saved in, and showing a file or
// folder through the desktop shell.
#include "services/downloads/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "core/translations.h"
#include "support/recording_shell.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::OutputFormat;
using vt::services::expected_download_extensions;
using vt::services::find_matching_download_file;
using vt::services::normalize_download_stem;
using vt::services::resolve_completed_output_path;

// A title and a file's stem are compared only after both went through the same normal form: case
// folded (ß becomes ss), characters such as : / ? < > turned into blanks, runs of blanks made one,
// blanks and dots at the ends dropped. So "Live: Part 1/2?" and "Live  Part 1 2" both end as "live
// part 1 2". A title of dots alone leaves nothing.
TEST(DownloadPaths, TitlesAndStemsMeetInOneForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Live: Part 1/2?", "live part 1 2"},
      {"Live  Part 1 2", "live part 1 2"},
      {"a\tb", "a b"},
      {"x<>y", "x y"},
      {"  Straße ..", "strasse"},
      {"...", ""},
      {"\u00a0Title\u3000", "title"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_download_stem(value), normal) << value;
}

// The order is a ranking, not just a set: the lookup by title takes the first extension that has a
// file. In audio mode the wanted codec leads and the others follow alphabetically.
TEST(DownloadPaths, EachModeExpectsItsExtensionsInOrder) {
  using V = std::vector<std::string>;
  const V mp3 = {".mp3", ".aac", ".flac", ".m4a", ".ogg", ".opus", ".wav"};
  // The codec has no say outside audio mode: "opus" leaves the video list as it is.
  EXPECT_EQ(expected_download_extensions(OutputFormat::BEST, "opus"),
            (V{".mp4", ".avi", ".m4v", ".mkv", ".mov", ".webm"}));
  // An empty codec counts as mp3, and a leading dot or capitals make no difference.
  EXPECT_EQ(expected_download_extensions(OutputFormat::AUDIO, ""), mp3);
  EXPECT_EQ(expected_download_extensions(OutputFormat::AUDIO, ".MP3"), mp3);
  EXPECT_EQ(expected_download_extensions(OutputFormat::AUDIO, "opus"),
            (V{".opus", ".aac", ".flac", ".m4a", ".mp3", ".ogg", ".wav"}));
  // "best" gets no special treatment: it becomes an extension of its own in front, and all seven
  // known ones stay behind it.
  EXPECT_EQ(expected_download_extensions(OutputFormat::AUDIO, "best"),
            (V{".best", ".aac", ".flac", ".m4a", ".mp3", ".ogg", ".opus", ".wav"}));
}

TEST(DownloadPaths, ASingleFileIsAVideoOrAudioWithAnExistingFile) {
  vt::test::TempDir dir;
  const std::string file = dir.write_file("clip.mp4", "x").string();
  EXPECT_TRUE(vt::services::is_single_file_download(vt::DownloadType::VIDEO, file));
  EXPECT_TRUE(vt::services::is_single_file_download(vt::DownloadType::AUDIO, file));
  EXPECT_FALSE(vt::services::is_single_file_download(vt::DownloadType::PLAYLIST, file));
  EXPECT_FALSE(vt::services::is_single_file_download(vt::DownloadType::CHANNEL, file));
  EXPECT_FALSE(vt::services::is_single_file_download(vt::DownloadType::VIDEO, ""));
  // The folder exists, but only a regular file counts.
  EXPECT_FALSE(vt::services::is_single_file_download(vt::DownloadType::VIDEO, dir.path().string()));
}

TEST(DownloadPaths, TheFileAlreadyThereForATitle) {
  vt::test::TempDir dir;
  const std::string folder = dir.path().string();
  dir.write_file("Live Part 1 2.mp4", "x");
  dir.write_file("a b.MKV", "x");
  dir.write_file("Title.webm", "x");
  dir.write_file("Title.mp4", "x");
  dir.write_file("Title.part", "x");
  dir.write_file("Song.opus", "x");
  dir.write_file("Song.m4a", "x");
  dir.write_file("Sub/Inside.mp4", "x");
  // A folder whose name would match both the title and an expected extension, so only its kind can
  // rule it out.
  fs::create_directories(dir.path() / "Folder.mp4");
  EXPECT_EQ(find_matching_download_file(folder, "Live: Part 1/2?"), folder + "/Live Part 1 2.mp4");
  // The extension is matched in any letter case, yet the path comes back as spelled on disk.
  EXPECT_EQ(find_matching_download_file(folder, "A  B"), folder + "/a b.MKV");
  // .mp4 ranks before .webm in the video list, and .part is not in it at all.
  EXPECT_EQ(find_matching_download_file(folder, "Title"), folder + "/Title.mp4") << "the most expected first";
  // There is no Song.mp3, so the ranking goes on through .aac and .flac to .m4a, which stands
  // before .opus.
  EXPECT_EQ(find_matching_download_file(folder, "Song", OutputFormat::AUDIO, "mp3"), folder + "/Song.m4a");
  EXPECT_EQ(find_matching_download_file(folder, "Inside"), "") << "subfolders are not entered";
  EXPECT_EQ(find_matching_download_file(folder, "Folder"), "") << "a folder is no file";
  // The title normalizes to nothing, and an empty stem must match no file.
  EXPECT_EQ(find_matching_download_file(folder, "..."), "");
  EXPECT_EQ(find_matching_download_file(folder + "/missing", "Title"), "");
}

// The tracked path wins while its file exists; next comes a file of the same stem with an expected
// extension, then the lookup by title, and last the tracked path unchanged. Title.f137.mp4 shows
// why the title is needed: its stem is "Title.f137", which does not equal that of Title.mp4.
TEST(DownloadPaths, TheFileAFinishedDownloadLeft) {
  vt::test::TempDir dir;
  const std::string folder = dir.path().string();
  const std::string song_mp3 = dir.write_file("Song.mp3", "x").string();
  dir.write_file("Title.mp4", "x");
  struct Case {
    const char* name;
    std::string title;
    std::string tracked;
    OutputFormat format;
    std::string expected;
  };
  const Case cases[] = {
      {"an existing file comes back in normal form", "Song", folder + "/./Song.mp3", OutputFormat::AUDIO,
       song_mp3},
      {"audio extraction replaced the download beside it", "Song", folder + "/Song.webm", OutputFormat::AUDIO,
       song_mp3},
      {"a format part gone: found by title at last", "Title", folder + "/Title.f137.mp4", OutputFormat::BEST,
       folder + "/Title.mp4"},
      {"no tracked path: the lookup by title", "Title", "", OutputFormat::BEST, folder + "/Title.mp4"},
      {"nothing found: the tracked path as it was", "Other", folder + "/Other.f1.mp4", OutputFormat::BEST,
       folder + "/Other.f1.mp4"},
      {"nothing at all", "Other", "", OutputFormat::BEST, ""},
      {"a missing parent folder: searched in the download folder", "Song", "/nowhere/Song.webm",
       OutputFormat::AUDIO, song_mp3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The codec is mp3 in every row; it matters only to the audio ones.
    EXPECT_EQ(resolve_completed_output_path(folder, c.title, c.tracked, c.format, "mp3"), c.expected);
  }
}

TEST(DownloadPaths, InsideTheFolderMeansBelowItAfterLinksAndDots) {
  vt::test::TempDir dir;
  const fs::path folder = dir.path() / "dl";
  fs::create_directories(folder);
  // The link leads back to the parent, so "way out/x.mp4" looks as if it were below the folder but
  // resolves to a place beside it.
  fs::create_directory_symlink(dir.path(), folder / "way out");
  // Neither "a" nor "b.mp4" exists: the answer must not depend on the file having been written
  // yet.
  EXPECT_TRUE(vt::services::is_within_folder(folder / "a" / "b.mp4", folder));
  EXPECT_FALSE(vt::services::is_within_folder(folder, folder));
  EXPECT_FALSE(vt::services::is_within_folder(folder / ".." / "x.mp4", folder));
  EXPECT_FALSE(vt::services::is_within_folder(folder / "way out" / "x.mp4", folder));
  // "dl2" begins with the text "dl"; a comparison of plain strings would take it for inside.
  EXPECT_FALSE(vt::services::is_within_folder(dir.path() / "dl2" / "x", folder));
}

// A folder downloads cannot be saved in is made when it can be, and otherwise named with the
// system's reason; the default folder is never made by asking for it.
TEST(DownloadPaths, AFolderThatCannotBeMadeIsNamedWithTheReason) {
  vt::test::TempAppData app;
  EXPECT_EQ(vt::services::default_download_directory(), (app.home() / "Downloads" / "Vellumtide").string());
  EXPECT_FALSE(fs::exists(app.home() / "Downloads"));
  // No value means the folder can be used, and the call itself has made both missing levels.
  EXPECT_EQ(vt::services::download_folder_problem((app.root() / "new" / "deep").string()), std::nullopt);
  EXPECT_TRUE(fs::is_directory(app.root() / "new" / "deep"));
  const fs::path file = app.root() / "a file";
  // The temporary stream closes at the end of this statement, so the file is on disk before it is
  // used below. A plain file in the way stops every user, even root, whom permission bits would
  // not.
  std::ofstream(file) << "x";
  const std::string under_file = (file / "Downloads").string();
  EXPECT_EQ(
      vt::services::download_folder_problem(under_file),
      vt::_("dl_folder_unusable", {{"folder", under_file},
                                   {"reason", std::make_error_code(std::errc::not_a_directory).message()}}));
  EXPECT_EQ(
      vt::services::download_folder_problem(file.string()),
      vt::_("dl_folder_unusable", {{"folder", file.string()},
                                   {"reason", std::make_error_code(std::errc::not_a_directory).message()}}));
}

TEST(DownloadPaths, RevealShowsAFileSelectedOrOpensAFolder) {
  // reveal_download_path is handed no shell, so the recorder has to be alive before the first
  // call.
  vt::test::RecordingShell shell;
  vt::test::TempDir dir;
  const fs::path file = dir.write_file("My clip.mp4", "x");
  EXPECT_TRUE(vt::services::reveal_download_path(file.string()));
  EXPECT_TRUE(vt::services::reveal_download_path(dir.path().string()));
  EXPECT_FALSE(vt::services::reveal_download_path((dir.path() / "missing.mp4").string()));
  EXPECT_FALSE(vt::services::reveal_download_path(""));
  // Comparing the whole lists also proves that the missing and the empty path never reached the
  // shell.
  EXPECT_EQ(shell.revealed_paths(), (std::vector<fs::path>{file}));
  EXPECT_EQ(shell.opened_paths(), (std::vector<fs::path>{dir.path()}));
}

}  // namespace
