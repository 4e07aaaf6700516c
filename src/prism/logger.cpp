// SPDX-License-Identifier: MIT
#include "prism/logger.h"

#include <map>
#include <mutex>

#include "utils/error_logger.h"

namespace vt::prism::logger {
namespace {

// Filters records by a threshold inherited along dotted logger names, then hands them to a
// replaceable sink, or to the error log while none is set. Thresholds, sink and level names share
// one state, created on first use and guarded by one mutex. Emitting decides under that mutex but
// delivers after releasing it.
struct State {
  std::mutex mutex;
  Sink sink;
  std::map<std::string, int, std::less<>> levels{{"", WARNING}};
  std::map<int, std::string> names{{DEBUG, "DEBUG"}, {INFO, "INFO"}, {WARNING, "WARNING"}, {ERROR, "ERROR"}};
};

// Deliberately leaked: native threads may log while static objects are being destroyed.
State& state() {
  static auto* s = new State();
  return *s;
}

// The caller must hold the mutex. Each pass drops the last dotted part: with only "prism" and the
// root set, "prism.speech" misses, then "prism" answers.
int effective_level_locked(State& s, std::string_view name) {
  for (;;) {
    if (auto it = s.levels.find(name); it != s.levels.end()) return it->second;
    const auto dot = name.rfind('.');
    if (name.empty()) return WARNING;
    name = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
  }
}

void to_error_log(const Record& record) {
  std::string text = record.logger + ": " + record.message;
  if (!record.detail.empty()) text += "\n" + record.detail;
  // Custom levels round down: 35 is written as a warning, 5 as info.
  if (record.level >= ERROR) {
    ErrorLogger::error(text);
  } else if (record.level >= WARNING) {
    ErrorLogger::warning(text);
  } else {
    ErrorLogger::info(text);
  }
}

}  // namespace

void emit(std::string_view logger_name, int level, std::string message, std::string detail) {
  State& s = state();
  Sink sink;
  {
    std::lock_guard lock(s.mutex);
    if (level < effective_level_locked(s, logger_name)) return;
    // Copied so the sink runs unlocked and may itself log or change levels without deadlock; a
    // sink just replaced can still receive a record.
    sink = s.sink;
  }
  Record record{std::string(logger_name), level, std::move(message), std::move(detail)};
  if (sink) {
    sink(record);
  } else {
    to_error_log(record);
  }
}

Sink set_sink(Sink sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The parameter now holds the former sink; installing an empty one brings the error log back.
  std::swap(s.sink, sink);
  return sink;
}

void set_level(std::string_view logger_name, int level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.levels[std::string(logger_name)] = level;
}

void clear_level(std::string_view logger_name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (logger_name.empty()) {
    // The root has no parent to follow, so it is reset, not erased.
    s.levels[""] = WARNING;
  } else if (auto it = s.levels.find(logger_name); it != s.levels.end()) {
    s.levels.erase(it);
  }
}

int effective_level(std::string_view logger_name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return effective_level_locked(s, logger_name);
}

void register_level_name(int level, std::string name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.names[level] = std::move(name);
}

std::string level_name(int level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (auto it = s.names.find(level); it != s.names.end()) return it->second;
  return "Level " + std::to_string(level);
}

}  // namespace vt::prism::logger
