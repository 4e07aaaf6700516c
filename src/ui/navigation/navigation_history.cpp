// SPDX-License-Identifier: MIT
#include "ui/navigation/navigation_history.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "core/language_pack.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

// Turns a live list view into a compact saved entry, gives its rows back later, and bounds how
// much the saved entries hold. build_history_entry normalizes the source's loose values and sends
// the rows through pack_rows, which cleans each one, writes them as one JSON text and deflates it.
// restore_items runs the steps backwards, relying on the text size recorded at packing.
// trim_history expects the oldest entry at the front and weighs entries by their compressed
// payload alone.
constexpr int PAYLOAD_COMPRESSION_LEVEL = 6;
constexpr long DEFAULT_PAGE_SIZE = 25;

/// JSON has no form for infinite or undefined numbers nor for raw bytes: they are kept as
/// their text, so they come back readable instead of as null.
Record storable(const Record& value) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) return to_text(value);
  if (value.is_binary()) return to_text(value);
  if (value.is_array() || value.is_object()) {
    // Works on a copy, so the caller's rows stay as they are; the recursion reaches values at any
    // depth, while object keys are left alone.
    Record copy = value;
    for (auto& element : copy) element = storable(element);
    return copy;
  }
  return value;
}

std::string cleaned(const std::optional<std::string>& text) {
  return text ? clean_display_text(*text) : std::string();
}

std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}

std::string deflate_zlib(const std::string& bytes) {
  // compressBound gives the worst-case size, so the buffer cannot be too small; compress2 then
  // overwrites size with the length really written, and the resize below cuts the rest off.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int rc =
      compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), PAYLOAD_COMPRESSION_LEVEL);
  if (rc != Z_OK) throw Error(ErrorKind::Runtime, "zlib could not compress the Back-history items");
  out.resize(size);
  return out;
}

// Negative numbers become 0, and the fallback serves only when integer_value finds no number: with
// fallback 10, -3 gives 0. In trim_history a count of 0 keeps no entry, whereas a byte limit of 0
// sets no bound.
long long normalized_limit(const Record& value, long long fallback) {
  const auto n = integer_value(value);
  return n ? std::max<long long>(0, *n) : fallback;
}

}  // namespace

NavigationEntry::NavigationEntry(std::string view_state, std::string display_title, std::string items_payload,
                                 std::size_t items_text_bytes, long long displayed_count,
                                 std::optional<std::string> next_page_token,
                                 std::optional<std::string> library_section,
                                 std::optional<std::string> library_collection_id, std::string search_query,
                                 std::string search_type, std::optional<RowIdentity> focus_identity,
                                 long focus_index, long focus_page, long page_size,
                                 std::optional<Record> collection_context,
                                 std::optional<std::string> origin_page)
    : view_state_(std::move(view_state)),
      display_title_(std::move(display_title)),
      items_payload_(std::move(items_payload)),
      items_text_bytes_(items_text_bytes),
      displayed_count_(displayed_count),
      next_page_token_(std::move(next_page_token)),
      library_section_(std::move(library_section)),
      library_collection_id_(std::move(library_collection_id)),
      search_query_(std::move(search_query)),
      search_type_(std::move(search_type)),
      focus_identity_(std::move(focus_identity)),
      focus_index_(focus_index),
      focus_page_(focus_page),
      page_size_(page_size),
      collection_context_(std::move(collection_context)),
      origin_page_(std::move(origin_page)) {}

std::vector<Record> NavigationEntry::restore_items() const {
  if (items_payload_.empty() || items_text_bytes_ == 0) return {};
  Record parsed;
  try {
    // The entry knows how long its own text was, so a list of any length comes back whole
    // and a payload that would inflate further is refused as soon as it passes that size.
    const std::string text = language_pack::inflate_zlib(items_payload_, items_text_bytes_);
    // Inflating to fewer bytes than recorded means the payload and its size do not belong
    // together, so nothing of it is used.
    if (text.size() != items_text_bytes_) return {};
    language_pack::check_utf8(text);
    parsed = Record::parse(text);
  } catch (...) {
    // Whatever is thrown above ends as an empty list, so a caller cannot tell a damaged payload
    // from an entry saved without items.
    return {};
  }
  if (!parsed.is_array()) return {};
  std::vector<Record> items;
  for (Record& element : parsed) {
    if (element.is_object()) items.push_back(std::move(element));
  }
  return items;
}

