// SPDX-License-Identifier: MIT
#include "utils/text_utils.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/utf8.h"
#include "utils/html_entities.h"

namespace vt {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = text.find(from);
  if (pos == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  for (; pos != std::string::npos; pos = text.find(from, last)) {
    out.append(text, last, pos - last);
    out.append(to);
    last = pos + from.size();
  }
  out.append(text, last);
  return out;
}

// A tag runs from "<" to the next ">" with at least one character between them; a "<" with no
// ">" after it, or directly followed by ">", is ordinary text.
std::string remove_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('<', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;  // no tag can end anywhere after this point
    if (close == open + 1) {
      out.append(text.substr(pos, close - pos));
      pos = close;
      continue;
    }
    out.append(text.substr(pos, open - pos));
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

/// True when cleaning leaves `text` as it is: plain ASCII (valid UTF-8) holding no character
/// reference and, when tags go, no tag.
bool is_clean_already(std::string_view text, StripHtml strip_html) {
  const bool tags = strip_html == StripHtml::yes;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '&' || (tags && c == '<')) return false;
  }
  return true;
}

bool is_plain_ascii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\n';
}

bool is_hidden_control(char32_t c) {
  if (c == U'\t' || c == U'\n') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

/// Where the terminal sequence that starts at `start` (ESC, or the one-character CSI, of
/// `introducer` bytes) ends: a control sequence (ESC "[" or CSI) runs over its parameter and
/// intermediate bytes to its final byte; a string (ESC "]", "P", "X", "^" or "_") runs to BEL
/// or ESC "\\"; any other runs over its intermediate bytes to its final byte. A sequence cut
/// off by the end of the text ends there.
std::size_t escape_sequence_end(std::string_view text, std::size_t start, std::size_t introducer, bool csi) {
  std::size_t pos = start + introducer;
  auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  if (!csi && pos < text.size()) {
    const unsigned char kind = at(pos);
    if (kind == '[') {
      csi = true;
      ++pos;
    } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      for (++pos; pos < text.size(); ++pos) {
        if (at(pos) == 0x07) return pos + 1;
        if (at(pos) == 0x1B && at(pos + 1) == '\\') return pos + 2;
      }
      return pos;
    }
  }
  if (csi) {
    while (pos < text.size() && at(pos) >= 0x30 && at(pos) <= 0x3F) ++pos;
    while (pos < text.size() && at(pos) >= 0x20 && at(pos) <= 0x2F) ++pos;
    return pos < text.size() && at(pos) >= 0x40 && at(pos) <= 0x7E ? pos + 1 : pos;
  }
  while (pos < text.size() && at(pos) >= 0x20 && at(pos) <= 0x2F) ++pos;
  return pos < text.size() && at(pos) >= 0x30 && at(pos) <= 0x7E ? pos + 1 : pos;
}

/// The lengths of the text fields' names, one bit each: most keys of a record (ids, counts,
/// dates) have a length no text field has, and are passed over without a compare. A list
/// cleans every record it is given before its rows show, so the pass is kept short.
constexpr std::uint64_t TEXT_FIELD_NAME_LENGTHS = [] {
  std::uint64_t lengths = 0;
  for (std::string_view field : MEDIA_ITEM_TEXT_FIELDS) lengths |= std::uint64_t{1} << field.size();
  return lengths;
}();
static_assert(std::all_of(std::begin(MEDIA_ITEM_TEXT_FIELDS), std::end(MEDIA_ITEM_TEXT_FIELDS),
                          [](std::string_view field) { return field.size() < 64; }));

bool is_media_item_text_field(std::string_view key) {
  if (key.size() >= 64 || ((TEXT_FIELD_NAME_LENGTHS >> key.size()) & 1U) == 0) return false;
  for (std::string_view field : MEDIA_ITEM_TEXT_FIELDS) {
    if (key == field) return true;
  }
  return false;
}

/// The display form of one record value, in place; none stays none.
void clean_value_in_place(Record& value) {
  if (value.is_null()) return;
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (!is_clean_already(text, StripHtml::no)) text = clean_display_text(std::string_view(text));
    return;
  }
  value = clean_display_text(to_text(value));
}

}  // namespace

