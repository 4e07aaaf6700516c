// SPDX-License-Identifier: MIT
// The program's one-line diagnostics on standard output ("DataManager: ...", "API Error ...").
// Every such line goes through print_line, so tests read them through a sink instead of
// standard output.
#pragma once

#include <functional>
#include <sstream>
#include <string_view>

namespace vt {

/// Writes `line` and a line feed to standard output as one piece and flushes it (or hands
/// `line` to the installed sink). Lines from several threads never mix.
void print_line(std::string_view line);

/// The line made of `parts` written one after another as a stream writes them.
template <class First, class Second, class... Rest>
void print_line(const First& first, const Second& second, const Rest&... rest) {
  std::ostringstream line;
  line << first << second;
  ((line << rest), ...);
  print_line(line.str());
}

/// Where printed lines go instead of standard output (tests). Called with each line, without
/// its line feed, one call at a time. An empty function restores standard output; returns
/// the previous sink.
using PrintSink = std::function<void(std::string_view line)>;
PrintSink set_print_sink(PrintSink sink);

}  // namespace vt
