// SPDX-License-Identifier: MIT
// The main window's accelerator table and the order of its go-to-page commands.
#pragma once

#include <array>
#include <optional>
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

/// The command of the row of `rows` that a press asks for: `key_code` as a shortcut table
/// matches it (`shortcut_key_code`), `modifiers` the toolkit's wxMOD_ set, of which Alt,
/// Ctrl and Shift count. An Alt row of a digit (a page key) answers with Shift too: the
/// AZERTY digit row types its digits with Shift.
[[nodiscard]] std::optional<int> accelerator_command(const std::vector<AcceleratorRow>& rows, int key_code,
                                                     int modifiers);

}  // namespace vt::app
