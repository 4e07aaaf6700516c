// SPDX-License-Identifier: MIT
#include "services/youtube/details.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/stdout_lines.h"
#include "core/translations.h"
#include "services/youtube/formatting.h"

namespace vt::services {

namespace {

/// A read that the API answered with an HTTP error.
struct ApiHttpFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// One object of a resource; an absent (or unusable) object reads as empty.
const Record& part_of(const Record& resource, std::string_view name) {
  // One shared empty object lives as long as the program, so the returned reference stays valid
  // and the record builders can look up fields without first checking that the part exists.
  static const Record empty = Record::object();
  const Record* value = find_value(resource, name);
  return value && value->is_object() ? *value : empty;
}

/// A value as the response gives it; none when absent.
Record raw(const Record& object, std::string_view key) {
  // The value is copied with its JSON type kept: a count sent as text stays text, and an explicit
  // null looks the same as an absent key.
  const Record* value = find_value(object, key);
  return value ? *value : Record(nullptr);
}

// The ids "a" and "b" become "a,b", the form the "id" parameter takes for a batch. The texts go in
// as given, with no escaping or removal of duplicates.
std::string join_ids(const std::vector<std::string>& ids) {
  std::string joined;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) joined += ',';
    joined += ids[i];
  }
  return joined;
}

}  // namespace

// A null clock is replaced by the system clock, because video_record dereferences clock_ without a
// check. A null service is kept and makes the lookups answer with an empty record.
YouTubeDetailsService::YouTubeDetailsService(std::shared_ptr<const ApiReadService> youtube_service,
                                             std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock) : system_clock()), youtube_service_(std::move(youtube_service)) {}

// A read already under way holds its own shared pointer, so the replaced object stays alive until
// that read is done with it.
void YouTubeDetailsService::set_youtube_service(std::shared_ptr<const ApiReadService> service) {
  std::lock_guard lock(service_mutex_);
  youtube_service_ = std::move(service);
}

// The pointer is copied under the lock. The caller then works on its copy with the mutex free, so
// a slow read does not block a swap.
std::shared_ptr<const ApiReadService> YouTubeDetailsService::youtube_service() const {
  std::lock_guard lock(service_mutex_);
  return youtube_service_;
}

BulkVideoDetails YouTubeDetailsService::get_videos(const std::vector<std::string>& video_ids) const {
  // The parts asked for must cover each object that video_record reads. A part dropped here raises
  // no error; its fields would just come out as null or as fallback texts.
  static const Kind kind{"videos", "contentDetails,statistics,snippet,liveStreamingDetails", "video",
                         &YouTubeDetailsService::video_record};
  return fetch_chunks(video_ids, kind);
}

BulkChannelDetails YouTubeDetailsService::get_channels(const std::vector<std::string>& channel_ids) const {
  static const Kind kind{"channels", "statistics", "channel", &YouTubeDetailsService::channel_record};
  return fetch_chunks(channel_ids, kind);
}

BulkPlaylistDetails YouTubeDetailsService::get_playlists(const std::vector<std::string>& playlist_ids) const {
  static const Kind kind{"playlists", "contentDetails", "playlist", &YouTubeDetailsService::playlist_record};
  return fetch_chunks(playlist_ids, kind);
}

// Shared loop behind the three public lookups. Chunks are read one after another, and a failure
// costs only the chunk it happened in.
Record YouTubeDetailsService::fetch_chunks(const std::vector<std::string>& identifiers,
                                           const Kind& kind) const {
  Record result = Record::object();
  if (!youtube_service() || identifiers.empty()) return result;
  // With 120 ids the chunks cover indexes 0 to 49, 50 to 99 and 100 to 119; the min below keeps
  // the last one inside the list.
  for (std::size_t start = 0; start < identifiers.size(); start += CHUNK_SIZE) {
    const auto first = identifiers.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last =
        identifiers.begin() + static_cast<std::ptrdiff_t>(std::min(start + CHUNK_SIZE, identifiers.size()));
    try {
      Record chunk = fetch_chunk(std::vector<std::string>(first, last), kind);
      // The first chunk with records is taken over whole and later ones are merged into it. An id
      // repeated in a later chunk overwrites the earlier record.
      if (result.empty()) {
        result = std::move(chunk);
      } else {
        for (auto& entry : chunk.items()) result[entry.key()] = std::move(entry.value());
      }
    } catch (const ApiHttpFailure& error) {
      // This handler has to come before the one for std::exception, the base of ApiHttpFailure, or
      // HTTP errors would be reported as general ones.
      print_line("API Error fetching bulk ", kind.label, " details: ", error.what());
    } catch (const std::exception& error) {
      print_line("General Error fetching bulk ", kind.label, " details: ", error.what());
    } catch (...) {
      print_line("General Error fetching bulk ", kind.label, " details: unknown failure");
    }
  }
  return result;
}