std::string clean_display_text(std::string_view text, StripHtml strip_html) {
  if (is_clean_already(text, strip_html)) return std::string(text);
  std::string valid = utf8::make_valid(text);
  if (strip_html == StripHtml::yes) {
    valid = replace_all(std::move(valid), "<br>", "\n");
    valid = replace_all(std::move(valid), "<br />", "\n");
    valid = replace_all(std::move(valid), "<br/>", "\n");
    valid = remove_tags(valid);
  }
  return decode_html_character_references(valid);
}

std::string clean_display_text(const std::string& text, StripHtml strip_html) {
  return clean_display_text(std::string_view(text), strip_html);
}

std::string clean_display_text(const char* text, StripHtml strip_html) {
  return clean_display_text(std::string_view(text ? text : ""), strip_html);
}

Record clean_display_text(const Record& value, const Record& fallback, StripHtml strip_html) {
  if (value.is_null()) return fallback;
  if (value.is_string()) return clean_display_text(value.get_ref<const std::string&>(), strip_html);
  return clean_display_text(to_text(value), strip_html);
}

std::string clean_display_string(const Record& value, std::string_view fallback, StripHtml strip_html) {
  if (value.is_null()) return std::string(fallback);
  if (value.is_string()) return clean_display_text(value.get_ref<const std::string&>(), strip_html);
  return clean_display_text(to_text(value), strip_html);
}

std::string without_hidden_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // A run of printable ASCII (tab and line feed with it) is kept whole, as it stands.
    std::size_t run = pos;
    while (run < text.size() && is_plain_ascii(text[run])) ++run;
    if (run > pos) {
      out.append(text, pos, run - pos);
      pos = run;
      continue;
    }
    const utf8::Decoded d = utf8::decode_at(text, pos);
    if (d.valid && (d.code_point == 0x1B || d.code_point == 0x9B)) {
      // A terminal sequence goes whole, so no "[2J" of a screen clear is left to be read.
      pos = escape_sequence_end(text, pos, d.length, d.code_point == 0x9B);
      continue;
    }
    if (!d.valid) {
      utf8::append(out, utf8::REPLACEMENT_CHARACTER);
    } else if (!is_hidden_control(d.code_point)) {
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

std::string one_line_text(std::string_view text) {
  const std::string shown = without_hidden_controls(text);
  std::string out;
  out.reserve(shown.size());
  bool in_break = false;
  for (std::size_t pos = 0; pos < shown.size();) {
    const utf8::Decoded d = utf8::decode_at(shown, pos);
    const bool line_break =
        d.code_point == U'\n' || d.code_point == U'\t' || d.code_point == 0x2028 || d.code_point == 0x2029;
    if (line_break) {
      if (!in_break) out.push_back(' ');
    } else {
      out.append(shown, pos, d.length);
    }
    in_break = line_break;
    pos += d.length;
  }
  return std::string(utf8::strip(out));
}

Record clean_media_item_text(const Record& item) {
  Record copy = item;
  clean_media_item_text_in_place(copy);
  return copy;
}

void clean_media_item_text_in_place(Record& item) {
  auto* fields = item.get_ptr<Record::object_t*>();
  if (fields == nullptr) return;
  // One pass over the record's own keys, straight over its key list (a lookup per text field
  // would read them all each time; the record's own iterators cost more than the compares).
  for (auto& [key, value] : *fields) {
    if (is_media_item_text_field(key)) clean_value_in_place(value);
  }
}

std::vector<Record> clean_media_items(const std::vector<Record>& items) {
  std::vector<Record> out;
  out.reserve(items.size());
  for (const Record& item : items) out.push_back(clean_media_item_text(item));
  return out;
}

std::vector<Record> clean_media_items(std::vector<Record>&& items) {
  std::vector<Record> out = std::move(items);
  for (Record& item : out) clean_media_item_text_in_place(item);
  return out;
}

Record clean_media_items(const Record& items) {
  Record out = Record::array();
  if (!items.is_array()) return out;
  for (const Record& item : items) out.push_back(clean_media_item_text(item));
  return out;
}

}  // namespace vt
