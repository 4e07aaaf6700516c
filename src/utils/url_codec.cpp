// SPDX-License-Identifier: MIT
#include "utils/url_codec.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "base/strings.h"
#include "base/utf8.h"

namespace vt::url {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The stricter rule for the first character, a letter, is checked by `take_scheme`.
bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Schemes whose last path segment may carry ";" parameters.
bool uses_params(std::string_view scheme) {
  // The empty entry makes links without a scheme lose their parameters too.
  static constexpr std::array<std::string_view, 15> SCHEMES = {"",     "ftp",   "hdl",   "prospero", "http",
                                                               "imap", "https", "shttp", "rtsp",     "rtspu",
                                                               "sip",  "sips",  "mms",   "sftp",     "tel"};
  return std::find(SCHEMES.begin(), SCHEMES.end(), scheme) != SCHEMES.end();
}

bool has_non_ascii(std::string_view text) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Memory from curl must go back through curl_free; as a deleter this also happens when appending
// to the output throws.
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

// curl's percent codec takes an int length, so longer text goes through it in pieces.
constexpr std::size_t CURL_PIECE = std::size_t{1} << 30;

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX" (upper case).
std::string curl_escape(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size(); pos += CURL_PIECE) {
    const std::string_view piece = text.substr(pos, CURL_PIECE);
    // curl takes a length of 0 as a request to call strlen, and a view need not end in a NUL. The
    // loop condition keeps empty pieces from getting here.
    std::unique_ptr<char, CurlFree> escaped(
        curl_easy_escape(nullptr, piece.data(), static_cast<int>(piece.size())));
    if (!escaped) throw std::bad_alloc();
    out += escaped.get();
  }
  return out;
}

// "%" and two hex digits become that byte; any other "%" stays.
std::string curl_unescape(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = std::min(text.size(), pos + CURL_PIECE);
    // A piece never ends inside a "%XX": cut before a "%" among its last two bytes.
    if (end < text.size()) {
      // With "%41" across the cut, either "%4" or "%" ends the piece. Moving back two bytes or one
      // leaves the whole "%41" to the next piece. The indexes are in range because a piece that
      // stops short of the text's end starts out CURL_PIECE bytes long.
      if (text[end - 2] == '%') {
        end -= 2;
      } else if (text[end - 1] == '%') {
        end -= 1;
      }
    }
    const std::string_view piece = text.substr(pos, end - pos);
    int length = 0;
    std::unique_ptr<char, CurlFree> decoded(
        curl_easy_unescape(nullptr, piece.data(), static_cast<int>(piece.size()), &length));
    if (!decoded) throw std::bad_alloc();
    // The reported length is used because "%00" decodes to a NUL, at which a C string would end.
    out.append(decoded.get(), static_cast<std::size_t>(length));
    pos = end;
  }
  return out;
}

}  // namespace

std::string percent_encode_segment(std::string_view text, std::string_view also_kept) {
  // The empty set overrides a "." in `also_kept`, so ".." becomes "%2E%2E". A longer segment such
  // as "a..b" follows the caller's set.
  if (text == "." || text == "..") return percent_encode(text, {});
  return percent_encode(text, also_kept);
}

std::string percent_encode(std::string_view text, std::string_view also_kept) {
  static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      also_kept.find(c) != std::string_view::npos;
    if (kept) {
      out += c;
    } else {
      // The unsigned value keeps both table indexes within 0 to 15: byte 0xE9 gives 14 and 9, so
      // "%E9". Characters beyond ASCII are encoded byte by byte.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += HEX_DIGITS[byte >> 4];
      out += HEX_DIGITS[byte & 0x0F];
    }
  }
  return out;
}

namespace {

/// `text` without its leading controls and blanks and without tabs and line breaks anywhere.
std::string without_ignored_characters(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
  std::string rest;
  rest.reserve(text.size() - start);
  for (char c : text.substr(start)) {
    if (c != '\t' && c != '\r' && c != '\n') rest += c;
  }
  return rest;
}

/// Takes a well-formed scheme and its ":" off the front of `rest`; its lower-case form, or "".
std::string take_scheme(std::string& rest) {
  // On failure `rest` is left untouched, and the text is then read as having no scheme. Form alone
  // decides: "localhost:80" gives the scheme "localhost" and leaves "80", while "1a:b" gives none
  // because it starts with a digit.
  const std::size_t colon = rest.find(':');
  if (colon == std::string::npos || colon == 0 || !is_ascii_alpha(rest[0]) ||
      !std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char))
    return {};
  std::string scheme = vt::ascii_lower(std::string_view(rest).substr(0, colon));
  rest.erase(0, colon + 1);
  return scheme;
}

}  // namespace

