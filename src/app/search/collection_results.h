// SPDX-License-Identifier: MIT
// A playlist or channel ready for the shared list: its id, title and ownership settled once,
// and every entry a cleaned copy stamped with the collection it came from, so that a single
// row later tells the context menu, playback and Back which collection it belongs to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ui/lists/media_list_texts.h"

namespace vt::app {

struct CollectionResult {
  std::string collection_id;
  std::string collection_type;
  std::string title;
  /// Cleaned once here: the list shows them as they are.
  ui::PreparedMediaItems entries;
  bool owned = false;
  /// The server kept naming pages: the entries are those read before the reading stopped.
  bool incomplete = false;

  [[nodiscard]] bool loaded_any() const { return !entries.empty(); }
  /// A new key/value collection context: "type", "id", "title" and, only when owned, "owned".
  [[nodiscard]] Record context() const;
};

/// The result of a fetched detail package (none or empty: no id, `fallback_title`, no entries).
/// Neither the package nor its entries are changed. Reads nothing but the package, so a worker
/// prepares a long collection before the GUI thread shows it.
[[nodiscard]] CollectionResult prepare_collection_result(const Record& package,
                                                         std::string_view collection_type,
                                                         const std::string& fallback_title);

}  // namespace vt::app
