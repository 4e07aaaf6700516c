// SPDX-License-Identifier: MIT
// What the engine tells yt-dlp (the argument vector for each kind, format, quality, browser
// session and Deno) and what it reads back from yt-dlp's output lines, on lines recorded
// from the real yt-dlp.
#include "services/ytdlp_download.h"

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

const std::string URL = "https://www.youtube.com/watch?v=abc123";
// yt-dlp tries the alternatives between slashes from left to right, and a plus merges two streams.
// H.264 video with AAC audio comes first, then H.264 with any audio, then any pair, and last a
// single ready-made file.
const std::string ANY_HEIGHT =
    "bestvideo[vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[vcodec^=avc1]+bestaudio/bestvideo+bestaudio/"
    "best";
// The height bound sits on the video part, as audio has no height. The final best has no bound, so
// a video offered only above 720 lines is still downloaded instead of failing.
const std::string UP_TO_720 =
    "bestvideo[height<=720][vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[height<=720]+bestaudio/"
    "best[height<=720]/best";

// These are the shared defaults; a test changes what it needs on the returned copy. The single
// base argument counts towards the length of head(), which the marker test relies on.
DownloadCommandSettings settings_for(const std::string& folder) {
  DownloadCommandSettings settings;
  settings.download_path = folder;
  settings.channel_folder_name = "Channel";
  settings.base_args = {"--ignore-config"};
  return settings;
}

