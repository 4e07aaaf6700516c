// SPDX-License-Identifier: MIT
// The files of one download (all its yt-dlp runs), as yt-dlp's own structured output names
// them, and what a stopped download may remove. Before yt-dlp starts, the download folder and
// the folders directly in it (where a playlist or channel goes) are listed: nothing listed then
// is ever removed, whatever yt-dlp prints. yt-dlp then names, on lines that begin with the
// run's secret marker, each video as it starts (its destination), the files it downloads for
// it, and the final file of each video it finishes. When the download is stopped, only the
// video in progress loses its pieces: ".part", ".ytdl", ".part-Frag…", the ".temp" of a merge
// or conversion, and its destination, which it never finished. A path is taken only inside the
// download folder; a relative one is read against that folder. One worker owns a run: no lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/download_item.h"
#include "services/ytdlp_download.h"

namespace vt::services {

/// A new marker for a download's structured output: "vt" and 32 random hex digits, which no
/// title can know in advance.
[[nodiscard]] std::string new_output_marker();

class DownloadRun {
 public:
  /// Lists `folder` (absolute) and the folders directly in it as they are now. An audio
  /// download names the extension its conversion ends in (".mp3"), else none.
  DownloadRun(std::filesystem::path folder, std::string marker, std::string converted_extension = {});

  [[nodiscard]] const std::string& marker() const { return marker_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  /// `path` in normal form (a relative one read against the folder) when it lies inside the
  /// folder, else none.
  [[nodiscard]] std::optional<std::string> inside(std::string_view path) const;

  /// Takes what a line of the structured output says of the files: a video started, a file
  /// it downloads, a video finished. A path outside the folder is not taken.
  void note(const StructuredLine& line);
  /// note(), and the line's progress and finished file onto the item. True when the Downloads
  /// page should hear.
  bool apply(DownloadItem& item, const StructuredLine& line);

  /// Removes what the video in progress left half written; returns how many files went.
  std::size_t remove_unfinished();

 private:
  [[nodiscard]] bool may_remove(const std::filesystem::path& path) const;

  std::filesystem::path folder_;
  std::string marker_;
  std::string converted_extension_;
  std::unordered_set<std::string> before_;    // every path listed before the run
  std::unordered_set<std::string> finished_;  // the final files of finished videos
  std::vector<std::string> in_progress_;      // the destination and files of the video in progress
};

}  // namespace vt::services
