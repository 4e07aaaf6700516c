// SPDX-License-Identifier: MIT
#include "utils/media_navigation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"
#include "utils/url_codec.h"

namespace vt {

namespace {

// Redirect links inside redirect links are followed this deep, and no deeper.
constexpr int MAX_REDIRECT_DEPTH = 2;

constexpr std::array<std::string_view, 3> REMOVED_HOST_LABELS = {"www.", "m.", "music."};
constexpr std::array<std::string_view, 6> VIDEO_PATH_WORDS = {"shorts", "live", "embed", "v", "e", "watch"};
constexpr std::array<std::string_view, 4> PLAYBACK_CONTEXT_KEYS = {"index", "t", "start", "end"};

bool is_subdomain_of(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

std::string normalized_youtube_host(std::string_view host) {
  std::string text = ascii_lower(host);
  if (const std::size_t colon = text.find(':'); colon != std::string::npos) text.erase(colon);
  // Each label once, in this order: "www.m." goes as a whole, "m.www." keeps its "www.".
  for (std::string_view label : REMOVED_HOST_LABELS) {
    if (text.starts_with(label)) text.erase(0, label.size());
  }
  return text;
}

bool is_youtube_host(std::string_view host) {
  return host == YOUTUBE_MAIN_DOMAIN || host == YOUTUBE_SHORT_LINK_DOMAIN ||
         host == YOUTUBE_NOCOOKIE_DOMAIN || is_subdomain_of(host, YOUTUBE_MAIN_DOMAIN) ||
         is_subdomain_of(host, YOUTUBE_NOCOOKIE_DOMAIN);
}

// The host test reads the network location up to its first ":", user information included.
// User information may itself hold a ":" ("www.youtube.com:x@evil.example"), and browsers read
// a backslash as "/" ("evil.example" backslash "@www.youtube.com" goes to evil.example), so the
// host that a browser would visit, after the last "@", must be a YouTube host as well.
bool is_youtube_netloc(std::string_view netloc) {
  if (netloc.find('\\') != std::string_view::npos) return false;
  if (!is_youtube_host(normalized_youtube_host(netloc))) return false;
  const std::size_t at = netloc.rfind('@');
  return at == std::string_view::npos || is_youtube_host(normalized_youtube_host(netloc.substr(at + 1)));
}

std::optional<url::SplitUrl> parse_youtube_url(std::string_view value) {
  const std::string_view text = utf8::strip(value);
  if (text.empty()) return std::nullopt;
  // The test looks anywhere in the text: a scheme-less text whose query carries a full link
  // gets no "https://" and is not taken for a link.
  const std::string with_scheme =
      text.find("://") == std::string_view::npos ? "https://" + std::string(text) : std::string(text);
  auto parts = url::split_url(with_scheme);
  if (!parts || !is_youtube_netloc(parts->netloc)) return std::nullopt;
  return parts;
}

std::optional<std::string> clean_id(std::string_view value) {
  std::string_view text = utf8::strip(value);
  text = text.substr(0, text.find_first_of("?&#"));
  const std::size_t first = text.find_first_not_of('/');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of('/') - first + 1);
  return std::string(text);
}

/// A handle or name of a link's path, decoded once: a path carries "@caf%C3%A9" for the handle
/// "@café", which every request and address then encodes once more, as it does any text. What
/// the decoding brings ("%3F" is "?") is cut as in any id, so the handle keeps the id promises.
std::optional<std::string> handle_of(std::string_view segment) {
  const std::optional<std::string> raw = clean_id(segment);
  return raw ? clean_id(url::unquote(*raw)) : std::nullopt;
}

std::optional<std::string> first_clean_value(const url::QueryPairs& query, std::string_view key) {
  auto value = url::first_query_value(query, key);
  return value ? clean_id(*value) : std::nullopt;
}

std::optional<std::string> first_raw_value(const url::QueryPairs& query, std::string_view key) {
  auto value = url::first_query_value(query, key);
  if (!value) return std::nullopt;
  return std::string(utf8::strip(*value));
}

std::vector<std::string_view> path_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

bool contains(const auto& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

/// The ids of a link and how its path names a channel, which the ids alone do not tell: a
/// /c/ name, a /user/ name and an "@" handle all become `channel_handle`.
struct ParsedLink {
  YoutubeLinkIds ids;
  ChannelReferenceForm channel_form = ChannelReferenceForm::none;
};

void take_path_ids(const std::vector<std::string_view>& parts, ParsedLink& link) {
  YoutubeLinkIds& ids = link.ids;
  const std::string first = ascii_lower(parts[0]);
  const bool has_second = parts.size() >= 2;
  if (contains(VIDEO_PATH_WORDS, first) && has_second) {
    if (!ids.video_id) ids.video_id = clean_id(parts[1]);
  } else if (first == "playlist" && has_second) {
    if (!ids.playlist_id) ids.playlist_id = clean_id(parts[1]);
  } else if (first == "channel" && has_second) {
    ids.channel_id = clean_id(parts[1]);
    if (ids.channel_id) link.channel_form = ChannelReferenceForm::id;
  } else if (parts[0].starts_with('@')) {
    ids.channel_handle = handle_of(parts[0]);
    if (ids.channel_handle) link.channel_form = ChannelReferenceForm::handle;
  } else if ((first == "c" || first == "user") && has_second) {
    ids.channel_handle = handle_of(parts[1]);
    if (ids.channel_handle)
      link.channel_form = first == "c" ? ChannelReferenceForm::custom_name : ChannelReferenceForm::user_name;
  }
}

ParsedLink extract_ids(std::string_view value, int redirect_depth) {
  const auto parts = parse_youtube_url(value);
  if (!parts) return {};
  const std::string host = normalized_youtube_host(parts->netloc);
  const auto segments = path_parts(parts->path);
  const url::QueryPairs query = url::parse_query(parts->query);

  ParsedLink link;
  YoutubeLinkIds& ids = link.ids;
  ids.video_id = first_clean_value(query, "v");
  ids.playlist_id = first_clean_value(query, "list");

  if (!segments.empty() && ascii_lower(segments[0]) == "attribution_link" &&
      redirect_depth < MAX_REDIRECT_DEPTH) {
    auto nested = first_raw_value(query, "u");
    if (!nested || nested->empty()) nested = first_raw_value(query, "url");
    if (nested && !nested->empty()) {
      // Nothing of the outer link survives: the nested link alone answers.
      if (nested->starts_with('/')) nested->insert(0, YOUTUBE_CANONICAL_ORIGIN);
      return extract_ids(*nested, redirect_depth + 1);
    }
  }
  if (segments.empty()) return link;
  if (host == YOUTUBE_SHORT_LINK_DOMAIN) {
    // The first segment of a short link is the video id, whatever it looks like.
    if (!ids.video_id) ids.video_id = clean_id(segments[0]);
    return link;
  }
  take_path_ids(segments, link);
  return link;
}

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Ids reach the link builders from API records, imported files and typed text, and may hold
// anything. Whatever is not a character of an id or handle is percent-encoded, so the text can
// neither end the path or the query nor add a query key. "." stays (handles use it) except
// where the whole id would be a "." or ".." path segment.
std::string encode_link_id(std::string_view id, bool keep_leading_at) {
  if (keep_leading_at && id.starts_with('@')) return "@" + url::percent_encode(id.substr(1), "_-.");
  return url::percent_encode_segment(id, "_-.");
}

std::string origin_plus(std::string_view path_and_query, std::string_view encoded) {
  std::string out(YOUTUBE_CANONICAL_ORIGIN);
  out += path_and_query;
  out += encoded;
  return out;
}

}  // namespace

Record YoutubeLinkIds::to_record() const {
  auto field = [](const std::optional<std::string>& v) { return v ? Record(*v) : Record(nullptr); };
  Record record = Record::object();
  record["video_id"] = field(video_id);
  record["playlist_id"] = field(playlist_id);
  record["channel_id"] = field(channel_id);
  record["channel_handle"] = field(channel_handle);
  return record;
}

bool is_collection_item(const Record& item_data) {
  const Record* type = find_value(item_data, "type");
  return type != nullptr && type->is_string() && (*type == "playlist" || *type == "channel");
}

std::string build_youtube_item_url(const Record& item_data) {
  if (const Record* url = find_value(item_data, "url"); url != nullptr && is_set(*url)) {
    return url->is_string() ? url->get<std::string>() : to_text(*url);
  }
  const Record* id = find_value(item_data, "id");
  if (id == nullptr || !is_set(*id)) return {};
  const std::string id_text = id->is_string() ? id->get<std::string>() : to_text(*id);
  const Record* type_value = find_value(item_data, "type");
  const std::string type =
      type_value == nullptr ? "video" : (type_value->is_string() ? type_value->get<std::string>() : "");
  if (type == "video") return origin_plus("/watch?v=", encode_link_id(id_text, false));
  if (type == "playlist") return origin_plus("/playlist?list=", encode_link_id(id_text, false));
  if (type == "channel") return origin_plus("/channel/", encode_link_id(id_text, false));
  return {};
}

bool is_youtube_url(std::string_view value) { return parse_youtube_url(value).has_value(); }

bool is_probable_youtube_video_id(std::string_view value) {
  const std::string_view text = utf8::strip(value);
  return text.size() == 11 && std::all_of(text.begin(), text.end(), is_id_char);
}

YoutubeLinkIds extract_youtube_ids(std::string_view value) { return extract_ids(value, 0).ids; }

ChannelReferenceForm youtube_channel_reference_form(std::string_view value) {
  return extract_ids(value, 0).channel_form;
}

std::string canonical_youtube_channel_name_url(std::string_view value) {
  const ParsedLink link = extract_ids(value, 0);
  if (!link.ids.channel_handle) return {};
  if (link.channel_form == ChannelReferenceForm::custom_name)
    return origin_plus("/c/", encode_link_id(*link.ids.channel_handle, false));
  if (link.channel_form == ChannelReferenceForm::user_name)
    return origin_plus("/user/", encode_link_id(*link.ids.channel_handle, false));
  return {};
}

std::optional<std::string> extract_youtube_id(std::string_view value, std::string_view item_type_hint) {
  YoutubeLinkIds ids = extract_youtube_ids(value);
  if (item_type_hint == "video") return ids.video_id;
  if (item_type_hint == "playlist") return ids.playlist_id;
  if (item_type_hint == "channel") return ids.channel_id ? ids.channel_id : ids.channel_handle;
  for (auto* id : {&ids.video_id, &ids.playlist_id, &ids.channel_id, &ids.channel_handle}) {
    if (*id) return std::move(*id);
  }
  return std::nullopt;
}

std::string guess_youtube_item_type(std::string_view value, std::string_view default_type) {
  const YoutubeLinkIds ids = extract_youtube_ids(value);
  if (ids.playlist_id && !ids.video_id) return "playlist";
  if (ids.channel_id || ids.channel_handle) return "channel";
  if (ids.video_id) return "video";
  return std::string(default_type);
}

std::string canonical_youtube_video_url(std::string_view video_id) {
  if (video_id.empty()) return {};
  return origin_plus("/watch?v=", encode_link_id(video_id, false));
}

std::string normalize_youtube_playback_url(std::string_view value) {
  const std::string_view text = utf8::strip(value);
  const YoutubeLinkIds ids = extract_youtube_ids(text);
  if (ids.empty()) return std::string(text);

  if (ids.video_id) {
    // Playback context comes from the text's own query, also when the ids came from the
    // link nested in a redirect link.
    const auto parts = parse_youtube_url(text);
    const url::QueryPairs query = parts ? url::parse_query(parts->query) : url::QueryPairs{};
    url::QueryPairs canonical{{"v", *ids.video_id}};
    if (ids.playlist_id) canonical.emplace_back("list", *ids.playlist_id);
    for (std::string_view key : PLAYBACK_CONTEXT_KEYS) {
      if (auto v = first_clean_value(query, key)) canonical.emplace_back(std::string(key), std::move(*v));
    }
    return origin_plus("/watch?", url::encode_query(canonical));
  }
  if (ids.playlist_id) return origin_plus("/playlist?", url::encode_query({{"list", *ids.playlist_id}}));
  if (ids.channel_id) return origin_plus("/channel/", encode_link_id(*ids.channel_id, false));
  // A handle keeps its "@"; a /c/ or /user/ name comes back at the root without one.
  return origin_plus("/", encode_link_id(*ids.channel_handle, true));
}

bool is_web_address(std::string_view url) {
  const std::string_view text = trim_ascii_view(url);
  if (text.empty()) return false;
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return false;
  const auto parts = url::split_url(text);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
  return !parts->netloc.empty() && parts->netloc.find('@') == std::string::npos;
}

bool is_playable_site_address(std::string_view url) {
  return is_web_address(url) && is_youtube_url(trim_ascii_view(url));
}

bool is_youtube_link_id(std::string_view value) {
  constexpr std::size_t MAX_LINK_ID_LENGTH = 128;
  return !value.empty() && value.size() <= MAX_LINK_ID_LENGTH &&
         std::all_of(value.begin(), value.end(), is_id_char);
}

}  // namespace vt
