// SPDX-License-Identifier: MIT
#include "app/library/favorite_payload.h"

#include <array>

#include "app/library/channel_subscription_cache.h"
#include "base/strings.h"
#include "core/translations.h"
#include "services/youtube/formatting.h"
#include "services/youtube/read.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

constexpr std::array<std::string_view, 4> PLACEHOLDERS = {"n/a", "na", "none", "unknown"};

const Record NONE = nullptr;

const Record& value_of(const Record& payload, std::string_view key) {
  const Record* value = find_value(payload, key);
  return value != nullptr ? *value : NONE;
}

bool thumbnail_missing(const Record& payload) { return !is_set(value_of(payload, "thumbnail")); }

/// The key fields, tested in this order; the first missing one decides.
bool needs_completion(const Record& payload) {
  return is_missing_favorite_value(value_of(payload, "duration")) ||
         is_missing_favorite_value(value_of(payload, "channel")) || thumbnail_missing(payload) ||
         !has_valid_channel_id(value_of(payload, "channel_id"));
}

/// A missing field takes the source's value under the same key, as it stands; a source without
/// the key writes the payload's own value back (none when it had none either).
void fill_from(Record& payload, const Record& source, const char* key) {
  if (const Record* value = find_value(source, key)) {
    payload[key] = *value;
  } else {
    payload[key] = value_of(payload, key);
  }
}

void fill_missing(Record& payload, const Record& source, const char* key) {
  if (is_missing_favorite_value(value_of(payload, key))) fill_from(payload, source, key);
}

/// A channel id is only ever replaced by a valid one.
void fill_channel_id(Record& payload, const Record& candidate) {
  if (!has_valid_channel_id(value_of(payload, "channel_id")) && has_valid_channel_id(candidate)) {
    payload["channel_id"] = candidate;
  }
}

void apply_player(Record& payload, const std::string& video_id, const std::optional<PlayingVideo>& player) {
  if (!player || player->video_id != video_id) return;
  if (is_missing_favorite_value(value_of(payload, "channel")) && !player->channel.empty()) {
    payload["channel"] = clean_display_text(player->channel);
  }
  if (is_missing_favorite_value(value_of(payload, "title")) && !player->title.empty()) {
    payload["title"] = clean_display_text(player->title);
  }
  if (is_missing_favorite_value(value_of(payload, "duration")) && player->duration_seconds &&
      *player->duration_seconds > 0) {
    payload["duration"] = services::format_duration(Record(*player->duration_seconds));
  }
}

void apply_api(Record& payload, const std::string& video_id, const FavoriteDetailSources& sources) {
  if (!sources.has_api_service || !sources.api_details || !sources.has_api_service()) return;
  const std::optional<Record> details = sources.api_details(video_id);
  if (!details || !details->is_object() || details->empty()) return;
  fill_missing(payload, *details, "title");
  fill_missing(payload, *details, "channel");
  fill_channel_id(payload, value_of(*details, "channel_id"));
  fill_missing(payload, *details, "duration");
  if (thumbnail_missing(payload)) fill_from(payload, *details, "thumbnail");
  fill_missing(payload, *details, "view_count_formatted");
  fill_missing(payload, *details, "publish_time_formatted");
}

void apply_extraction(Record& payload, const std::string& video_id, const FavoriteDetailSources& sources) {
  if (!sources.extract) return;
  const std::optional<std::string> url = favorite_extraction_url(payload, video_id);
  if (!url) return;
  const std::optional<Record> info = sources.extract(*url);
  if (!info || !info->is_object()) return;
  fill_missing(payload, *info, "title");
  fill_missing(payload, *info, "channel");
  const Record& channel_id = value_of(*info, "channel_id");
  fill_channel_id(payload, is_set(channel_id) ? channel_id : value_of(*info, "uploader_id"));
  // An extraction without a duration leaves the "not applicable" text, still missing.
  if (is_missing_favorite_value(value_of(payload, "duration"))) {
    payload["duration"] = services::format_duration(value_of(*info, "duration"));
  }
  if (thumbnail_missing(payload)) fill_from(payload, *info, "thumbnail");
}

/// Runs one source; an error inside it ends that source only, keeping what it wrote (nothing
/// is printed: a source that has nothing is ordinary).
template <class Step>
void run_step(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

bool is_missing_favorite_value(const Record& value) {
  if (value.is_null()) return true;
  const std::string text =
      trim_ascii(value.is_string() ? value.get_ref<const std::string&>() : to_text(value));
  if (text.empty()) return true;
  const std::string lower = ascii_lower(text);
  for (std::string_view placeholder : PLACEHOLDERS) {
    if (lower == placeholder) return true;
  }
  return text == _("not_applicable");
}

bool has_valid_channel_id(const Record& value) { return valid_youtube_channel_id(value).has_value(); }

std::optional<std::string> favorite_extraction_url(const Record& payload, const std::string& video_id) {
  const std::string url = get_string(payload, "url");
  const std::string scheme = ascii_lower(url.substr(0, 8));
  const bool web = scheme.rfind("https://", 0) == 0 || scheme.rfind("http://", 0) == 0;
  if (web && is_youtube_url(url)) return url;
  // Anything else could be read by yt-dlp as an option or a local file: the watch address of a
  // checked id only (which begins with the scheme, whatever the id).
  const std::string id = trim_ascii(video_id);
  if (is_probable_youtube_video_id(id)) return services::watch_url(id);
  return std::nullopt;
}

Record build_favorite_payload(const Record& item, const std::optional<PlayingVideo>& player,
                              const FavoriteDetailSources& sources) {
  Record payload = item.is_object() ? item : Record::object();
  const Record& id = value_of(payload, "id");
  if (!is_set(id)) return payload;
  const std::string video_id = id.is_string() ? id.get<std::string>() : to_text(id);
  run_step([&] { apply_player(payload, video_id, player); });
  if (!needs_completion(payload)) return payload;
  run_step([&] { apply_api(payload, video_id, sources); });
  if (needs_completion(payload)) run_step([&] { apply_extraction(payload, video_id, sources); });
  return clean_media_item_text(payload);
}

}  // namespace vt::app
