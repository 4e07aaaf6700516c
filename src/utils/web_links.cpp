// SPDX-License-Identifier: MIT
#include "utils/web_links.h"

#include <string>

#include "base/strings.h"
#include "platform/shell.h"
#include "utils/error_logger.h"
#include "utils/unicode_text.h"

namespace vt {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// True when the address has the scheme http or https (any case) and a non-empty authority,
/// split by the generic syntax of RFC 3986.
bool is_web_address_with_host(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(address[0])) return false;
  std::string scheme;
  for (char c : address.substr(0, colon)) {
    if (!is_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
    scheme.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = address.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  const std::string_view after = rest.substr(2);
  const std::size_t end = after.find_first_of("/?#");
  return !after.substr(0, end).empty();
}

}  // namespace

bool open_web_url(std::string_view url, bool ensure_scheme) {
  std::string address = unicode::trim_utf8(url);
  if (address.empty()) return false;
  if (ensure_scheme && !starts_with_ignoring_case(address, "http://") &&
      !starts_with_ignoring_case(address, "https://")) {
    address.insert(0, "https://");
  }
  if (!is_web_address_with_host(address)) return false;
  if (platform::shell().open_uri(address)) return true;
  // The address may carry private data; that it failed is enough to diagnose this.
  ErrorLogger::warning("No web browser could be started to open a link.");
  return false;
}

}  // namespace vt
