// SPDX-License-Identifier: MIT
#include "services/downloads/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "services/downloads/ytdlp_download.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

/// The name after the last "/" of a path yt-dlp printed.
std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string final_file_name(const std::string& staged_name, const std::string& id) {
  const std::size_t dot = staged_name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  std::string stem = has_extension ? staged_name.substr(0, dot) : staged_name;
  const std::string extension = has_extension ? staged_name.substr(dot) : std::string();
  // yt-dlp may have changed the id's characters for the file name: then the last " [...]".
  const std::string own = " [" + id + "]";
  if (!id.empty() && stem.ends_with(own)) {
    stem.resize(stem.size() - own.size());
  } else if (const std::size_t open = stem.rfind(" ["); stem.ends_with(']') && open != std::string::npos) {
    stem.resize(open);
  }
  const std::size_t first = stem.find_first_not_of('.');
  stem = first == std::string::npos ? std::string() : stem.substr(first);
  if (stem.empty()) return staged_name.starts_with('.') ? "download" + extension : staged_name;
  return stem + extension;
}

DownloadRun::DownloadRun(fs::path folder, std::string subfolder, const StagingOptions& staging)
    : folder_(std::move(folder)), subfolder_(std::move(subfolder)) {
  int error = 0;
  folder_fd_ = open_download_folder(folder_, error);
  if (!folder_fd_.valid()) throw std::system_error(error, std::generic_category(), folder_.string());
  // Its name is known before yt-dlp starts: a folder that will not take the files fails the
  // download now, not once the whole playlist has been downloaded. Held for every move.
  if (subfolder_.empty()) {
    destination_fd_ = FolderHandle(fcntl(folder_fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!destination_fd_.valid()) throw std::system_error(errno, std::generic_category(), folder_.string());
  } else {
    destination_fd_ = open_own_subfolder(folder_fd_.get(), subfolder_, error);
    if (!destination_fd_.valid()) throw SubfolderRefused(subfolder_, error);
  }
  staging_.emplace(StagingFolder::create(folder_fd_.get(), folder_, staging));
}

fs::path DownloadRun::destination() const { return subfolder_.empty() ? folder_ : folder_ / subfolder_; }

void DownloadRun::collect(DownloadItem& item) {
  if (!staging_) return;
  if (!lines_.valid()) {
    // Made by yt-dlp once the first entry finished; a link or anything else there is not read.
    lines_ = FolderHandle(openat(staging_->fd(), std::string(FINISHED_LINES_FILE).c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lines_.valid()) return;
  }
  std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t got = read(lines_.get(), buffer.data(), buffer.size());
    if (got <= 0) break;
    lines_rest_.append(buffer.data(), static_cast<std::size_t>(got));
  }
  std::size_t start = 0;
  for (std::size_t end = lines_rest_.find('\n'); end != std::string::npos;
       start = end + 1, end = lines_rest_.find('\n', start)) {
    if (const auto entry = parse_finished_line(std::string_view(lines_rest_).substr(start, end - start)))
      place(item, last_part(entry->path), entry->id);
  }
  lines_rest_.erase(0, start);
}

void DownloadRun::place(DownloadItem& item, const std::string& staged_name, const std::string& id) {
  if (staged_name.empty() || staged_name == "." || staged_name == ".." || staged_name == FINISHED_LINES_FILE)
    return;
  const std::string wanted = final_file_name(staged_name, id);
  const MoveOutcome moved =
      move_without_replacing(staging_->fd(), staged_name, destination_fd_.get(), wanted);
  if (!moved.name) {
    // No regular file of that name in the staging folder: nothing of this run to place.
    if (moved.error == ENOENT || moved.error == ELOOP || moved.error == EISDIR) return;
    if (!refusal_) refusal_ = Refusal{wanted, std::strerror(moved.error)};
    return;
  }
  placed_.push_back((destination() / *moved.name).string());
  last_numbered_ = *moved.name != wanted ? moved.name : std::nullopt;
  item.set_output_path(placed_.back());
}

void DownloadRun::discard() {
  lines_ = FolderHandle();
  if (staging_) staging_->remove();
}

}  // namespace vt::services
