// SPDX-License-Identifier: MIT
#include "app/search/search_link_actions.h"

#include "base/utf8.h"
#include "core/translations.h"
#include "utils/media_items.h"
#include "utils/media_navigation.h"
#include "utils/url_codec.h"

namespace vt::app {

namespace {

// Recognises a YouTube link in search text and derives the item, addresses and wording that go
// with it. detect() strips the text, lets identify() name and check the item, then works out the
// addresses; detect_search_link() hands out the intent and is_unopenable_search_link() the
// refusal, so one text never gives both. Functions that take text run this detection afresh, while
// those that take an intent rely on the fields detect() filled. Nothing is kept between calls.
bool is_id_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool all_id_chars(std::string_view id) {
  if (id.empty()) return false;
  for (const unsigned char c : id) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

/// Handles may hold letters of any script, so bytes of non-ASCII characters pass; ASCII
/// punctuation other than "." does not.
bool is_valid_handle(std::string_view handle) {
  // Only one "@" is dropped: "@name" and "name" pass, "@@name" fails on its second "@", and a lone
  // "@" leaves nothing to accept.
  if (!handle.empty() && handle.front() == '@') handle.remove_prefix(1);
  if (handle.empty()) return false;
  for (const unsigned char c : handle) {
    if (!(is_id_char(c) || c == '.' || c >= 0x80)) return false;
  }
  // The loop lets through bytes from 0x80 up one by one, so malformed UTF-8 is caught only here.
  return utf8::is_valid(handle);
}

bool is_valid_channel_id(std::string_view id) {
  return youtube_channel_id(Record(std::string(id))).has_value() && all_id_chars(id);
}

// Has three outcomes: an intent, no intent with refused set (an id was found but failed its
// check), or neither, for plain text and links that name no item.
struct Detection {
  std::optional<SearchLinkIntent> intent;
  bool refused = false;
};

/// The item a trimmed link names (kind and id, no addresses yet), or why it names none.
Detection identify(std::string_view text) {
  if (text.empty() || !is_youtube_url(text)) return {};
  const YoutubeLinkIds ids = extract_youtube_ids(text);
  SearchLinkIntent intent;
  bool valid = false;
  // The order decides when several ids are found: with both a video and a playlist id, the link
  // counts as the video.
  if (ids.video_id) {
    intent.item_type = "video";
    intent.item_id = *ids.video_id;
    valid = all_id_chars(intent.item_id);
  } else if (ids.playlist_id) {
    intent.item_type = "playlist";
    intent.item_id = *ids.playlist_id;
    valid = all_id_chars(intent.item_id);
  } else if (ids.channel_id) {
    intent.item_type = "channel";
    intent.item_id = *ids.channel_id;
    valid = is_valid_channel_id(intent.item_id);
  } else if (ids.channel_handle) {
    intent.item_type = "channel";
    intent.item_id = *ids.channel_handle;
    valid = is_valid_handle(intent.item_id);
  } else {
    return {};
  }
  if (!valid) return {std::nullopt, true};
  return {std::move(intent), false};
}

Detection detect(std::string_view value) {
  const std::string_view text = utf8::strip(value);
  Detection found = identify(text);
  // Plain text and refused links leave here, so addresses are worked out only for an item that
  // passed its check.
  if (!found.intent) return found;
  SearchLinkIntent& intent = *found.intent;
  intent.normalized_url = normalize_youtube_playback_url(text);
  // The canonical link serves the lookups only where it names the item again. A /c/ or /user/
  // name's canonical link is at the root, where no link names a channel: such a link is looked
  // up by its name's own path, which says that it names one (and, stored, carries none of the
  // link's share parameters).
  const std::optional<SearchLinkIntent> again = identify(intent.normalized_url).intent;
  const bool names_it = again && again->item_type == intent.item_type && again->item_id == intent.item_id;
  if (names_it) {
    intent.lookup_url = intent.normalized_url;
  } else {
    intent.lookup_url = canonical_youtube_channel_name_url(text);
    // Falling back to the stripped text keeps lookup_url from being empty, since identify() has
    // already turned empty text away.
    if (intent.lookup_url.empty()) intent.lookup_url = std::string(text);
  }
  return found;
}

std::string record_text(const Record& record, std::string_view key) {
  const auto it = record.find(std::string(key));
  if (it == record.end() || it->is_null()) return {};
  if (it->is_string()) return std::string(utf8::strip(it->get_ref<const std::string&>()));
  // Other JSON values become their serialised text, so a numeric id 42 can match the text "42".
  return std::string(utf8::strip(it->dump()));
}

}  // namespace

std::optional<SearchLinkIntent> detect_search_link(std::string_view value) { return detect(value).intent; }

bool is_unopenable_search_link(std::string_view value) { return detect(value).refused; }

std::string direct_link_target(const SearchLinkIntent& intent) {
  // Playlists and channels carry no playback position, so their lookup address serves as it is.
  if (intent.item_type != "video") return intent.lookup_url;
  url::QueryPairs query;
  // If the address can't be split, query stays empty and the target carries the video id alone.
  if (const auto parts = url::split_url(intent.normalized_url)) query = url::parse_query(parts->query);
  url::QueryPairs target{{"v", intent.item_id}};
  // Only these keys are carried over, in this order: a normalized address with list=X and t=90
  // gives v and t=90, without the list.
  for (const std::string_view key : {"t", "start", "end"}) {
    if (const auto found = url::first_query_value(query, key)) {
      const std::string_view trimmed = utf8::strip(*found);
      if (!trimmed.empty()) target.emplace_back(std::string(key), std::string(trimmed));
    }
  }
  return std::string(YOUTUBE_CANONICAL_ORIGIN) + "/watch?" + url::encode_query(target);
}

std::string link_channel_name(const SearchLinkIntent& intent) {
  if (intent.item_type != "channel") return {};
  // The form is read from lookup_url, whose path tells a handle or name from a channel id; for an
  // id there is no readable name, so the result is empty.
  const ChannelReferenceForm form = youtube_channel_reference_form(intent.lookup_url);
  if (form == ChannelReferenceForm::none || form == ChannelReferenceForm::id) return {};
  std::string_view name = intent.item_id;
  if (name.starts_with('@')) name.remove_prefix(1);
  return std::string(name);
}

std::string_view link_type_label_key(std::string_view item_type) {
  if (item_type == "playlist") return tr_key("type_playlist");
  if (item_type == "channel") return tr_key("type_channel");
  // Any kind other than playlist or channel falls through to video; the label and question lookups
  // below share this default, so a new kind needs a branch in each.
  return tr_key("type_video");
}

std::string_view link_question_key(std::string_view item_type) {
  // One whole sentence for each kind: the kind's word takes its sentence's case, and a language
  // its article and gender.
  if (item_type == "playlist") return tr_key("search_link_message_playlist");
  if (item_type == "channel") return tr_key("search_link_message_channel");
  return tr_key("search_link_message_video");
}

std::string_view link_open_label_key(std::string_view item_type) {
  if (item_type == "playlist") return tr_key("menu_open_playlist");
  if (item_type == "channel") return tr_key("menu_open_channel");
  return tr_key("menu_play_video");
}

std::string searching_text(std::string_view value) {
  if (const auto intent = detect_search_link(value)) {
    if (intent->item_type == "playlist") return _("searching_for_playlist_link");
    if (intent->item_type == "channel") return _("searching_for_channel_link");
    return _("searching_for_video_link");
  }
  // A refused link has no intent, so it is announced with its own text like an ordinary query.
  return _("searching_for", {{"query", utf8::strip(value)}});
}

std::string display_search_query(std::string_view value) {
  if (const auto intent = detect_search_link(value)) return _(link_type_label_key(intent->item_type));
  return std::string(utf8::strip(value));
}

std::string describe_search_query(std::string_view value) { return display_search_query(value); }

std::string resolved_link_title(std::string_view value, const std::vector<Record>& items) {
  const auto intent = detect_search_link(value);
  if (!intent) return {};
  std::vector<const Record*> candidates;
  for (const Record& item : items) {
    if (item.is_object()) candidates.push_back(&item);
  }
  const Record* match = nullptr;
  for (const Record* candidate : candidates) {
    // An equal id wins wherever it stands in the list, so the order of the rows matters only
    // between rows with the same id.
    if (record_text(*candidate, "id") == intent->item_id) {
      match = candidate;
      break;
    }
  }
  // A link by handle holds "@name" or the like, which need not equal the row's id, so a single
  // object row is taken as the answer. With two or more rows and no equal id, the title stays
  // empty rather than guessed.
  if (!match && candidates.size() == 1) match = candidates.front();
  return match ? record_text(*match, "title") : std::string();
}

}  // namespace vt::app
