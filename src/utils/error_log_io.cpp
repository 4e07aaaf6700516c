// SPDX-License-Identifier: MIT
#include "utils/error_log_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace vt {

LocalDateTime to_local_date_time(std::chrono::system_clock::time_point point) {
  using namespace std::chrono;
  const auto whole = floor<seconds>(point);
  const std::time_t t = system_clock::to_time_t(whole);
  std::tm tm{};
  localtime_r(&t, &tm);
  const local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  return LocalDateTime{day.time_since_epoch()} + hours{tm.tm_hour} + minutes{tm.tm_min} +
         seconds{tm.tm_sec} + floor<milliseconds>(point - whole);
}

LocalDateTime local_now() { return to_local_date_time(std::chrono::system_clock::now()); }

namespace error_log {

namespace {

struct Seams {
  std::mutex mutex;
  LogFileOpener opener;
  ErrorLogger::Clock clock;
};

// Deliberately leaked: threads may still log while static objects are destroyed.
Seams& seams() {
  static Seams* s = new Seams();
  return *s;
}

}  // namespace

int open_file(const std::string& path, int flags, unsigned mode) {
  LogFileOpener opener;
  {
    std::lock_guard lock(seams().mutex);
    opener = seams().opener;
  }
  if (opener) return opener(path, flags, mode);
  return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

LogFileOpener set_file_opener(LogFileOpener opener) {
  std::lock_guard lock(seams().mutex);
  std::swap(seams().opener, opener);
  return opener;
}

LocalDateTime now() {
  ErrorLogger::Clock clock;
  {
    std::lock_guard lock(seams().mutex);
    clock = seams().clock;
  }
  return clock ? clock() : local_now();
}

ErrorLogger::Clock set_clock(ErrorLogger::Clock clock) {
  std::lock_guard lock(seams().mutex);
  std::swap(seams().clock, clock);
  return clock;
}

bool is_private_dir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

void ensure_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken bits away that we need; it cannot have added any.
    ::chmod(dir.c_str(), 0700);
  } else if (errno != EEXIST) {
    throw fs::filesystem_error("cannot create the private log folder", dir,
                               std::error_code(errno, std::generic_category()));
  }
  if (!is_private_dir(dir)) {
    throw fs::filesystem_error("the log folder is not a private folder of this user", dir,
                               std::make_error_code(std::errc::permission_denied));
  }
}

std::string to_valid_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Length of the sequence and the range its second byte must fall in.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t end = i + 1;
    bool valid = length != 0;
    for (std::size_t k = 1; valid && k < length; ++k, ++end) {
      if (end >= text.size()) {
        valid = false;
        break;
      }
      const unsigned char c = byte(end);
      const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (c < lo || c > hi) valid = false;
      if (!valid) break;
    }
    if (valid) {
      out.append(text.substr(i, length));
    } else {
      out.append(kReplacement);
    }
    i = end;
  }
  return out;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

LocalDateTime retention_cutoff(int retention_days, std::optional<LocalDateTime> when) {
  return when.value_or(now()) - std::chrono::days{retention_days};
}

}  // namespace error_log
}  // namespace vt
