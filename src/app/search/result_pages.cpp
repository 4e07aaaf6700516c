// SPDX-License-Identifier: MIT
#include "app/search/result_pages.h"

#include "utils/media_items.h"

namespace vt::app {

// Splits a page package into new rows, token and error, treating a JSON null like an absent value
// so that a filled optional holds something real.
std::optional<std::string> ResultPage::next_page_token_text() const {
  if (!next_page_token || !next_page_token->is_string()) return std::nullopt;
  return next_page_token->get<std::string>();
}

ResultPage prepare_result_page(const std::vector<Record>* existing_items, const Record& result) {
  // The copy keeps the caller's record whole, since the overload chosen here moves the rows out.
  return prepare_result_page(existing_items, Record(result));
}

ResultPage prepare_result_page(const std::vector<Record>* existing_items, Record&& result) {
  static const std::vector<Record> none;
  const std::vector<Record>& existing = existing_items ? *existing_items : none;
  std::vector<Record> page_items;
  Record* results = result.is_object() && result.contains("results") ? &result["results"] : nullptr;
  if (results && results->is_array()) {
    // From here on, result no longer holds its rows; only the token and error are still read from
    // it.
    page_items = std::move(results->get_ref<Record::array_t&>());
  }
  ResultPage page;
  page.items = dedupe_media_items(existing, std::move(page_items));
  if (result.is_object() && result.contains("nextPageToken")) page.next_page_token = result["nextPageToken"];
  if (page.next_page_token && page.next_page_token->is_null()) page.next_page_token.reset();
  if (result.is_object() && result.contains("error")) page.error = result["error"];
  if (page.error && page.error->is_null()) page.error.reset();
  // Judged after duplicates are removed: 0 existing and 20 new rows give true, 0 and 0 give false.
  page.replace_existing = existing.empty() && !page.items.empty();
  return page;
}

}  // namespace vt::app
