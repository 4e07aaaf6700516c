// SPDX-License-Identifier: MIT
// Everything the download engine says to yt-dlp and reads back from it: the argument vector
// that downloads one item, and the reading of one output line. Files are named only by yt-dlp's
// structured output, on lines that begin with the run's secret marker (each video's destination
// as it starts, its progress as JSON, each finished file); a display line (which can carry any
// title) moves only the progress, size, speed and remaining time. The readings are pure
// functions that run in time linear in the line's length: yt-dlp's output is outside text, and
// a backtracking pattern over a long line of blanks would take cubic time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/download_item.h"

namespace vt::services {

/// The manager's settings as one command needs them.
struct DownloadCommandSettings {
  /// The download folder; made absolute (yt-dlp starts in the tool folder, not ours).
  std::string download_path;
  bool create_subfolder = true;
  bool embed_metadata = true;
  /// The audio format of an audio item that names none.
  std::string default_audio_format = "mp3";
  /// The folder of a channel or playlist whose title leaves no usable name (the translated
  /// "channel_folder_name" and "playlist_folder_name"); they pass the same name filter as titles.
  std::string channel_folder_name;
  std::string playlist_folder_name;
  /// The run's marker: when set, yt-dlp is asked for its structured output on lines that begin
  /// with it (which makes its display lines quiet; the progress stays).
  std::string output_marker;
  /// What the yt-dlp runtime hands over for Deno: "--js-runtimes" and "deno:<path>", or none.
  std::vector<std::string> js_runtime_args;
  /// A normalised browser session ("firefox", "chrome:Profile 1"), or empty for none.
  std::string cookie_browser;
  /// Arguments every yt-dlp call of the program carries (no configuration files), put right
  /// after the executable.
  std::vector<std::string> base_args;
};

/// `text` with every "%" doubled, so yt-dlp's output template takes it literally.
[[nodiscard]] std::string escape_output_template(std::string_view text);
/// The channel folder's name: the title's letters, digits, blanks, "-" and "_" (any script),
/// trimmed; else the same of `fallback`; else "Channel". Never "." or "..", never a leading
/// dot, never a separator.
[[nodiscard]] std::string channel_folder(std::string_view title, std::string_view fallback);
/// The playlist folder's name, by the same rule; the last resort is "Playlist".
[[nodiscard]] std::string playlist_folder(std::string_view title, std::string_view fallback);
/// The output template (`-o`) for `item`: always below the download folder.
[[nodiscard]] std::string download_output_template(const DownloadItem& item,
                                                   const DownloadCommandSettings& settings);

/// The argument vector that downloads `item`, executable first and the address last, after
/// "--" so that no address is ever read as an option. An empty `ffmpeg_dir`, or one that is
/// not a folder, leaves the ffmpeg location to yt-dlp.
[[nodiscard]] std::vector<std::string> build_download_command(const DownloadItem& item,
                                                              const std::string& ytdlp_exe,
                                                              const std::string& ffmpeg_dir,
                                                              const DownloadCommandSettings& settings);

/// What one output line says.
enum class DownloadLineKind {
  other,               ///< nothing the engine reads
  progress,            ///< "[download]  42.5% of 10.00MiB at 1.20MiB/s ETA 00:07", also with an
                       ///< estimated size "of ~  50.00MiB" (read as "~50.00MiB")
  destination,         ///< "[download] Destination: <path>"
  already_downloaded,  ///< "[download] <path> has already been downloaded"
  post_processed,      ///< "[Merger] Merging formats into ...", "[ExtractAudio] Destination: ...",
                       ///< "[MoveFiles] Moving file ... to ..."
  post_processing,     ///< any other line holding "[Merger]" or "[ExtractAudio]"
};

struct DownloadLine {
  DownloadLineKind kind = DownloadLineKind::other;
  double progress = 0.0;  ///< progress: as printed; already downloaded 100; post-processing 95
  std::string file_size;
  std::string speed;
  std::string eta;
  std::string path;  ///< the file named, cleaned by `clean_output_path`

  /// The Downloads page hears of progress and post-processing, not of destinations.
  [[nodiscard]] bool notifies() const {
    return kind == DownloadLineKind::progress || kind == DownloadLineKind::post_processed ||
           kind == DownloadLineKind::post_processing;
  }
  friend bool operator==(const DownloadLine&, const DownloadLine&) = default;
};

/// Reads one display line (the reader has split lines at LF and CR, so none is inside). A
/// marker counts only at the start of the line, after terminal colour codes; the first reading
/// that applies wins, in the order of the kinds above. Linear time; no regular expression.
[[nodiscard]] DownloadLine parse_download_line(std::string_view line);
/// Applies a display line's progress to the item (never a path: a title can print any line);
/// true when the Downloads page should hear of it.
bool apply_download_line(DownloadItem& item, const DownloadLine& line);

enum class StructuredLineKind {
  video_started,   ///< a video's download begins; `path` is its destination
  progress,        ///< `progress` (a progress reading, or `other` when the line has none) and
                   ///< `path`, the file being downloaded
  video_finished,  ///< a video is done; `path` is its final file
};

struct StructuredLine {
  StructuredLineKind kind = StructuredLineKind::progress;
  std::string path;
  DownloadLine progress;
  friend bool operator==(const StructuredLine&, const StructuredLine&) = default;
};

/// Reads a line of the run's structured output: "<marker> start|progress|moved <JSON>" at the
/// start of the line (after terminal colour codes). None for any other line, and for one whose
/// JSON is not what yt-dlp prints there.
[[nodiscard]] std::optional<StructuredLine> parse_structured_line(std::string_view line,
                                                                  std::string_view marker);
/// A path captured from yt-dlp's output without surrounding white space and double quotes.
[[nodiscard]] std::string clean_output_path(std::string_view raw_path);

}  // namespace vt::services
