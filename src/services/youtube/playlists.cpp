// SPDX-License-Identifier: MIT
#include "services/youtube/playlists.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "core/translations.h"
#include "services/youtube/formatting.h"
#include "services/youtube/read.h"

namespace vt::services {
namespace {

/// The most playlists one page of the listing asks for (the API's own limit).
constexpr int PLAYLISTS_PER_PAGE = 50;

/// One playlist of the account as the picker shows it; none without a usable id (it goes into
/// later requests and the playlist's address).
Record playlist_summary(const Record& resource) {
  const std::string id = text_value(resource, "id");
  // A null summary makes list_user_playlists skip the resource.
  if (!is_api_id(id)) return nullptr;
  const Record* count = find_value(object_of(resource, "contentDetails"), "itemCount");
  Record summary = Record::object();
  summary["id"] = id;
  summary["title"] = clean_api_text(raw_value(object_of(resource, "snippet"), "title"), _("not_applicable"));
  // A missing count becomes 0. A count that is present is copied as the API sent it, without
  // conversion.
  summary["count"] = count ? *count : Record(0);
  return summary;
}

}  // namespace

ActionResult list_user_playlists(const std::shared_ptr<const ApiService>& youtube_service, int max_pages) {
  // The refusal carries an empty "playlists" list too, so callers can read that key whatever the
  // outcome.
  if (!youtube_service) {
    ActionResult result = login_required_result();
    result["playlists"] = Record::array();
    return result;
  }
  ActionResult result = run_action("Error listing user playlists: ", [&] {
    // With the default of 4 pages at 50 each, a listing holds at most 200 playlists. The limit
    // also ends the loop if the server never stops handing out tokens.
    const int page_limit = std::max(max_pages, 1);
    Record playlists = Record::array();
    std::string token;
    for (int page = 0; page < page_limit; ++page) {
      ApiReadRequest request{"playlists",
                             {{"part", "snippet,contentDetails"},
                              {"mine", "true"},
                              {"maxResults", std::to_string(PLAYLISTS_PER_PAGE)}}};
      // The request is built anew on each pass, so it carries at most one pageToken; the first
      // pass has none.
      if (!token.empty()) request.parameters.emplace_back("pageToken", token);
      const Record response = read_api(youtube_service, request);
      for (const Record& resource : page_items(response, PLAYLISTS_PER_PAGE)) {
        Record summary = playlist_summary(resource);
        if (!summary.is_null()) playlists.push_back(std::move(summary));
      }
      // Overwritten after each page, so once the loop ends it is either empty, meaning the listing
      // is complete, or the token of the first page not read.
      token = text_value(response, "nextPageToken");
      if (token.empty()) break;
    }
    // An account with 120 playlists takes pages of 50, 50 and 20 and ends with a null token. With
    // 230 and the default limit, 200 are returned along with the token of the fifth page.
    return ActionResult{{"ok", true},
                        {"playlists", std::move(playlists)},
                        {"nextPageToken", token.empty() ? Record() : Record(token)}};
  });
  // An exception inside the action unwinds the list gathered so far, so the key is put back here
  // as an empty list.
  if (!result.value("ok", false)) result["playlists"] = Record::array();
  return result;
}

ActionResult create_playlist(const std::shared_ptr<const ApiService>& youtube_service,
                             const std::string& title, const std::string& privacy_status) {
  // Trimming comes before the test, so a title made only of blanks is refused without a request.
  const std::string trimmed(utf8::strip(title));
  if (!youtube_service || trimmed.empty()) return missing_input_result("Missing playlist title or service.");
  // The match is exact and case-sensitive: "Public" is not known and creates a private playlist,
  // so an unexpected value cannot expose one.
  const bool known =
      privacy_status == "private" || privacy_status == "unlisted" || privacy_status == "public";
  const std::string privacy = known ? privacy_status : "private";
  return run_action("Error creating playlist: ", [&] {
    // The part parameter names the same two sections as the body, snippet and status; a section
    // added to the body has to be added there too.
    const Record response =
        write_api(youtube_service,
                  {"POST",
                   "playlists",
                   {{"part", "snippet,status"}},
                   Record{{"snippet", {{"title", trimmed}}}, {"status", {{"privacyStatus", privacy}}}}});
    // The title comes from the answer, since the server may store it differently; the trimmed
    // input stands in when the answer has none.
    return ActionResult{
        {"ok", true},
        {"id", raw_value(response, "id")},
        {"title", clean_api_text(raw_value(object_of(response, "snippet"), "title"), trimmed)}};
  });
}

ActionResult playlist_contains_video(const std::shared_ptr<const ApiService>& youtube_service,
                                     const std::string& playlist_id, const std::string& video_id) {
  if (!youtube_service || playlist_id.empty() || video_id.empty()) {
    return missing_input_result("Missing playlist, video, or service.");
  }
  return run_action("Error checking video " + video_id + " in playlist " + playlist_id + ": ", [&] {
    // The API does the filtering by video id, so one result is enough and no paging is needed. If
    // the video is in the playlist more than once, the id of just one entry is returned.
    const Record response =
        read_api(youtube_service,
                 {"playlistItems",
                  {{"part", "id"}, {"playlistId", playlist_id}, {"videoId", video_id}, {"maxResults", "1"}}});
    const Record* items = find_value(response, "items");
    // The tests run in this order so that items->front() below is reached only for a non-empty
    // array.
    const bool exists = items && items->is_array() && !items->empty();
    return ActionResult{
        {"ok", true}, {"exists", exists}, {"id", exists ? raw_value(items->front(), "id") : Record(nullptr)}};
  });
}

ActionResult add_video_to_playlist(const std::shared_ptr<const ApiService>& youtube_service,
                                   const std::string& playlist_id, const std::string& video_id) {
  if (!youtube_service || playlist_id.empty() || video_id.empty()) {
    return missing_input_result("Missing playlist, video, or service.");
  }
  // Nothing here looks for an existing entry. A caller that wants no duplicates has to ask
  // playlist_contains_video first.
  return run_action("Error adding video " + video_id + " to playlist " + playlist_id + ": ", [&] {
    // The video is named by a typed resourceId inside the snippet, next to the playlist that
    // receives it.
    const Record body{
        {"snippet",
         {{"playlistId", playlist_id}, {"resourceId", {{"kind", "youtube#video"}, {"videoId", video_id}}}}}};
    const Record response =
        write_api(youtube_service, {"POST", "playlistItems", {{"part", "snippet"}}, body});
    // The id is null if the answer lacks one. It is what delete_playlist_item takes to undo the
    // addition.
    return ActionResult{{"ok", true}, {"id", raw_value(response, "id")}};
  });
}

ActionResult delete_playlist_item(const std::shared_ptr<const ApiService>& youtube_service,
                                  const std::string& playlist_item_id) {
  // The id must be that of the playlist entry, as returned by playlist_contains_video or
  // add_video_to_playlist; a video id names a different kind of resource.
  if (!youtube_service || playlist_item_id.empty())
    return missing_input_result("Missing playlist item or service.");
  // The answer is thrown away, but write_api still requires it to be a JSON object, so the service
  // has to report a deletion without a body as one.
  return run_action("Error deleting playlist item " + playlist_item_id + ": ", [&] {
    (void)write_api(youtube_service, {"DELETE", "playlistItems", {{"id", playlist_item_id}}, std::nullopt});
    return action_success();
  });
}

ActionResult delete_playlist(const std::shared_ptr<const ApiService>& youtube_service,
                             const std::string& playlist_id) {
  if (!youtube_service || playlist_id.empty()) return missing_input_result("Missing playlist or service.");
  // Only the id decides what is deleted, and no confirmation is asked here; that is up to the
  // caller.
  return run_action("Error deleting playlist " + playlist_id + ": ", [&] {
    (void)write_api(youtube_service, {"DELETE", "playlists", {{"id", playlist_id}}, std::nullopt});
    return action_success();
  });
}

}  // namespace vt::services
