// SPDX-License-Identifier: MIT
// A playback snapshot as the JSON text kept in the `payload` columns, and back. Both ways pass
// the snapshot through one cleaning step, so entity text never reaches the user interface.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace vt::persistence {

/// A cleaned copy: "current" and the items of playlist "queue" and "current_search_results"
/// have their display texts cleaned, view "title" and "search_query" too. Not a record: {}.
[[nodiscard]] Record clean_session_payload(const Record& payload);
/// The stored text: cleaned, keys in order, ", " and ": " between items, non-ASCII unescaped.
[[nodiscard]] std::string serialize_session_payload(const Record& payload);
/// The cleaned record read from stored text; {} for empty, absent or unusable text.
[[nodiscard]] Record deserialize_session_payload(const std::optional<std::string>& payload_json);

/// JSON text in the stored form: one line, ", " between items and ": " after keys, keys in the
/// record's order, non-ASCII characters as themselves.
[[nodiscard]] std::string dump_spaced_json(const Record& value);

}  // namespace vt::persistence
