// SPDX-License-Identifier: MIT
#include "services/youtube/library.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/stdout_lines.h"
#include "base/utf8.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/youtube/action_result.h"
#include "services/youtube/formatting.h"

namespace vt::services {
namespace {

// Fetches one page of the account's YouTube library and reshapes each API resource into a flat row
// record. The two public page calls pass the sign-in gate first, check their arguments next, and
// do the network work inside a wrapper that turns exceptions into error pages. A body reads the
// API, keeps the resources whose id passes the check, and then fills counts and durations from one
// bulk lookup keyed by row id. The replaceable service slot is the one member that changes after
// construction.
PageResult success_page(Record results, Record next_page_token) {
  PageResult page = make_page(std::move(results), std::move(next_page_token));
  page["error"] = nullptr;
  return page;
}

/// A provider's answer, which must be a map of id to details.
Record details_map(const DetailsProvider& provider, const std::vector<std::string>& ids) {
  // Without a provider the answer is an empty map, so the rows keep their placeholder texts. An
  // answer that is not a map throws instead, and the guarded wrapper then gives up the whole page,
  // rows already built included.
  Record map = provider ? provider(ids) : Record::object();
  if (!map.is_object()) throw ApiReadFailure("a details lookup answered with no map");
  return map;
}

/// "itemCount" as plain digits when it is a count above zero (the API sends a number; a
/// text of digits serves too); none otherwise.
std::optional<std::string> item_count_text(const Record& count) {
  // A fractional JSON number such as 3.0 matches neither test, nor the string branch below, and so
  // counts as none.
  if (count.is_number_unsigned() || count.is_number_integer()) {
    const long long value = count.get<long long>();
    if (value > 0) return std::to_string(value);
    return std::nullopt;
  }
  if (count.is_string()) {
    const std::string& text = count.get_ref<const std::string&>();
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12" gives "12" and "007" gives "7", while "12 " stops
    // before the blank and gives none. A number too large for long long sets the error and gives
    // none as well.
    if (error == std::errc() && end == text.data() + text.size() && value > 0) return std::to_string(value);
  }
  return std::nullopt;
}

}  // namespace

// A missing speak callback becomes one that does nothing, so speak_ can be called without a test.
// The validator and the two detail providers may stay empty and are tested where they are used.
YouTubeLibraryService::YouTubeLibraryService(LibraryServiceContext context)
    : youtube_service_(std::move(context.youtube_service)),
      speak_(context.speak ? std::move(context.speak) : SpeakCallback([](const std::string&) {})),
      session_validator_(std::move(context.session_validator)),
      bulk_video_details_(std::move(context.bulk_video_details)),
      bulk_channel_details_(std::move(context.bulk_channel_details)) {}

LibraryServiceFactory YouTubeLibraryService::factory() {
  // The lambda captures nothing, so it can be kept and called at any time; each call builds a
  // separate service from the context it is given.
  return [](LibraryServiceContext context) {
    return std::make_unique<YouTubeLibraryService>(std::move(context));
  };
}

void YouTubeLibraryService::set_youtube_service(std::shared_ptr<const ApiReadService> service) {
  youtube_service_.set(std::move(service));
}

int YouTubeLibraryService::page_size(int max_results) {
  // Zero has to be tested before the clamp, which would turn it into 1. A request for 80 becomes
  // 50 and -5 becomes 1.
  if (max_results == 0) return config::LIBRARY_RESULTS_PER_PAGE;
  return std::clamp(max_results, 1, 50);
}

PageResult YouTubeLibraryService::error_page(const std::string& reason) {
  PageResult page = make_page();
  page["error"] = reason;
  return page;
}

std::optional<PageResult> YouTubeLibraryService::sign_in_gate() {
  // Without a validator the check is skipped and the slot alone decides. The spoken prompt belongs
  // to a refused session; an empty slot returns the same error code silently.
  if (session_validator_ && !session_validator_()) {
    speak_(_("library_login_required"));
    return error_page("login_required");
  }
  // The check above hands the current service over before it says yes.
  if (!youtube_service_.get()) return error_page("login_required");
  return std::nullopt;
}

// Runs the body at once on the calling thread, which is why callers may pass lambdas that capture
// their locals by reference. The handlers ask for the current failure's text and kind, so those
// calls must stay inside the catch blocks, where an exception is being handled.
PageResult YouTubeLibraryService::guarded(const char* operation, const std::string& target,
                                          const std::function<PageResult()>& body) const {
  try {
    return body();
  } catch (const ApiHttpError& error) {
    print_line("YouTube library error in ", operation, " for '", target, "': ", current_failure_text());
    PageResult page = error_page("api");
    page["status"] = error.status();
    return page;
  } catch (...) {
    print_line("YouTube library error in ", operation, " for '", target, "': ", current_failure_text());
    // An ended sign-in gets its own error code, so that read_ended_sign_in can tell it from other
    // failures later.
    return error_page(current_failure_ends_sign_in() ? SIGN_IN_ENDED_ERROR : "unexpected");
  }
}

PageResult YouTubeLibraryService::get_items(const std::string& section, int max_results,
                                            const std::optional<std::string>& page_token) {
  // The gate comes before the section check, so a signed-out caller gets "login_required" even for
  // an unknown section.
  if (auto refused = sign_in_gate()) return *refused;
  const int size = page_size(max_results);
  if (section != SECTION_PLAYLISTS && section != SECTION_SUBSCRIPTIONS && section != SECTION_LIKED) {
    return error_page("invalid_section");
  }
  return guarded("get_items", section, [&] { return items_page(section, size, page_token); });
}

PageResult YouTubeLibraryService::items_page(const std::string& section, int size,
                                             const std::optional<std::string>& page_token) {
  ApiReadRequest request;
  // Each branch pairs a request with the normalizer that reads its parts. The last branch can
  // assume the liked section because get_items has refused other names. A field read by a
  // normalizer needs its part named in the request.
  Record (*normalize)(const Record&) = nullptr;
  if (section == SECTION_PLAYLISTS) {
    request = {"playlists", {{"part", "snippet,contentDetails"}, {"mine", "true"}}};
    normalize = &normalize_playlist;
  } else if (section == SECTION_SUBSCRIPTIONS) {
    request = {"subscriptions", {{"part", "snippet,contentDetails"}, {"mine", "true"}}};
    normalize = &normalize_subscription;
  } else {
    request = {"videos", {{"part", "snippet,contentDetails,statistics"}, {"myRating", "like"}}};
    normalize = &normalize_video;
  }
  request.parameters.emplace_back("maxResults", std::to_string(size));
  add_page_token(request, page_token);

  // The slot is read again here, after the gate. If the service was taken away in between,
  // read_api's null test throws and the caller gets an error page.
  const Record response = read_api(youtube_service_.get(), request);
  Record results = Record::array();
  for (const Record& item : page_items(response, size)) {
    Record row = normalize(item);
    // A resource without a usable id normalizes to null and is dropped, so a page can hold fewer
    // rows than asked while its next-page token still leads on.
    if (is_set(row)) results.push_back(std::move(row));
  }
  if (section == SECTION_PLAYLISTS && !(page_token && !page_token->empty())) {
    // The liked-videos playlist heads the list once: on its first page, unless listed already.
    if (std::optional<Record> liked = get_liked_playlist_item()) {
      // The id is copied before the row is moved into the list. The insertion comes on top of the
      // page size, so a full first page of 25 playlists can return 26 rows.
      const Record liked_id = (*liked)["id"];
      const bool listed = std::any_of(results.begin(), results.end(), [&](const Record& row) {
        return row.value("id", Record()) == liked_id;
      });
      if (!listed) results.insert(results.begin(), std::move(*liked));
    }
  }
  // Counts are written into the rows in place, so this must happen before the results are moved
  // into the page.
  if (section == SECTION_SUBSCRIPTIONS) add_channel_counts(results);
  return success_page(std::move(results), next_page_token_of(response));
}

void YouTubeLibraryService::add_channel_counts(Record& results) const {
  std::vector<std::string> ids;
  // The ids are gathered first so that one lookup serves the whole page, whatever the number of
  // channels.
  for (const Record& row : results) ids.push_back(get_string(row, "id"));
  const Record details = details_map(bulk_channel_details_, ids);
  for (Record& row : results) {
    const Record& found = object_of(details, get_string(row, "id"));
    // A channel missing from the details keeps the placeholder subscriber count set by
    // normalize_subscription and gets no "channel_video_count_formatted" key at all.
    if (found.empty()) continue;
    const std::string na = not_applicable_text();
    row["subscriber_count_formatted"] = found.value("subscriber_count_formatted", Record(na));
    row["channel_video_count_formatted"] = found.value("video_count_formatted", Record(na));
  }
}

PageResult YouTubeLibraryService::get_playlist_page(const std::string& playlist_id, int max_results,
                                                    const std::optional<std::string>& page_token) {
  if (auto refused = sign_in_gate()) return *refused;
  // The trimmed id is the one used from here on, in the request and in the log line.
  const std::string id(utf8::strip(playlist_id));
  if (id.empty()) return error_page("invalid_playlist");
  const int size = page_size(max_results);
  return guarded("get_playlist_page", id, [&] { return playlist_page(id, size, page_token); });
}

PageResult YouTubeLibraryService::playlist_page(const std::string& playlist_id, int size,
                                                const std::optional<std::string>& page_token) const {
  ApiReadRequest request{"playlistItems",
                         {{"part", "snippet,contentDetails"},
                          {"playlistId", playlist_id},
                          {"maxResults", std::to_string(size)}}};
  add_page_token(request, page_token);
  const Record response = read_api(youtube_service_.get(), request);

  const std::string na = not_applicable_text();
  Record entries = Record::array();
  std::vector<std::string> ids;
  for (const Record& item : page_items(response, size)) {
    const std::string video_id = text_value(object_of(item, "contentDetails"), "videoId");
    // Deleted and private videos come without one; an id outside the alphabet is no id.
    if (!is_api_id(video_id)) continue;
    const Record& snippet = object_of(item, "snippet");
    Record entry = Record::object();
    entry["id"] = video_id;
    // This identifies the entry in the playlist, not the video. It is the id delete_playlist_item
    // needs, and it tells two entries of the same video apart.
    entry["playlist_item_id"] = raw_value(item, "id");
    entry["title"] = cleaned_api_field(snippet, "title");
    entry["url"] = watch_url(video_id);
    entry["type"] = "video";
    // The owner fields name the channel that uploaded the video; the snippet's plain channel
    // fields belong to the playlist's side.
    entry["channel"] = cleaned_api_field(snippet, "videoOwnerChannelTitle");
    entry["channel_id"] = raw_value(snippet, "videoOwnerChannelId");
    entry["thumbnail"] = thumbnail_url(snippet, "default");
    entry["description"] = cleaned_api_field(snippet, "description");
    // The requested parts carry no duration or view count, so both start as placeholders and are
    // filled from the bulk details below.
    entry["duration"] = na;
    entry["view_count_formatted"] = na;
    entry["publish_time_formatted"] = format_publish_time(raw_value(snippet, "publishedAt"));
    entry["position"] = raw_value(snippet, "position");
    ids.push_back(video_id);
    entries.push_back(std::move(entry));
  }
  const Record details = details_map(bulk_video_details_, ids);
  // Details are matched by video id, not by position, so a video listed twice has both entries
  // filled, and one unknown to the lookup keeps what the snippet gave.
  for (Record& entry : entries) {
    const Record& found = object_of(details, get_string(entry, "id"));
    if (found.empty()) continue;
    const std::string channel = get_string(entry, "channel");
    const std::string channel_title = get_string(found, "channel_title");
    // cleaned_api_field puts the not-applicable text in place of a missing title, so that text
    // counts as empty here. A real owner title is not overwritten.
    if ((channel.empty() || channel == na) && !channel_title.empty()) entry["channel"] = channel_title;
    if (get_string(entry, "channel_id").empty()) entry["channel_id"] = found.value("channel_id", Record());
    entry["duration"] = found.value("duration_formatted", Record(na));
    entry["view_count_formatted"] = found.value("view_count_formatted", Record(na));
    // A playlist item's publishedAt tells when it was added to the playlist, so the video's own
    // date replaces it when the details have one. Otherwise the earlier value stays.
    if (const Record* published = find_value(found, "publish_time_formatted")) {
      entry["publish_time_formatted"] = *published;
    }
  }
  return success_page(std::move(entries), next_page_token_of(response));
}

std::optional<Record> YouTubeLibraryService::get_liked_playlist_item() {
  // The local copy keeps the service alive through the request, even if set_youtube_service
  // replaces it meanwhile.
  const std::shared_ptr<const ApiReadService> service = youtube_service_.get();
  if (!service) return std::nullopt;
  try {
    const Record response =
        read_api(service, {"channels", {{"part", "contentDetails"}, {"mine", "true"}, {"maxResults", "1"}}});
    if (const Record* items = find_value(response, "items"); items && items->is_array()) {
      for (const Record& item : *items) {
        const Record& related = object_of(object_of(item, "contentDetails"), "relatedPlaylists");
        // raw_value gives null when the channel reports no likes playlist; that normalizes to
        // null, and the loop goes on to the next item.
        Record row = normalize_liked_playlist(raw_value(related, "likes"));
        if (is_set(row)) return row;
      }
    }
  } catch (...) {
    // The first playlists page is never lost to this lookup.
    if (config::DEBUG_SEARCHER)
      print_line("Could not resolve liked videos playlist: " + current_failure_text());
  }
  return std::nullopt;
}

Record YouTubeLibraryService::normalize_playlist(const Record& item) {
  const std::string id = text_value(item, "id");
  // Null tells items_page to leave the resource out. The check comes before the id is put into the
  // address, where it is not escaped.
  if (!is_api_id(id)) return nullptr;
  const Record& snippet = object_of(item, "snippet");
  const Record& content = object_of(item, "contentDetails");
  Record row = Record::object();
  row["id"] = id;
  row["title"] = cleaned_api_field(snippet, "title");
  row["url"] = playlist_url(id);
  row["type"] = "playlist";
  row["library_owned"] = true;
  row["channel"] = cleaned_api_field(snippet, "channelTitle");
  row["channel_id"] = raw_value(snippet, "channelId");
  row["thumbnail"] = thumbnail_url(snippet, "default");
  row["description"] = cleaned_api_field(snippet, "description");
  row["duration"] = "";
  row["view_count_formatted"] = not_applicable_text();
  row["publish_time_formatted"] = format_publish_time(raw_value(snippet, "publishedAt"));
  // A count of 12 shows as "12"; a count of zero, or none, shows the not-applicable text.
  row["item_count_formatted"] =
      item_count_text(raw_value(content, "itemCount")).value_or(not_applicable_text());
  return row;
}

Record YouTubeLibraryService::normalize_liked_playlist(const Record& playlist_id) {
  // Takes a record, not a string, because the looked-up value may be null. Null becomes an empty
  // id, which the next check refuses.
  const std::string id = is_set(playlist_id) ? std::string(utf8::strip(to_text(playlist_id))) : std::string();
  if (!is_api_id(id)) return nullptr;
  Record row = Record::object();
  // Only the id is known at this point, so the title comes from the translations and the other
  // display fields stay blank.
  row["id"] = id;
  row["title"] = _("library_liked_playlist_title");
  row["url"] = playlist_url(id);
  row["type"] = "playlist";
  row["library_special"] = "liked_videos";
  row["channel"] = "";
  row["thumbnail"] = nullptr;
  row["description"] = "";
  row["duration"] = "";
  row["view_count_formatted"] = "";
  row["publish_time_formatted"] = "";
  row["item_count_formatted"] = "";
  return row;
}

Record YouTubeLibraryService::normalize_subscription(const Record& item) {
  const Record& snippet = object_of(item, "snippet");
  // The followed channel is under resourceId. The resource's own id names the subscription, and is
  // kept apart as "subscription_id".
  const std::string channel_id = text_value(object_of(snippet, "resourceId"), "channelId");
  if (!is_api_channel_id(channel_id)) return nullptr;
  const std::string title = cleaned_api_field(snippet, "title");
  Record row = Record::object();
  row["id"] = channel_id;
  row["subscription_id"] = raw_value(item, "id");
  row["title"] = title;
  row["url"] = channel_url(channel_id);
  row["type"] = "channel";
  row["channel"] = title;
  row["thumbnail"] = thumbnail_url(snippet, "default");
  row["description"] = cleaned_api_field(snippet, "description");
  row["duration"] = "";
  row["view_count_formatted"] = not_applicable_text();
  row["publish_time_formatted"] = format_publish_time(raw_value(snippet, "publishedAt"));
  // A placeholder that add_channel_counts overwrites when the bulk lookup knows the channel.
  row["subscriber_count_formatted"] = not_applicable_text();
  return row;
}

Record YouTubeLibraryService::normalize_video(const Record& item) {
  const std::string id = text_value(item, "id");
  if (!is_api_id(id)) return nullptr;
  const Record& snippet = object_of(item, "snippet");
  const Record& content = object_of(item, "contentDetails");
  const Record& statistics = object_of(item, "statistics");
  Record row = Record::object();
  row["id"] = id;
  row["title"] = cleaned_api_field(snippet, "title");
  row["url"] = watch_url(id);
  row["type"] = "video";
  row["channel"] = cleaned_api_field(snippet, "channelTitle");
  row["channel_id"] = raw_value(snippet, "channelId");
  row["thumbnail"] = thumbnail_url(snippet, "default");
  row["description"] = cleaned_api_field(snippet, "description");
  // Duration and views come with the liked-videos request itself, so these rows need no bulk
  // lookup afterwards.
  row["duration"] = format_duration(raw_value(content, "duration"));
  row["view_count_formatted"] = format_view_count(raw_value(statistics, "viewCount"));
  row["publish_time_formatted"] = format_publish_time(raw_value(snippet, "publishedAt"));
  return row;
}

}  // namespace vt::services
