// SPDX-License-Identifier: MIT
// How one column of a list is shown: the header, the alignment, the width.
#pragma once

#include <optional>
#include <string>

namespace vt::ui {

/// One column's header, alignment and width. `width` absent: the width is kept (the default
/// width for a new column); 0 hides the column, and a hidden column is not read out either.
struct ColumnHeader {
  std::string header;
  bool align_right = false;
  std::optional<int> width;
};

}  // namespace vt::ui
