// SPDX-License-Identifier: MIT
// The row a list remembers across a page change or a Back step: the identity of its record,
// so a refreshed list finds the same item wherever it now stands, and the row number as a
// fallback.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace vt::ui {

/// Names a record independently of its row: its "type" ("video" when empty) and the first
/// non-empty of "id", "url", "title" and "query", trimmed. Case matters.
struct RowIdentity {
  std::string type;
  std::string key;
  friend bool operator==(const RowIdentity&, const RowIdentity&) = default;
};

struct ListRestoreState {
  std::optional<RowIdentity> identity;
  long index = -1;  ///< -1 when no row applied
  friend bool operator==(const ListRestoreState&, const ListRestoreState&) = default;
};

/// The identity of a record; none for a record without type-independent key (an id of only
/// blanks hides the url, title and query, and gives none).
[[nodiscard]] std::optional<RowIdentity> media_item_identity_for_restore(const Record& item);

/// A whole number from a value: integers as they are, true and false as 1 and 0, real
/// numbers truncated toward zero, texts of a decimal integer parsed; none for anything else.
[[nodiscard]] std::optional<long long> integer_value(const Record& value);

/// The record form {"identity": [type, key] or null, "index": n}.
[[nodiscard]] Record to_record(const ListRestoreState& state);
/// A state from its record form, however loosely written: an identity is taken only as a list
/// of two with a non-empty key (an empty type becomes "video"); an index that is missing or
/// no whole number becomes -1. None or an empty record gives (none, -1).
[[nodiscard]] ListRestoreState list_restore_state_from_record(const Record& state);

}  // namespace vt::ui
