// SPDX-License-Identifier: MIT
// Everything the download engine says to yt-dlp and reads back from it: the argument vector
// that downloads one item, and the reading of one output line into the item's progress, size,
// speed, remaining time and file. The reading is a pure function that runs in time linear in
// the line's length: yt-dlp's output is outside text, and a backtracking pattern over a long
// line of blanks would take cubic time.
#pragma once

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
  /// The folder of a channel whose title leaves no usable name (the translated
  /// "channel_folder_name"); it passes the same name filter as titles.
  std::string channel_folder_name;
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
/// trimmed; else the same of `fallback`; else "Channel". Never "." or "..", never a separator.
[[nodiscard]] std::string channel_folder(std::string_view title, std::string_view fallback);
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

/// Reads one output line (the reader has split lines at LF and CR, so none is inside). The
/// markers may stand anywhere in the line, and the first reading that applies wins, in the
/// order of the kinds above. Linear time; no regular expression.
[[nodiscard]] DownloadLine parse_download_line(std::string_view line);
/// Applies a read line to the item; true when the Downloads page should hear of it.
bool apply_download_line(DownloadItem& item, const DownloadLine& line);
/// A path captured from yt-dlp's output without surrounding white space and double quotes.
[[nodiscard]] std::string clean_output_path(std::string_view raw_path);

}  // namespace vt::services
