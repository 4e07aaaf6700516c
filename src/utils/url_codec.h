// SPDX-License-Identifier: MIT
// Splitting links into their parts and reading and writing form-urlencoded queries, with the
// rules of the generic URI syntax as browsers' and Python's link readers apply them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::url {

/// The parts of a link. The network location keeps user information and port as written;
/// the fragment is not kept.
struct SplitUrl {
  std::string scheme;  ///< lower case; empty when the text has none
  std::string netloc;
  std::string path;  ///< without the ";" parameters of the last segment (http, https ...)
  std::string query;
};

/// Splits `text`: tabs and line breaks anywhere and leading controls and blanks are dropped;
/// a scheme is read only where one is well formed; a network location only after "//".
/// Nullopt when the network location is malformed: an unpaired or any bracket (no bracketed
/// address is a name we look for), or a character whose compatibility form is a delimiter.
[[nodiscard]] std::optional<SplitUrl> split_url(std::string_view text);
/// The scheme `split_url` reads from `text` (lower case; empty when it has none), also when the
/// rest of the text is one it refuses.
[[nodiscard]] std::string scheme_of(std::string_view text);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

/// Decodes a form-urlencoded query: pairs at "&", name and value at the first "="; pairs
/// without "=" or with an empty value are dropped; "+" is a blank, "%" and two hex digits a
/// byte; the bytes are read as UTF-8 with invalid sequences replaced by U+FFFD.
[[nodiscard]] QueryPairs parse_query(std::string_view query);

/// The first value of `key`, or nullopt.
[[nodiscard]] std::optional<std::string> first_query_value(const QueryPairs& query, std::string_view key);

/// Form-urlencoded text of the pairs in order: every byte but ASCII letters, digits, "_", ".",
/// "-" and "~" as "%XX" (upper case), a blank as "+".
[[nodiscard]] std::string encode_query(const QueryPairs& pairs);

/// One name or value in the form of `encode_query`.
[[nodiscard]] std::string quote_plus(std::string_view text);

/// `text` with every byte but ASCII letters, digits and the characters of `also_kept` as
/// "%XX" (upper case), for ids placed in a path or a query value.
[[nodiscard]] std::string percent_encode(std::string_view text, std::string_view also_kept);

/// One path segment in the form of `percent_encode`, except that a whole segment "." or ".."
/// has its dots encoded too: a dot segment is removed from a path on the way (RFC 3986), and
/// the address sent would not be the one built.
[[nodiscard]] std::string percent_encode_segment(std::string_view text, std::string_view also_kept);

/// One path segment percent-decoded ("%XX" becomes its byte, a "+" stays); bytes that are not
/// valid UTF-8 become U+FFFD.
[[nodiscard]] std::string unquote(std::string_view text);

/// One form-urlencoded name or value decoded as `parse_query` does.
[[nodiscard]] std::string unquote_plus(std::string_view text);

}  // namespace vt::url
