// SPDX-License-Identifier: MIT
#include "core/core_types.h"

#include "base/strings.h"

namespace vt {

namespace detail {

// Blanks, tabs and line breaks, as the stored values may carry them.
std::string trim_enum_text(std::string_view text) { return trim_ascii(text); }

std::string enum_lookup_text(const Record& value) {
  if (!is_set(value)) return {};
  return trim_enum_text(to_text(value));
}

}  // namespace detail

CollectionContext CollectionContext::from_item(const Record& item) {
  auto field = [&](std::string_view key) -> std::string {
    const Record* v = find_value(item, key);
    return v != nullptr && is_set(*v) ? to_text(*v) : std::string();
  };
  return CollectionContext(field("type"), field("id"), field("title"));
}

CollectionContext CollectionContext::from_item(const Record* item) {
  return item ? from_item(*item) : CollectionContext({}, {}, {});
}

}  // namespace vt
