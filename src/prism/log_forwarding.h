// SPDX-License-Identifier: MIT
// Forwarding of the speech library's own log into the binding's loggers: records go to the
// logger "<logger_name>.<source>" at the matching severity. The program itself installs
// nothing; these belong to the binding's public interface.
#pragma once

#include <string>

#include "prism/native/prism.h"

namespace vt::prism {

/// The library's log levels, valued by its constants.
enum class LogLevel : int {
  TRACE = PRISM_LOG_LEVEL_TRACE,
  DEBUG = PRISM_LOG_LEVEL_DEBUG,
  INFO = PRISM_LOG_LEVEL_INFO,
  WARN = PRISM_LOG_LEVEL_WARN,
  ERROR = PRISM_LOG_LEVEL_ERROR,
  NONE = PRISM_LOG_LEVEL_NONE,
};

/// Installs the forwarding handler (once: while installed, further calls do nothing, whatever
/// the name) and registers an exit step that flushes and shuts down the library's log.
void install_logging(const std::string& logger_name = "prism");
/// Sets the library's log level and returns the library's answer; an answer that is no level
/// fails with an invalid-value error (after the level was set).
LogLevel set_log_level(int level);
LogLevel set_log_level(LogLevel level);
/// Puts back the handler that was in force before the installation; nothing when not installed.
void uninstall_logging();

/// The severity a native level is forwarded at (INFO for NONE and unknown levels).
[[nodiscard]] int forwarded_severity(int native_level) noexcept;
/// The native handler itself, exposed so it can be driven directly: `userdata` is the
/// installation's logger name (a std::string).
void forward_log_record(void* userdata, PrismLogLevel level, const char* source,
                        const char* message) noexcept;

}  // namespace vt::prism
