// SPDX-License-Identifier: MIT
// The binding's own diagnostics: records go to loggers named by dotted names ("prism.dispatch",
// "prism.speech"), each with a numeric severity, not through the program's ErrorLogger
// directly. By default records at WARNING and above reach the error log; tests and the log
// forwarding install their own sink or thresholds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vt::prism::logger {

inline constexpr int TRACE = 5;
inline constexpr int DEBUG = 10;
inline constexpr int INFO = 20;
inline constexpr int WARNING = 30;
inline constexpr int ERROR = 40;

struct Record {
  std::string logger;
  int level;
  std::string message;
  /// A failure attached to the record (its description), or empty.
  std::string detail;
};

using Sink = std::function<void(const Record&)>;

/// Emits one record when `level` reaches the logger's effective threshold.
void emit(std::string_view logger_name, int level, std::string message, std::string detail = {});
/// Replaces where records go; returns the sink that was in place.
Sink set_sink(Sink sink);
/// The threshold of a logger and of the loggers below it ("a" covers "a.b"); the root, "",
/// starts at WARNING.
void set_level(std::string_view logger_name, int level);
[[nodiscard]] int effective_level(std::string_view logger_name);
/// Forgets a logger's own threshold, so it follows its parent again.
void clear_level(std::string_view logger_name);
/// Names a severity ("DEBUG", "INFO" ... and names registered here); "Level N" otherwise.
void register_level_name(int level, std::string name);
[[nodiscard]] std::string level_name(int level);

}  // namespace vt::prism::logger
