// SPDX-License-Identifier: MIT
// Keeping the error log short across starts: old records leave the live file, old rotated
// files are deleted. Both run once, while the log is configured.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "base/bounded_file.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "core/config.h"
#include "utils/error_log_io.h"
#include "utils/error_logger.h"

namespace fs = std::filesystem;

namespace vt {

namespace {

// Reads the number in `text[from, from + count)`, all of which are digits.
int number_at(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// A line of the file, its line end (if any) already made a single LF.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      current.push_back('\n');
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

struct LogRecordLines {
  std::chrono::local_seconds timestamp;
  std::vector<std::string> lines;
};

std::vector<LogRecordLines> split_records(std::vector<std::string>& lines) {
  std::vector<LogRecordLines> records;
  for (auto& line : lines) {
    if (auto stamp = record_timestamp(line)) {
      records.push_back({*stamp, {}});
    } else if (records.empty()) {
      continue;  // before the first header: belongs to no record
    }
    records.back().lines.push_back(std::move(line));
  }
  return records;
}

// Writes `text` into a new temporary file beside `path` and moves it over `path` in one step.
// The temporary name is unpredictable and the file is created new (O_EXCL, no link followed),
// so nothing planted under a name can receive the log or stop the rewrite.
bool replace_file(const fs::path& path, const std::string& text) {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 12; ++i) suffix += LETTERS[random() % (sizeof LETTERS - 1)];
    const fs::path temporary = path.string() + ".prune-" + suffix;
    const int fd =
        error_log::open_file(temporary.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = vt::write_all(fd, text);
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
  }
  return false;
}

std::string fold_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

}  // namespace

std::optional<std::chrono::local_seconds> record_timestamp(std::string_view line) {
  using namespace std::chrono;
  // "YYYY-MM-DD HH:MM:SS", then ",mmm " or " ".
  static constexpr std::string_view SHAPE = "dddd-dd-dd dd:dd:dd";
  if (line.size() < SHAPE.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    if (SHAPE[i] == 'd' ? !is_ascii_digit(line[i]) : line[i] != SHAPE[i]) return std::nullopt;
  }
  const std::string_view rest = line.substr(SHAPE.size());
  const bool plain = rest[0] == ' ';
  const bool with_millis = rest.size() >= 5 && rest[0] == ',' && is_ascii_digit(rest[1]) &&
                           is_ascii_digit(rest[2]) && is_ascii_digit(rest[3]) && rest[4] == ' ';
  if (!plain && !with_millis) return std::nullopt;

  const year_month_day date{year{number_at(line, 0, 4)}, month{unsigned(number_at(line, 5, 2))},
                            day{unsigned(number_at(line, 8, 2))}};
  const int hour = number_at(line, 11, 2), minute = number_at(line, 14, 2), second = number_at(line, 17, 2);
  if (date.year() < year{1} || !date.ok() || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

int prune_log_records(const fs::path& path, int retention_days, std::optional<LocalDateTime> now) {
  if (retention_days <= 0) return 0;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  const LocalDateTime cutoff = error_log::retention_cutoff(retention_days, now);

  // A log larger than its own limit is not read into memory: it is rolled over whole.
  const auto content = read_bounded_file(path, static_cast<std::size_t>(config::ERROR_LOG_MAX_BYTES));
  if (!content) return 0;
  auto lines = split_lines(utf8::make_valid(*content));
  const auto records = split_records(lines);
  if (records.empty()) return 0;

  std::string kept;
  int removed = 0;
  for (const auto& record : records) {
    if (record.timestamp >= cutoff) {
      for (const auto& line : record.lines) kept += line;
    } else {
      ++removed;
    }
  }
  if (removed == 0) return 0;

  return replace_file(path, kept) ? removed : 0;
}

int remove_expired_log_backups(const fs::path& path, int retention_days, std::optional<LocalDateTime> now) {
  if (retention_days <= 0) return 0;
  const LocalDateTime cutoff = error_log::retention_cutoff(retention_days, now);

  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = fold_case(path.filename().string() + ".");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<fs::path> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() >= prefix.size() && fold_case(name).compare(0, prefix.size(), prefix) == 0) {
      entries.push_back(folder / name);
    }
  }
  ::closedir(dir);

  int removed = 0;
  for (const auto& entry : entries) {
    if (entry.string().find(".prune-") != std::string::npos) continue;
    struct stat st {};
    if (::stat(entry.c_str(), &st) != 0) continue;
    const auto modified =
        std::chrono::system_clock::time_point{std::chrono::seconds{st.st_mtim.tv_sec} +
                                              std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::chrono::nanoseconds{st.st_mtim.tv_nsec})};
    if (to_local_date_time(modified) >= cutoff) continue;
    // unlink refuses folders, which stay as they are.
    if (::unlink(entry.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace vt
