// SPDX-License-Identifier: MIT
// How one column of a list is shown: the header, the alignment, the width.
#pragma once

#include <optional>
#include <string>

namespace vt::ui {

/// One column's header, alignment and width. `width` absent: the width is kept (the default
/// width for a new column); 0 hides the column, and a hidden column is not read out either.
/// A shown column is never narrower than its header's text. `fits_cells`: the column also
/// widens to the texts of its cells, for a column of short texts the program writes (a duration,
/// a count, a date) that some languages make longer than the English ones it was sized for;
/// texts from outside (titles, names, comments) keep the width given.
struct ColumnHeader {
  std::string header;
  bool align_right = false;
  std::optional<int> width;
  bool fits_cells = false;
};

}  // namespace vt::ui
