// SPDX-License-Identifier: MIT
#include "services/youtube/item_details.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/translations.h"
#include "services/youtube/channel_resolver.h"
#include "services/youtube/formatting.h"

namespace vt::services {

namespace {

/// The id a request may carry for this kind of item.
bool is_requestable_id(const std::string& item_type, const std::string& id) {
  // A channel id has to pass both tests, an id of another kind only the general one. The type is
  // not checked here: an unknown type would fall through to is_api_id, which is why get tests
  // known_type first.
  if (item_type == "channel") return YouTubeChannelResolver::is_channel_id(id) && is_api_channel_id(id);
  return is_api_id(id);
}

// The maxResults text of a request: 250 gives "50", 20 gives "20". There is no lower bound, so
// callers must have turned away zero and negative limits, as load_playlist and load_channel do
// before they build their paged request.
std::string page_size(int max_results) {
  return std::to_string(std::min(max_results, YouTubeItemDetailsService::PAGE_LIMIT));
}

}  // namespace

YouTubeItemDetailsService::YouTubeItemDetailsService(std::shared_ptr<const ApiReadService> youtube_service,
                                                     BulkVideoDetailsProvider bulk_video_details,
                                                     std::shared_ptr<const Clock> clock)
    : youtube_service_(std::move(youtube_service)),
      bulk_video_details_(bulk_video_details ? std::move(bulk_video_details)
                                             : BulkVideoDetailsProvider([](const std::vector<std::string>&) {
                                                 return Record::object();
                                               })),
      clock_(clock ? std::move(clock) : system_clock()) {}

// Reads take the service from the slot each time and never keep it, so a change made during a load
// applies from its next read on.
void YouTubeItemDetailsService::set_youtube_service(std::shared_ptr<const ApiReadService> service) {
  youtube_service_.set(std::move(service));
}

// Goes through the held clock and not the one-argument format_publish_time, so a clock passed to
// the constructor decides what "today" means for every age in a package.
std::string YouTubeItemDetailsService::publish_time(const Record& value) const {
  return format_publish_time(value, clock_->now());
}

// The four common keys are set before any check, so every early return has the same shape and the
// loaders can rely on "entries" being an array. Key order is insertion order, so the fields added
// by a loader follow them. max_results has no effect on a video.
ItemDetails YouTubeItemDetailsService::get(const std::string& actual_id, const std::string& item_type,
                                           const std::string& original_value, int max_results) const {
  ItemDetails package = Record::object();
  package["original_query_url"] = original_value;
  package["item_type"] = item_type;
  package["id"] = actual_id;
  package["entries"] = Record::array();
  // This test does not hold on to the service: each loader fetches it from the slot again for
  // every read.
  if (!youtube_service_.get()) return package;
  const bool known_type = item_type == "video" || item_type == "playlist" || item_type == "channel";
  // An id outside the alphabet never reaches a request: it is simply not found.
  if (!known_type || !is_requestable_id(item_type, actual_id)) return package;
  if (item_type == "video") {
    load_video(package, actual_id);
  } else if (item_type == "playlist") {
    load_playlist(package, actual_id, max_results);
  } else {
    load_channel(package, actual_id, max_results);
  }
  return package;
}

// Needs a single read and no paging. The values are put both on the package and into one entry, so
// "entries" holds the video itself. When the response has no items, the package stays as get built
// it.
void YouTubeItemDetailsService::load_video(ItemDetails& package, const std::string& video_id) const {
  ApiReadRequest request;
  request.resource = "videos";
  request.parameters.emplace_back("part", "snippet,contentDetails,statistics,liveStreamingDetails");
  request.parameters.emplace_back("id", video_id);
  const Record response = read_api(youtube_service_.get(), request);
  const Record* items = find_value(response, "items");
  // The order of the tests matters: front() may only be called on an array that has an element.
  if (!items || !items->is_array() || items->empty()) return;
  const Record& item = items->front();
  const Record& snippet = object_of(item, "snippet");
  const Record& content = object_of(item, "contentDetails");
  const Record& statistics = object_of(item, "statistics");
  const Record& live = object_of(item, "liveStreamingDetails");

  const Record* status = find_value(snippet, "liveBroadcastContent");
  // An absent or null status becomes "none", so the package never carries a null live_status.
  const Record live_status = status && !status->is_null() ? *status : Record("none");
  // Only the exact text "live" counts; "upcoming" and "none" take the ordinary view count and
  // duration. The type test comes first because get<std::string>() needs a string value.
  const bool is_live = live_status.is_string() && live_status.get<std::string>() == "live";
  const Record viewers = raw_value(live, "concurrentViewers");

  std::string view_count;
  // Status "live" with a watcher count shows the watchers, "live" without one shows the "live_now"
  // text, and any other status shows the total views, even if a watcher count was sent.
  if (is_live && !viewers.is_null()) {
    view_count = format_live_viewers(viewers);
  } else if (is_live) {
    view_count = _("live_now");
  } else {
    view_count = format_view_count(raw_value(statistics, "viewCount"));
  }

  Record fields = Record::object();
  fields["title"] = cleaned_api_field(snippet, "title");
  fields["channel"] = cleaned_api_field(snippet, "channelTitle");
  // An id field never carries display text: a missing channel id stays empty.
  fields["channel_id"] = text_value(snippet, "channelId");
  fields["description"] = cleaned_api_field(snippet, "description");
  fields["thumbnail"] = thumbnail_url(snippet, "medium");
  // While a stream is live, the duration the API sent is ignored.
  fields["duration"] = is_live ? _("live_now") : format_duration(raw_value(content, "duration"));
  fields["view_count_formatted"] = view_count;
  fields["publish_time_formatted"] = publish_time(raw_value(snippet, "publishedAt"));
  fields["live_status"] = live_status;
  fields["active_live_chat_id"] = raw_value(live, "activeLiveChatId");
  for (const auto& [key, value] : fields.items()) package[key] = value;

  Record entry = Record::object();
  entry["id"] = video_id;
  entry["title"] = fields["title"];
  entry["type"] = "video";
  entry["url"] = watch_url(video_id);
  // The size must match the list: too large a number would leave null pointers at the end, which
  // the loop below would use as keys.
  static constexpr std::array<const char*, 9> COPIED{
      "channel",     "channel_id",           "thumbnail",
      "duration",    "view_count_formatted", "publish_time_formatted",
      "description", "live_status",          "active_live_chat_id"};
  // Each key must have been set in fields above. Indexing with an unknown key would not fail but
  // add a null, and the entry would silently carry it.
  for (const char* key : COPIED) entry[key] = fields[key];
  package["entries"].push_back(std::move(entry));
}

// Makes one lookup for the whole vector, then matches records to entries by id, so the order of
// the details does not matter and a repeated id is filled in each time.
void YouTubeItemDetailsService::enrich_videos(std::vector<Record>& entries) const {
  std::vector<std::string> ids;
  ids.reserve(entries.size());
  for (const Record& entry : entries) ids.push_back(get_string(entry, "id"));
  // Runs even when the vector is empty, for instance after a page whose elements were all skipped,
  // so a provider has to accept an empty list.
  const BulkVideoDetails details = bulk_video_details_(ids);
  if (!details.is_object()) throw ApiReadFailure("bulk video details are not a map");
  for (Record& entry : entries) {
    const Record* record = find_value(details, get_string(entry, "id"));
    // Without a usable record the entry is left untouched, placeholders included.
    if (!record || !record->is_object() || record->empty()) continue;
    const Record* duration = find_value(*record, "duration_formatted");
    // Once a record exists it decides: if it lacks the duration or the views, the "not_applicable"
    // text replaces whatever the entry held.
    entry["duration"] = duration ? *duration : Record(not_applicable_text());
    const Record* views = find_value(*record, "view_count_formatted");
    entry["view_count_formatted"] = views ? *views : Record(not_applicable_text());
    // The publish time is treated more gently than the other two: a record without it leaves the
    // entry's own age in place, and the "not_applicable" text is used only when neither has one.
    if (const Record* published = find_value(*record, "publish_time_formatted")) {
      entry["publish_time_formatted"] = *published;
    } else if (!find_value(entry, "publish_time_formatted")) {
      entry["publish_time_formatted"] = not_applicable_text();
    }
  }
}

void YouTubeItemDetailsService::load_pages(ItemDetails& package, ApiReadRequest first, int max_results,
                                           const std::function<Record(const Record& element)>& entry_of,
                                           bool sort_by_position) const {
  auto read = [this](const ApiReadRequest& request) {
    // The service held now: a sign-out between pages ends the load with a failure.
    return read_api(youtube_service_.get(), request);
  };
  // Handles one page from start to end: build the entries, complete them, sort if asked, append.
  // Details are therefore looked up once per page and not once per video.
  auto on_page = [&](const Record& response) {
    std::vector<Record> page;
    for (const Record& item : page_items(response, std::min(max_results, PAGE_LIMIT))) {
      Record entry = entry_of(item);
      // Skipped elements do not count towards max_results, since the limit is compared with the
      // entries actually kept.
      if (!entry.is_null()) page.push_back(std::move(entry));
    }
    enrich_videos(page);
    if (sort_by_position) {
      // Sorts within this page only; the order of the pages stays as read. Positions 2, 0, 1
      // become 0, 1, 2, and equal positions keep their order in the response.
      std::stable_sort(page.begin(), page.end(), [](const Record& a, const Record& b) {
        return get_int(a, "position") < get_int(b, "position");
      });
    }
    Record& entries = package["entries"];
    for (Record& entry : page) entries.push_back(std::move(entry));
    // True asks for another page. With a limit of 250 and full pages of 50, the fifth page makes
    // 250 < 250 false and reading ends. The cast keeps the comparison signed.
    return static_cast<long long>(entries.size()) < max_results;
  };
  const std::string listing = get_string(package, "item_type") + " " + get_string(package, "id");
  // The key is added only in this case and is never set to false, so its absence means the listing
  // was not cut short.
  if (read_pages(read, std::move(first), on_page, listing).cut_short())
    package[ENTRIES_INCOMPLETE_KEY] = true;
}

void YouTubeItemDetailsService::load_playlist(ItemDetails& package, const std::string& playlist_id,
                                              int max_results) const {
  const Record response = read_api(youtube_service_.get(),
                                   {"playlists", {{"part", "snippet,contentDetails"}, {"id", playlist_id}}});
  if (const Record* items = find_value(response, "items"); items && items->is_array() && !items->empty()) {
    const Record& snippet = object_of(items->front(), "snippet");
    // The count is shown as plain digits, not scaled like a channel's video count, and a count of
    // 0 is a real value: only a missing or null one becomes "not_applicable".
    const Record* count = find_value(object_of(items->front(), "contentDetails"), "itemCount");
    package["title"] = cleaned_api_field(snippet, "title");
    package["channel_title"] = cleaned_api_field(snippet, "channelTitle");
    package["channel_id"] = text_value(snippet, "channelId");
    package["publish_time_formatted"] = publish_time(raw_value(snippet, "publishedAt"));
    package["item_count_formatted"] = count && !count->is_null() ? to_text(*count) : not_applicable_text();
  }
  // A limit of zero or less gives the playlist's own fields with no videos.
  if (max_results <= 0) return;
  // Read after the block above so that it picks up the title just stored.
  const std::string channel_fallback = get_string(package, "channel_title", not_applicable_text());
  auto entry_of = [&](const Record& element) -> Record {
    // The video id comes from contentDetails; the element's own "id" names its place in the
    // playlist and is kept apart as playlist_item_id.
    const std::string video_id = text_value(object_of(element, "contentDetails"), "videoId");
    if (!is_api_id(video_id)) return nullptr;
    const Record& snippet = object_of(element, "snippet");
    Record entry = Record::object();
    entry["id"] = video_id;
    entry["playlist_item_id"] = raw_value(element, "id");
    entry["title"] = cleaned_api_field(snippet, "title");
    entry["type"] = "video";
    entry["url"] = watch_url(video_id);
    // The uploader's name, which can differ from the playlist's channel; that channel's title
    // steps in when no uploader is named.
    entry["channel"] = clean_api_text(raw_value(snippet, "videoOwnerChannelTitle"), channel_fallback);
    entry["channel_id"] = raw_value(snippet, "videoOwnerChannelId");
    entry["thumbnail"] = thumbnail_url(snippet, "medium");
    entry["description"] = cleaned_api_field(snippet, "description");
    // Placeholders, as this listing carries neither value; enrich_videos replaces them for videos
    // with bulk details.
    entry["duration"] = not_applicable_text();
    entry["view_count_formatted"] = not_applicable_text();
    // For a playlist element this is the time it was added to the list, so it stands only until
    // the bulk details supply the video's own publish time.
    entry["publish_time_formatted"] = publish_time(raw_value(snippet, "publishedAt"));
    const Record position = raw_value(snippet, "position");
    // Anything but an integer is stored as null, so the sort in load_pages never meets a text.
    entry["position"] = position.is_number_integer() ? position : Record(nullptr);
    return entry;
  };
  load_pages(package,
             {"playlistItems",
              {{"part", "snippet,contentDetails"},
               {"playlistId", playlist_id},
               {"maxResults", page_size(max_results)}}},
             max_results, entry_of, true);
}

void YouTubeItemDetailsService::load_channel(ItemDetails& package, const std::string& channel_id,
                                             int max_results) const {
  const Record response =
      read_api(youtube_service_.get(), {"channels", {{"part", "snippet,statistics"}, {"id", channel_id}}});
  if (const Record* items = find_value(response, "items"); items && items->is_array() && !items->empty()) {
    const Record& item = items->front();
    const Record& snippet = object_of(item, "snippet");
    const Record& statistics = object_of(item, "statistics");
    const std::string record_id = text_value(item, "id");
    Record fields = Record::object();
    // Only an id of the id alphabet replaces the requested one: later requests carry it.
    fields["id"] = is_api_channel_id(record_id) ? record_id : channel_id;
    fields["title"] = cleaned_api_field(snippet, "title");
    fields["description"] = cleaned_api_field(snippet, "description");
    fields["thumbnail"] = thumbnail_url(snippet, "medium");
    fields["publish_time_formatted"] = publish_time(raw_value(snippet, "publishedAt"));
    fields["subscriber_count_formatted"] = format_subscriber_count(raw_value(statistics, "subscriberCount"));
    // A count of videos, not of views: "12 videos", as the channel rows of a search read.
    fields["video_count_formatted"] = format_video_count(raw_value(statistics, "videoCount"));
    // "id" already exists in the package, so its value is replaced while its place among the first
    // keys stays.
    for (const auto& [key, value] : fields.items()) package[key] = value;
  }
  if (max_results <= 0) return;
  // Title and owner id are read back from the package after the copy above. If no channel record
  // came, they are the "not_applicable" text and the requested id.
  const std::string channel_title = get_string(package, "title", not_applicable_text());
  const std::string owner_id = get_string(package, "id", channel_id);
  auto entry_of = [&](const Record& element) -> Record {
    // In a search result "id" is an object, and the video id sits inside it, unlike in a playlist
    // element.
    const std::string video_id = text_value(object_of(element, "id"), "videoId");
    if (!is_api_id(video_id)) return nullptr;
    const Record& snippet = object_of(element, "snippet");
    Record entry = Record::object();
    entry["id"] = video_id;
    entry["title"] = cleaned_api_field(snippet, "title");
    entry["type"] = "video";
    entry["url"] = watch_url(video_id);
    // Name and id come from the package and not from each snippet, so all rows of the channel
    // agree.
    entry["channel"] = channel_title;
    entry["channel_id"] = owner_id;
    entry["thumbnail"] = thumbnail_url(snippet, "medium");
    entry["description"] = cleaned_api_field(snippet, "description");
    entry["duration"] = not_applicable_text();
    entry["view_count_formatted"] = not_applicable_text();
    entry["publish_time_formatted"] = publish_time(raw_value(snippet, "publishedAt"));
    return entry;
  };
  // No sort by position here: search entries have none, and the requested order by date is kept as
  // the server sends it.
  load_pages(package,
             {"search",
              {{"part", "snippet"},
               {"channelId", channel_id},
               {"type", "video"},
               {"order", "date"},
               {"maxResults", page_size(max_results)}}},
             max_results, entry_of, false);
}

}  // namespace vt::services
