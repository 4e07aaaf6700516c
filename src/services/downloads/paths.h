// SPDX-License-Identifier: MIT
// Where downloads go and which file on disk belongs to a download: the default folder, whether
// a folder can take downloads, the comparable form of titles and file names, the extensions a
// download mode produces, the file already there for a title, the file yt-dlp finally left
// after merging or converting, and showing a file in the file manager. Every answer is read
// from the file system at the moment of the call.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_types.h"

namespace vt::services {

/// A regular file is at `path` (false for an empty path and on any error).
[[nodiscard]] bool is_file(const std::filesystem::path& path);

inline constexpr std::array<std::string_view, 6> VIDEO_EXTENSIONS = {".avi", ".m4v", ".mkv",
                                                                     ".mov", ".mp4", ".webm"};
inline constexpr std::array<std::string_view, 7> AUDIO_EXTENSIONS = {".aac", ".flac", ".m4a", ".mp3",
                                                                     ".ogg", ".opus", ".wav"};

/// The user's Downloads folder (as the desktop names it, else ~/Downloads) joined with
/// "Vellumtide". It is not made here: a folder that cannot be made (a file in its way, a drive
/// that is gone) must never keep the program from starting; a download makes it.
[[nodiscard]] std::string default_download_directory();

/// Makes `folder` when it is missing and tells whether downloads can be saved in it: none when
/// they can, else the translated "dl_folder_unusable" naming the folder and the system's reason.
[[nodiscard]] std::optional<std::string> download_folder_problem(const std::string& folder);

/// A title or file-name stem in comparable form: the nine characters file names cannot hold
/// (< > : " / \ | ? *) as blanks, white space runs as one blank, no blanks or dots at either
/// end, full Unicode case folding. "Live: Part 1/2?" and "Live  Part 1 2" both give
/// "live part 1 2".
[[nodiscard]] std::string normalize_download_stem(std::string_view value);

/// The extensions a download is expected to end with, most expected first: for audio the
/// configured one (".mp3" for an empty format), then every audio extension; for anything
/// else ".mp4", then the other video extensions.
[[nodiscard]] std::vector<std::string> expected_download_extensions(
    OutputFormat output_format = OutputFormat::BEST, std::string_view audio_format = "mp3");

/// True for a single video or audio whose output is an existing regular file.
[[nodiscard]] bool is_single_file_download(DownloadType download_type, const std::string& output_path);

/// Opens a folder in the file manager, or shows an existing file selected in its folder
/// (through the desktop shell: the file manager's D-Bus interface, else the folder opened).
/// False for anything else, and when nothing could be shown.
[[nodiscard]] bool reveal_download_path(const std::string& path);

/// The file directly in `download_path` whose normalised stem equals the title's and whose
/// extension is expected, the most expected extension first; empty when there is none.
[[nodiscard]] std::string find_matching_download_file(const std::string& download_path,
                                                      std::string_view title,
                                                      OutputFormat output_format = OutputFormat::BEST,
                                                      std::string_view audio_format = "mp3");

/// The file a finished download really left: the tracked path when it exists; else the same
/// stem with an expected extension beside it (audio extraction, merging); else a file of the
/// same normalised stem there; else the file found for the title; else the tracked path.
[[nodiscard]] std::string resolve_completed_output_path(const std::string& download_path,
                                                        std::string_view title,
                                                        const std::string& output_path,
                                                        OutputFormat output_format = OutputFormat::BEST,
                                                        std::string_view audio_format = "mp3");

/// True when `path` (resolved, links followed where they exist) lies below `folder`.
[[nodiscard]] bool is_within_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

/// True for a regular file inside `download_folder` with a video or audio extension: the only
/// files the Downloads page hands to their default application (anything else is shown in its
/// folder instead, so no program or script that landed there is ever started).
[[nodiscard]] bool is_openable_download_file(const std::string& path, const std::string& download_folder);

}  // namespace vt::services
