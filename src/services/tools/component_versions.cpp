// SPDX-License-Identifier: MIT
#include "services/tools/component_versions.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"

namespace vt::services {
namespace {

// Turns version texts into arrays or vectors of numbers, so that ordinary lexicographic comparison
// puts them in order. Both parsers split at the dots with split_dots, but they differ in
// strictness: a yt-dlp text with one bad date part becomes all zeros, while a Deno part just loses
// what follows its leading digits. The functions share no state and report bad input through their
// return values. The character check at the end is separate, and the parsers do not call it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// Optional blanks, an optional sign, digits, optional blanks and nothing else. Digit runs too
/// long for 64 bits are taken as invalid.
std::optional<std::int64_t> parse_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits_start = i;
  std::int64_t value = 0;
  while (i < text.size() && is_ascii_digit(text[i])) {
    const int digit = text[i] - '0';
    // Tested before multiplying, since signed overflow is undefined. 922337203685477580 may still
    // take a 7, which gives the largest value, but not an 8.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++i;
  }
  // Catches an empty part and a lone sign.
  if (i == digits_start) return std::nullopt;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

YtdlpVersion parse_ytdlp_version(std::optional<std::string_view> version_str) {
  constexpr YtdlpVersion ZERO{0, 0, 0, 0, 0, 0};
  if (!version_str) return ZERO;
  std::string_view text = *version_str;
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  const auto parts = split_dots(text);
  // Anything short of a full date is no version; parts after the fourth are ignored.
  if (parts.size() < 3) return ZERO;
  YtdlpVersion result = ZERO;
  for (int i = 0; i < 3; ++i) {
    const auto number = parse_number(parts[static_cast<std::size_t>(i)]);
    if (!number) return ZERO;
    result[static_cast<std::size_t>(i)] = *number;
  }
  // The time stamp is six characters (not bytes): its groups are pairs of characters, so a
  // stamp with a character outside ASCII is looked at, and refused by the number grammar.
  if (parts.size() >= 4) {
    std::vector<std::size_t> starts;
    // Stops once a seventh character is found, which is enough to know the length is wrong. A
    // fourth part of another length is ignored: "2025.01.15.1" equals "2025.01.15".
    for (std::size_t pos = 0; pos < parts[3].size() && starts.size() <= 6;
         pos += utf8::decode_at(parts[3], pos).length) {
      starts.push_back(pos);
    }
    if (starts.size() == 6) {
      // The end serves as a seventh boundary, so each pair runs from one even start to the next:
      // "232708" gives 23, 27 and 8.
      starts.push_back(parts[3].size());
      for (std::size_t i = 0; i < 3; ++i) {
        const auto number = parse_number(parts[3].substr(starts[i * 2], starts[i * 2 + 2] - starts[i * 2]));
        if (!number) return ZERO;
        result[3 + i] = *number;
      }
    }
  }
  return result;
}

int compare_ytdlp_versions(std::optional<std::string_view> version1,
                           std::optional<std::string_view> version2) {
  const YtdlpVersion first = parse_ytdlp_version(version1);
  const YtdlpVersion second = parse_ytdlp_version(version2);
  // Arrays compare from the year down, so a nightly build with a non-zero stamp is later than the
  // plain version of its date. Two unreadable texts count as equal.
  if (first > second) return 1;
  if (first < second) return -1;
  return 0;
}

std::string ytdlp_version_text(const YtdlpVersion& version) {
  std::string text = "(";
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(version[i]);
  }
  return text + ")";
}

DenoVersion parse_deno_version(std::optional<std::string_view> version_str) {
  if (!version_str || version_str->empty()) return {};
  std::string_view text = *version_str;
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // "v2.1.4-rc" gives 2, 1, 4 and "2.x.1" gives 2, 0, 1. A text of blanks alone gives a single 0,
  // unlike an empty text.
  DenoVersion result;
  for (std::string_view part : split_dots(text)) {
    std::uint64_t value = 0;
    for (char c : part) {
      if (!is_ascii_digit(c)) break;
      // A run too long for 64 bits stays at the largest value.
      const auto digit = static_cast<std::uint64_t>(c - '0');
      value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                  ? std::numeric_limits<std::uint64_t>::max()
                  : value * 10 + digit;
    }
    result.push_back(value);
  }
  return result;
}

bool is_safe_version_text(std::string_view text) {
  // The length is counted in bytes. The ranges below are spelled out so that the answer does not
  // depend on the locale.
  if (text.empty() || text.size() > MAX_VERSION_TEXT_LENGTH) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '.' || c == '-' ||
           c == '+';
  });
}

}  // namespace vt::services
