// SPDX-License-Identifier: MIT
#include "ui/lists/type_ahead.h"

#include <algorithm>

#include "utils/unicode_text.h"

namespace vt::ui {

namespace {

bool starts_with_folded(const std::string& title, std::u32string_view prefix) {
  const std::u32string folded = unicode::to_lower(unicode::trim(unicode::to_u32(title)));
  return std::u32string_view(folded).substr(0, prefix.size()) == prefix;
}

}  // namespace

bool TypeAheadSearch::in_progress(std::uint32_t now) const {
  return !typed_.empty() && static_cast<std::uint32_t>(now - last_) < PAUSE_MS;
}

bool TypeAheadSearch::takes(char32_t c, std::uint32_t now) const {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
  return c != U' ' || in_progress(now);
}

std::optional<long> TypeAheadSearch::type(char32_t c, std::uint32_t now, long current, long count,
                                          const std::function<std::string(long)>& title) {
  if (!in_progress(now)) typed_.clear();
  last_ = now;
  typed_ += unicode::to_lower(c);
  if (count <= 0) return std::nullopt;
  // One letter, or the same letter again: the next row after the cursor that starts with it.
  // A longer text: the cursor's row stays while it still matches.
  const bool one_letter =
      std::all_of(typed_.begin(), typed_.end(), [&](char32_t t) { return t == typed_.front(); });
  const std::u32string_view wanted =
      one_letter ? std::u32string_view(typed_).substr(0, 1) : std::u32string_view(typed_);
  const long start = one_letter ? current + 1 : std::max(current, 0L);
  for (long i = 0; i < count; ++i) {
    const long row = ((start + i) % count + count) % count;
    if (starts_with_folded(title(row), wanted)) return row;
  }
  return std::nullopt;
}

}  // namespace vt::ui
