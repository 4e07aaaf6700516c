// SPDX-License-Identifier: MIT
// One download from the moment it is queued until it leaves the history. What was asked for
// (address, title, kind, format, quality, audio format) and the id are fixed at construction;
// the state that a worker moves while the GUI thread reads it (status, progress, paths, times,
// the running yt-dlp) sits behind the item's own lock, so no reader ever sees a torn value.
// Nothing about an item is stored on disk.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_types.h"

namespace vt::platform {
class ChildProcess;
}

namespace vt::services {

using DownloadTime = std::chrono::system_clock::time_point;

/// One consistent copy of an item, taken under its lock: what a list shows.
struct DownloadItemSnapshot {
  std::string id;
  std::string url;
  std::string title;
  DownloadType download_type = DownloadType::VIDEO;
  OutputFormat output_format = OutputFormat::BEST;
  std::optional<int> video_quality;
  std::string audio_format;
  DownloadStatus status = DownloadStatus::QUEUED;
  double progress = 0.0;  ///< per cent, as yt-dlp printed it
  std::string speed;      ///< as yt-dlp printed it ("1.20MiB/s")
  std::string eta;        ///< as yt-dlp printed it ("00:07")
  std::string file_size;  ///< as yt-dlp printed it ("10.00MiB")
  std::string downloaded_size;
  std::string output_path;  ///< the file yt-dlp reported, the final file once completed
  std::string folder;       ///< the folder its files went into (set when it starts)
  std::string error_message;
  std::optional<DownloadTime> started_at;
  std::optional<DownloadTime> completed_at;
  bool running = false;  ///< a yt-dlp child runs for the item now

  friend bool operator==(const DownloadItemSnapshot&, const DownloadItemSnapshot&) = default;
};

class DownloadItem {
 public:
  /// `download_type` and `output_format` are read as their enumerations' texts; anything else
  /// gives "video" and "best". An empty title becomes the translated "not_applicable".
  explicit DownloadItem(std::string url, std::string title = {}, std::string_view download_type = "video",
                        std::string_view output_format = "best",
                        std::optional<int> video_quality = std::nullopt, std::string audio_format = "mp3");
  DownloadItem(const DownloadItem&) = delete;
  DownloadItem& operator=(const DownloadItem&) = delete;

  // What was asked for; fixed.
  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const std::string& title() const { return title_; }
  [[nodiscard]] DownloadType download_type() const { return download_type_; }
  [[nodiscard]] OutputFormat output_format() const { return output_format_; }
  [[nodiscard]] std::optional<int> video_quality() const { return video_quality_; }
  [[nodiscard]] const std::string& audio_format() const { return audio_format_; }

  // The moving state; each read and write takes the item's lock.
  [[nodiscard]] DownloadItemSnapshot snapshot() const;
  [[nodiscard]] DownloadStatus status() const;
  void set_status(DownloadStatus status);
  [[nodiscard]] double progress() const;
  void set_progress(double progress);
  /// The three texts of a progress line at once.
  void set_transfer(double progress, std::string file_size, std::string speed, std::string eta);
  [[nodiscard]] std::string output_path() const;
  void set_output_path(std::string path);
  /// The folder this download's files go into, kept when the download folder changes later.
  [[nodiscard]] std::string folder() const;
  void set_folder(std::string folder);
  [[nodiscard]] std::string error_message() const;
  void set_error_message(std::string message);
  [[nodiscard]] std::optional<DownloadTime> started_at() const;
  void set_started_at(DownloadTime when);
  [[nodiscard]] std::optional<DownloadTime> completed_at() const;
  void set_completed_at(DownloadTime when);
  /// Sets the completion time unless one is set already.
  void ensure_completed_at(DownloadTime when);

  /// The yt-dlp child while it runs for this item, else none.
  [[nodiscard]] std::shared_ptr<platform::ChildProcess> process() const;
  void set_process(std::shared_ptr<platform::ChildProcess> process);

 private:
  const std::string url_;
  const std::string title_;
  const DownloadType download_type_;
  const OutputFormat output_format_;
  const std::optional<int> video_quality_;
  const std::string audio_format_;
  const std::string id_;

  mutable std::mutex mutex_;
  DownloadStatus status_ = DownloadStatus::QUEUED;
  double progress_ = 0.0;
  std::string speed_;
  std::string eta_;
  std::string file_size_;
  std::string downloaded_size_;
  std::string output_path_;
  std::string folder_;
  std::string error_message_;
  std::optional<DownloadTime> started_at_;
  std::optional<DownloadTime> completed_at_;
  std::shared_ptr<platform::ChildProcess> process_;
};

using DownloadItemPtr = std::shared_ptr<DownloadItem>;

/// A new item id: the wall-clock seconds since the epoch with their fraction (always with a
/// decimal point), "_" and a random (version 4) UUID in 32 lower-case hex digits.
[[nodiscard]] std::string new_download_id();
/// The same, for a given time (tests check the seconds' form).
[[nodiscard]] std::string new_download_id(std::chrono::system_clock::time_point now);

}  // namespace vt::services
