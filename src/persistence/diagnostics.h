// SPDX-License-Identifier: MIT
// The database layer's one-line diagnostics on standard output ("DataManager: ...").
#pragma once

#include <string_view>

namespace vt::persistence {

/// Writes one line to standard output and flushes it.
void print_line(std::string_view line);

}  // namespace vt::persistence
