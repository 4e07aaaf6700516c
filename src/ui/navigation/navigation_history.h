// SPDX-License-Identifier: MIT
// The Back history of the shared result list: one immutable entry per view left, holding the
// view's items compressed, and the bounds (entries and payload bytes) that keep it small.
// Entries live in memory only. GUI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "ui/navigation/list_restore_state.h"

namespace vt::ui {

/// Everything a view is rebuilt from, as the live view has it (loosely typed where callers
/// pass loose values: `displayed_count`, `focus_state` and `page_size`).
struct HistoryEntrySource {
  std::optional<std::string> view_state;
  std::optional<std::string> display_title;
  std::vector<Record> items;
  std::optional<long long> displayed_count;
  std::optional<std::string> next_page_token;
  std::optional<std::string> library_section;
  std::optional<std::string> library_collection_id;
  std::optional<std::string> search_query;
  std::optional<std::string> search_type;
  /// A list restore state in record form, or none.
  Record focus_state;
  /// Rows per page; anything that is no whole number counts as 25.
  Record page_size = 25;
  std::optional<Record> collection_context;
  /// The page the view was opened from (see ShownView::origin_page).
  std::optional<std::string> origin_page;
};

class NavigationEntry {
 public:
  /// `items_text_bytes`: the size of the JSON text `items_payload` was compressed from.
  NavigationEntry(std::string view_state, std::string display_title, std::string items_payload,
                  std::size_t items_text_bytes, long long displayed_count,
                  std::optional<std::string> next_page_token, std::optional<std::string> library_section,
                  std::optional<std::string> library_collection_id, std::string search_query,
                  std::string search_type, std::optional<RowIdentity> focus_identity, long focus_index,
                  long focus_page, long page_size, std::optional<Record> collection_context,
                  std::optional<std::string> origin_page = std::nullopt);

  [[nodiscard]] const std::string& view_state() const { return view_state_; }
  [[nodiscard]] const std::string& display_title() const { return display_title_; }
  /// The zlib-compressed JSON array of the items; empty for no items.
  [[nodiscard]] const std::string& items_payload() const { return items_payload_; }
  /// The size of that JSON text, which is also the most the payload may inflate to.
  [[nodiscard]] std::size_t items_text_bytes() const { return items_text_bytes_; }
  [[nodiscard]] long long displayed_count() const { return displayed_count_; }
  [[nodiscard]] const std::optional<std::string>& next_page_token() const { return next_page_token_; }
  [[nodiscard]] const std::optional<std::string>& library_section() const { return library_section_; }
  [[nodiscard]] const std::optional<std::string>& library_collection_id() const {
    return library_collection_id_;
  }
  [[nodiscard]] const std::string& search_query() const { return search_query_; }
  [[nodiscard]] const std::string& search_type() const { return search_type_; }
  [[nodiscard]] const std::optional<RowIdentity>& focus_identity() const { return focus_identity_; }
  [[nodiscard]] long focus_index() const { return focus_index_; }
  [[nodiscard]] long focus_page() const { return focus_page_; }
  [[nodiscard]] long page_size() const { return page_size_; }
  [[nodiscard]] const std::optional<Record>& collection_context() const { return collection_context_; }
  [[nodiscard]] const std::optional<std::string>& origin_page() const { return origin_page_; }

  /// The whole weight of the entry for the byte bound: the payload's size.
  [[nodiscard]] std::size_t retained_bytes() const { return items_payload_.size(); }
  [[nodiscard]] ListRestoreState focus_state() const { return {focus_identity_, focus_index_}; }
  /// The saved items, decoded afresh; an unreadable payload (one that does not inflate to its
  /// recorded size exactly, among others) gives none, and elements that are not records are
  /// dropped.
  [[nodiscard]] std::vector<Record> restore_items() const;

 private:
  std::string view_state_;
  std::string display_title_;
  std::string items_payload_;
  std::size_t items_text_bytes_;
  long long displayed_count_;
  std::optional<std::string> next_page_token_;
  std::optional<std::string> library_section_;
  std::optional<std::string> library_collection_id_;
  std::string search_query_;
  std::string search_type_;
  std::optional<RowIdentity> focus_identity_;
  long focus_index_;
  long focus_page_;
  long page_size_;
  std::optional<Record> collection_context_;
  std::optional<std::string> origin_page_;
};

using NavigationHistory = std::vector<NavigationEntry>;

/// The entry for a view: titles and the query cleaned, empty tokens and ids as none, the page
/// size at least 1, the focused row's page worked out, the items compressed.
[[nodiscard]] NavigationEntry build_history_entry(const HistoryEntrySource& source);
/// The same with `items` in place of the source's own (rows read where they are).
[[nodiscard]] NavigationEntry build_history_entry(const HistoryEntrySource& source,
                                                  std::span<const Record> items);

/// The items of an entry: each cleaned, as one compact UTF-8 JSON array (`text_bytes` long),
/// compressed with zlib level 6; both empty for no items.
struct HistoryItemsPayload {
  std::string compressed;
  std::size_t text_bytes = 0;
};
[[nodiscard]] HistoryItemsPayload pack_history_items(const std::vector<Record>& items);
/// The compressed part alone.
[[nodiscard]] std::string compress_history_items(const std::vector<Record>& items);

/// Drops the oldest entries until at most `max_history` remain (a negative bound: no count
/// bound), then, with a positive `max_bytes`, until the payloads fit in it; the newest goes
/// too when it alone is over.
void trim_history(NavigationHistory& history, long long max_history, std::optional<long long> max_bytes = {});
[[nodiscard]] std::size_t retained_history_bytes(const NavigationHistory& history);

/// A configured bound as a usable number: at least 0; `fallback` when it is no whole number.
[[nodiscard]] long long normalized_history_limit(const Record& value, long long fallback = 10);
[[nodiscard]] long long normalized_byte_limit(const Record& value, long long fallback = 8388608);

}  // namespace vt::ui