namespace {

HistoryItemsPayload pack_rows(std::span<const Record> items) {
  if (items.empty()) return {};
  Record array = Record::array();
  for (const Record& item : items) array.push_back(storable(clean_media_item_text(item)));
  // Bytes that are not valid UTF-8 are replaced instead of making dump throw, so one bad title
  // does not lose the whole list. The size taken next is the uncompressed one, which restore_items
  // demands exactly.
  const std::string text = array.dump(-1, ' ', false, Record::error_handler_t::replace);
  return {deflate_zlib(text), text.size()};
}

}  // namespace

HistoryItemsPayload pack_history_items(const std::vector<Record>& items) { return pack_rows(items); }

std::string compress_history_items(const std::vector<Record>& items) {
  return pack_history_items(items).compressed;
}

NavigationEntry build_history_entry(const HistoryEntrySource& source) {
  return build_history_entry(source, source.items);
}

NavigationEntry build_history_entry(const HistoryEntrySource& source, std::span<const Record> items) {
  const ListRestoreState focus = list_restore_state_from_record(source.focus_state);
  const auto size = integer_value(source.page_size);
  // At least 1, because the next line divides by it: a size of 0 or -5 becomes 1.
  const long page_size = size ? static_cast<long>(std::max<long long>(1, *size)) : DEFAULT_PAGE_SIZE;
  // The zero-based page of the focused row: index 57 with 25 rows per page gives page 2. A
  // negative index gives page 0, yet is itself stored unchanged.
  const long focus_page = focus.index >= 0 ? focus.index / page_size : 0;
  std::optional<Record> context;
  if (source.collection_context && source.collection_context->is_object() &&
      !source.collection_context->empty()) {
    context = *source.collection_context;
  }
  HistoryItemsPayload payload = pack_rows(items);
  return NavigationEntry(
      source.view_state.value_or(""), cleaned(source.display_title), std::move(payload.compressed),
      payload.text_bytes, std::max<long long>(0, source.displayed_count.value_or(0)),
      non_empty(source.next_page_token), non_empty(source.library_section),
      non_empty(source.library_collection_id), cleaned(source.search_query), source.search_type.value_or(""),
      focus.identity, focus.index, focus_page, page_size, std::move(context), non_empty(source.origin_page));
}

void trim_history(NavigationHistory& history, long long max_history, std::optional<long long> max_bytes) {
  // Erasing from the front keeps the newest: 12 entries with a bound of 10 lose the first two.
  if (max_history >= 0 && history.size() > static_cast<std::size_t>(max_history)) {
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(max_history));
  }
  if (!max_bytes || *max_bytes <= 0) return;
  std::size_t total = retained_history_bytes(history);
  std::size_t drop = 0;
  // Counts first and erases once afterwards. With payloads of 5, 4 and 3 bytes and a bound of 8,
  // the total of 12 falls to 7 after one drop, so the last two stay.
  while (drop < history.size() && total > static_cast<std::size_t>(*max_bytes)) {
    total -= history[drop].retained_bytes();
    ++drop;
  }
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(drop));
}

std::size_t retained_history_bytes(const NavigationHistory& history) {
  std::size_t total = 0;
  for (const NavigationEntry& entry : history) total += entry.retained_bytes();
  return total;
}

long long normalized_history_limit(const Record& value, long long fallback) {
  return normalized_limit(value, fallback);
}

long long normalized_byte_limit(const Record& value, long long fallback) {
  return normalized_limit(value, fallback);
}

}  // namespace vt::ui
