// SPDX-License-Identifier: MIT
// The main window's accelerator table and the order of its go-to-page commands.
#pragma once

#include <array>
#include <vector>

namespace vt::app {

struct AcceleratorRow {
  int flags;
  int key_code;
  int command_id;
  friend bool operator==(const AcceleratorRow&, const AcceleratorRow&) = default;
};

/// The 21 rows, a new list on each call. Alt+R and Alt+T carry the ids of the result list and
/// the search-type choice and have no handler; their letters are kept off every label's Alt key.
[[nodiscard]] std::vector<AcceleratorRow> build_accelerator_entries();

/// The go-to-page commands in page order (Alt+1 .. Alt+9).
[[nodiscard]] std::array<int, 9> tab_focus_ids();

}  // namespace vt::app
