// SPDX-License-Identifier: MIT
// Text typed into the search box that is a link to one video, playlist or channel: what it
// points to, the address opening it uses, how such a query is shown, the question asked about
// it, and the title a link search found.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

class wxWindow;

namespace vt::app {

struct SearchLinkIntent {
  std::string item_type;  ///< "video", "playlist" or "channel"
  std::string item_id;
  std::string normalized_url;
  /// What looking the item up (opening a collection, the search for the link) is asked with:
  /// the canonical link when it names the same item; for a /c/ or /user/ name, the name's own
  /// path on the canonical origin.
  std::string lookup_url;
  friend bool operator==(const SearchLinkIntent&, const SearchLinkIntent&) = default;
};

inline constexpr std::string_view ACTION_OPEN = "open";
inline constexpr std::string_view ACTION_OPEN_AUDIO = "open_audio";
inline constexpr std::string_view ACTION_RESULTS = "results";
inline constexpr std::string_view ACTION_CANCEL = "cancel";

/// The whole trimmed text as a link to one item, or none. An id that is not of its kind's
/// alphabet (video and playlist ids: ASCII letters, digits, "_" and "-"; channel ids: the
/// "UC" rule with that alphabet; handles: those characters, "." and non-ASCII letters) gives
/// no intent: pasted text never becomes a play address or a collection id unchecked.
[[nodiscard]] std::optional<SearchLinkIntent> detect_search_link(std::string_view value);

/// True when the text is a link on the service's hosts that names an item whose id fails
/// that check: the caller says "search_link_not_openable" instead of searching for it.
[[nodiscard]] bool is_unopenable_search_link(std::string_view value);

/// What opening the link plays or opens: a video's watch address with only its id and start
/// and end times; a collection's lookup address (`lookup_url`).
[[nodiscard]] std::string direct_link_target(const SearchLinkIntent& intent);

/// The name a channel link gives its channel: a handle without its "@", a /c/ or /user/ name.
/// Empty for a link by channel id and for links to other kinds.
[[nodiscard]] std::string link_channel_name(const SearchLinkIntent& intent);

/// What is said while the query runs: "Searching for <text>…", or for a link, that the item
/// it points to is being looked up (a link is no text to search for).
[[nodiscard]] std::string searching_text(std::string_view value);
/// The query as users see it: a link by the kind of item it points to, other text trimmed.
[[nodiscard]] std::string display_search_query(std::string_view value);
/// The same text, under the name the History page asks for it.
[[nodiscard]] std::string describe_search_query(std::string_view value);

/// The title of the item a link query found among `items`: the record whose id is the link's
/// id, else the only record; empty otherwise.
[[nodiscard]] std::string resolved_link_title(std::string_view value, const std::vector<Record>& items);

/// The translation keys of an intent's kind: its type label and its open-button label.
[[nodiscard]] std::string_view link_type_label_key(std::string_view item_type);
/// The key of the question asked about a link to an item of `item_type`.
[[nodiscard]] std::string_view link_question_key(std::string_view item_type);
[[nodiscard]] std::string_view link_open_label_key(std::string_view item_type);

/// Asks what to do with a typed link; one of the four ACTION_ texts. GUI thread only.
[[nodiscard]] std::string ask_search_link_action(wxWindow* parent, const SearchLinkIntent& intent);

}  // namespace vt::app
