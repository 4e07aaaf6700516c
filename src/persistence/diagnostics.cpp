// SPDX-License-Identifier: MIT
#include "persistence/diagnostics.h"

#include <cstdio>
#include <string>

namespace vt::persistence {

// Joins the text and its newline first, so one fwrite hands over the whole line.
void print_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vt::persistence
