// SPDX-License-Identifier: MIT
#include "services/downloads/item.h"

#include <sodium.h>

#include <array>
#include <charconv>

#include "core/translations.h"

namespace vt::services {

namespace {

// Holds the state of one download and makes the ids that tell downloads apart. The constructor
// settles what was asked for in const members, which are read without a lock; the moving state and
// the child pointer sit behind one mutex that each accessor takes for itself. Two accessor calls
// in a row may therefore straddle another thread's write. snapshot() reads the moving fields under
// a single hold, which makes it the way to get values that belong together.
std::string initial_title(std::string title) { return title.empty() ? _("not_applicable") : title; }

}  // namespace

std::string new_download_id(std::chrono::system_clock::time_point now) {
  // Cut to whole microseconds first: at about 1.7 billion seconds neighbouring doubles lie some
  // 0.24 microseconds apart, so each microsecond still gets its own number.
  const double seconds = std::chrono::duration<double>(
                             std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()))
                             .count();
  std::array<char, 64> text{};
  // The shortest fixed form that reads back as the same number; a whole second gets ".0".
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  // A failed conversion leaves the text empty; the id is then ".0" and the UUID, which still tells
  // items apart.
  std::string id(text.data(), error == std::errc() ? end : text.data());
  if (id.find('.') == std::string::npos) id += ".0";

  // A function-local static is initialised once, even when several threads make their first id
  // together. sodium_init gives 1 when it had already run, hence the test for >= 0 and not for 0.
  static const bool sodium_ready = sodium_init() >= 0;
  (void)sodium_ready;  // randombytes falls back to the system's source when it could not start
  std::array<unsigned char, 16> uuid{};
  randombytes_buf(uuid.data(), uuid.size());
  // The upper half of the byte is replaced and the lower half stays random: 0xAF becomes 0x4F.
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char HEX[] = "0123456789abcdef";
  id += '_';
  for (const unsigned char byte : uuid) {
    id += HEX[byte >> 4];
    id += HEX[byte & 0x0F];
  }
  return id;
}

std::string new_download_id() { return new_download_id(std::chrono::system_clock::now()); }

DownloadItem::DownloadItem(std::string url, std::string title, std::string_view download_type,
                           std::string_view output_format, std::optional<int> video_quality,
                           std::string audio_format)
    : url_(std::move(url)),
      title_(initial_title(std::move(title))),
      download_type_(coerce<DownloadType>(download_type, DownloadType::VIDEO)),
      output_format_(coerce<OutputFormat>(output_format, OutputFormat::BEST)),
      video_quality_(video_quality),
      audio_format_(std::move(audio_format)),
      id_(new_download_id()) {}

DownloadItemSnapshot DownloadItem::snapshot() const {
  DownloadItemSnapshot copy;
  copy.id = id_;
  copy.url = url_;
  copy.title = title_;
  copy.download_type = download_type_;
  copy.output_format = output_format_;
  copy.video_quality = video_quality_;
  copy.audio_format = audio_format_;
  // The fields above are const and need no lock. From here one hold covers the rest, so a status
  // never comes with the progress or error text of another moment.
  std::lock_guard lock(mutex_);
  copy.status = status_;
  copy.progress = progress_;
  copy.speed = speed_;
  copy.eta = eta_;
  copy.file_size = file_size_;
  copy.downloaded_size = downloaded_size_;
  copy.output_path = output_path_;
  copy.folder = folder_;
  copy.error_message = error_message_;
  copy.started_at = started_at_;
  copy.completed_at = completed_at_;
  copy.running = process_ != nullptr;
  return copy;
}

DownloadStatus DownloadItem::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void DownloadItem::set_status(DownloadStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

double DownloadItem::progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

void DownloadItem::set_progress(double progress) {
  std::lock_guard lock(mutex_);
  progress_ = progress;
}

// One hold for all four values: a snapshot cannot pair the percentage of one progress line with
// the speed of another.
void DownloadItem::set_transfer(double progress, std::string file_size, std::string speed, std::string eta) {
  std::lock_guard lock(mutex_);
  progress_ = progress;
  file_size_ = std::move(file_size);
  speed_ = std::move(speed);
  eta_ = std::move(eta);
}

std::string DownloadItem::folder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

void DownloadItem::set_folder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
}

std::string DownloadItem::output_path() const {
  std::lock_guard lock(mutex_);
  return output_path_;
}

void DownloadItem::set_output_path(std::string path) {
  std::lock_guard lock(mutex_);
  output_path_ = std::move(path);
}

std::string DownloadItem::error_message() const {
  std::lock_guard lock(mutex_);
  return error_message_;
}

void DownloadItem::set_error_message(std::string message) {
  std::lock_guard lock(mutex_);
  error_message_ = std::move(message);
}

std::optional<DownloadTime> DownloadItem::started_at() const {
  std::lock_guard lock(mutex_);
  return started_at_;
}

void DownloadItem::set_started_at(DownloadTime when) {
  std::lock_guard lock(mutex_);
  started_at_ = when;
}

std::optional<DownloadTime> DownloadItem::completed_at() const {
  std::lock_guard lock(mutex_);
  return completed_at_;
}

void DownloadItem::set_completed_at(DownloadTime when) {
  std::lock_guard lock(mutex_);
  completed_at_ = when;
}

// Test and write share one hold, so of two threads ending the item the first time stands.
void DownloadItem::ensure_completed_at(DownloadTime when) {
  std::lock_guard lock(mutex_);
  if (!completed_at_) completed_at_ = when;
}

// The caller gets shared ownership: the child object stays valid for it even after the item has
// dropped its own pointer.
std::shared_ptr<platform::ChildProcess> DownloadItem::process() const {
  std::lock_guard lock(mutex_);
  return process_;
}

void DownloadItem::set_process(std::shared_ptr<platform::ChildProcess> process) {
  std::lock_guard lock(mutex_);
  process_ = std::move(process);
}

}  // namespace vt::services
