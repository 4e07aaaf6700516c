// SPDX-License-Identifier: MIT
#include "services/youtube/access_errors.h"

#include <algorithm>

#include "base/utf8.h"
#include "core/translations.h"
#include "utils/unicode_text.h"

namespace vt::services {

namespace {

// Sorts yt-dlp's error texts by searching them for known phrases, and turns them into messages for
// the user. Both sides of a search must have the same form, so each text first goes through
// prepare_access_error_text, while the markers are stored ready-made. The two yes-or-no tests
// share one search helper, for which a missing or empty message matches nothing.
// ytdlp_failure_message tries the age test, then the phrase table, and only then trims the
// original text.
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
  // Enough for the whole result: a run of white space shrinks to one blank, and everything else is
  // copied byte for byte.
  out.reserve(folded.size());
  bool pending_blank = false;
  for (std::size_t pos = 0; pos < folded.size();) {
    const utf8::Decoded d = utf8::decode_at(folded, pos);
    if (d.valid && utf8::is_space(d.code_point)) {
      // A blank is only noted here and written before the next other character. Leading and
      // trailing white space thus vanishes: "  Video\n Unavailable " becomes "video unavailable".
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      // Bytes that are not valid UTF-8 are copied as they are, so a damaged message can still
      // match on its intact part.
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

namespace {

// A marker with capitals or double blanks would never match, since it is searched for in prepared
// text. Several markers may share one key.
struct FailureRow {
  std::string_view marker;  ///< as prepare_access_error_text leaves it
  std::string_view key;
};

/// yt-dlp's own phrases for the failures a user can understand, first match wins.
constexpr std::array FAILURE_ROWS{
    FailureRow{"requested format is not available", tr_key("ytdlp_error_format_unavailable")},
    FailureRow{"private video", tr_key("ytdlp_error_private")},
    FailureRow{"members-only", tr_key("ytdlp_error_members_only")},
    FailureRow{"join this channel", tr_key("ytdlp_error_members_only")},
    FailureRow{"live event will begin", tr_key("ytdlp_error_not_started")},
    FailureRow{"premieres in", tr_key("ytdlp_error_not_started")},
    FailureRow{"not a bot", tr_key("ytdlp_error_bot_check")},
    FailureRow{"video unavailable", tr_key("ytdlp_error_unavailable")},
    FailureRow{"video is unavailable", tr_key("ytdlp_error_unavailable")},
    FailureRow{"has been removed", tr_key("ytdlp_error_unavailable")},
    FailureRow{"http error 403", tr_key("ytdlp_error_forbidden")},
    FailureRow{"no space left on device", tr_key("ytdlp_error_disk_full")},
    FailureRow{"unable to download webpage", tr_key("ytdlp_error_network")},
    FailureRow{"failed to resolve", tr_key("ytdlp_error_network")},
    FailureRow{"temporary failure in name resolution", tr_key("ytdlp_error_network")},
    FailureRow{"network is unreachable", tr_key("ytdlp_error_network")},
    FailureRow{"connection refused", tr_key("ytdlp_error_network")},
    FailureRow{"timed out", tr_key("ytdlp_error_network")},
};

/// Sentences of yt-dlp's addressed to its own users, not to ours: from the first on, dropped.
constexpr std::array<std::string_view, 3> ADVICE_STARTS{"Use --", "Please report this issue",
                                                        "Confirm you are on the latest version"};

}  // namespace

std::string ytdlp_failure_message(std::string_view reason) {
  const std::string prepared = prepare_access_error_text(reason);
  // Comes before the table, so the age message wins when a text also holds one of the table's
  // phrases.
  if (is_age_verification_error(reason)) return _("ytdlp_error_age_restricted");
  // Row order decides between overlapping phrases: "Unable to download webpage: HTTP Error 403"
  // gives the forbidden message, because that row stands above the network one.
  for (const FailureRow& row : FAILURE_ROWS) {
    if (prepared.find(row.marker) != std::string::npos) return _(row.key);
  }
  // No known phrase matched, so the original wording is shown, with its letter case kept, less
  // yt-dlp's framing.
  std::string_view text = utf8::strip(reason);
  if (text.size() >= 6 && prepare_access_error_text(text.substr(0, 6)) == "error:")
    text = utf8::strip(text.substr(6));
  // "[youtube] _rUPCj48Yyc: ": the extractor and the id it worked on.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("] ");
    if (close != std::string_view::npos) {
      std::string_view rest = text.substr(close + 2);
      const std::size_t colon = rest.find(": ");
      // The part before the colon is dropped only if it has no blank, as an id would. "[youtube]
      // abc: No formats" becomes "No formats", but "[generic] Cannot open: denied" keeps "Cannot
      // open: denied".
      if (colon != std::string_view::npos && rest.substr(0, colon).find(' ') == std::string_view::npos)
        rest = rest.substr(colon + 2);
      text = utf8::strip(rest);
    }
  }
  for (const std::string_view advice : ADVICE_STARTS) {
    // Searched in the text as already shortened, with letter case counting. Advice at position 0
    // stays, since cutting there would leave nothing to show.
    if (const std::size_t at = text.find(advice); at != std::string_view::npos && at > 0)
      text = utf8::strip(text.substr(0, at));
  }
  // If trimming leaves nothing, as with a bare "ERROR:", the stripped original is returned instead
  // of an empty message.
  return text.empty() ? std::string(utf8::strip(reason)) : std::string(text);
}

}  // namespace vt::services
