// SPDX-License-Identifier: MIT
#include "utils/error_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "base/threads.h"
#include "base/utf8.h"
#include "core/config.h"
#include "platform/private_folder.h"
#include "utils/error_log_io.h"
#include "utils/rotating_log_file.h"

namespace fs = std::filesystem;

namespace vt {

namespace {

struct LogState {
  std::mutex lock;  // guards the one-time configuration; never held while a record is written
  bool configured = false;
  std::shared_ptr<RotatingLogFile> file;  // none once configured: records are discarded
};

// Deliberately leaked: threads may still log while static objects are destroyed.
LogState& state() {
  static LogState* s = new LogState();
  return *s;
}

struct Candidate {
  fs::path path;
  bool in_private_folder;
};

std::vector<Candidate> candidates() {
  const std::string app(config::APP_NAME);
  std::vector<Candidate> list;
  list.push_back({ErrorLogger::get_log_path(), false});
  const fs::path fallback = fallback_log_dir();
  list.push_back({fallback / (app + "-errors.log"), true});
  list.push_back({fallback / (app + "-errors-" + std::to_string(::getpid()) + ".log"), true});
  return list;
}

// Tries the candidates in order; pruning and backup removal act on the file about to be opened,
// under the log's exclusive lock, so that another copy of the program writing to it loses
// nothing. I/O failures (std::system_error, filesystem errors among them) move on to the next.
std::shared_ptr<RotatingLogFile> create_file_handler() {
  const auto list = candidates();
  std::exception_ptr last_failure;
  for (const auto& candidate : list) {
    try {
      if (candidate.in_private_folder) {
        // A folder in a shared place that others could enter may already hold what they
        // planted: refused rather than narrowed.
        platform::ensure_private_folder(candidate.path.parent_path(), platform::FolderCreation::FolderOnly,
                                        platform::WideFolderModes::Refuse);
      } else if (candidate.path.has_parent_path()) {
        platform::ensure_private_folder(candidate.path.parent_path());
      }
      const int retention_days = config::ERROR_LOG_RETENTION_DAYS;
      {
        error_log::LogLock lock(candidate.path);
        error_log::LogLock::Held held(lock, true);
        static_cast<void>(prune_log_records(candidate.path, retention_days));
        static_cast<void>(remove_expired_log_backups(candidate.path, retention_days));
      }
      auto file = std::make_shared<RotatingLogFile>(candidate.path, config::ERROR_LOG_MAX_BYTES,
                                                    config::ERROR_LOG_BACKUP_COUNT);
      // A log too large to prune is set aside whole; a failure here is retried by the first
      // record.
      static_cast<void>(file->roll_over_if_full());
      return file;
    } catch (const std::system_error&) {
      last_failure = std::current_exception();
    }
  }
  if (last_failure) std::rethrow_exception(last_failure);
  throw fs::filesystem_error("Unable to create log file handler.", std::make_error_code(std::errc::io_error));
}

void configure_locked(LogState& s) {
  if (s.configured) return;
  std::shared_ptr<RotatingLogFile> file;
  try {
    file = create_file_handler();
  } catch (const std::exception& e) {
    // No file can be opened: every record is discarded for this run. Logging must never stop
    // the program, so no failure leaves here.
    std::fprintf(stderr, "%s: the error log cannot be opened: %s\n", std::string(config::APP_NAME).c_str(),
                 e.what());
    file = nullptr;
  } catch (...) {
    file = nullptr;
  }
  s.file = std::move(file);
  s.configured = true;
}

std::shared_ptr<RotatingLogFile> configured_file() {
  LogState& s = state();
  std::lock_guard lock(s.lock);
  configure_locked(s);
  return s.file;
}

std::string format_time(LocalDateTime when) { return format_time_text(when, "%Y-%m-%d %H:%M:%S,%L"); }

// A nested exception's type reads as "std::_Nested_exception<T>"; the log names T.
std::string describe_one(const std::exception_ptr& error) {
  static constexpr std::string_view WRAPPER = "std::_Nested_exception<";
  std::string text = describe_exception(error);
  if (text.rfind(WRAPPER, 0) == 0) {
    const auto close = text.find(">: ");
    if (close != std::string::npos) {
      text = text.substr(WRAPPER.size(), close - WRAPPER.size()) + text.substr(close + 1);
    }
  }
  return text;
}

// The whole failure, one line each: its type and message, then each exception nested in it
// (C++ keeps no call stack).
std::vector<std::string> describe_failure(const std::exception_ptr& error) {
  if (!error) return {"no exception is being handled"};
  std::vector<std::string> lines{describe_one(error)};
  std::exception_ptr current = error;
  for (int depth = 0; depth < 32; ++depth) {
    std::exception_ptr inner;
    try {
      std::rethrow_exception(current);
    } catch (const std::nested_exception& nested) {
      inner = nested.nested_ptr();
    } catch (...) {
    }
    if (!inner) break;
    lines.push_back("Caused by: " + describe_one(inner));
    current = inner;
  }
  return lines;
}

/// Writes one record: its header line with `message`, then each of `more_lines` on a line of
/// its own. Every piece is cleaned on its own, so a line feed inside a value never starts a
/// line; only these joins do.
void write_record(std::string_view level, std::string_view message,
                  const std::vector<std::string>& more_lines = {}) noexcept {
  try {
    const auto file = configured_file();
    const LocalDateTime when = error_log::now();
    if (!file) return;
    std::string header = format_time(when);
    header.append(" [").append(level).append("] ").append(current_thread_name());
    header.append(" ").append(config::APP_NAME).append(": ").append(message);
    std::string record = error_log::clean_record(header);
    for (const std::string& line : more_lines) record.append("\n").append(error_log::clean_record(line));
    if (!file->write(record)) {
      std::fprintf(stderr, "%s: a record could not be written to %s\n", std::string(config::APP_NAME).c_str(),
                   file->path().c_str());
    }
  } catch (const std::exception& e) {
    // Logging never throws into its caller; the log stays unconfigured and the next write
    // tries again.
    std::fprintf(stderr, "%s: the error log failed: %s\n", std::string(config::APP_NAME).c_str(), e.what());
  } catch (...) {
  }
}

}  // namespace

fs::path fallback_log_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    const fs::path dir(runtime);
    if (dir.is_absolute() && platform::is_private_folder(dir)) return dir;
  }
  return fs::temp_directory_path() /
         (std::string(config::APP_EXECUTABLE_NAME) + "-" + std::to_string(::geteuid()));
}

