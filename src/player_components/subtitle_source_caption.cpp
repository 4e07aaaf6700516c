// SPDX-License-Identifier: MIT
// The item's original automatic caption: libmpv's yt-dlp hook keeps the metadata of its run, and
// the caption whose language key ends with "-orig" is added to libmpv as an external track (not
// selected), so reading can use it when the video carries no subtitle stream of its own.
#include <algorithm>
#include <map>
#include <utility>

#include "base/json.h"
#include "core/translations.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "player_components/subtitle_manager.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"
#include "utils/url_codec.h"

namespace vt::player {

namespace {

constexpr std::size_t MAX_METADATA_CHARACTERS = 10'000'000;
constexpr const char* YTDL_RESULT_PROPERTY = "user-data/mpv/ytdl/json-subprocess-result";

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

bool SubtitleManager::safe_caption_url(std::string_view url) {
  try {
    const auto split = url::split_url(url);
    if (!split || split->scheme != "https") return false;
    std::string host = split->netloc;
    if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (const auto colon = host.find(':'); colon != std::string::npos) host = host.substr(0, colon);
    host = unicode::casefold(host);
    const std::string domain(YOUTUBE_MAIN_DOMAIN);
    return host == domain || ends_with(host, "." + domain);
  } catch (...) {
    return false;
  }
}

std::optional<SubtitleManager::OriginalCaption> SubtitleManager::original_caption_from_ytdl_result(
    const MpvValue& result) {
  if (!result.is_object()) return std::nullopt;
  const auto out = result.find("stdout");
  if (out == result.end() || !out->is_string()) return std::nullopt;
  const std::string& text = out->get_ref<const std::string&>();
  if (text.empty() || text.size() > MAX_METADATA_CHARACTERS) return std::nullopt;
  const Record metadata = Record::parse(text, nullptr, false);
  if (!metadata.is_object()) return std::nullopt;
  const auto found = metadata.find("automatic_captions");
  if (found == metadata.end() || found->is_null()) return std::nullopt;
  if (!found->is_object()) return std::nullopt;
  // Language keys in code-point order (the byte order of their UTF-8 text).
  std::map<std::string, Record> by_key;
  for (const auto& item : found->items()) by_key.emplace(item.key(), item.value());
  for (const auto& [key, formats] : by_key) {
    if (!ends_with(unicode::casefold(key), "-orig") || !formats.is_array()) continue;
    const Record* chosen = nullptr;
    for (const char* ext : {"vtt", "srt", "ttml"}) {
      for (const Record& entry : formats) {
        if (entry.is_object() && entry.value("ext", Record()) == Record(ext)) {
          chosen = &entry;
          break;
        }
      }
      if (chosen != nullptr) break;
    }
    if (chosen == nullptr) continue;
    const Record url = chosen->value("url", Record());
    if (!url.is_string() || !safe_caption_url(url.get<std::string>())) continue;
    const Record name = chosen->value("name", Record());
    const std::string title = track_display_text(name.is_null()     ? key
                                                 : name.is_string() ? name.get<std::string>()
                                                                    : to_text(name));
    return OriginalCaption{url.get<std::string>(), title, key};
  }
  return std::nullopt;
}

bool SubtitleManager::queue_original_auto_caption() {
  const auto core = player.state.core();
  if (source_caption_queued_ || !core) return source_caption_queued_;
  std::optional<OriginalCaption> caption;
  try {
    caption = original_caption_from_ytdl_result(core->get_property(YTDL_RESULT_PROPERTY));
  } catch (const std::exception& error) {
    // No hook result yet is the common case; anything else is worth a debug line.
    if (debug_player_enabled() && dynamic_cast<const MpvError*>(&error) == nullptr)
      debug_line(std::string("Could not inspect automatic captions: ") + error.what());
  }
  if (!caption) return false;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = session_.generation;
  }
  source_caption_queued_ = true;
  try {
    source_caption_future_ = core->command_async(
        {std::string("sub-add"), caption->url, std::string("auto"), caption->title, caption->language},
        [self = player.self_ref, this, generation](const std::optional<MpvError>& error, const MpvValue&) {
          std::optional<std::string> failure;
          if (error) failure = error->what();
          PlayerCore::post_if_available(self, [this, generation, failure](PlayerCore&) {
            finish_original_caption_add(generation, failure);
          });
        });
    return true;
  } catch (const std::exception& error) {
    source_caption_queued_ = false;
    if (debug_player_enabled())
      debug_line(std::string("Could not queue original automatic caption: ") + error.what());
    return false;
  }
}

void SubtitleManager::finish_original_caption_add(std::uint64_t generation,
                                                  const std::optional<std::string>& error) {
  {
    std::lock_guard lock(mutex_);
    if (generation != session_.generation) return;
  }
  source_caption_queued_ = false;
  source_caption_future_.reset();
  bool enable = false;
  {
    std::lock_guard lock(mutex_);
    if (error || !window_available()) {
      enable_when_source_ready_ = false;
    } else {
      enable = enable_when_source_ready_;
      enable_when_source_ready_ = false;
    }
  }
  if (error || !window_available()) {
    if (error && debug_player_enabled()) debug_line("Could not add original automatic caption: " + *error);
    return;
  }
  if (enable) {
    {
      std::lock_guard lock(mutex_);
      reading_enabled_ = true;
    }
    new_session(SubtitlePhase::Discovering);
    save_preference();
    say(_("subtitle_reading_on"));
  }
  if (!subtitle_reading_enabled()) {
    (void)refresh_catalog();
    return;
  }
  if (activate_preferred_if_available()) return;
  {
    std::lock_guard lock(mutex_);
    session_.phase = SubtitlePhase::Discovering;
    retry_index_ = 0;
  }
  schedule_retry();
}

void SubtitleManager::cancel_source_caption() {
  const std::optional<std::uint64_t> handle = std::exchange(source_caption_future_, std::nullopt);
  if (!handle) return;
  try {
    if (const auto core = player.state.core()) core->abort_async(*handle);
  } catch (...) {
  }
}

}  // namespace vt::player
