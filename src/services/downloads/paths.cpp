// SPDX-License-Identifier: MIT
#include "services/downloads/paths.h"

#include <algorithm>
#include <system_error>

#include "base/strings.h"
#include "base/utf8.h"
#include "core/config.h"
#include "core/translations.h"
#include "platform/shell.h"
#include "platform/writable_folder.h"
#include "utils/unicode_text.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

// Answers questions about download files by looking at the disk on every call and keeping no state
// of its own. Titles and file names are compared through normalize_download_stem, and a file
// counts only when its extension is in the expected list, whose order also decides between several
// matches. resolve_completed_output_path goes from the tracked path to looser guesses and ends in
// find_matching_download_file. The file system checks use error codes, so an unreadable or missing
// path counts as no match instead of throwing.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

/// The stem and extension of a file name: the extension runs from the last dot, unless that
/// dot is the name's first or last character (".hidden", "name.").
std::pair<std::string, std::string> name_parts(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // "talk.part1.mp4" gives "talk.part1" and ".mp4"; "name." stays whole with no extension, so the
  // two parts always join to the original name.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string lower_extension(const fs::path& path) {
  return ascii_lower(name_parts(path.filename().string()).second);
}

/// A path in normal form: no "." parts, no repeated or trailing separator.
std::string normal_form(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // "/a/b/" has an empty file name after normalising, and its parent is "/a/b". The root is left
  // alone, since it has nothing above it to fall back to.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
    normal = normal.parent_path();
  return normal.string();
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // A folder that cannot be opened sets the error and gives an empty list; an error on the way
  // ends the listing with the files found so far. Subfolders are not entered.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_file(it->path())) files.push_back(it->path());
  }
  return files;
}

std::size_t rank_of(const std::vector<std::string>& extensions, const std::string& extension) {
  // An extension that is not in the list gets the list's size as its rank; callers compare with
  // that to leave a file out.
  return static_cast<std::size_t>(std::find(extensions.begin(), extensions.end(), extension) -
                                  extensions.begin());
}

}  // namespace

