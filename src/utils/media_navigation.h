// SPDX-License-Identifier: MIT
// YouTube links: whether a text is one, the ids it carries, what kind of item it points to,
// and the canonical links of videos, playlists and channels. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vt {

/// The service's web domains. Links on the main domain and the no-cookie domain and their
/// subdomains, and on the short-link domain with a leading "www.", "m." or "music.", are
/// recognised; links that we build are on the canonical origin.
inline constexpr std::string_view YOUTUBE_MAIN_DOMAIN = "youtube.com";
inline constexpr std::string_view YOUTUBE_SHORT_LINK_DOMAIN = "youtu.be";
inline constexpr std::string_view YOUTUBE_NOCOOKIE_DOMAIN = "youtube-nocookie.com";
inline constexpr std::string_view YOUTUBE_CANONICAL_ORIGIN = "https://www.youtube.com";

/// The ids of a YouTube link. `channel_id` and `channel_handle` are never both set.
struct YoutubeLinkIds {
  std::optional<std::string> video_id;
  std::optional<std::string> playlist_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_handle;  ///< "@name" for a handle, the bare name for /c/ and /user/

  [[nodiscard]] bool empty() const { return !video_id && !playlist_id && !channel_id && !channel_handle; }
  /// The key/value form: the four keys in this order, each a text or none.
  [[nodiscard]] Record to_record() const;
  friend bool operator==(const YoutubeLinkIds&, const YoutubeLinkIds&) = default;
};

/// The item is a playlist or a channel (its "type" is exactly one of those texts).
[[nodiscard]] bool is_collection_item(const Record& item_data);

/// The web link of an item: its own "url" when set, else the canonical link built from "id"
/// and "type" (no "type" means a video); empty when there is no id or the type has no link.
[[nodiscard]] std::string build_youtube_item_url(const Record& item_data);

/// The text is a link on a YouTube host (with or without ids).
[[nodiscard]] bool is_youtube_url(std::string_view value);

/// The trimmed text has the form of a video id: 11 ASCII letters, digits, "_" or "-".
[[nodiscard]] bool is_probable_youtube_video_id(std::string_view value);

/// All ids of a link; four nones for a text that is not a YouTube link. Redirect links
/// ("attribution_link") are followed two levels deep.
[[nodiscard]] YoutubeLinkIds extract_youtube_ids(std::string_view value);

/// How a link's path names its channel: by the id after "/channel/", by an "@" handle, by a
/// custom name ("/c/Name") or by a legacy user name ("/user/Name").
enum class ChannelReferenceForm { none, id, handle, custom_name, user_name };

/// The form of a link's channel reference (redirect links followed, as for the ids); none for a
/// text that names no channel in its path.
[[nodiscard]] ChannelReferenceForm youtube_channel_reference_form(std::string_view value);

/// The canonical link of a /c/ or /user/ name: the name's own path on the canonical origin
/// ("https://www.youtube.com/user/Name"), without the query, fragment or further segments of
/// the link; empty for any other text.
[[nodiscard]] std::string canonical_youtube_channel_name_url(std::string_view value);

/// One id of a link chosen by `item_type_hint`: "video", "playlist", "channel" (the channel id,
/// else the handle); any other hint gives the first id that is set.
[[nodiscard]] std::optional<std::string> extract_youtube_id(std::string_view value,
                                                            std::string_view item_type_hint = "auto");

/// "playlist" for a link to a playlist alone, "channel" for a channel link, "video" for a
/// video link, otherwise `default_type`.
[[nodiscard]] std::string guess_youtube_item_type(std::string_view value,
                                                  std::string_view default_type = "video");

/// The watch link of a video id; empty for an empty id.
[[nodiscard]] std::string canonical_youtube_video_url(std::string_view video_id);

/// The canonical link of a recognised YouTube link, keeping the playlist and the playback
/// position ("index", "t", "start", "end"); any other text comes back trimmed.
[[nodiscard]] std::string normalize_youtube_playback_url(std::string_view value);

/// An http or https address with a host, without control characters or user information: what
/// may be handed to yt-dlp as an address (it would read a local file or another scheme too).
[[nodiscard]] bool is_web_address(std::string_view url);

/// The one gate in front of the player: only web addresses on the video site's hosts may be
/// loaded: an http or https address, without control characters or user information, whose
/// host is the site's (libmpv's yt-dlp hook would otherwise fetch anything, local files
/// included). The player, the launch from lists and the browser hand-off all ask it.
[[nodiscard]] bool is_playable_site_address(std::string_view url);

/// The text is a playlist or channel id that may go into a link as it is: one or more ASCII
/// letters, digits, "_" or "-" (at most 128), nothing else, no surrounding white space.
[[nodiscard]] bool is_youtube_link_id(std::string_view value);

}  // namespace vt
