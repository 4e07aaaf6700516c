// SPDX-License-Identifier: MIT
// Code-point sets taken from the Unicode database by tools/gen_unicode_tables.py.
#pragma once

#include <cstddef>

namespace vt::utf8_detail {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

/// White space as text trimming knows it (the Unicode white-space and separator classes).
extern const CodePointRange SPACE_RANGES[];
extern const std::size_t SPACE_RANGES_COUNT;
/// Characters whose compatibility form holds "/", "?", "#", "@" or ":" (full-width solidus ...).
extern const CodePointRange LINK_DELIMITER_LOOKALIKE_RANGES[];
extern const std::size_t LINK_DELIMITER_LOOKALIKE_RANGES_COUNT;

}  // namespace vt::utf8_detail