std::string scheme_of(std::string_view text) {
  std::string rest = without_ignored_characters(text);
  return take_scheme(rest);
}

std::optional<SplitUrl> split_url(std::string_view text) {
  std::string rest = without_ignored_characters(text);
  SplitUrl parts;
  parts.scheme = take_scheme(rest);

  std::string_view remaining = rest;
  if (remaining.substr(0, 2) == "//") {
    const std::size_t end = remaining.find_first_of("/?#", 2);
    parts.netloc =
        std::string(remaining.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
    remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end);
    if (parts.netloc.find_first_of("[]") != std::string::npos) return std::nullopt;
    if (has_non_ascii(parts.netloc) && utf8::has_link_delimiter_lookalike(parts.netloc)) return std::nullopt;
  }
  // The fragment is cut before the query is looked for, so a "?" inside it starts no query:
  // "/p#a?b" has the path "/p" and an empty query.
  if (const std::size_t hash = remaining.find('#'); hash != std::string_view::npos) {
    remaining = remaining.substr(0, hash);
  }
  if (const std::size_t question = remaining.find('?'); question != std::string_view::npos) {
    parts.query = std::string(remaining.substr(question + 1));
    remaining = remaining.substr(0, question);
  }
  if (uses_params(parts.scheme) && remaining.find(';') != std::string_view::npos) {
    const std::size_t slash = remaining.rfind('/');
    // Searching from the last slash keeps semicolons in earlier segments: "/a;b/c;d" becomes
    // "/a;b/c", and "/a;b/c" stays whole.
    const std::size_t semicolon = remaining.find(';', slash == std::string_view::npos ? 0 : slash);
    if (semicolon != std::string_view::npos) remaining = remaining.substr(0, semicolon);
  }
  parts.path = std::string(remaining);
  return parts;
}

std::string unquote(std::string_view text) { return utf8::make_valid(curl_unescape(text)); }

std::string unquote_plus(std::string_view text) {
  std::string spaced(text);
  // Blanks are restored before the escapes are decoded, so an escaped plus survives: "a+b%2Bc"
  // becomes "a b+c".
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  // UTF-8 is checked only after decoding, since one character may be spread over several "%XX".
  return utf8::make_valid(curl_unescape(spaced));
}

QueryPairs parse_query(std::string_view query) {
  QueryPairs pairs;
  std::size_t pos = 0;
  // `pos` passes the size after the last pair, which ends the loop; an empty query makes one pass
  // and yields nothing.
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    const std::string_view pair = query.substr(pos, amp - pos);
    pos = amp + 1;
    const std::size_t eq = pair.find('=');
    // Splitting happens before decoding, so "%26" and "%3D" stay data. From "a=1&b&c=" only ("a",
    // "1") is kept; an empty name, as in "=x", is kept as well.
    if (eq == std::string_view::npos || eq + 1 == pair.size()) continue;
    pairs.emplace_back(unquote_plus(pair.substr(0, eq)), unquote_plus(pair.substr(eq + 1)));
  }
  return pairs;
}

std::optional<std::string> first_query_value(const QueryPairs& query, std::string_view key) {
  for (const auto& [name, value] : query) {
    // Names are compared in decoded form and with regard to case; among duplicates the earliest
    // wins.
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string quote_plus(std::string_view text) {
  const std::string escaped = curl_escape(text);
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    // curl writes a blank as "%20" and a literal "%" as "%25", so this match can only be a blank:
    // the input "%20" arrives as "%2520" and keeps its meaning.
    if (escaped.compare(i, 3, "%20") == 0) {
      out += '+';
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

// Pairs with an empty value are written as "name=", which `parse_query` drops, so such pairs don't
// survive a round trip.
std::string encode_query(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Even an empty pair adds "=", so `out` is empty only before the first pair.
    if (!out.empty()) out += '&';
    out += quote_plus(name);
    out += '=';
    out += quote_plus(value);
  }
  return out;
}

}  // namespace vt::url
