// SPDX-License-Identifier: MIT
// Any text through the YouTube link reader and the link builders: nothing may crash, and what
// comes out keeps the reader's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "utils/media_navigation.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_clean_id(const std::optional<std::string>& id) {
  if (!id) return;
  check(!id->empty());
  check(id->find_first_of("?&#") == std::string::npos);
  check(id->front() != '/' && id->back() != '/');
}

// What follows a fixed prefix in a built link holds only id characters and "%XX" escapes.
void check_escaped_tail(std::string_view link, std::string_view prefix) {
  check(link.substr(0, prefix.size()) == prefix);
  const std::string_view tail = link.substr(prefix.size());
  check(tail.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.%@") ==
        std::string_view::npos);
  check(tail.find('@', 1) == std::string_view::npos);
  check(tail != "." && tail != "..");
}

bool plain_id(const std::optional<std::string>& id) {
  return !id || id->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.~") ==
                    std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const vt::YoutubeLinkIds ids = vt::extract_youtube_ids(text);
  const bool is_link = vt::is_youtube_url(text);
  check(ids.empty() || is_link);
  check(!(ids.channel_id && ids.channel_handle));
  check_clean_id(ids.video_id);
  check_clean_id(ids.playlist_id);
  check_clean_id(ids.channel_id);
  check_clean_id(ids.channel_handle);

  const std::string guessed = vt::guess_youtube_item_type(text, "none");
  check(guessed == "none" || !ids.empty());
  (void)vt::extract_youtube_id(text, "channel");
  (void)vt::is_probable_youtube_video_id(text);

  const std::string normalized = vt::normalize_youtube_playback_url(text);
  if (!ids.empty()) {
    check(normalized.starts_with(vt::YOUTUBE_CANONICAL_ORIGIN));
    // The canonical link reads back to the same video and playlist. (Ids that end in white
    // space kept by a cut, or made of other text, come back trimmed or cut again.)
    if (plain_id(ids.video_id) && plain_id(ids.playlist_id)) {
      const vt::YoutubeLinkIds again = vt::extract_youtube_ids(normalized);
      check(again.video_id == ids.video_id);
      check(again.playlist_id == ids.playlist_id);
    }
  }

  if (!text.empty()) {
    check_escaped_tail(vt::canonical_youtube_video_url(text), "https://www.youtube.com/watch?v=");
  }
  const vt::Record channel = {{"id", std::string(text)}, {"type", "channel"}};
  const std::string channel_url = vt::build_youtube_item_url(channel);
  if (!channel_url.empty()) check_escaped_tail(channel_url, "https://www.youtube.com/channel/");
  return 0;
}
