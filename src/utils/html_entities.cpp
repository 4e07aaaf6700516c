// SPDX-License-Identifier: MIT
#include "utils/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/strings.h"
#include "base/utf8.h"

namespace vt {

namespace {

using html_detail::ENTITIES;
using html_detail::ENTITY_COUNT;

std::optional<std::string_view> find_entity(std::string_view name) {
  const auto* end = ENTITIES + ENTITY_COUNT;
  const auto* it = std::lower_bound(
      ENTITIES, end, name, [](const html_detail::EntityEntry& e, std::string_view n) { return e.name < n; });
  if (it != end && it->name == name) return it->text;
  return std::nullopt;
}

// Characters that end the name of a named reference.
bool ends_name(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
    case '<':
    case '&':
    case '#':
    case ';':
      return true;
    default:
      return false;
  }
}

bool is_noncharacter_or_control(std::uint32_t cp) {
  return (cp >= 0x01 && cp <= 0x08) || cp == 0x0B || (cp >= 0x0E && cp <= 0x1F) ||
         (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

void append_numeric_reference(std::string& out, std::uint32_t cp) {
  if (cp == 0) {
    utf8::append(out, utf8::REPLACEMENT_CHARACTER);
  } else if (cp >= 0x80 && cp <= 0x9F) {
    utf8::append(out, html_detail::C1_REPLACEMENTS[cp - 0x80]);
  } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    utf8::append(out, utf8::REPLACEMENT_CHARACTER);
  } else if (!is_noncharacter_or_control(cp)) {
    utf8::append(out, cp);
  }
}

// Reads a numeric reference whose "#" is at `pos`; returns the position after it, or nullopt
// when no digits follow (then the "&" is ordinary text).
std::optional<std::size_t> read_numeric(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  const bool hex =
      i + 1 < text.size() && (text[i] == 'x' || text[i] == 'X') && hex_digit_value(text[i + 1]) >= 0;
  if (hex) {
    ++i;
  } else if (i >= text.size() || !is_ascii_digit(text[i])) {
    return std::nullopt;
  }
  // Any value past U+10FFFF answers the same, so the number saturates instead of overflowing.
  constexpr std::uint32_t PAST_UNICODE = 0x110000;
  std::uint32_t value = 0;
  const std::uint32_t base = hex ? 16 : 10;
  for (; i < text.size(); ++i) {
    const int digit = hex ? hex_digit_value(text[i]) : (is_ascii_digit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) break;
    value = std::min<std::uint32_t>(value * base + static_cast<std::uint32_t>(digit), PAST_UNICODE);
  }
  if (i < text.size() && text[i] == ';') ++i;
  append_numeric_reference(out, value);
  return i;
}

// Reads a named reference whose name starts at `pos`; returns the position after what it used,
// or nullopt when no name or name prefix is known.
std::optional<std::size_t> read_named(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t end = pos;
  while (end < text.size() && !ends_name(text[end])) ++end;
  if (end == pos) return std::nullopt;
  if (end < text.size() && text[end] == ';') ++end;  // the ";" belongs to the candidate name
  const std::size_t length = end - pos;

  if (length <= html_detail::LONGEST_ENTITY_NAME) {
    if (auto found = find_entity(text.substr(pos, length))) {
      out.append(*found);
      return end;
    }
  }
  // The longest known name at the start of the run; only the legacy names (no ";") can be
  // matched this way, and what follows the name is left as text.
  for (std::size_t n = std::min(length - 1, html_detail::LONGEST_LEGACY_ENTITY_NAME); n >= 2 && n < length;
       --n) {
    if (auto found = find_entity(text.substr(pos, n))) {
      out.append(*found);
      return pos + n;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string decode_html_character_references(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (amp != std::string_view::npos) {
    out.append(text.substr(pos, amp - pos));
    const std::size_t after = amp + 1;
    std::optional<std::size_t> next;
    if (after < text.size()) {
      next = text[after] == '#' ? read_numeric(text, after, out) : read_named(text, after, out);
    }
    if (next) {
      pos = *next;
    } else {
      out += '&';
      pos = after;
    }
    amp = text.find('&', pos);
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace vt