// The ten arguments every command in the table starts with: the program, the base arguments
// directly after it, the fixed options and the output template. Whatever depends on the item or
// the settings follows from index 10 on.
std::vector<std::string> head(const std::string& output_template) {
  return {"/tools/yt-dlp",
          "--ignore-config",
          "--newline",
          "--no-warnings",
          "--retries",
          "3",
          "--fragment-retries",
          "3",
          "-o",
          output_template};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The complete argument vector is compared, so the order is fixed along with the content. A new
// option in the command has to be added to head() or to the rows it appears in.
TEST(DownloadCommand, EachKindFormatQualityAndSessionAsATable) {
  vt::test::TempDir dir;
  const std::string folder = (dir.path() / "Downloads").string();
  const std::string ffmpeg = (dir.path() / "ffmpeg-dir").string();
  // The folder must exist, because --ffmpeg-location is passed for an existing one and left out
  // for a missing one, as the row with the nowhere folder shows.
  std::filesystem::create_directories(ffmpeg);
  const std::string file = folder + "/%(title)s.%(ext)s";

  struct Case {
    const char* name;
    std::string type;
    std::string format;
    std::optional<int> quality;
    std::string audio;
    // Runs on the defaults just before the command is built, so a row states nothing but its
    // difference from settings_for().
    std::function<void(DownloadCommandSettings&)> adjust;
    std::string ffmpeg_dir;
    std::vector<std::string> expected;
  };
  const auto none = [](DownloadCommandSettings&) {};
  // Some rows test two rules at once. The audio playlist has a quality of 1080, which audio
  // ignores, and an empty audio format, which makes the default m4a apply. It also goes into a
  // folder named after its title, whereas a plain video goes straight into the download folder.
  const Case cases[] = {
      {"video, any height", "video", "best", std::nullopt, "mp3", none, "",
       joined(head(file), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"video, a quality of 0 is no limit", "video", "best", 0, "mp3", none, "",
       joined(head(file), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"video up to 720 lines", "video", "best", 720, "mp3", none, "",
       joined(head(file), {"-f", UP_TO_720, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"audio as opus, no metadata", "audio", "audio", std::nullopt, "opus",
       [](DownloadCommandSettings& s) { s.embed_metadata = false; }, "",
       joined(head(file), {"-f", "bestaudio/best", "-x", "--audio-format", "opus", "--audio-quality", "192K",
                           "--", URL})},
      {"an audio playlist keeps its audio elements and gets no merge format", "playlist", "audio", 1080, "",
       [](DownloadCommandSettings& s) { s.default_audio_format = "m4a"; }, "",
       joined(head(folder + "/Title/%(title)s.%(ext)s"),
              {"-f", "bestaudio/best", "-x", "--audio-format", "m4a", "--audio-quality", "192K",
               "--embed-metadata", "--", URL})},
      {"cookies, Deno and ffmpeg in their places", "video", "best", std::nullopt, "mp3",
       [](DownloadCommandSettings& s) {
         // The profile name contains a blank and stays one argument: the command is a vector, not
         // a shell line, so nothing is quoted.
         s.cookie_browser = "firefox:Profile 1";
         // The runtime arguments are copied as they are, right after the output template and ahead
         // of the ffmpeg folder and the cookies.
         s.js_runtime_args = {"--js-runtimes", "deno:/tools/deno"};
       },
       ffmpeg,
       joined(head(file), {"--js-runtimes", "deno:/tools/deno", "--ffmpeg-location", ffmpeg,
                           "--cookies-from-browser", "firefox:Profile 1", "-f", ANY_HEIGHT,
                           "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"a missing ffmpeg folder is left to yt-dlp", "video", "best", std::nullopt, "mp3", none,
       (dir.path() / "nowhere").string(),
       joined(head(file), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
      {"subfolders off: a channel goes into the folder itself", "channel", "best", std::nullopt, "mp3",
       [](DownloadCommandSettings& s) { s.create_subfolder = false; }, "",
       joined(head(file), {"-f", ANY_HEIGHT, "--merge-output-format", "mp4", "--embed-metadata", "--", URL})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadItem item(URL, "Title", c.type, c.format, c.quality, c.audio);
    DownloadCommandSettings settings = settings_for(folder);
    c.adjust(settings);
    EXPECT_EQ(build_download_command(item, "/tools/yt-dlp", c.ffmpeg_dir, settings), c.expected);
  }
}

// Folder names come from titles, which anyone can choose. The name is filtered first; if nothing
// is left, the translated name goes through the same filter, and if that is empty too, a fixed
// English word is used.
TEST(DownloadCommand, TheOutputStaysInTheDownloadFolderWhateverTheNames) {
  vt::test::TempDir dir;
  struct Case {
    const char* name;
    std::string folder;
    std::string title;
    std::string fallback;
    std::string expected;  // below the folder
  };
  const std::string base = (dir.path() / "Down").string();
  // Dropped characters are not replaced: "Wälder & Co" loses the ampersand and keeps both blanks
  // around it, while blanks at the ends are trimmed. "../.." loses everything and falls back to
  // Channel. The translated "../%(id)s" shrinks to "ids", so it can neither climb a folder nor act
  // as a template field.
  const Case cases[] = {
      {"accented letters kept, punctuation dropped, inner blanks kept", base, "Grüne Wälder & Co: Live!",
       "Channel", "/Grüne Wälder  Co Live/%(title)s.%(ext)s"},
      {"hyphens and underscores are not trimmed", base, " -My_Channel- ", "Channel",
       "/-My_Channel-/%(title)s.%(ext)s"},
      {"no usable character: the translated name", base, "!!!", "Kanal", "/Kanal/%(title)s.%(ext)s"},
      {"dots and separators never make a way out", base, "../..", "Channel", "/Channel/%(title)s.%(ext)s"},
      {"the translated name passes the same filter", base, "", "../%(id)s", "/ids/%(title)s.%(ext)s"},
      {"nothing usable at all", base, "...", "%%", "/Channel/%(title)s.%(ext)s"},
      {"a percent sign in the folder is taken literally", (dir.path() / "100% fun").string(), "Chan",
       "Channel", "/Chan/%(title)s.%(ext)s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty title is passed as one blank, which the filter trims to nothing, so the row still
    // reaches the fallback.
    DownloadItem item(URL, c.title.empty() ? " " : c.title, "channel");
    DownloadCommandSettings settings = settings_for(c.folder);
    settings.channel_folder_name = c.fallback;
    // The folder is expected in its escaped form: "100% fun" has to appear as "100%% fun", or
    // yt-dlp would read the percent sign as the start of a field.
    const std::string folder = vt::services::escape_output_template(c.folder);
    EXPECT_EQ(vt::services::download_output_template(item, settings), folder + c.expected);
  }
  // A playlist's folder is its title filtered the same way, never yt-dlp's own playlist title
  // (which can be ".." and take the files one folder up), never hidden.
  const Case playlists[] = {
      {"a title of two dots", base, "..", "Liste", "/Liste/%(title)s.%(ext)s"},
      {"one dot", base, ".", "Liste", "/Liste/%(title)s.%(ext)s"},
      {"a leading dot goes", base, ".hidden", "Liste", "/hidden/%(title)s.%(ext)s"},
      {"dots and separators only, no usable name", base, "../..", "..", "/Playlist/%(title)s.%(ext)s"},
      {"a percent sign is no template field", base, "100%(id)s mix", "Liste",
       "/100ids mix/%(title)s.%(ext)s"},
      {"letters of any script", base, "Café: «Été»/2", "Liste", "/Café Été2/%(title)s.%(ext)s"},
  };
  for (const Case& c : playlists) {
    SCOPED_TRACE(c.name);
    DownloadItem item(URL, c.title, "playlist");
    DownloadCommandSettings settings = settings_for(c.folder);
    // Playlists have a translated fallback of their own. The channel name stays at "Channel" here,
    // so a mix-up of the two settings would show, and the last resort is Playlist instead of
    // Channel.
    settings.playlist_folder_name = c.fallback;
    EXPECT_EQ(vt::services::download_output_template(item, settings),
              vt::services::escape_output_template(c.folder) + c.expected);
  }
  // A relative folder is made absolute: yt-dlp runs in the tool folder, not in ours.
  DownloadItem item(URL, "Title");
  const std::string output = vt::services::download_output_template(item, settings_for("relative/dl"));
  // The expected path starts at the current directory of the test process. An item without a type
  // is treated as a single video and gets no subfolder.
  EXPECT_EQ(output, (std::filesystem::current_path() / "relative/dl/%(title)s.%(ext)s").string());
  // Every percent sign is doubled by itself, without looking for pairs that seem escaped already:
  // one becomes two and two become four. Escaping a path twice would therefore change it.
  EXPECT_EQ(vt::services::escape_output_template("a%b%%c"), "a%%b%%%%c");
}

// The marker is put in front of each structured line so that parse_structured_line can tell these
// lines from ordinary output, in which a title may imitate anything else.
TEST(DownloadCommand, TheStructuredOutputIsAskedForWithTheRunsMarker) {
  DownloadItem item(URL, "Title");
  DownloadCommandSettings settings = settings_for("/dl");
  settings.output_marker = "vt0123";
  const auto command = build_download_command(item, "/tools/yt-dlp", "", settings);
  // --print makes yt-dlp quiet, and --progress keeps the progress lines coming all the same. The j
  // conversion writes JSON, so quotes, line breaks and other odd characters in a file name stay
  // within one line. The comma in the start template names a second field to use when the first is
  // not available.
  const std::vector<std::string> structured = {"--progress",
                                               "--progress-template",
                                               "download:vt0123 progress %(progress)j",
                                               "--print",
                                               "before_dl:vt0123 start %(filename,_filename)j",
                                               "--print",
                                               "after_move:vt0123 moved %(filepath)j"};
  // Guards the iterator range below, which would run past the end of a shorter command.
  ASSERT_GE(command.size(), 10 + structured.size());
  // Index 10 is the end of head(): nine arguments and the output template. A second entry in
  // base_args would shift the block.
  EXPECT_EQ(std::vector<std::string>(command.begin() + 10, command.begin() + 10 + structured.size()),
            structured);
  settings.output_marker.clear();
  const auto plain = build_download_command(item, "/tools/yt-dlp", "", settings);
  // Without a marker, structured lines could not be recognised, so they are not requested at all.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "--print"), 0);
}

TEST(DownloadCommand, TheAddressComesLastAfterTheEndOfOptions) {
  // The address has the form of an option that runs a command. Behind the double dash yt-dlp takes
  // it as an address, so whatever text arrives there cannot switch anything on.
  DownloadItem item("--exec=rm -rf ~", "Title");
  const auto command = build_download_command(item, "yt-dlp", "", settings_for("/dl"));
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(command[command.size() - 2], "--");
  EXPECT_EQ(command.back(), "--exec=rm -rf ~");
}

// This builder and the two after it leave the remaining fields at their defaults. The parser's
// result is compared as a whole, so a field filled by mistake, such as a path on a progress line,
// fails the test too.
DownloadLine progress(double percent, std::string size, std::string speed, std::string eta) {
  DownloadLine line;
  line.kind = DownloadLineKind::progress;
  line.progress = percent;
  line.file_size = std::move(size);
  line.speed = std::move(speed);
  line.eta = std::move(eta);
  return line;
}

// A destination line keeps the percentage at 0, a file already there has 100, and a post-processed
// file 95.
DownloadLine with_path(DownloadLineKind kind, std::string path, double percent = 0.0) {
  DownloadLine line;
  line.kind = kind;
  line.path = std::move(path);
  line.progress = percent;
  return line;
}

// For a post-processing step that is recognised but names no usable file: the progress still moves
// to 95 and the path stays empty.
DownloadLine post_processing() {
  DownloadLine line;
  line.kind = DownloadLineKind::post_processing;
  line.progress = 95.0;
  return line;
}

// These are the human-readable lines of yt-dlp, read by shape. Whatever does not fit a shape
// completely is returned as a default line, written {} in the table, and not as a half-filled one.
TEST(DownloadOutput, RecordedLinesReadAsTheEngineNeedsThem) {
  using K = DownloadLineKind;
  struct Case {
    std::string line;
    DownloadLine expected;
  };
  // A progress line needs a percentage, one size, one speed and a time left, each a single token.
  // That is why the closing "100% of 44.61KiB in 00:00:00" reads as nothing, and so does "Unknown
  // B/s", which has two tokens. The "~" of an estimate is the exception: it is joined to the
  // number after it, so "~  50.00MiB" becomes "~50.00MiB". Non-ASCII blanks separate tokens too,
  // and "42." is read as 42.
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
    // The line itself labels the failure, as the rows have no names.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_download_line(c.line), c.expected);
  }
}

TEST(DownloadOutput, ALineOfAnyLengthReadsAsNothingWithoutBlowingUp) {
  // Blanks, markers and half patterns repeated: a backtracking pattern takes cubic time here
  // (and std::regex runs out of stack); the reader walks it once.
  const std::string blanks(50000, ' ');
  // The marker fits but no percentage follows the 50000 blanks, so the reader has to give up after
  // a long run without retrying from every blank.
  EXPECT_EQ(parse_download_line("[download]" + blanks + "x").kind, DownloadLineKind::other);
  // Each repeated piece ends in " to ", so the text offers many places to split the move. The very
  // last has nothing behind it; the one before it is followed by a final piece, and that piece
  // becomes the path.
  std::string markers = "[MoveFiles] Moving file ";
  while (markers.size() < 50000) markers += "[download] 1% of [MoveFiles] Moving file to ";
  // The last " to " with something after it splits the move, the first marker reads it.
  const DownloadLine moved = parse_download_line(markers);
  EXPECT_EQ(moved.kind, DownloadLineKind::post_processed);
  EXPECT_TRUE(moved.path.starts_with("[download] 1% of [MoveFiles]")) << moved.path.substr(0, 80);
  // The byte 0xff cannot occur in UTF-8. As the reader also looks for blanks of several bytes, it
  // has to get past bytes that decode to nothing.
  std::string invalid(50000, '\xff');
  EXPECT_EQ(parse_download_line("[download] " + invalid).kind, DownloadLineKind::other);
}

// The return value tells the caller whether to notify the page, not whether the item changed: the
// line for a file already there sets the progress to 100 and still returns false.
TEST(DownloadOutput, DisplayLinesMoveOnlyTheProgressAndSayWhenThePageHears) {
  // One item goes through all the lines, so each check builds on the state left before it.
  // apply_download_line has no using declaration above; it is found through the namespace of its
  // arguments.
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
  // shown is a copy taken earlier and does not follow the item, so it has to be fetched again
  // after further lines.
  shown = item.snapshot();
  EXPECT_EQ(shown.output_path, "");
  EXPECT_DOUBLE_EQ(shown.progress, 95.0) << "post-processing follows the line, even after 100";
  EXPECT_FALSE(
      apply_download_line(item, parse_download_line("[download] /dl/old.mp4 has already been downloaded")));
  // The parser does report a path for this line, but applying it leaves the item's output path
  // empty.
  EXPECT_EQ(item.output_path(), "");
  EXPECT_DOUBLE_EQ(item.progress(), 100.0);
  EXPECT_FALSE(apply_download_line(item, parse_download_line("[youtube] abc: Downloading webpage")));
}

using vt::services::parse_structured_line;
using vt::services::StructuredLine;
using vt::services::StructuredLineKind;

// The reading stays at its default for start and moved lines, which carry a path and no numbers.
StructuredLine structured(StructuredLineKind kind, std::string path, DownloadLine reading = {}) {
  StructuredLine line;
  line.kind = kind;
  line.path = std::move(path);
  line.progress = std::move(reading);
  return line;
}

// A structured line consists of the marker, one blank, a kind and a JSON value that takes up the
// rest of the line. If one part is off, the result is nullopt, so the caller can tell it from a
// valid line with empty fields.
TEST(DownloadOutput, StructuredLinesReadOnlyWithTheRunsMarkerAtTheStart) {
  using K = StructuredLineKind;
  // This is a std::string so that the rows can add literals to it. Adjacent raw literals are
  // joined before the plus applies, which lets a long JSON line be spread over several source
  // lines.
  const std::string M = "vt5f0c";
  struct Case {
    std::string line;
    std::optional<StructuredLine> expected;
  };
  // The percentage comes from _percent_str when there is one, and otherwise from the bytes: 250 of
  // 1000 gives 25. With neither, the path alone is read. Padding around the texts is trimmed. A
  // total of N/A makes way for the estimate, marked with "~" in front, and a missing time left
  // stays empty. The start and moved values must be JSON strings and the progress value an object;
  // text after the value rejects the line.
  const Case cases[] = {
      // Recorded from yt-dlp 2023.03.04 downloading from a loopback server with the options the
      // engine gives (the marker replaced).
      {M + R"( start "/tmp/h94x/dl5/manifest.mp4")",
       structured(K::video_started, "/tmp/h94x/dl5/manifest.mp4")},
      {M + R"( progress {"status": "downloading", "downloaded_bytes": 1024, "total_bytes": 45677, )"
           R"("tmpfilename": "/tmp/h94x/dl/clip.mp4.part", "filename": "/tmp/h94x/dl/clip.mp4", "eta": 0, )"
           R"("speed": 198198.76769727733, "elapsed": 0.015786409378051758, "ctx_id": null, "_eta_str": )"
           R"("00:00", "_speed_str": " 193.55KiB/s", "_percent_str": "  2.2%", "_total_bytes_str": )"
           R"("  44.61KiB", "_total_bytes_estimate_str": "       N/A", "_downloaded_bytes_str": )"
           R"("   1.00KiB", "_elapsed_str": "00:00:00", "_default_template": "  2.2% of   44.61KiB at  )"
           R"(193.55KiB/s ETA 00:00"})",
       structured(K::progress, "/tmp/h94x/dl/clip.mp4", progress(2.2, "44.61KiB", "193.55KiB/s", "00:00"))},
      // A file there already: finished at once, with an unknown speed and no time left.
      {M + R"( progress {"filename": "/tmp/h94x/dl/clip.mp4", "status": "finished", "total_bytes": 45677, )"
           R"("speed": null, "_speed_str": "Unknown B/s", "_total_bytes_str": "  44.61KiB", "_elapsed_str": )"
           R"(" Unknown", "_percent_str": "100.0%", "_default_template": "100% of   44.61KiB"})",
       structured(K::progress, "/tmp/h94x/dl/clip.mp4", progress(100.0, "44.61KiB", "Unknown B/s", ""))},
      // A fragment download knows its size only as an estimate.
      {M + R"( progress {"status": "downloading", "downloaded_bytes": 512, "filename": "/dl/m.f0.mp4", )"
           R"("_percent_str": " 50.0%", "_total_bytes_str": "       N/A", "_total_bytes_estimate_str": )"
           R"("   1.63KiB", "_speed_str": "  68.43KiB/s", "_eta_str": "00:00"})",
       structured(K::progress, "/dl/m.f0.mp4", progress(50.0, "~1.63KiB", "68.43KiB/s", "00:00"))},
      {M + R"( progress {"status": "downloading", "downloaded_bytes": 250, "total_bytes": 1000, "filename": "/dl/a"})",
       structured(K::progress, "/dl/a", progress(25.0, "", "", ""))},
      {M + R"( progress {"status": "downloading", "filename": "/dl/a"})", structured(K::progress, "/dl/a")},
      {M + R"( moved "/tmp/h94x/dl2/clip.mp3")", structured(K::video_finished, "/tmp/h94x/dl2/clip.mp3")},
      {M + R"( moved "/dl/caf\u00e9 \"live\".mp4")", structured(K::video_finished, "/dl/café \"live\".mp4")},
      {"\x1b[0;32m" + M + R"( moved "/dl/a.mp4")", structured(K::video_finished, "/dl/a.mp4")},
      // Anything else is no structured line: another marker, the marker further in, a kind or a
      // value yt-dlp never prints there.
      {R"(vt0000 moved "/dl/a.mp4")", std::nullopt},
      {R"([download] Downloading playlist: x )" + M + R"( moved "/dl/a.mp4")", std::nullopt},
      {M + R"(moved "/dl/a.mp4")", std::nullopt},
      {M + R"(x moved "/dl/a.mp4")", std::nullopt},
      {M + R"( removed "/dl/a.mp4")", std::nullopt},
      {M + R"( moved {"path": "/dl/a.mp4"})", std::nullopt},
      {M + R"( start "/dl/a.mp4" and more)", std::nullopt},
      {M + R"( progress "/dl/a.mp4")", std::nullopt},
      {M + " moved", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_structured_line(c.line, M), c.expected);
  }
  // Any line starts with an empty marker, so without this rule ordinary output could pass as
  // structured.
  EXPECT_EQ(parse_structured_line(R"( moved "/dl/a.mp4")", ""), std::nullopt) << "no marker, no line";
}

TEST(DownloadOutput, CapturedPathsLoseSurroundingBlanksAndQuotes) {
  EXPECT_EQ(vt::services::clean_output_path(""), "");
  // Blanks at the ends go first, then all quotes at either end, even when their number differs:
  // two in front and one behind here. The blank within the name stays.
  EXPECT_EQ(vt::services::clean_output_path("  \"\"/dl/a b.mp4\"  "), "/dl/a b.mp4");
  // Blanks inside the quotes belong to the file name, so there is no second trim once the quotes
  // are gone.
  EXPECT_EQ(vt::services::clean_output_path("\" inner \""), " inner ");
}

}  // namespace
