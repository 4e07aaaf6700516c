// SPDX-License-Identifier: MIT
// A page of results made ready for the shared list: the page's items without those already on
// show, its next-page token and error, and whether the list is filled afresh. Pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vt::app {

struct ResultPage {
  std::vector<Record> items;
  /// The token of the next page; none when there is no further page.
  std::optional<Record> next_page_token;
  /// The service's error code exactly as given; none when the page carried none.
  std::optional<Record> error;
  /// The list was empty and this page brings rows: fill instead of appending.
  bool replace_existing = false;

  [[nodiscard]] bool loaded_any() const { return !items.empty(); }
  /// The token as text; none when absent, none-valued or not a text.
  [[nodiscard]] std::optional<std::string> next_page_token_text() const;
};

/// Prepares `result` (a page package: "results", "nextPageToken", "error"; none or a
/// non-object counts as empty) against the rows already on show (null: none).
[[nodiscard]] ResultPage prepare_result_page(const std::vector<Record>* existing_items, const Record& result);
/// The same, taking the page's rows out of `result` instead of copying them.
[[nodiscard]] ResultPage prepare_result_page(const std::vector<Record>* existing_items, Record&& result);

}  // namespace vt::app
