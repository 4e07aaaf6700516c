// SPDX-License-Identifier: MIT
#include "ui/navigation/search_type_choices.h"

#include <cmath>

namespace vt::ui {

// Maps between positions and search types by lookups in SEARCH_TYPES, whose order defines the
// positions. Loose values are first reduced to an optional position, and the overload taking that
// optional decides the fallback to the first row.
std::string search_type_in_sentence(std::string_view search_type) {
  for (const SearchTypeChoice& choice : SEARCH_TYPES) {
    if (choice.search_type == search_type) return _(choice.sentence_key);
  }
  return std::string(search_type);
}

std::string search_type_for_index(std::optional<int> index) {
  if (!index || *index < 0 || *index >= static_cast<int>(SEARCH_TYPES.size())) {
    return std::string(SEARCH_TYPES.front().search_type);
  }
  return std::string(SEARCH_TYPES[static_cast<std::size_t>(*index)].search_type);
}

std::string search_type_for_index(const Record& index) {
  std::optional<int> position;
  if (index.is_number_integer()) {
    const auto value = index.get<long long>();
    // The range is tested before narrowing, so a large number cannot wrap round to a valid
    // position.
    if (value >= 0 && value < static_cast<long long>(SEARCH_TYPES.size())) position = static_cast<int>(value);
  } else if (index.is_number_float()) {
    const double value = index.get<double>();
    if (std::isfinite(value) && value >= 0 && value < static_cast<double>(SEARCH_TYPES.size())) {
      position = static_cast<int>(value);
    }
  } else if (index.is_string()) {
    const std::string& text = index.get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      const int value = std::stoi(text, &used);
      // Only blanks may follow the digits: "3 " gives 3, "3x" leaves no position. The range is
      // checked by the overload called at the end, where "9" becomes the first row.
      if (text.find_first_not_of(" \t\r\n", used) == std::string::npos) position = value;
    } catch (const std::exception&) {
    }
  }
  return search_type_for_index(position);
}

int index_for_search_type(std::string_view search_type) {
  for (std::size_t i = 0; i < SEARCH_TYPES.size(); ++i) {
    if (SEARCH_TYPES[i].search_type == search_type) return static_cast<int>(i);
  }
  // Unknown text selects the first row, the same one search_type_for_index falls back to.
  return 0;
}

}  // namespace vt::ui
