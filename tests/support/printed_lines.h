// SPDX-License-Identifier: MIT
// Catching the program's diagnostic lines (base/stdout_lines.h) in a test, in place of
// standard output.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/stdout_lines.h"

namespace vt::test {

namespace printed_detail {
struct Caught {
  std::mutex mutex;
  std::string text;
};
}  // namespace printed_detail

/// From now on, every printed line is caught instead of written (until take_printed_lines).
inline std::shared_ptr<printed_detail::Caught>& printed_lines_state() {
  static std::shared_ptr<printed_detail::Caught> caught;
  return caught;
}

inline void capture_printed_lines() {
  auto caught = std::make_shared<printed_detail::Caught>();
  printed_lines_state() = caught;
  set_print_sink([caught](std::string_view line) {
    std::lock_guard lock(caught->mutex);
    caught->text.append(line);
    caught->text += '\n';
  });
}

/// The lines caught since capture_printed_lines, each ending in a line feed as standard output
/// would show them; printing goes to standard output again.
inline std::string take_printed_lines() {
  set_print_sink({});
  auto caught = std::move(printed_lines_state());
  if (!caught) return {};
  std::lock_guard lock(caught->mutex);
  return caught->text;
}

}  // namespace vt::test
