// SPDX-License-Identifier: MIT
#include "services/youtube/search_service.h"

#include <algorithm>
#include <utility>

#include "base/stdout_lines.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/youtube/channel_resolver.h"
#include "services/youtube/formatting.h"
#include "utils/media_navigation.h"

namespace vt::services {

namespace {

// Calling an empty std::function throws std::bad_function_call, so a provider that was not given
// becomes one that answers with an empty object. enrich can then call all three providers without
// testing them first.
DetailsProvider or_empty(DetailsProvider provider) {
  if (provider) return provider;
  return [](const std::vector<std::string>&) { return Record::object(); };
}

/// The value under `key` when the record has it (even empty or none), else `fallback`.
Record value_or(const Record& record, std::string_view key, Record fallback) {
  const Record* value = find_value(record, key);
  return value ? *value : std::move(fallback);
}

/// A value that is set and not an empty text.
bool non_empty(const Record* value) {
  // A missing key, a JSON null and "" all count as unset. Other values, such as 0 or an empty
  // array, count as set.
  return value && !value->is_null() && !(value->is_string() && value->get_ref<const std::string&>().empty());
}

// enrich looks ids up in the answer by key, so anything but a JSON object is refused here. The
// exception passes through enrich and search, so the whole page fails instead of showing rows with
// gaps.
Record lookup_map(const DetailsProvider& provider, const std::vector<std::string>& ids) {
  Record map = provider(ids);
  if (!map.is_object()) throw ApiReadFailure("a detail provider answered with no map");
  return map;
}

}  // namespace

// Both keys are written even with the default arguments, which give an empty array and a null
// token, so a reader of the page finds them without testing.
PageResult make_page(Record results, Record next_page_token) {
  return Record{{"results", std::move(results)}, {"nextPageToken", std::move(next_page_token)}};
}

// A null clock falls back to the system clock, because normalize_item dereferences clock_ without
// a check.
YouTubeSearchService::YouTubeSearchService(std::shared_ptr<const ApiReadService> youtube_service,
                                           DetailsProvider video_details, DetailsProvider channel_details,
                                           DetailsProvider playlist_details,
                                           std::shared_ptr<const Clock> clock)
    : youtube_service_(std::move(youtube_service)),
      video_details_(or_empty(std::move(video_details))),
      channel_details_(or_empty(std::move(channel_details))),
      playlist_details_(or_empty(std::move(playlist_details))),
      clock_(clock ? std::move(clock) : system_clock()) {}

// Replaces only the service that search reads with. The three detail providers stay as they were
// built, so whatever service they use has to be changed by their owner.
void YouTubeSearchService::set_youtube_service(std::shared_ptr<const ApiReadService> service) {
  youtube_service_.set(std::move(service));
}

// "live" maps to the same type as "videos" because the restriction to live streams travels in a
// separate parameter that search adds. "auto" asks for all three kinds at once; it arrives here
// when the query was not a link.
std::string YouTubeSearchService::api_type(const std::string& search_type) {
  if (search_type == "videos" || search_type == "live") return "video";
  if (search_type == "playlists") return "playlist";
  if (search_type == "channels") return "channel";
  if (search_type == "auto") return "video,playlist,channel";
  return search_type;
}

// Reads one page, turns each resource into a row, completes the rows through enrich and wraps them
// with the token of the next page. An exception from the read or from a provider ends the call
// without a page.
PageResult YouTubeSearchService::search(const std::string& query, const std::string& search_type,
                                        int num_to_fetch,
                                        const std::optional<std::string>& page_token) const {
  const std::string type = api_type(search_type);
  if (config::DEBUG_SEARCHER) {
    print_line("API Search: q='", query, "', type='", type, "', maxResults=", num_to_fetch, ", pageToken='",
               (page_token ? *page_token : std::string("None")), "'");
  }
  // search.list gives at most 50 results a page, so a larger wish is cut: 25 is sent as "25", 200
  // as "50".
  ApiReadRequest request{"search",
                         {{"part", "snippet"},
                          {"q", query},
                          {"type", type},
                          {"maxResults", std::to_string(std::min(num_to_fetch, 50))}}};
  add_page_token(request, page_token);
  // Tests search_type and not type, since "videos" and "live" have both become "video" by now. The
  // API accepts eventType only together with type "video", which holds for "live".
  if (search_type == "live") request.parameters.emplace_back("eventType", "live");

  const Record response = read_api(youtube_service_.get(), request);
  std::vector<Record> results;
  // The span refers to records it does not own, so response has to stay alive until the loop below
  // is done. The limit is the same one the request was sent with.
  const std::span<const Record> items = page_items(response, std::min(num_to_fetch, 50));
  results.reserve(items.size());
  for (const Record& item : items) {
    Record normalized = normalize_item(item);
    // Unusable resources are dropped and not replaced: 25 resources with two bad ids give 23 rows.
    // The page token still comes from the response, so paging goes on as usual.
    if (!normalized.is_null()) results.push_back(std::move(normalized));
  }
  enrich(results);
  Record list = Record::array();
  for (Record& result : results) list.push_back(std::move(result));
  return make_page(std::move(list), next_page_token_of(response));
}

// The resource's kind decides which id field is read and which address is built. The id is checked
// before it goes into the address, and a null return makes search leave the resource out.
Record YouTubeSearchService::normalize_item(const Record& item) const {
  const Record& identifier = object_of(item, "id");
  const Record& snippet = object_of(item, "snippet");
  const std::string kind = text_value(identifier, "kind");
  std::string type;
  std::string id;
  std::string url;
  if (kind == "youtube#video") {
    type = "video";
    id = text_value(identifier, "videoId");
    if (!is_api_id(id)) return nullptr;
    url = watch_url(id);
  } else if (kind == "youtube#playlist") {
    type = "playlist";
    id = text_value(identifier, "playlistId");
    if (!is_api_id(id)) return nullptr;
    url = playlist_url(id);
  } else if (kind == "youtube#channel") {
    type = "channel";
    id = text_value(identifier, "channelId");
    // A channel id goes into an address and a later request: it must pass the channel rule.
    if (!YouTubeChannelResolver::is_channel_id(id) || !is_api_channel_id(id)) return nullptr;
    url = channel_url(id);
  } else {
    return nullptr;
  }
  const std::string na = not_applicable_text();
  const Record* status = find_value(snippet, "liveBroadcastContent");
  Record result = Record::object();
  result["id"] = id;
  result["title"] = clean_api_text(raw_value(snippet, "title"), na);
  result["url"] = url;
  result["type"] = type;
  result["channel"] = clean_api_text(raw_value(snippet, "channelTitle"), na);
  result["channel_id"] = raw_value(snippet, "channelId");
  result["thumbnail"] = thumbnail_url(snippet, "default");
  result["description"] = clean_api_text(raw_value(snippet, "description"), na);
  result["live_status"] = status ? *status : Record("none");
  // The search snippet carries neither duration nor view count, so both start as the "not
  // applicable" text. enrich replaces them for videos; channel and playlist rows keep them.
  result["duration"] = na;
  result["view_count_formatted"] = na;
  result["publish_time_formatted"] = format_publish_time(raw_value(snippet, "publishedAt"), clock_->now());
  return result;
}

// Works in three steps: collect the ids by type, ask the providers, then fill the rows. All
// lookups finish before the first row changes, so a failing provider leaves the rows untouched.
// The order of the rows is kept.
void YouTubeSearchService::enrich(std::vector<Record>& results) const {
  std::vector<std::string> video_ids;
  std::vector<std::string> channel_ids;
  std::vector<std::string> playlist_ids;
  for (const Record& result : results) {
    const std::string type = get_string(result, "type");
    const std::string id = get_string(result, "id");
    if (type == "video") video_ids.push_back(id);
    if (type == "channel") channel_ids.push_back(id);
    if (type == "playlist") playlist_ids.push_back(id);
  }
  const Record videos = lookup_map(video_details_, video_ids);
  const Record channels = lookup_map(channel_details_, channel_ids);
  const Record playlists = lookup_map(playlist_details_, playlist_ids);

  // Stands in when a provider has no object for an id, so that the lookups below take their
  // fallbacks. It is static so that the reference details binds to stays valid.
  static const Record empty = Record::object();
  const std::string na = not_applicable_text();
  for (Record& result : results) {
    const std::string type = get_string(result, "type");
    const std::string id = get_string(result, "id");
    // A row of some other type would be looked up among the playlists, but no branch below would
    // then write to it.
    const Record& map = type == "video" ? videos : type == "channel" ? channels : playlists;
    const Record* found = find_value(map, id);
    const Record& details = found && found->is_object() ? *found : empty;
    if (type == "video") {
      if (!non_empty(find_value(result, "channel_id")))
        result["channel_id"] = raw_value(details, "channel_id");
      const Record* channel = find_value(result, "channel");
      // normalize_item stores the "not applicable" text for a missing channel name, so that text
      // counts as missing here, just like an empty one. A name the search did deliver is kept.
      if (!non_empty(channel) || (channel->is_string() && channel->get<std::string>() == na)) {
        if (const Record* title = find_value(details, "channel_title"); non_empty(title))
          result["channel"] = *title;
      }
      // The bulk details win over the search snippet, and "none" is the last resort. A row that
      // the search marked "live" but whose details say "none" becomes "none" and gets its ordinary
      // duration and view count.
      result["live_status"] = value_or(details, "live_status", value_or(result, "live_status", "none"));
      result["active_live_chat_id"] = raw_value(details, "active_live_chat_id");
      // The details may hold a null status, which value_or passes on. Testing is_string first
      // keeps get<std::string> from throwing, and such a row is treated as not live.
      if (result["live_status"].is_string() && result["live_status"].get<std::string>() == "live") {
        result["duration"] = _("live_now");
        // For a live video the view count field holds the current viewers, or the "live now" text
        // when the details have no such key.
        result["view_count_formatted"] = value_or(details, "concurrent_viewers_formatted", _("live_now"));
      } else {
        result["duration"] = value_or(details, "duration_formatted", na);
        result["view_count_formatted"] = value_or(details, "view_count_formatted", na);
      }
    } else if (type == "channel") {
      // The row uses its own key for the channel's video count: "video_count_formatted" in the
      // details becomes "channel_video_count_formatted" here.
      result["subscriber_count_formatted"] = value_or(details, "subscriber_count_formatted", na);
      result["channel_video_count_formatted"] = value_or(details, "video_count_formatted", na);
    } else if (type == "playlist") {
      result["item_count_formatted"] = value_or(details, "item_count_formatted", na);
    }
  }
}

// Gives one row per entry, or a single row for the item itself when there are no entries. An empty
// package or one that is no object gives no rows. The executor returns these rows without calling
// enrich, so each field has to be filled from the package here.
std::vector<Record> YouTubeSearchService::normalize_direct_package(const Record& package,
                                                                   const std::string& query) {
  std::vector<Record> out;
  if (!package.is_object() || package.empty()) return out;
  const std::string na = not_applicable_text();
  const Record* entries = find_value(package, "entries");
  // A missing, empty or non-array "entries" falls through to the single row, so a package with an
  // empty list still yields a row for itself.
  if (entries && entries->is_array() && !entries->empty()) {
    const std::string package_channel = clean_api_text(raw_value(package, "channel_title"), na);
    for (const Record& entry : *entries) {
      Record record = Record::object();
      record["id"] = raw_value(entry, "id");
      record["title"] = clean_api_text(raw_value(entry, "title"), na);
      const Record type = raw_value(entry, "type");
      const bool is_video = type.is_string() && type.get<std::string>() == "video";
      // An entry's own address comes first. Without one, a video gets a watch address built from
      // its id, and another type gets the link that was looked up.
      record["url"] =
          value_or(entry, "url", is_video ? Record(watch_url(get_string(entry, "id"))) : Record(query));
      record["type"] = type;
      record["channel"] = clean_api_text(raw_value(entry, "channel"), package_channel);
      const Record* channel_id = find_value(entry, "channel_id");
      // An entry without its own channel id takes that of the package, as its channel name does
      // above.
      record["channel_id"] = non_empty(channel_id) ? *channel_id : raw_value(package, "channel_id");
      record["thumbnail"] = raw_value(entry, "thumbnail");
      for (const char* key : {"duration", "view_count_formatted", "publish_time_formatted"})
        record[key] = value_or(entry, key, na);
      record["description"] = clean_api_text(raw_value(entry, "description"), na);
      record["live_status"] = value_or(entry, "live_status", "none");
      record["active_live_chat_id"] = raw_value(entry, "active_live_chat_id");
      out.push_back(std::move(record));
    }
    return out;
  }
  Record record = Record::object();
  record["id"] = raw_value(package, "id");
  record["title"] = clean_api_text(raw_value(package, "title"), na);
  const Record type = value_or(package, "item_type", "video");
  // The item's whole address, as a search row carries it, whatever reference led to the item (a
  // link typed without its scheme, a handle, a /c/ name): the row is downloaded, copied and
  // opened by it.
  const std::string address = build_youtube_item_url(Record{{"id", record["id"]}, {"type", type}});
  // If no address can be built from id and type, the package's "original_query_url" is used, and
  // the query itself if that key is missing.
  record["url"] = address.empty() ? value_or(package, "original_query_url", query) : Record(address);
  record["type"] = type;
  const Record* channel = find_value(package, "channel");
  record["channel"] = non_empty(channel) ? clean_api_text(*channel, na)
                                         : clean_api_text(raw_value(package, "channel_title"), na);
  record["channel_id"] = raw_value(package, "channel_id");
  record["thumbnail"] = raw_value(package, "thumbnail");
  for (const char* key : {"duration", "view_count_formatted", "publish_time_formatted"})
    record[key] = value_or(package, key, na);
  record["description"] = clean_api_text(raw_value(package, "description"), na);
  record["live_status"] = value_or(package, "live_status", "none");
  record["active_live_chat_id"] = raw_value(package, "active_live_chat_id");
  // These three counts are written whatever the item's type, so a video row carries them as "not
  // applicable". enrich differs here: it adds each count only to rows of the matching type.
  record["item_count_formatted"] = value_or(package, "item_count_formatted", na);
  record["subscriber_count_formatted"] = value_or(package, "subscriber_count_formatted", na);
  record["channel_video_count_formatted"] = value_or(package, "video_count_formatted", na);
  out.push_back(std::move(record));
  return out;
}

}  // namespace vt::services
