// SPDX-License-Identifier: MIT
#include "app/playback/play_launch.h"

#include "base/utf8.h"
#include "core/translations.h"
#include "utils/media_navigation.h"

namespace vt::app {

namespace {

LaunchPlan refused(std::string_view key) {
  LaunchPlan plan;
  plan.refusal_key = std::string(key);
  return plan;
}

/// An address is played as given when its canonical form (what the player loads) passes the
/// gate.
LaunchPlan play_address(std::string_view value, bool passes_resume) {
  if (!is_playable_site_address(normalize_youtube_playback_url(value)))
    return refused(tr_key("player_address_refused"));
  return {LaunchPlan::Action::PlayAddress, std::string(value), passes_resume, {}};
}

/// A playlist or channel launched by link plays the link; by id, the site's own address for
/// it, built only from an id of the site's alphabet so the value cannot reshape the address.
LaunchPlan play_collection(std::string_view value, std::string_view path, std::string_view suffix) {
  if (is_youtube_url(value)) return play_address(value, false);
  const std::string_view id = utf8::strip(value);
  if (!is_youtube_link_id(id)) return refused(tr_key("launch_invalid_collection_id"));
  std::string address(YOUTUBE_CANONICAL_ORIGIN);
  address.append(path).append(id).append(suffix);
  return {LaunchPlan::Action::PlayAddress, std::move(address), false, {}};
}

}  // namespace

std::optional<std::string> video_id_for_launch(std::string_view value) {
  if (is_youtube_url(value)) return extract_youtube_id(value, "video");
  if (is_probable_youtube_video_id(value)) return std::string(utf8::strip(value));
  return std::nullopt;
}

LaunchPlan plan_launch(std::string_view value, std::string_view item_type_hint) {
  if (item_type_hint == "video") {
    const auto video_id = video_id_for_launch(value);
    if (video_id && !video_id->empty()) {
      // A link may carry any text as its video id; only an id of the id alphabet is loaded.
      if (!is_probable_youtube_video_id(*video_id)) return refused(tr_key("player_invalid_video_id"));
      return {LaunchPlan::Action::LoadVideoId, *video_id, true, {}};
    }
    return play_address(value, true);
  }
  if (item_type_hint == "playlist") return play_collection(value, "/playlist?list=", "");
  if (item_type_hint == "channel") return play_collection(value, "/channel/", "/videos");
  return play_address(value, true);
}

}  // namespace vt::app
