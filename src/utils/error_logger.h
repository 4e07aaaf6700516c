// SPDX-License-Identifier: MIT
// The program's one diagnostic record on disk. (Stand-in until the rotating log lands: the
// interface is final, the sink writes to standard error.)
#pragma once

#include <string>
#include <string_view>

namespace vt {

class ErrorLogger {
 public:
  ErrorLogger() = delete;
  static void info(std::string_view message);
  static void warning(std::string_view message);
  static void error(std::string_view message);
  /// An ERROR record with `message`, a line feed and the description of the exception being
  /// handled; call it inside a catch block.
  static void exception(std::string_view message);
};

}  // namespace vt
