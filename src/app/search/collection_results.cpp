// SPDX-License-Identifier: MIT
#include "app/search/collection_results.h"

#include "base/utf8.h"
#include "services/youtube/item_details.h"
#include "utils/text_utils.h"

namespace vt::app {

// Settles a collection's id, title and ownership from the fetched package before touching its
// entries, because those same values are stamped on each row and later returned by context().
Record CollectionResult::context() const {
  Record context{{"type", collection_type}, {"id", collection_id}, {"title", title}};
  if (owned) context["owned"] = true;
  return context;
}

CollectionResult prepare_collection_result(const Record& package, std::string_view collection_type,
                                           const std::string& fallback_title) {
  static const Record EMPTY = Record::object();
  const Record& source = package.is_object() ? package : EMPTY;
  CollectionResult result;
  result.collection_type = std::string(collection_type);
  // With no id set, collection_id stays empty and the rows are stamped with that empty id.
  if (const Record* id = find_value(source, "id"); id != nullptr && is_set(*id))
    result.collection_id = std::string(utf8::strip(to_text(*id)));
  const Record* title = find_value(source, "title");
  result.title = clean_display_string(title != nullptr ? *title : Record(), fallback_title);
  // Either mark is enough to make the whole collection owned.
  result.owned = is_set(source, "library_owned") || is_set(source, "source_collection_owned");
  result.incomplete = is_set(source, services::ENTRIES_INCOMPLETE_KEY);

  const Record* entries = find_value(source, "entries");
  // A package without an entries array still yields id, title and flags, so callers tell an empty
  // collection by loaded_any().
  if (entries == nullptr || !entries->is_array()) return result;
  std::vector<Record> stamped;
  stamped.reserve(entries->size());
  for (const Record& element : *entries) {
    Record entry = clean_media_item_text(element);
    // Non-object elements are dropped, so the rows can be fewer than the package's entries.
    if (!entry.is_object()) continue;
    entry["source_collection_type"] = result.collection_type;
    entry["source_collection_id"] = result.collection_id;
    entry["source_collection_title"] = result.title;
    // A stamp of ownership copied from another list would let a row of a collection that is
    // not the account's own offer "remove from playlist": it goes.
    if (result.owned) {
      entry["source_collection_owned"] = true;
    } else {
      entry.erase("source_collection_owned");
    }
    stamped.push_back(std::move(entry));
  }
  // The rows went through clean_media_item_text above, which is what cleaned_already asserts.
  result.entries = ui::PreparedMediaItems::cleaned_already(std::move(stamped));
  return result;
}

}  // namespace vt::app
