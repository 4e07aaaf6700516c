// SPDX-License-Identifier: MIT
#include "services/youtube_access_errors.h"

#include <algorithm>

#include "base/utf8.h"
#include "utils/unicode_text.h"

namespace vt::services {

namespace {

// Sorts an error message into one of two kinds by searching a normalised copy of it for known
// marker texts. Both public checks go through the shared template with their own list; a missing
// or empty message matches neither. Only the message is normalised, so a marker must itself be
// casefolded and single-spaced to be found.
template <std::size_t N>
bool holds_marker(std::optional<std::string_view> message, const std::array<std::string_view, N>& markers) {
  if (!message || message->empty()) return false;
  const std::string text = prepare_access_error_text(*message);
  return std::any_of(markers.begin(), markers.end(),
                     [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

}  // namespace

std::string prepare_access_error_text(std::string_view message) {
  const std::string folded = unicode::casefold(message);
  std::string out;
  out.reserve(folded.size());
  bool pending_blank = false;
  for (std::size_t pos = 0; pos < folded.size();) {
    const utf8::Decoded d = utf8::decode_at(folded, pos);
    if (d.valid && utf8::is_space(d.code_point)) {
      // A blank is held back until another character follows, so runs shrink to one space and both
      // ends are trimmed: "  Sign \n in " becomes "sign in".
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      out.append(folded, pos, d.length);
    }
    pos += d.length;
  }
  return out;
}

bool is_age_verification_error(std::optional<std::string_view> message) {
  return holds_marker(message, AGE_VERIFICATION_MARKERS);
}

bool is_browser_cookie_error(std::optional<std::string_view> message) {
  return holds_marker(message, BROWSER_COOKIE_MARKERS);
}

}  // namespace vt::services
