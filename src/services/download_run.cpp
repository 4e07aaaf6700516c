// SPDX-License-Identifier: MIT
#include "services/download_run.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "services/download_paths.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

// Purely textual: "/d/a/../b.mp4" becomes "/d/b.mp4" without touching the disk or following links.
// Every path put into or looked up in before_ needs this one spelling, since the sets compare
// strings.
std::string normal(const fs::path& path) { return path.lexically_normal().string(); }

/// Removes a file or a link (never a folder); true when it went.
bool remove_file(const fs::path& path) {
  std::error_code error;
  // Looks at the link itself, so removing a link leaves its target alone. A path that does not
  // exist is neither kind and returns false.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) return false;
  return fs::remove(path, error);
}

}  // namespace

std::string new_output_marker() {
  static const bool sodium_ready = sodium_init() >= 0;
  (void)sodium_ready;  // randombytes falls back to the system's source when it could not start
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  static constexpr char HEX[] = "0123456789abcdef";
  std::string marker = "vt";
  for (const unsigned char byte : bytes) {
    // High half first: 0xA7 adds "a", then "7", so 16 bytes always give 32 digits.
    marker += HEX[byte >> 4];
    marker += HEX[byte & 0x0F];
  }
  return marker;
}

DownloadRun::DownloadRun(fs::path folder, std::string marker, std::string converted_extension)
    : folder_(folder.lexically_normal()),
      marker_(std::move(marker)),
      converted_extension_(std::move(converted_extension)) {
  // A trailing separator leaves an empty last component: "/d/videos/" becomes "/d/videos" here. A
  // bare root such as "/" has nothing to drop and stays.
  if (!folder_.has_filename() && folder_.has_parent_path() && folder_ != folder_.root_path())
    folder_ = folder_.parent_path();
  // yt-dlp writes into the folder itself and into one folder below it (a playlist's or a
  // channel's): what those hold now belongs to the user.
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    before_.insert(normal(it->path()));
    // The inner errors are kept apart from the outer one, so a subfolder that cannot be read ends
    // only its own listing. A linked folder is recorded by name but not entered.
    std::error_code kind_error;
    if (!it->is_directory(kind_error) || it->is_symlink(kind_error)) continue;
    std::error_code inner_error;
    for (fs::directory_iterator inner(it->path(), inner_error); !inner_error && inner != end;
         inner.increment(inner_error)) {
      before_.insert(normal(inner->path()));
    }
  }
}

std::optional<std::string> DownloadRun::inside(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  fs::path candidate(path);
  if (candidate.is_relative()) candidate = folder_ / candidate;
  // Normalised before the check, so ".." is already resolved: "../x.mp4" in "/d/v" is judged as
  // "/d/x.mp4".
  candidate = candidate.lexically_normal();
  if (!is_within_folder(candidate, folder_)) return std::nullopt;
  return candidate.string();
}

void DownloadRun::note(const StructuredLine& line) {
  const std::optional<std::string> path = inside(line.path);
  if (!path) return;
  switch (line.kind) {
    case StructuredLineKind::video_started:
      // A video that never finished before this one started failed on its own; yt-dlp went on.
      in_progress_.clear();
      in_progress_.push_back(*path);
      // With ".mp3", a destination of "clip.webm" also records "clip.mp3", so a stop during the
      // conversion covers both files.
      if (!converted_extension_.empty()) {
        std::string converted = fs::path(*path).replace_extension(converted_extension_).string();
        if (converted != *path) in_progress_.push_back(std::move(converted));
      }
      break;
    case StructuredLineKind::progress:
      // Progress lines repeat for the same file; it is listed once.
      if (std::find(in_progress_.begin(), in_progress_.end(), *path) == in_progress_.end())
        in_progress_.push_back(*path);
      break;
    case StructuredLineKind::video_finished:
      // Outlives the clearing below: if a later run names this file as a destination again,
      // may_remove still refuses it.
      finished_.insert(*path);
      in_progress_.clear();
      break;
  }
}

bool DownloadRun::apply(DownloadItem& item, const StructuredLine& line) {
  note(line);
  if (line.kind == StructuredLineKind::video_finished) {
    if (const std::optional<std::string> path = inside(line.path)) item.set_output_path(*path);
    return false;
  }
  // Both kinds must say progress before the item's transfer figures change.
  if (line.kind != StructuredLineKind::progress || line.progress.kind != DownloadLineKind::progress)
    return false;
  item.set_transfer(line.progress.progress, line.progress.file_size, line.progress.speed, line.progress.eta);
  return true;
}

bool DownloadRun::may_remove(const fs::path& path) const {
  const std::string key = normal(path);
  return !before_.contains(key) && !finished_.contains(key) && is_within_folder(path, folder_);
}

std::size_t DownloadRun::remove_unfinished() {
  std::size_t removed = 0;
  for (const std::string& written : in_progress_) {
    const fs::path file(written);
    const fs::path parent = file.parent_path();
    const std::string name = file.filename().string();
    // For "clip.mp4": the file itself, "clip.mp4.part", "clip.mp4.ytdl" and "clip.temp.mp4".
    std::vector<fs::path> pieces{file, parent / (name + ".part"), parent / (name + ".ytdl"),
                                 parent / (file.stem().string() + ".temp" + file.extension().string())};
    const std::string fragment_prefix = name + ".part-Frag";
    std::error_code error;
    // Fragment numbers are not known, so names like "clip.mp4.part-Frag12" are found by prefix.
    // They are gathered first and removed only after the listing ends.
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().starts_with(fragment_prefix)) pieces.push_back(it->path());
    }
    for (const fs::path& piece : pieces) {
      if (may_remove(piece) && remove_file(piece)) ++removed;
    }
  }
  // A second call finds nothing to do and returns 0.
  in_progress_.clear();
  return removed;
}

}  // namespace vt::services