// Reads one chunk and gives all its records or throws; records built before a throw are lost with
// it. The caller keeps the size within CHUNK_SIZE.
Record YouTubeDetailsService::fetch_chunk(const std::vector<std::string>& chunk, const Kind& kind) const {
  // The service held now: a sign-out or a new sign-in during a long lookup takes effect here.
  const std::shared_ptr<const ApiReadService> service = youtube_service();
  // The check in fetch_chunks does not cover this: the service can be set to none between two
  // chunks. Each remaining chunk then ends here and is reported on its own line.
  if (!service) throw std::runtime_error("no YouTube Data API service");
  const ApiReadRequest request{std::string(kind.resource),
                               {{"part", std::string(kind.part)}, {"id", join_ids(chunk)}}};
  ApiReadResult answer = service->execute_read_request(request);
  if (answer.error) {
    if (answer.error->kind == ApiError::Kind::http) throw ApiHttpFailure(answer.error->description);
    throw std::runtime_error(answer.error->description);
  }
  if (!answer.response || !answer.response->is_object())
    throw std::runtime_error("response is not a JSON object");
  Record records = Record::object();
  const Record* items = find_value(*answer.response, "items");
  // No "items", or a null, counts as an answer without matches and gives an empty record, while
  // another type is a failure.
  if (items == nullptr || items->is_null()) return records;
  if (!items->is_array()) throw std::runtime_error("response items are not a list");
  // One record per id asked for at most: resources beyond the chunk's size, or for ids that
  // were not asked, are ignored.
  std::size_t taken = 0;
  for (const Record& resource : *items) {
    if (taken >= chunk.size()) break;
    const Record* id = find_value(resource, "id");
    if (id == nullptr || !id->is_string()) throw std::runtime_error("a resource without an id");
    const std::string& key = id->get_ref<const std::string&>();
    // Skipped resources do not count as taken. For a chunk of a and b, the items x, a, b, c store
    // a and b, and the loop stops at c.
    if (std::find(chunk.begin(), chunk.end(), key) == chunk.end()) continue;
    // The kind's member pointer selects the builder, so this loop serves videos, channels and
    // playlists alike.
    records[key] = (this->*kind.build)(resource);
    ++taken;
  }
  return records;
}

Record YouTubeDetailsService::video_record(const Record& resource) const {
  const Record& snippet = part_of(resource, "snippet");
  const Record& content = part_of(resource, "contentDetails");
  const Record& statistics = part_of(resource, "statistics");
  const Record& live = part_of(resource, "liveStreamingDetails");
  const Record duration = raw(content, "duration");
  const Record views = raw(statistics, "viewCount");
  const Record* live_status = find_value(snippet, "liveBroadcastContent");
  const Record viewers = raw(live, "concurrentViewers");

  Record record = Record::object();
  record["channel_id"] = raw(snippet, "channelId");
  record["channel_title"] = clean_api_text(raw(snippet, "channelTitle"), "");
  record["duration_raw"] = duration;
  record["duration_formatted"] = format_duration(duration);
  record["view_count_raw"] = views;
  record["view_count_formatted"] = format_view_count(views);
  record["publish_time_formatted"] = format_publish_time(raw(snippet, "publishedAt"), clock_->now());
  // The text "none" stands in only for an absent key; a null in the response is passed on as null.
  record["live_status"] = live_status ? *live_status : Record("none");
  record["active_live_chat_id"] = raw(live, "activeLiveChatId");
  // Without a viewer count the general live label is used. The field is filled for videos that are
  // not live too, so it does not show by itself that a stream is running.
  if (viewers.is_null()) {
    record["concurrent_viewers_formatted"] = _("live_now");
  } else {
    record["concurrent_viewers_formatted"] = format_live_viewers(viewers);
  }
  return record;
}

Record YouTubeDetailsService::channel_record(const Record& resource) const {
  const Record& statistics = part_of(resource, "statistics");
  const Record subscribers = raw(statistics, "subscriberCount");
  const Record videos = raw(statistics, "videoCount");
  Record record = Record::object();
  record["subscriber_count_raw"] = subscribers;
  // An absent count stays null in the raw field, and the formatter turns it into the "not
  // applicable" text.
  record["subscriber_count_formatted"] = format_subscriber_count(subscribers);
  record["video_count_raw"] = videos;
  // A count of videos, not of views: "12 videos", never "12 views".
  record["video_count_formatted"] = format_video_count(videos);
  return record;
}

Record YouTubeDetailsService::playlist_record(const Record& resource) const {
  const Record* count = find_value(part_of(resource, "contentDetails"), "itemCount");
  // A missing or null count becomes the number 0, so the raw field is not null for lack of a
  // count.
  const Record item_count = count && !count->is_null() ? *count : Record(0);
  Record record = Record::object();
  record["item_count_raw"] = item_count;
  // The type test comes first because get<double>() throws on a text. Zero, real or filled in
  // above, shows as "not applicable"; other counts are written out without shortening to thousands
  // or millions.
  const bool is_zero = item_count.is_number() && item_count.get<double>() == 0.0;
  record["item_count_formatted"] = is_zero ? _("not_applicable") : to_text(item_count);
  return record;
}

}  // namespace vt::services