void ErrorLogger::configure() {
  LogState& s = state();
  std::lock_guard lock(s.lock);
  configure_locked(s);
}

std::string ErrorLogger::get_log_path() {
  return (fs::path(config::get_app_data_dir()) / "errors.log").string();
}

std::vector<fs::path> ErrorLogger::candidate_log_paths() {
  std::vector<fs::path> paths;
  for (auto& candidate : candidates()) paths.push_back(std::move(candidate.path));
  return paths;
}

std::optional<fs::path> ErrorLogger::active_log_path() {
  const auto file = configured_file();
  if (!file) return std::nullopt;
  return file->path();
}

void ErrorLogger::info(std::string_view message) { write_record("INFO", message); }
void ErrorLogger::warning(std::string_view message) { write_record("WARNING", message); }
void ErrorLogger::error(std::string_view message) { write_record("ERROR", message); }

void ErrorLogger::exception(std::string_view message) {
  write_record("ERROR", message, describe_failure(std::current_exception()));
}

void ErrorLogger::log_uncaught_exception(const std::exception_ptr& error) {
  // The description's every line ends with a line feed, the last one included.
  std::vector<std::string> lines = describe_failure(error);
  lines.emplace_back();
  write_record("ERROR", "Unhandled exception:", lines);
}

std::shared_ptr<const Clock> ErrorLogger::set_clock(std::shared_ptr<const Clock> clock) {
  return error_log::set_clock(std::move(clock));
}

LogFileOpener ErrorLogger::set_file_opener(LogFileOpener opener) {
  return error_log::set_file_opener(std::move(opener));
}

void ErrorLogger::reset_for_testing() {
  LogState& s = state();
  std::lock_guard lock(s.lock);
  s.file.reset();
  s.configured = false;
}

}  // namespace vt
