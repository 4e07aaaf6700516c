// SPDX-License-Identifier: MIT
// Type-ahead as a native list has it: letters typed in quick succession spell the start of a
// row's title and the cursor jumps to the next row that starts so, without any search box.
// Typing one letter again and again steps through the rows that start with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt::ui {

/// Times are the milliseconds the toolkit stamps on key events (they wrap around), so the pause
/// is measured between the keys as typed, not as the program got round to them.
class TypeAheadSearch {
 public:
  /// A pause this long ends the text typed so far; the next letter starts afresh.
  static constexpr std::uint32_t PAUSE_MS = 1000;

  /// Whether `c` is typed into the search: a printable character, a space only inside a search.
  [[nodiscard]] bool takes(char32_t c, std::uint32_t now) const;
  /// Adds `c` to the text and returns the row to move to, or nothing (the cursor stays) when no
  /// title of the `count` rows starts with it. `current` is the cursor's row, -1 for none;
  /// `title` gives a row's title.
  std::optional<long> type(char32_t c, std::uint32_t now, long current, long count,
                           const std::function<std::string(long)>& title);

 private:
  [[nodiscard]] bool in_progress(std::uint32_t now) const;

  std::u32string typed_;  // lower case
  std::uint32_t last_ = 0;
};

}  // namespace vt::ui
