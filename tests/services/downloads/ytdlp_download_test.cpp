// SPDX-License-Identifier: MIT
// What the engine tells yt-dlp (the argument vector for each kind, format, quality, browser
// session and Deno) and what it reads back from yt-dlp's output lines, on lines recorded
// from the real yt-dlp.
#include "services/downloads/ytdlp_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "support/temp_env.h"

namespace {

using vt::services::build_download_command;
using vt::services::DownloadCommandSettings;
using vt::services::DownloadItem;
using vt::services::DownloadLine;
using vt::services::DownloadLineKind;
using vt::services::parse_download_line;

// The address build_download_command has to put last in each row of the command table. The
// collection_subfolder tests pass it only because DownloadItem takes an address.
const std::string URL = "https://www.youtube.com/watch?v=abc123";
// yt-dlp tries the alternatives between slashes from left to right and merges the two streams
// around a plus sign. H.264 with AAC comes first, then H.264 with any audio, then any codecs, and
// last a single file that already holds both.
const std::string ANY_HEIGHT =
    "bestvideo[vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[vcodec^=avc1]+bestaudio/bestvideo+bestaudio/"
    "best";
// The last alternative, a bare "best", carries no height filter, so a video offered only above 720
// lines still matches something instead of failing. The codec filters are dropped one step earlier
// than in ANY_HEIGHT: the second choice here already takes any codec that fits the height.
const std::string UP_TO_720 =
    "bestvideo[height<=720][vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[height<=720]+bestaudio/"
    "best[height<=720]/best";

// Only base_args is set, so the expected commands also depend on the defaults of
// DownloadCommandSettings: rows that adjust nothing expect --embed-metadata and no cookie or
// JavaScript runtime arguments. A changed default shows up as a failure in those rows.
DownloadCommandSettings settings_for() {
  DownloadCommandSettings settings;
  settings.base_args = {"--ignore-config"};
  return settings;
}

/// What every command begins with: names relative to the staging folder, fixed.
std::vector<std::string> head() {
  // "/tools/yt-dlp" is the program path the tests pass to build_download_command and
  // "--ignore-config" comes from settings_for(), so either must change here and there together.
  // The vectors are compared whole, which makes the order part of the expectation.
  return {"/tools/yt-dlp",
          "--ignore-config",
          "--newline",
          "--no-warnings",
          "--retries",
          "3",
          "--fragment-retries",
          "3",
          "-o",
          "%(title)s [%(id)s].%(ext)s",
          "--print-to-file",
          "after_move:[%(id)j,%(filepath)j]",
          "finished-entries.jsonl"};
}

// Takes the first vector by value, so the temporary from head() is extended in place and returned,
// and no other row sees the change.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row builds one command and compares the complete vector, so an extra, missing or moved
// argument fails it. A new option therefore has to be added to the expected list at its exact
// place.
TEST(DownloadCommand, EachKindFormatQualityAndSessionAsATable) {
  vt::test::TempDir dir;
  const std::string folder = (dir.path() / "Downloads").string();
  const std::string ffmpeg = (dir.path() / "ffmpeg-dir").string();
  // Only this folder is created. The builder names an ffmpeg folder only when it exists, so the
  // row using "nowhere" depends on that path never being made.
  std::filesystem::create_directories(ffmpeg);

  struct Case {
    const char* name;
    std::string type;
    std::string format;
    std::optional<int> quality;
    std::string audio;
    // Changes the row's settings after settings_for() has filled them and before the command is
    // built.
    std::function<void(DownloadCommandSettings&)> adjust;
    std::string ffmpeg_dir;
    std::vector<std::string> expected;
  };
  const auto none = [](DownloadCommandSettings&) {};
  // The playlist row has quality 1080 and an empty audio format: the height leaves no trace in an
  // audio command, and the empty format is replaced by default_audio_format, here "m4a". The opus
  // row names its own format, which is used as given.
  const Case cases[] = {
      {"video, any height", "video", "best", std::nullopt, "mp3", none, "",
       joined(head(), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"video, a quality of 0 is no limit", "video", "best", 0, "mp3", none, "",
       joined(head(), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"video up to 720 lines", "video", "best", 720, "mp3", none, "",
       joined(head(), {"-f", UP_TO_720, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"audio as opus, no metadata", "audio", "audio", std::nullopt, "opus",
       [](DownloadCommandSettings& s) { s.embed_metadata = false; }, "",
       joined(head(), {"-f", "bestaudio/best", "-x", "--audio-format", "opus", "--audio-quality", "192K",
                       "--", URL})},
      {"an audio playlist keeps its audio elements and gets no merge format", "playlist", "audio", 1080, "",
       [](DownloadCommandSettings& s) { s.default_audio_format = "m4a"; }, "",
       joined(head(), {"-f", "bestaudio/best", "-x", "--audio-format", "m4a", "--audio-quality", "192K",
                       "--embed-metadata", "--", URL})},
      {"cookies, Deno and ffmpeg in their places", "video", "best", std::nullopt, "mp3",
       [](DownloadCommandSettings& s) {
         // The profile name holds a blank. It must stay one element of the vector, as the expected
         // list shows, since no shell splits or quotes it.
         s.cookie_browser = "firefox:Profile 1";
         s.js_runtime_args = {"--js-runtimes", "deno:/tools/deno"};
       },
       ffmpeg,
       joined(head(), {"--js-runtimes", "deno:/tools/deno", "--ffmpeg-location", ffmpeg,
                       "--cookies-from-browser", "firefox:Profile 1", "-f", ANY_HEIGHT,
                       "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"a missing ffmpeg folder is left to yt-dlp", "video", "best", std::nullopt, "mp3", none,
       (dir.path() / "nowhere").string(),
       joined(head(), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadItem item(URL, "Title", c.type, c.format, c.quality, c.audio);
    // Fresh settings for each row, so cookies or a switched-off metadata option set by one adjust
    // function cannot reach the next row.
    DownloadCommandSettings settings = settings_for();
    c.adjust(settings);
    EXPECT_EQ(build_download_command(item, "/tools/yt-dlp", c.ffmpeg_dir, settings), c.expected);
  }
}

// The name is looked for in three steps: the filtered title, then the filtered translated name,
// then a fixed English word. For the title "..." with the fallback "%%" both filter to nothing and
// "Channel" remains. Dropping "&" and ":" leaves the blanks around them, hence the two blanks in
// "Wälder  Co".
TEST(DownloadCommand, APlaylistOrChannelFolderIsNamedFromItsTitlesLettersOnly) {
  using vt::services::collection_subfolder;
  struct Case {
    const char* name;
    std::string title;
    std::string fallback;
    std::string expected;
  };
  const Case channels[] = {
      {"accented letters kept, punctuation dropped, inner blanks kept", "Grüne Wälder & Co: Live!", "Channel",
       "Grüne Wälder  Co Live"},
      {"hyphens and underscores are not trimmed", " -My_Channel- ", "Channel", "-My_Channel-"},
      {"no usable character: the translated name", "!!!", "Kanal", "Kanal"},
      {"dots and separators never make a way out", "../..", "Channel", "Channel"},
      {"the translated name passes the same filter", "", "../%(id)s", "ids"},
      {"nothing usable at all", "...", "%%", "Channel"},
      {"a dollar sign is no variable", "$HOME ~user", "Channel", "HOME user"},
  };
  for (const Case& c : channels) {
    SCOPED_TRACE(c.name);
    // A row with an empty title goes in as a single blank, which the filter trims away, so the row
    // reaches the fallback: "../%(id)s" then loses its dots, slash, percent sign and parentheses
    // and becomes "ids".
    DownloadItem item(URL, c.title.empty() ? " " : c.title, "channel");
    // The third argument is the playlist name and the fourth the channel name. "Liste" in a result
    // here would mean the wrong one was chosen for a channel.
    EXPECT_EQ(collection_subfolder(item, true, "Liste", c.fallback), c.expected);
    EXPECT_EQ(collection_subfolder(item, false, "Liste", c.fallback), "") << "subfolders off";
  }
  // A playlist's folder is its title filtered the same way, never yt-dlp's own playlist title
  // (which can be ".." and take the files one folder up), never hidden.
  const Case playlists[] = {
      {"a title of two dots", "..", "Liste", "Liste"},
      {"one dot", ".", "Liste", "Liste"},
      {"a leading dot goes", ".hidden", "Liste", "hidden"},
      {"dots and separators only, no usable name", "../..", "..", "Playlist"},
      {"a percent sign is no template field", "100%(id)s mix", "Liste", "100ids mix"},
      {"letters of any script", "Café: «Été»/2", "Liste", "Café Été2"},
  };
  for (const Case& c : playlists) {
    SCOPED_TRACE(c.name);
    DownloadItem item(URL, c.title, "playlist");
    // The row's fallback now goes in third place, where a playlist looks for it. With "../.." as
    // title and ".." as fallback, neither leaves a usable character and the fixed word is
    // "Playlist".
    EXPECT_EQ(collection_subfolder(item, true, c.fallback, "Channel"), c.expected);
  }
  // An item built without a type counts as a single video and gets no subfolder, even with
  // subfolders switched on.
  EXPECT_EQ(collection_subfolder(DownloadItem(URL, "Title"), true, "Liste", "Channel"), "") << "a video";
}

// yt-dlp expands "$VAR", "${VAR}" and a leading "~" in output templates and in the file name
// of --print-to-file, and takes "%" as a field: no name the command carries has a folder part
// or holds what yt-dlp would expand, whatever the item's title.
TEST(DownloadCommand, EveryNameIsFixedAndRelative) {
  // The title carries each thing a name must not contain: a variable in both spellings, a tilde, a
  // percent sign and a path leading upwards. If the title were ever copied into a name, the
  // searches below would find it.
  DownloadItem item(URL, "$HOME/../~ 100% ${USER}", "playlist");
  const auto command = build_download_command(item, "/tools/yt-dlp", "", settings_for());
  std::vector<std::string> names;
  // Starts after the program's own path. --print-to-file takes two values, the template and then
  // the file name, so the name lies two places further on; the bounds keep both reads inside the
  // vector.
  for (std::size_t i = 1; i + 1 < command.size(); ++i) {
    if (command[i] == "-o") names.push_back(command[i + 1]);
    if (command[i] == "--print-to-file" && i + 2 < command.size()) names.push_back(command[i + 2]);
  }
  // Without this count the loop below would pass on an empty list, and names[0] would be read out
  // of range.
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find('$'), std::string::npos);
    EXPECT_EQ(name.find('~'), std::string::npos);
  }
  EXPECT_EQ(names[0], "%(title)s [%(id)s].%(ext)s") << "the only fields are yt-dlp's own";
  // yt-dlp's --print implies quiet output, which would silence the lines parse_download_line
  // reads. The count compares whole arguments, so --print-to-file is not taken for it.
  EXPECT_EQ(std::count(command.begin(), command.end(), "--print"), 0) << "the display lines stay";
}

TEST(DownloadCommand, TheAddressComesLastAfterTheEndOfOptions) {
  // An address that looks like an option. Without the "--" before it, yt-dlp would take it as
  // --exec and run the command it names.
  DownloadItem item("--exec=rm -rf ~", "Title");
  const auto command = build_download_command(item, "yt-dlp", "", settings_for());
  // Guards the index below: size() is unsigned, so subtracting 2 from a shorter vector would wrap
  // round to a huge index.
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(command[command.size() - 2], "--");
  EXPECT_EQ(command.back(), "--exec=rm -rf ~");
}

// Builds the expected reading of a progress line and leaves the path at its default. The
// comparison covers the whole DownloadLine, so a path filled in by mistake also fails.
DownloadLine progress(double percent, std::string size, std::string speed, std::string eta) {
  DownloadLine line;
  line.kind = DownloadLineKind::progress;
  line.progress = percent;
  line.file_size = std::move(size);
  line.speed = std::move(speed);
  line.eta = std::move(eta);
  return line;
}

// The percentage depends on the kind: destination lines carry none and stay at 0, an already
// downloaded file counts as 100, and a post-processed one as 95.
DownloadLine with_path(DownloadLineKind kind, std::string path, double percent = 0.0) {
  DownloadLine line;
  line.kind = kind;
  line.path = std::move(path);
  line.progress = percent;
  return line;
}

// The expected reading when the step is recognised by its marker but its line gives no path: the
// progress still moves to 95 and the path stays empty.
DownloadLine post_processing() {
  DownloadLine line;
  line.kind = DownloadLineKind::post_processing;
  line.progress = 95.0;
  return line;
}

// An expected value of {} is a default DownloadLine, meaning the line tells the engine nothing.
TEST(DownloadOutput, RecordedLinesReadAsTheEngineNeedsThem) {
  using K = DownloadLineKind;
  struct Case {
    std::string line;
    DownloadLine expected;
  };
  // Some rows fix edge readings. A move splits at its last " to ", so a quoted target "/dl/a to
  // b.mp4" reads as "b.mp4". A speed of "Unknown B/s" is two words and makes the line read as
  // nothing. "Destination:" needs a blank after the colon: without one nothing is read, with
  // blanks alone the path is empty.
  const Case cases[] = {
      // Recorded from yt-dlp 2023.03.04 downloading a clip from a loopback server.
      {"[generic] Extracting URL: http://127.0.0.1:8791/clip.mp4", {}},
      {"[info] clip: Downloading 1 format(s): mp4", {}},
      {"[download] Destination: /tmp/h72probe/dl/clip.mp4",
       with_path(K::destination, "/tmp/h72probe/dl/clip.mp4")},
      {"[download]   2.2% of   44.61KiB at  142.15KiB/s ETA 00:00",
       progress(2.2, "44.61KiB", "142.15KiB/s", "00:00")},
      {"[download] 100.0% of   44.61KiB at  185.15KiB/s ETA 00:00",
       progress(100.0, "44.61KiB", "185.15KiB/s", "00:00")},
      {"[download] 100% of   44.61KiB in 00:00:00 at 167.21KiB/s", {}},
      {"[Metadata] Adding metadata to \"/tmp/h72probe/dl/clip.mp4\"", {}},
      {"[download] /tmp/h72probe/dl/clip.mp4 has already been downloaded",
       with_path(K::already_downloaded, "/tmp/h72probe/dl/clip.mp4", 100.0)},
      {"[ExtractAudio] Destination: /tmp/h72probe/dl2/clip.mp3",
       with_path(K::post_processed, "/tmp/h72probe/dl2/clip.mp3", 95.0)},
      {"Deleting original file /tmp/h72probe/dl2/clip.mp4 (pass -k to keep)", {}},
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found", {}},
      // The shapes yt-dlp prints for YouTube downloads.
      {"[youtube] abc123: Downloading android player API JSON", {}},
      {"[download]  42.5% of 10.00MiB at 1.20MiB/s ETA 00:07",
       progress(42.5, "10.00MiB", "1.20MiB/s", "00:07")},
      {"[download]   0.0% of   10.00MiB at  Unknown B/s ETA Unknown", {}},
      {"[download] Destination: /home/u/Downloads/Vellumtide/Song.f137.mp4",
       with_path(K::destination, "/home/u/Downloads/Vellumtide/Song.f137.mp4")},
      {"[Merger] Merging formats into \"/home/u/Downloads/Vellumtide/Song.mp4\"",
       with_path(K::post_processed, "/home/u/Downloads/Vellumtide/Song.mp4", 95.0)},
      {"[MoveFiles] Moving file \"/tmp/a to b.mp4\" to \"/dl/a to b.mp4\"",
       with_path(K::post_processed, "b.mp4", 95.0)},
      {"[MoveFiles] Moving file /tmp/x.mp4 to /dl/x.mp4", with_path(K::post_processed, "/dl/x.mp4", 95.0)},
      {"[ExtractAudio] Not converting audio /dl/Song.mp3; the file is already in a common audio format",
       post_processing()},
      {"[Merger] something unexpected", post_processing()},
      // Fragment downloads print an estimated size, its "~" apart from the padded number.
      {"[hlsnative] Total fragments: 40", {}},
      {"[download]  12.3% of ~  50.00MiB at    1.00MiB/s ETA 00:40 (frag 5/40)",
       progress(12.3, "~50.00MiB", "1.00MiB/s", "00:40")},
      {"[download]   3.0% of ~1023.99KiB at  512.00KiB/s ETA 00:02 (frag 1/30)",
       progress(3.0, "~1023.99KiB", "512.00KiB/s", "00:02")},
      // Two tokens between "of" and "at" that are not an estimate read as nothing.
      {"[download]  42.5% of about 10.00MiB at 1.20MiB/s ETA 00:07", {}},
      {"ERROR: unable to download video data: HTTP Error 403: Forbidden", {}},
      {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.",
       {}},
      // A marker counts only at the start of a line, after colour codes: further in it is a
      // title's text. The first reading that applies wins.
      {"prefix [download]  7% of 1MiB at 2MiB/s ETA 00:01", {}},
      {"\x1b[0;32m\x1b[1m[download]  7% of 1MiB at 2MiB/s ETA 00:01",
       progress(7.0, "1MiB", "2MiB/s", "00:01")},
      {"[download] Downloading playlist: Nice [download] Destination: /dl/Earlier.mp4", {}},
      {"[download] Downloading playlist: [Merger] Merging formats into \"/dl/Earlier.mp4\"", {}},
      {"Title [MoveFiles] Moving file /tmp/x.mp4 to /dl/Earlier.mp4", {}},
      {"Title [ExtractAudio] Destination: /dl/Earlier.mp3", {}},
      {"[download] Destination: x has already been downloaded",
       with_path(K::destination, "x has already been downloaded")},
      {"[download]  has already been downloaded", {}},
      {"[download] a   has already been downloaded and has already been downloaded",
       with_path(K::already_downloaded, "a   has already been downloaded and", 100.0)},
      {"[download] 42.% of 1MiB at 2MiB/s ETA 1", progress(42.0, "1MiB", "2MiB/s", "1")},
      {"[download]\u00a05%\u2003of 1MiB at 2MiB/s ETA 1", progress(5.0, "1MiB", "2MiB/s", "1")},
      {"[download] Destination:   \"  spaced name.mp4 \"  ", with_path(K::destination, "  spaced name.mp4 ")},
      {"[download] Destination:", {}},
      {"[download] Destination:  ", with_path(K::destination, "")},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_download_line(c.line), c.expected);
  }
}

TEST(DownloadOutput, ALineOfAnyLengthReadsAsNothingWithoutBlowingUp) {
  // Blanks, markers and half patterns repeated: a backtracking pattern takes cubic time here
  // (and std::regex runs out of stack); the reader walks it once.
  const std::string blanks(50000, ' ');
  // The blanks after the marker are followed by no percentage, so no reading applies, though the
  // reader must cross 50000 characters to find that out.
  EXPECT_EQ(parse_download_line("[download]" + blanks + "x").kind, DownloadLineKind::other);
  std::string markers = "[MoveFiles] Moving file ";
  while (markers.size() < 50000) markers += "[download] 1% of [MoveFiles] Moving file to ";
  // The last " to " with something after it splits the move, the first marker reads it.
  const DownloadLine moved = parse_download_line(markers);
  EXPECT_EQ(moved.kind, DownloadLineKind::post_processed);
  // The text ends in " to " with nothing behind it, so the split falls one repetition earlier.
  // What follows there is the final "[download] 1% of [MoveFiles] Moving file to", which becomes
  // the path.
  EXPECT_TRUE(moved.path.starts_with("[download] 1% of [MoveFiles]")) << moved.path.substr(0, 80);
  // The byte 0xFF never occurs in valid UTF-8. The reader accepts Unicode blanks such as U+00A0,
  // so it has to decode bytes and must also get past ones that decode to nothing.
  std::string invalid(50000, '\xff');
  EXPECT_EQ(parse_download_line("[download] " + invalid).kind, DownloadLineKind::other);
}

// One item goes through all the steps in order, so each check builds on the state before it: the
// progress runs 42.5, 95, 100 while the output path stays empty. The result of apply_download_line
// says whether the page should be told.
TEST(DownloadOutput, DisplayLinesMoveOnlyTheProgressAndSayWhenThePageHears) {
  DownloadItem item(URL, "Title");
  EXPECT_TRUE(
      apply_download_line(item, parse_download_line("[download]  42.5% of 10.00MiB at 1.20MiB/s ETA 00:07")));
  auto shown = item.snapshot();
  EXPECT_DOUBLE_EQ(shown.progress, 42.5);
  EXPECT_EQ(shown.file_size, "10.00MiB");
  EXPECT_EQ(shown.speed, "1.20MiB/s");
  EXPECT_EQ(shown.eta, "00:07");

  // A display line can carry any title: it names no file of the download.
  EXPECT_FALSE(apply_download_line(item, parse_download_line("[download] Destination: /dl/clip.f137.mp4")));
  EXPECT_TRUE(
      apply_download_line(item, parse_download_line("[Merger] Merging formats into \"/dl/clip.mp4\"")));
  shown = item.snapshot();
  EXPECT_EQ(shown.output_path, "");
  EXPECT_DOUBLE_EQ(shown.progress, 95.0) << "post-processing follows the line, even after 100";
  // The result is false although the progress changes to 100, so it must not be read as "nothing
  // changed".
  EXPECT_FALSE(
      apply_download_line(item, parse_download_line("[download] /dl/old.mp4 has already been downloaded")));
  EXPECT_EQ(item.output_path(), "");
  EXPECT_DOUBLE_EQ(item.progress(), 100.0);
  EXPECT_FALSE(apply_download_line(item, parse_download_line("[youtube] abc: Downloading webpage")));
}

using vt::services::FinishedEntry;
using vt::services::parse_finished_line;

// A line of the finished-entries file is JSON as ASCII (yt-dlp's "j" conversion): a path comes
// back as the bytes on disk, Python's lone surrogates U+DC80 to U+DCFF as the raw bytes 0x80 to
// 0xFF it wrote for them.
TEST(DownloadOutput, FinishedLinesGiveTheIdAndTheBytesOfThePath) {
  struct Case {
    std::string line;
    std::optional<FinishedEntry> expected;
  };
  const Case cases[] = {
      // Recorded from yt-dlp 2023.03.04 downloading from a loopback server.
      {R"(["clip", "/tmp/h94x/dl5/.vellumtide-staging-0a/clip [clip].mp4"])",
       FinishedEntry{"clip", "/tmp/h94x/dl5/.vellumtide-staging-0a/clip [clip].mp4"}},
      {R"(["x1", "/s/caf\u00e9 \"live\" \ud83c\udfb5.mp4"])", FinishedEntry{"x1", "/s/café \"live\" 🎵.mp4"}},
      {R"(["x2","/s/a\udc80\udcff.mp4"])", FinishedEntry{"x2", "/s/a\x80\xff.mp4"}},
      {R"(["x3","/s/a\\b\/c\td.mp4"])", FinishedEntry{"x3", "/s/a\\b/c\td.mp4"}},
      // Anything else is no line of ours.
      {R"(["x4","/s/\ud800.mp4"])", std::nullopt},
      {R"(["x5","/s/\udc00.mp4"])", std::nullopt},
      {R"(["x6","/s/a.mp4"] more)", std::nullopt},
      {R"(["x7"])", std::nullopt},
      {R"("x8","/s/a.mp4")", std::nullopt},
      {R"(["x9","/s/a.mp4)", std::nullopt},
      {R"(["x10","/s/\q.mp4"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_finished_line(c.line), c.expected);
  }
}

TEST(DownloadOutput, CapturedPathsLoseSurroundingBlanksAndQuotes) {
  EXPECT_EQ(vt::services::clean_output_path(""), "");
  // Quotes need not balance: two in front and one behind all go, as do the blanks outside them,
  // while the blank inside the name stays.
  EXPECT_EQ(vt::services::clean_output_path("  \"\"/dl/a b.mp4\"  "), "/dl/a b.mp4");
  // Blanks are trimmed before the quotes and not again afterwards, so a name that really begins or
  // ends with a blank survives when it is quoted.
  EXPECT_EQ(vt::services::clean_output_path("\" inner \""), " inner ");
}

}  // namespace
