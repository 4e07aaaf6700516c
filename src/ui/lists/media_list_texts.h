// SPDX-License-Identifier: MIT
// What the media lists show, apart from any window: the cell texts of each row type, the
// header sets, and the paging rule. The list controls ask these for every cell they draw.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vt::ui {

inline constexpr int MEDIA_LIST_COLUMN_COUNT = 6;

/// The header set a result list shows: named by the type of item it serves.
enum class HeaderSet { video, playlist, channel };

/// One column's header, alignment and width. `width` absent: the width is kept.
struct ColumnHeader {
  std::string header;
  bool align_right = false;
  std::optional<int> width;
};

/// The six columns a media list starts with (headers translated).
[[nodiscard]] std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> base_columns();
/// Columns 1 to 4 of a header set (index 0 of the result is column 1).
[[nodiscard]] std::array<ColumnHeader, 4> header_set_columns(HeaderSet set);
/// "channel" and "playlist" choose their sets; any other type the video set.
[[nodiscard]] HeaderSet header_set_for_type(std::string_view item_type);
/// The set for a new content, worked out one record at a time (the list reads each record once
/// as it fills): the type shared by every record, the video set for mixed types, and nothing for
/// an empty content (the list keeps its set).
class HeaderSetScan {
 public:
  void add(const Record& item);
  [[nodiscard]] std::optional<HeaderSet> result() const;

 private:
  std::optional<std::string> first_type_;
  bool mixed_ = false;
};

/// A record's type; absent counts as "video".
[[nodiscard]] std::string media_item_type(const Record& item);

/// The base list's text for one cell.
[[nodiscard]] std::string base_cell_text(const Record& item, int column);
/// The result list's text for one cell, chosen by the row's own type.
[[nodiscard]] std::string result_cell_text(const Record& item, int column);

/// True when a row focused at `row` of `count` rows is one of the last two.
[[nodiscard]] bool is_near_list_end(long row, long count);

}  // namespace vt::ui
