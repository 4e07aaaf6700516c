// SPDX-License-Identifier: MIT
#include "ui/navigation/list_restore_state.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/strings.h"
#include "base/utf8.h"

namespace vt::ui {

namespace {

/// A text as it reads: texts as they are, other values in their text form.
std::string text_of(const Record& value) {
  return value.is_string() ? value.get<std::string>() : to_text(value);
}

/// Empty for the identity rules: none, or an empty text, list or record.
bool is_empty_value(const Record& value) {
  // Numbers and booleans are never empty here, so an id of 0 is still used as a key.
  return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
         ((value.is_array() || value.is_object()) && value.empty());
}

}  // namespace

// An item with an empty id and the url " u " gets the key "u". Restoring compares the type as well
// as the key, so the same id under two types names two different rows.
std::optional<RowIdentity> media_item_identity_for_restore(const Record& item) {
  if (!item.is_object() || item.empty()) return std::nullopt;
  // The choice is made on the stored value; only then are blanks removed.
  std::string key;
  for (std::string_view field : {"id", "url", "title", "query"}) {
    const Record* value = find_value(item, field);
    if (value == nullptr || is_empty_value(*value)) continue;
    key = std::string(utf8::strip(text_of(*value)));
    // The search ends at the first non-empty field even when stripping leaves nothing of it; the
    // check below then gives no identity.
    break;
  }
  if (key.empty()) return std::nullopt;
  const Record* type = find_value(item, "type");
  const bool has_type = type != nullptr && !is_empty_value(*type);
  // The type is kept exactly as stored, without the stripping the key gets.
  return RowIdentity{has_type ? text_of(*type) : std::string("video"), std::move(key)};
}

std::optional<long long> integer_value(const Record& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<unsigned long long>();
    if (n > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(n);
  }
  if (value.is_number_float()) {
    // Truncation drops the fraction on either side of zero: 2.9 becomes 2 and -2.9 becomes -2.
    const double d = std::trunc(value.get<double>());
    // The bounds lie just inside the range of a 64-bit integer, because converting a double
    // outside that range is undefined. NaN and infinities are refused too.
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = trim_ascii_view(value.get_ref<const std::string&>());
  // from_chars reads a leading minus but not a plus, so the plus is dropped first and "+12" gives
  // 12.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must use up the whole text: "12abc" and "3.5" stop early and give none, as does a
  // value too large for the type.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

Record to_record(const ListRestoreState& state) {
  Record record = Record::object();
  // A missing identity is written as null, which list_restore_state_from_record does not accept as
  // a list, so it reads back as none.
  record["identity"] = state.identity ? Record::array({state.identity->type, state.identity->key}) : Record();
  record["index"] = state.index;
  return record;
}

ListRestoreState list_restore_state_from_record(const Record& state) {
  ListRestoreState out;
  if (!state.is_object()) return out;
  // The size is checked before the second element is read, and a rejected identity does not stop
  // the index below from being used.
  if (const Record* identity = find_value(state, "identity"); identity != nullptr && identity->is_array() &&
                                                              identity->size() == 2 &&
                                                              !is_empty_value((*identity)[1])) {
    const Record& type = (*identity)[0];
    out.identity =
        RowIdentity{is_empty_value(type) ? std::string("video") : text_of(type), text_of((*identity)[1])};
  }
  if (const Record* index = find_value(state, "index"); index != nullptr) {
    const auto n = integer_value(*index);
    // An index stored as 3, "3" or 3.7 gives 3. Negative values pass through unchanged, and
    // restored_row treats them all as row 0.
    out.index = n ? static_cast<long>(*n) : -1;
  }
  return out;
}

}  // namespace vt::ui
