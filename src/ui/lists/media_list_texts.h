// SPDX-License-Identifier: MIT
// What the media lists show, apart from any window: the cell texts of each row type, the
// header sets, and the paging rule. The list controls ask these for every cell they draw.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ui/lists/column_header.h"

namespace vt::ui {

inline constexpr int MEDIA_LIST_COLUMN_COUNT = 6;

/// The header set a result list shows: named by the type of item it serves.
enum class HeaderSet { video, playlist, channel };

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

/// Records made ready for a media list where they were read, which is off the GUI thread for a
/// long list (a page's worker), or rows a list showed before (kept for Back): their text cleaned
/// once and the header set their types choose. A list given these does no pass over its records,
/// and never cleans a record twice: a second cleaning would decode a reference again, so that a
/// title that reads "&amp;" would come to read "&".
class PreparedMediaItems {
 public:
  PreparedMediaItems() = default;
  /// Records as a service or a store holds them: their text is cleaned here.
  [[nodiscard]] static PreparedMediaItems clean(std::vector<Record> raw);
  /// Records whose text was cleaned already: rows a list showed, or entries made from cleaned
  /// text; only their types are read.
  [[nodiscard]] static PreparedMediaItems cleaned_already(std::vector<Record> cleaned);

  [[nodiscard]] const std::vector<Record>& items() const { return items_; }
  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  /// Nothing for no records (a list keeps its set).
  [[nodiscard]] std::optional<HeaderSet> header_set() const { return header_set_; }
  /// Hands the records over; nothing is left.
  [[nodiscard]] std::vector<Record> take() &&;

 private:
  std::vector<Record> items_;
  std::optional<HeaderSet> header_set_;
};

/// A record's type; absent counts as "video".
[[nodiscard]] std::string media_item_type(const Record& item);

/// The base list's text for one cell.
[[nodiscard]] std::string base_cell_text(const Record& item, int column);
/// The result list's text for one cell, chosen by the row's own type.
[[nodiscard]] std::string result_cell_text(const Record& item, int column);

/// True when a row focused at `row` of `count` rows is one of the last two.
[[nodiscard]] bool is_near_list_end(long row, long count);

// The History and Favorites lists: their columns and cell texts.

/// The search history: query, search type, date.
[[nodiscard]] std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> search_history_columns();
/// The playback history: title, channel, played at, saved position, the hidden id.
[[nodiscard]] std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> playback_history_columns();
/// The favorites: title, channel, duration, added at, the hidden id.
[[nodiscard]] std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> favorites_columns();

/// Turns a stored search text into the text shown for it (a link becomes its item type).
using QueryDescriber = std::function<std::string(std::string_view query)>;

/// A search-history entry's cell: its display label, else its described query; its search type
/// with the first letter in upper case; its date.
[[nodiscard]] std::string search_history_cell_text(const Record& entry, int column,
                                                   const QueryDescriber& describe_query);
[[nodiscard]] std::string playback_history_cell_text(const Record& item, int column);
[[nodiscard]] std::string favorite_cell_text(const Record& item, int column);

/// A stored ISO 8601 date or date and time as "YYYY-MM-DD HH:MM", in the time it carries; a
/// text that is no date as stored; "not_applicable" for an empty or absent one.
[[nodiscard]] std::string stored_time_text(const Record* value);
/// A saved position in whole seconds: "position_start" when there is none (zero, less or
/// absent), "MM:SS" under an hour, else "H:MM:SS".
[[nodiscard]] std::string saved_position_text(const Record* seconds);

}  // namespace vt::ui
