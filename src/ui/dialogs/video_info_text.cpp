// SPDX-License-Identifier: MIT
#include "ui/dialogs/video_info_text.h"

#include "base/utf8.h"
#include "core/translations.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"

namespace vt::ui {

namespace {

/// How far from a link the caret may stand, in characters, for Enter to open it.
constexpr long CARET_TOLERANCE = 5;

// Gives a shared null record for a missing key, so callers need no pointer test and treat a
// missing value like a stored null.
const Record& value_of(const Record& info, std::string_view key) {
  static const Record none;
  const Record* value = find_value(info, key);
  return value != nullptr ? *value : none;
}

/// Duration and views are display texts already: shown as the record holds them.
std::string shown_text(const Record& info, std::string_view key) {
  const Record& value = value_of(info, key);
  // Only null takes the fallback; a stored zero, for example, is still shown as a value.
  return value.is_null() ? _("not_applicable") : to_text(value);
}

bool ends_link(char32_t c) { return utf8::is_space(c) || c == U'<' || c == U'>' || c == U'"' || c == U'\''; }

/// The length of the link starting at `at`, or 0.
std::size_t link_length_at(std::u32string_view text, std::size_t at) {
  std::size_t prefix = 0;
  for (std::u32string_view start :
       {std::u32string_view(U"http://"), std::u32string_view(U"https://"), std::u32string_view(U"www.")}) {
    // substr shortens its result near the end of the text instead of failing, so a prefix that no
    // longer fits compares unequal. It throws only when `at` is past the end.
    if (text.substr(at, start.size()) == start) {
      prefix = start.size();
      break;
    }
  }
  if (prefix == 0) return 0;
  std::size_t end = at + prefix;
  while (end < text.size() && !ends_link(text[end])) ++end;
  return end > at + prefix ? end - at : 0;
}

}  // namespace

std::string video_info_title(const Record& info) {
  return clean_display_string(value_of(info, "title"), _("not_applicable"));
}

std::string video_info_description(const Record& info) {
  return clean_display_string(value_of(info, "description"), _("no_description"));
}

std::string build_video_info_text(const Record& info) {
  return _("dlg_title") + " " + video_info_title(info) + "\n" + _("dlg_channel") + " " +
         clean_display_string(value_of(info, "channel"), _("not_applicable")) + "\n" + _("dlg_duration") +
         " " + shown_text(info, "duration") + "\n" + _("dlg_views") + " " + shown_text(info, "view_count");
}

std::vector<TextLink> find_text_links(std::string_view text) {
  const std::u32string chars = unicode::to_u32(text);
  std::vector<TextLink> links;
  std::size_t at = 0;
  while (at < chars.size()) {
    const std::size_t length = link_length_at(chars, at);
    if (length == 0) {
      ++at;
      continue;
    }
    links.push_back({at, at + length, unicode::to_utf8(std::u32string_view(chars).substr(at, length))});
    at += length;
  }
  return links;
}

std::optional<std::string> link_at_caret(std::string_view text, long caret, std::string_view selection) {
  for (const TextLink& link : find_text_links(text)) {
    // Signed offsets let the tolerance reach below zero: for a link starting at 0 the lower bound
    // is -5, where an unsigned subtraction would wrap to a huge number.
    const long start = static_cast<long>(link.start);
    const long end = static_cast<long>(link.end);
    // Both bounds are inclusive: a link with start 10 and end 20 answers for carets 5 to 25. The
    // leftmost match wins when two links are in reach.
    if (start - CARET_TOLERANCE <= caret && caret <= end + CARET_TOLERANCE) return link.text;
  }
  // The selection counts only when no link is near the caret. The length serves as a test alone,
  // so text selected beyond the link is returned too.
  if (!selection.empty() && link_length_at(unicode::to_u32(selection), 0) > 0) return std::string(selection);
  return std::nullopt;
}

}  // namespace vt::ui
