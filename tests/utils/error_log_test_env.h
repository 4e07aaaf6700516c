// SPDX-License-Identifier: MIT
// A private world for error-log tests: its own application-data and temporary folders, no
// runtime folder, a fixed clock, and a fresh, unconfigured log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "base/threads.h"
#include "support/temp_env.h"
#include "utils/error_logger.h"

namespace vt::test {

/// 2026-03-14 09:26:53,058 and the like, as a local date and time.
inline LocalDateTime local_at(std::chrono::year_month_day date, int hour, int minute, int second,
                              int millis = 0) {
  using namespace std::chrono;
  return LocalDateTime{local_days{date}.time_since_epoch()} + hours{hour} + minutes{minute} +
         seconds{second} + milliseconds{millis};
}

/// Writes `content` to `path` as it stands (binary), replacing the file.
inline void write_text(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

/// A clock whose local time is whatever the test sets.
class LocalClock : public Clock {
 public:
  explicit LocalClock(const LocalDateTime& time) : time_(time) {}
  [[nodiscard]] LocalTime local_now() const override { return time_; }

 private:
  const LocalDateTime& time_;
};

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorLogger::reset_for_testing();
    ErrorLogger::set_clock(std::make_shared<LocalClock>(clock_time));
  }
  void TearDown() override {
    ErrorLogger::reset_for_testing();
    ErrorLogger::set_clock({});
    ErrorLogger::set_file_opener({});
    set_uncaught_exception_handler({});
  }

  [[nodiscard]] std::filesystem::path primary() const { return app.app_data_dir() / "errors.log"; }
  [[nodiscard]] std::filesystem::path fallback_dir() const {
    return tmp.path() / ("vellumtide-" + std::to_string(::geteuid()));
  }

  TempAppData app;
  TempDir tmp{"vt-logtmp"};
  ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
  ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", std::nullopt};
  LocalDateTime clock_time = local_at(std::chrono::year{2026} / 3 / 14, 9, 26, 53, 58);
};

}  // namespace vt::test