bool is_file(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

std::string default_download_directory() { return config::default_download_folder(); }

std::optional<std::string> download_folder_problem(const std::string& folder) {
  const std::optional<std::string> reason = platform::check_writable_folder(folder);
  if (!reason) return std::nullopt;
  return _("dl_folder_unusable", {{"folder", folder}, {"reason", *reason}});
}

std::string normalize_download_stem(std::string_view value) {
  std::string replaced(value);
  for (char& c : replaced) {
    // Replaced by a blank and not removed, so that the words on either side stay apart: "1/2"
    // becomes "1 2", not "12".
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = ' ';
  }
  const std::string collapsed = utf8::collapse_white_space(replaced);
  const std::size_t first = collapsed.find_first_not_of(" .");
  if (first == std::string::npos) return {};
  const std::size_t last = collapsed.find_last_not_of(" .");
  // For "..Intro?." the question mark becomes a blank, the first kept character is at 2 and the
  // last at 6, which leaves "intro".
  return unicode::casefold(std::string_view(collapsed).substr(first, last - first + 1));
}

std::vector<std::string> expected_download_extensions(OutputFormat output_format,
                                                      std::string_view audio_format) {
  std::vector<std::string> extensions;
  if (output_format == OutputFormat::AUDIO) {
    std::string_view format = audio_format.empty() ? std::string_view("mp3") : audio_format;
    while (!format.empty() && format.front() == '.') format.remove_prefix(1);
    // The leading dots are gone by now, so "M4A" and ".m4a" both give ".m4a". A format outside the
    // known list still comes first, followed by all the known ones.
    const std::string configured = "." + ascii_lower(format);
    extensions.push_back(configured);
    for (const std::string_view extension : AUDIO_EXTENSIONS) {
      // The configured extension is already at the front; a second entry would only repeat the
      // same check.
      if (extension != configured) extensions.emplace_back(extension);
    }
  } else {
    extensions.emplace_back(".mp4");
    for (const std::string_view extension : VIDEO_EXTENSIONS) {
      if (extension != ".mp4") extensions.emplace_back(extension);
    }
  }
  return extensions;
}

bool is_single_file_download(DownloadType download_type, const std::string& output_path) {
  if (download_type == DownloadType::PLAYLIST || download_type == DownloadType::CHANNEL) return false;
  return is_file(output_path);
}

bool reveal_download_path(const std::string& path) {
  if (is_folder(path)) return platform::shell().open_path(path);
  if (!is_file(path)) return false;
  return platform::shell().reveal_path(path);
}

std::string find_matching_download_file(const std::string& download_path, std::string_view title,
                                        OutputFormat output_format, std::string_view audio_format) {
  if (!is_folder(download_path)) return {};
  const std::string wanted = normalize_download_stem(title);
  // Without this, a title made of punctuation alone would match every file whose own stem also
  // normalises to nothing.
  if (wanted.empty()) return {};
  const std::vector<std::string> extensions = expected_download_extensions(output_format, audio_format);
  std::vector<fs::path> matches;
  for (const fs::path& file : files_in(download_path)) {
    const std::string extension = lower_extension(file);
    if (rank_of(extensions, extension) == extensions.size()) continue;
    if (normalize_download_stem(name_parts(file.filename().string()).first) == wanted)
      matches.push_back(file);
  }
  if (matches.empty()) return {};
  // With "Talk.webm" and "Talk.mp4" for a video, .mp4 has rank 0 and .webm rank 5, so the .mp4 is
  // returned. Files of equal rank keep the order in which the folder listed them.
  std::stable_sort(matches.begin(), matches.end(), [&](const fs::path& a, const fs::path& b) {
    return rank_of(extensions, lower_extension(a)) < rank_of(extensions, lower_extension(b));
  });
  return matches.front().string();
}

std::string resolve_completed_output_path(const std::string& download_path, std::string_view title,
                                          const std::string& output_path, OutputFormat output_format,
                                          std::string_view audio_format) {
  if (!output_path.empty()) {
    const fs::path tracked(output_path);
    // A folder is accepted as well as a file, so a tracked path that names a directory is returned
    // as it is.
    if (is_file(tracked) || is_folder(tracked)) return normal_form(tracked);
    const fs::path parent = tracked.parent_path();
    // A tracked path without a folder part, or whose folder is gone, is looked for in the download
    // folder instead.
    const fs::path search = is_folder(parent) ? parent : fs::path(download_path);
    if (is_folder(search)) {
      const std::string stem = name_parts(tracked.filename().string()).first;
      const std::string wanted = normalize_download_stem(stem);
      const std::vector<std::string> extensions = expected_download_extensions(output_format, audio_format);
      for (const std::string& extension : extensions) {
        // Audio extraction to mp3 may leave "Song.mp3" where "Song.webm" was tracked: the stem
        // stays exact here and only the extension changes, most expected first.
        const fs::path candidate = search / (stem + extension);
        if (is_file(candidate)) return normal_form(candidate);
      }
      // The looser pass also finds a name that differs in letter case or blanks. It takes the
      // first match in listing order, without ranking the extensions.
      for (const fs::path& file : files_in(search)) {
        if (rank_of(extensions, lower_extension(file)) == extensions.size()) continue;
        if (normalize_download_stem(name_parts(file.filename().string()).first) == wanted)
          return normal_form(file);
      }
    }
  }
  if (std::string found = find_matching_download_file(download_path, title, output_format, audio_format);
      !found.empty()) {
    return found;
  }
  // Nothing was found, so the path comes back unchanged. A result is therefore no proof that the
  // file exists.
  return output_path;
}

bool is_within_folder(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  const fs::path resolved_folder = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error || resolved_folder.empty()) return false;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  // Compared part by part, not as text: "/dl2/x" is not inside "/dl", although the string begins
  // the same. The folder itself is not within itself, since no part follows.
  const auto [folder_end, path_at] =
      std::mismatch(resolved_folder.begin(), resolved_folder.end(), resolved.begin(), resolved.end());
  // Every part of the folder matched, and something follows it.
  return folder_end == resolved_folder.end() && path_at != resolved.end() && !path_at->empty();
}

bool is_openable_download_file(const std::string& path, const std::string& download_folder) {
  std::error_code error;
  const fs::path file(path);
  // The containment test works on the resolved path, so a link in the folder that points to a file
  // elsewhere is refused.
  if (path.empty() || !fs::is_regular_file(file, error) || !is_within_folder(file, download_folder))
    return false;
  const std::string extension = ascii_lower(file.extension().string());
  const auto known = [&extension](const auto& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
  };
  return known(VIDEO_EXTENSIONS) || known(AUDIO_EXTENSIONS);
}

}  // namespace vt::services
