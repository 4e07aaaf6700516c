// SPDX-License-Identifier: MIT
// The files of one download (all its yt-dlp runs). The run owns a private staging folder in the
// download folder (services/downloads/staging.h); yt-dlp works inside it with fixed relative
// names only, and writes one line to a fixed file there for each entry it finished, which only
// yt-dlp writes and only this run reads. Each finished entry is then found in the staging
// folder by its name and moved, never replacing anything, into the download folder or the
// playlist's or channel's folder in it, which is opened before yt-dlp starts: a folder that
// cannot take the files fails the download before anything is downloaded. When the download
// ends, whatever the staging folder still holds (the pieces of an entry stopped half way) goes
// with it; nothing outside it is ever removed. One worker owns a run: no lock.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/downloads/item.h"
#include "services/downloads/staging.h"

namespace vt::services {

/// The file in the staging folder where yt-dlp names each finished entry.
inline constexpr std::string_view FINISHED_LINES_FILE = "finished-entries.jsonl";

/// The playlist's or channel's folder cannot take the files: a link, something else than a
/// folder, another user's, or it cannot be made.
class SubfolderRefused : public std::runtime_error {
 public:
  SubfolderRefused(std::string folder, int error)
      : std::runtime_error("the folder " + folder + " is refused"),
        folder_(std::move(folder)),
        error_(error) {}
  [[nodiscard]] const std::string& folder() const { return folder_; }
  [[nodiscard]] int error() const { return error_; }

 private:
  std::string folder_;
  int error_;
};

class DownloadRun {
 public:
  /// Opens `folder` (the download folder, absolute) and `subfolder` in it (the playlist's or
  /// channel's folder the files go into, made when missing; empty: none), and makes this run's
  /// staging folder there. Throws std::system_error for the download folder, SubfolderRefused
  /// and the errors of StagingFolder::create.
  DownloadRun(std::filesystem::path folder, std::string subfolder = {}, const StagingOptions& staging = {});

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  /// The folder the finished files go into.
  [[nodiscard]] std::filesystem::path destination() const;
  /// The folder yt-dlp works in: the staging folder's working folder.
  [[nodiscard]] int staging_fd() const { return staging_->fd(); }
  [[nodiscard]] std::filesystem::path work_path() const { return staging_->work_path(); }
  /// The staging folder, in the download folder.
  [[nodiscard]] const std::filesystem::path& staging_path() const { return staging_->path(); }

  /// Moves every entry yt-dlp named finished since the last call; the item's output path
  /// becomes the last file placed. Cheap when nothing new was written.
  void collect(DownloadItem& item);
  /// The files placed so far, in order (full paths).
  [[nodiscard]] const std::vector<std::string>& placed() const { return placed_; }
  /// The name the last file placed was saved under when its own name was taken ("Title
  /// (2).mp4"); none when it kept its name or nothing was placed.
  [[nodiscard]] const std::optional<std::string>& last_numbered_name() const { return last_numbered_; }
  /// A finished file that could not be placed, with the system's reason; none when all were.
  struct Refusal {
    std::string name;
    std::string reason;
  };
  [[nodiscard]] const std::optional<Refusal>& refusal() const { return refusal_; }

  /// Removes the staging folder and what it still holds. Only once the child is gone.
  void discard();

 private:
  void place(DownloadItem& item, const std::string& staged_name, const std::string& id);

  std::filesystem::path folder_;
  std::string subfolder_;
  FolderHandle folder_fd_;
  FolderHandle destination_fd_;
  std::optional<StagingFolder> staging_;
  FolderHandle lines_;      // the finished-entries file, once yt-dlp made it
  std::string lines_rest_;  // a line not ended yet
  std::vector<std::string> placed_;
  std::optional<std::string> last_numbered_;
  std::optional<Refusal> refusal_;
};

/// The name a finished file takes outside the staging folder: its staged name without the
/// " [<id>]" that kept two entries of one title apart there, and without leading dots.
[[nodiscard]] std::string final_file_name(const std::string& staged_name, const std::string& id);

}  // namespace vt::services
