// SPDX-License-Identifier: MIT
#include "base/utf8.h"

#include <algorithm>

#include "base/unicode_tables.h"

namespace vt::utf8 {

namespace {

// Decodes, encodes, repairs and splits UTF-8 that may be broken. The functions that walk
// characters rely on decode_at, whose length is at least 1 even for broken input, so adding it to
// the position always makes progress. Character classes come from ASCII checks or from in_ranges,
// a binary search for the last range starting at or before the code point; it needs tables sorted
// by first, without overlaps. first_characters, split_lines and strip return views into the
// caller's text, which must outlive them.
bool in_ranges(const utf8_detail::CodePointRange* ranges, std::size_t count, char32_t cp) {
  const auto* end = ranges + count;
  const auto* it = std::upper_bound(
      ranges, end, cp, [](char32_t value, const utf8_detail::CodePointRange& r) { return value < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

}  // namespace

Decoded decode_at(std::string_view text, std::size_t pos) {
  // char may be signed; without the cast, bytes from 0x80 up would compare as negative numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t needed = 0;
  char32_t cp = 0;
  // The allowed range of the first continuation byte depends on the lead byte: this keeps
  // out overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    cp = lead & 0x0F;
    // With 0xE0, a second byte below 0xA0 would encode a value under U+0800, which fits in two
    // bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, or a lead byte that can begin no valid character, is used up
    // alone.
    return {REPLACEMENT_CHARACTER, 1, false};
  }

  std::size_t length = 1;
  for (std::size_t k = 0; k < needed; ++k) {
    const std::size_t i = pos + length;
    if (i >= text.size() || !is_continuation(byte(i), k == 0 ? low : 0x80, k == 0 ? high : 0xBF)) {
      // The offending byte is not counted, so the caller decodes it afresh: E2 82 41 gives one
      // invalid step of length 2, then "A".
      return {REPLACEMENT_CHARACTER, length, false};
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(i) & 0x3F);
    ++length;
  }
  return {cp, length, true};
}

void append(std::string& out, char32_t cp) {
  // Replacing first means the branches below only ever encode valid code points.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT_CHARACTER;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits 0x03 go into the lead byte, the lower six, 0x29, into
    // the second.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {  // ASCII, the bulk of most texts
      ++i;
      continue;
    }
    const Decoded d = decode_at(text, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

// A broken sequence counts as one character here, just as make_valid would turn it into one.
std::string_view first_characters(std::string_view text, std::size_t max_characters) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < max_characters; ++count) {
    at += decode_at(text, at).length;
  }
  return text.substr(0, at);
}

std::string make_valid(std::string_view text) {
  if (is_valid(text)) return std::string(text);
  std::string out;
  // A replacement takes three bytes and may stand for a single broken one, so the result can
  // outgrow the input; the reserve is only a first guess.
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    if (d.valid) {
      out.append(text.substr(i, d.length));
    } else {
      append(out, REPLACEMENT_CHARACTER);
    }
    i += d.length;
  }
  return out;
}

bool is_space(char32_t cp) {
  if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
  return in_ranges(utf8_detail::SPACE_RANGES, utf8_detail::SPACE_RANGES_COUNT, cp);
}

namespace {

/// Bytes of the line break at `pos`, or 0.
std::size_t line_break_length(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  // CR LF must be taken as one break, or it would yield an extra empty line.
  if (byte == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
  if (byte == '\n' || byte == '\v' || byte == '\f' || (byte >= 0x1C && byte <= 0x1E)) return 1;
  if (byte < 0x80) return 0;
  const Decoded d = decode_at(text, pos);
  if (!d.valid) return 0;
  return d.code_point == 0x85 || d.code_point == 0x2028 || d.code_point == 0x2029 ? d.length : 0;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t length = line_break_length(text, pos)) {
      lines.push_back(text.substr(start, pos - start));
      pos += length;
      start = pos;
    } else {
      // Going byte by byte may land inside a character, but a continuation byte decodes as invalid
      // there and so is never taken for a break.
      ++pos;
    }
  }
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a", and empty text gives no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (d.valid && is_space(d.code_point)) {
      // White space at the start is dropped because out is still empty, and a run adds one blank
      // because the last byte is then already a blank.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out.append(text, pos, d.length);
    }
    pos += d.length;
  }
  // Runs are already collapsed, so at most one blank can be left at the end.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string_view strip(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (!d.valid || !is_space(d.code_point)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character: at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Decoded d = decode_at(text, start);
    // The decoded character must end exactly at end. For a blank followed by a stray 0x80, the
    // step back reaches the blank, whose length 1 falls short, so trimming stops and the broken
    // byte stays.
    if (!d.valid || start + d.length != end || !is_space(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool has_link_delimiter_lookalike(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    // Plain ASCII is passed over, so a real "/" or "@" does not count as a lookalike.
    if (d.valid && d.code_point >= 0x80 &&
        in_ranges(utf8_detail::LINK_DELIMITER_LOOKALIKE_RANGES,
                  utf8_detail::LINK_DELIMITER_LOOKALIKE_RANGES_COUNT, d.code_point)) {
      return true;
    }
    i += d.length;
  }
  return false;
}

}  // namespace vt::utf8
