// SPDX-License-Identifier: MIT
#include "utils/error_log_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <system_error>

#include "base/time_text.h"
#include "base/utf8.h"

namespace fs = std::filesystem;

namespace vt {

// Supplies the error log with time, file opening, locking between processes and text cleaning. The
// opener and clock sit in one shared, mutex-guarded place, where tests can swap them; an empty
// slot falls back to POSIX `open` or the system clock. A LogLock owns the descriptor of the lock
// file, and its Held objects lock and unlock that descriptor, so a Held must go before its LogLock
// does.
LocalDateTime to_local_date_time(std::chrono::system_clock::time_point point) {
  return std::chrono::floor<std::chrono::milliseconds>(to_local_time(point));
}

LocalDateTime local_now() { return to_local_date_time(std::chrono::system_clock::now()); }

namespace error_log {

namespace {

struct Seams {
  std::mutex mutex;
  LogFileOpener opener;
  std::shared_ptr<const Clock> clock;
};

// Deliberately leaked: threads may still log while static objects are destroyed.
Seams& seams() {
  static Seams* s = new Seams();
  return *s;
}

}  // namespace

int open_file(const std::string& path, int flags, unsigned mode) {
  // Copied under the mutex but called after its release, so a slow opener holds up no other thread
  // and one that calls set_file_opener does not deadlock.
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
  // After the swap the parameter holds the previous opener, which is what gets returned.
  std::swap(seams().opener, opener);
  return opener;
}

LocalDateTime now() {
  std::shared_ptr<const Clock> clock;
  {
    std::lock_guard lock(seams().mutex);
    clock = seams().clock;
  }
  return std::chrono::floor<std::chrono::milliseconds>((clock ? clock : system_clock())->local_now());
}

std::shared_ptr<const Clock> set_clock(std::shared_ptr<const Clock> clock) {
  std::lock_guard lock(seams().mutex);
  std::swap(seams().clock, clock);
  return clock;
}

fs::path LogLock::path_for(const fs::path& log_path) {
  fs::path lock = log_path;
  // "errors.log" gives "errors.lock", which lacks the "errors.log." prefix that backup removal
  // looks for.
  return lock.replace_extension(".lock");
}

LogLock::LogLock(const fs::path& log_path) : path_(path_for(log_path)) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0) {
    throw fs::filesystem_error("cannot open the log's lock file", path_,
                               std::error_code(errno, std::generic_category()));
  }
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file examined is the one locked. The
  // destructor does not run when a constructor throws, hence the close here.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd_);
    throw fs::filesystem_error("the log's lock is not a regular file of this user", path_,
                               std::make_error_code(std::errc::permission_denied));
  }
}

LogLock::~LogLock() { ::close(fd_); }

void LogLock::take(int operation) {
  while (::flock(fd_, operation) != 0) {
    // A signal can interrupt the wait for another holder; the request is simply made again.
    if (errno == EINTR) continue;
    throw fs::filesystem_error("cannot lock the log", path_, std::error_code(errno, std::generic_category()));
  }
}

LogLock::Held::Held(LogLock& lock, bool exclusive) : lock_(lock) {
  lock_.take(exclusive ? LOCK_EX : LOCK_SH);
}

LogLock::Held::~Held() { ::flock(lock_.fd_, LOCK_UN); }

void LogLock::Held::make_exclusive() { lock_.take(LOCK_EX); }

std::string clean_record(std::string_view record) {
  static constexpr char HEX[] = "0123456789abcdef";
  const std::string valid = utf8::make_valid(record);
  std::string out;
  out.reserve(valid.size() + 16);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c == '\t' || (c >= 0x20 && c != 0x7F && c != 0xC2)) {
      out.push_back(static_cast<char>(c));
    } else if (c == 0xC2) {
      // U+0080 to U+009F are the C1 controls (0xC2 0x80 to 0xC2 0x9F in UTF-8).
      const auto next = static_cast<unsigned char>(valid[i + 1]);
      if (next <= 0x9F) {
        out.append("\\u00").push_back(HEX[next >> 4]);
        out.push_back(HEX[next & 0x0F]);
      } else {
        out.push_back(static_cast<char>(c));
        out.push_back(static_cast<char>(next));
      }
      ++i;
    } else {
      out.append("\\x").push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
  // Measured after escaping, which can turn one byte into four. At 70000 bytes the marker takes
  // 38, so at most 65498 bytes of text stay and the total keeps within the limit.
  if (out.size() > MAX_RECORD_BYTES) {
    const std::string marker = " [record cut: it was " + std::to_string(out.size()) + " bytes long]";
    std::size_t keep = MAX_RECORD_BYTES - marker.size();
    // Never inside a character.
    while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
    out.resize(keep);
    out += marker;
  }
  return out;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Continuation bytes (10xxxxxx) are skipped: "é", C3 A9, counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

LocalDateTime retention_cutoff(int retention_days, std::optional<LocalDateTime> when) {
  return when.value_or(now()) - std::chrono::days{retention_days};
}

}  // namespace error_log
}  // namespace vt
