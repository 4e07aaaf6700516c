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
extern const CodePointRange kSpaceRanges[];
extern const std::size_t kSpaceRangesCount;
/// Characters whose compatibility form holds "/", "?", "#", "@" or ":" (full-width solidus ...).
extern const CodePointRange kLinkDelimiterLookalikeRanges[];
extern const std::size_t kLinkDelimiterLookalikeRangesCount;

}  // namespace vt::utf8_detail
