// SPDX-License-Identifier: MIT
// Everything the download engine says to yt-dlp and reads back from it: the argument vector
// that downloads one item, and the reading of its output. yt-dlp runs inside the download's
// private staging folder and is given only fixed relative names there, with no folder part and
// nothing yt-dlp would expand ("$VAR", "~", a "%" that is no field of ours). The files it
// finished are named only in a file of that folder that yt-dlp alone writes (one JSON line per
// entry); a display line on its standard output (which can carry any title, and any text a
// server sent) moves only the progress, size, speed and remaining time. The readings are pure
// functions that run in time linear in the line's length: yt-dlp's output is outside text, and
// a backtracking pattern over a long line of blanks would take cubic time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/downloads/item.h"

namespace vt::services {

/// The manager's settings as one command needs them.
struct DownloadCommandSettings {
  bool embed_metadata = true;
  /// The audio format of an audio item that names none.
  std::string default_audio_format = "mp3";
  /// What the yt-dlp runtime hands over for Deno: "--js-runtimes" and "deno:<path>", or none.
  std::vector<std::string> js_runtime_args;
  /// A normalised browser session ("firefox", "chrome:Profile 1"), or empty for none.
  std::string cookie_browser;
  /// Arguments every yt-dlp call of the program carries (no configuration files), put right
  /// after the executable.
  std::vector<std::string> base_args;
};

/// The output template (`-o`), relative to the staging folder yt-dlp runs in: the entry's id
/// keeps two entries of one title apart there.
inline constexpr std::string_view STAGING_FILE_TEMPLATE = "%(title)s [%(id)s].%(ext)s";
/// What yt-dlp writes for each finished entry: its id and final file, as JSON.
inline constexpr std::string_view FINISHED_LINE_TEMPLATE = "after_move:[%(id)j,%(filepath)j]";

/// The channel folder's name: the title's letters, digits, blanks, "-" and "_" (any script),
/// trimmed; else the same of `fallback`; else "Channel". Never "." or "..", never a leading
/// dot, never a separator.
[[nodiscard]] std::string channel_folder(std::string_view title, std::string_view fallback);
/// The playlist folder's name, by the same rule; the last resort is "Playlist".
[[nodiscard]] std::string playlist_folder(std::string_view title, std::string_view fallback);
/// The folder in the download folder a playlist or channel item goes into (when subfolders
/// are on); empty for anything else.
[[nodiscard]] std::string collection_subfolder(const DownloadItem& item, bool create_subfolder,
                                               std::string_view playlist_fallback,
                                               std::string_view channel_fallback);

/// The argument vector that downloads `item` in the staging folder, executable first and the
/// address last, after "--" so that no address is ever read as an option. An empty
/// `ffmpeg_dir`, or one that is not a folder, leaves the ffmpeg location to yt-dlp.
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

/// One line of the finished-entries file: the entry's id and the file yt-dlp left, each as
/// the bytes yt-dlp meant: a lone surrogate U+DC80 to U+DCFF stands for the raw byte 0x80 to
/// 0xFF that Python wrote to disk for it.
struct FinishedEntry {
  std::string id;
  std::string path;
  friend bool operator==(const FinishedEntry&, const FinishedEntry&) = default;
};

/// Reads `["<id>","<path>"]` (JSON, white space allowed); none for anything else.
[[nodiscard]] std::optional<FinishedEntry> parse_finished_line(std::string_view line);
/// The text of a JSON string literal (`text` starts at its opening quote) and where it ends,
/// lone surrogates U+DC80 to U+DCFF as raw bytes; none when it is not a whole literal or holds
/// another lone surrogate.
[[nodiscard]] std::optional<std::pair<std::string, std::size_t>> read_json_string(std::string_view text);

/// A path captured from yt-dlp's output without surrounding white space and double quotes.
[[nodiscard]] std::string clean_output_path(std::string_view raw_path);

}  // namespace vt::services
