// SPDX-License-Identifier: MIT
#include "prism/native_text.h"

#include <cstring>

#include "base/errors.h"

namespace vt::prism {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

/// Length of the well-formed sequence at the start of `text`, or 0; `consumed` gets the
/// bytes of the longest prefix that could still have become one (at least 1), which is what
/// one replacement character stands for.
std::size_t sequence_length(std::string_view text, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;  // no overlongs
    if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const unsigned char b = byte(i);
    const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    consumed = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    std::size_t consumed = 0;
    const std::size_t length = sequence_length(text, consumed);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string decode_utf8_strict(const char* text, std::string_view what) {
  if (text == nullptr) throw Error(ErrorKind::InvalidValue, std::string(what) + ": no text");
  std::string copy(text);
  if (!is_valid_utf8(copy)) throw Error(ErrorKind::InvalidValue, std::string(what) + ": text is not valid UTF-8");
  return copy;
}

std::string decode_utf8_lossy(const char* text, std::string_view fallback) {
  if (text == nullptr) return std::string(fallback);
  std::string_view rest(text, std::strlen(text));
  std::string out;
  out.reserve(rest.size());
  while (!rest.empty()) {
    std::size_t consumed = 0;
    const std::size_t length = sequence_length(rest, consumed);
    if (length == 0) {
      out += REPLACEMENT;
      rest.remove_prefix(consumed);
    } else {
      out.append(rest.substr(0, length));
      rest.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace vt::prism
