// SPDX-License-Identifier: MIT
#include "support/fake_youtube_account.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vt::test {
namespace {

// Page size for a request without maxResults. The two comment lists pass 20 instead, and the
// channel list and videos/getRating do no paging.
constexpr int DEFAULT_PAGE = 5;

// An absent parameter and an empty one both come back as an empty string. Where the difference
// matters, as with maxResults and pageToken in page_of, has_param is asked first.
std::string param(const httplib::Request& request, const char* name) {
  return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// Commas are put around both the list and the name so that whole names match: "id,snippet" becomes
// ",id,snippet,", which holds ",id," but not ",snip,". Spaces are not trimmed.
bool has_part(const httplib::Request& request, const std::string& part) {
  const std::string parts = "," + param(request, "part") + ",";
  return parts.find("," + part + ",") != std::string::npos;
}

// Order and duplicates are kept and empty pieces are dropped: "a,,b" gives "a" and "b", and an
// empty text gives no ids.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Clamping npos to the size lets the last piece go through the same lines as the others. After
    // it, start becomes size + 1, which ends the loop.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) ids.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

FakeResponse error(int status, const std::string& reason, const std::string& message,
                   const std::string& domain) {
  return {status, api_error_body(status, reason, message, domain)};
}

FakeResponse ok(const Record& body) { return {200, body.dump(2)}; }

// The answer of a successful delete and of videos/rate. It has no body, so the content type is set
// by hand.
FakeResponse no_content() {
  FakeResponse response{204, ""};
  response.content_type = "text/html";
  return response;
}

// Only the addresses depend on `base`; widths and heights are fixed, for channel pictures as well
// as videos.
Record thumbnails(const std::string& base) {
  return {{"default", {{"url", base + "/default.jpg"}, {"width", 120}, {"height", 90}}},
          {"medium", {{"url", base + "/mqdefault.jpg"}, {"width", 320}, {"height", 180}}},
          {"high", {{"url", base + "/hqdefault.jpg"}, {"width", 480}, {"height", 360}}}};
}

/// The HTML the API gives as "textDisplay".
std::string html_of(const std::string& text) {
  // Reads the source one character at a time and writes to a separate string, so the ampersands it
  // adds are not escaped again. Bytes of multi-byte UTF-8 reach the default case and pass
  // unchanged.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\n':
        out += "<br>";
        break;
      default:
        out += c;
    }
  }
  return out;
}

/// An opaque-looking page token that carries the offset of the page it asks for.
std::string page_token(std::size_t offset) { return "CD" + std::to_string(offset) + "QAA"; }

// The reverse of page_token: "CD5QAA" gives 5. Any well-formed number is accepted, even one that
// was never handed out as a token; page_of deals with offsets past the end.
std::optional<std::size_t> token_offset(const std::string& token) {
  // Six characters is the shortest token: two in front, one digit, three behind. The length is
  // tested first because substr would throw if the size minus 3 wrapped around on a shorter text.
  if (token.size() < 6 || token.rfind("CD", 0) != 0 || token.substr(token.size() - 3) != "QAA")
    return std::nullopt;
  std::size_t offset = 0;
  const char* first = token.data() + 2;
  const char* last = token.data() + token.size() - 3;
  const auto [end, failure] = std::from_chars(first, last, offset);
  // Both tests are needed. The error code catches an empty, signed or overflowing number, while
  // the end pointer catches digits followed by something else, as in "CD5zQAA".
  if (failure != std::errc() || end != last) return std::nullopt;
  return offset;
}

/// One page of `items` as the request asks for it; none and `refusal` set for a bad request.
struct Page {
  // Half-open range into the full list: `begin` is the first item shown, `end` is one past the
  // last.
  std::size_t begin = 0;
  std::size_t end = 0;
  // The size asked for, which can be larger than end - begin on the last page. list_body needs it
  // to step back a whole page.
  std::size_t size = 0;
  // When set, the range has not been worked out, so a caller must return this answer before it
  // uses `begin` and `end`.
  std::optional<FakeResponse> refusal;
};

// Turns maxResults and pageToken into a range over `total` items. With 12 items, a page size of 5
// and the token "CD10QAA", begin is 10, end is 12 and size stays 5. A maxResults of 0 is valid and
// gives an empty page.
Page page_of(const httplib::Request& request, std::size_t total, int default_size, int max_size) {
  Page page;
  int size = default_size;
  if (request.has_param("maxResults")) {
    const std::string text = param(request, "maxResults");
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), size);
    // The end pointer must reach the end of the text, so "5abc" and an empty value are refused.
    // The sign test is needed because from_chars reads "-1" as a valid int.
    if (failure != std::errc() || end != text.data() + text.size() || size < 0 || size > max_size) {
      page.refusal = error(400, "invalidValue",
                           "Invalid value '" + text + "'. Values must be within the range: [0, " +
                               std::to_string(max_size) + "]",
                           "global");
      return page;
    }
  }
  if (request.has_param("pageToken")) {
    const auto offset = token_offset(param(request, "pageToken"));
    if (!offset) {
      page.refusal =
          error(400, "invalidPageToken", "The request specifies an invalid page token.", "youtube.parameter");
      return page;
    }
    // An offset past the end becomes `total`, which gives an empty page instead of an error and
    // keeps begin from passing end.
    page.begin = std::min(*offset, total);
  }
  page.size = static_cast<std::size_t>(size);
  page.end = std::min(total, page.begin + page.size);
  return page;
}

// `items` must already be cut to the page, while `total` counts the whole list. The kind is built
// from the singular name: "playlistItem" gives "youtube#playlistItemListResponse".
Record list_body(const std::string& kind, const Page& page, std::size_t total, Record items) {
  Record body{{"kind", "youtube#" + kind + "ListResponse"},
              {"etag", "etag-" + kind + "-" + std::to_string(page.begin)}};
  // Left out on the last page; the absent key is how a client that follows the tokens knows to
  // stop.
  if (page.end < total) body["nextPageToken"] = page_token(page.end);
  // The comparison keeps the unsigned subtraction from wrapping. With a size of 5, a page at 10
  // points back to 5, and a page at 3 points back to 0.
  if (page.begin > 0) body["prevPageToken"] = page_token(page.begin > page.size ? page.begin - page.size : 0);
  // resultsPerPage is the number of items on this page, not the number asked for: the last page of
  // 12 items by 5 reports 2.
  body["pageInfo"] = {{"totalResults", total}, {"resultsPerPage", page.end - page.begin}};
  body["items"] = std::move(items);
  return body;
}

// Parsing runs with exceptions off, so malformed or empty text gives a discarded value instead of
// a throw. Valid JSON that is not an object, such as an array, is refused too, since the insert
// methods look up keys in it.
std::optional<Record> json_body(const httplib::Request& request) {
  Record body = Record::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

FakeResponse parse_error() { return error(400, "parseError", "Parse Error", "global"); }

// Walks nested keys and gives an empty string when a key is absent, when a step is not an object
// or when the final value is not a string. The insert methods therefore treat a value of the wrong
// type like a missing one.
std::string text_at(const Record& record, std::initializer_list<const char*> path) {
  const Record* at = &record;
  for (const char* key : path) {
    // The key is tested before the lookup because operator[] on a const JSON object must not be
    // used with an absent key.
    if (!at->is_object() || !at->contains(key)) return {};
    at = &(*at)[key];
  }
  return at->is_string() ? at->get<std::string>() : std::string();
}

}  // namespace

// These two playlists live outside playlists_. So they do not show up in a "mine" listing or in
// playlist_ids, and delete_playlist does not find them, but find_playlist returns them by id.
FakeYoutubeAccount::FakeYoutubeAccount() {
  liked_ = {LIKED_PLAYLIST, "Liked videos", "private", "2015-01-01T00:00:00Z", {}};
  uploads_ = {UPLOADS_PLAYLIST, "Uploads from Test Account", "public", "2015-01-01T00:00:00Z", {}};
}

// A second video with the same id replaces the first, so a test can change a video's details while
// playlists and ratings go on referring to it.
void FakeYoutubeAccount::add_video(FakeVideo video) {
  std::lock_guard lock(mutex_);
  // Copied before the move, so that the key does not refer into an object that is being moved
  // from.
  const std::string id = video.id;
  videos_.insert_or_assign(id, std::move(video));
}

void FakeYoutubeAccount::add_channel(FakeChannel channel) {
  std::lock_guard lock(mutex_);
  const std::string id = channel.id;
  channels_[id] = std::move(channel);
}

std::string FakeYoutubeAccount::add_playlist(const std::string& title, const std::string& privacy) {
  std::lock_guard lock(mutex_);
  // Braced initialisers run from left to right, so next_id advances the counter before now_text
  // reads it. The first thing made gets the id "PLfakex000001" and a time of 00:00:01.
  Playlist playlist{next_id("PLfake"), title, privacy, now_text(), {}};
  // New playlists go to the front, so listings show the newest first; insert_playlist does the
  // same.
  playlists_.insert(playlists_.begin(), playlist);
  return playlist.id;
}

// Stricter and looser than the API path: an unknown playlist throws, but the video need not be
// registered. An entry for an unregistered video is later shown as "Deleted video". Adding the
// same video twice makes two entries with different item ids.
std::string FakeYoutubeAccount::add_to_playlist(const std::string& playlist_id, const std::string& video_id) {
  std::lock_guard lock(mutex_);
  Playlist* playlist = find_playlist(playlist_id);
  if (!playlist) throw std::runtime_error("no fake playlist " + playlist_id);
  // The last value is the availability: 0 for a normal entry, 1 for a deleted video, 2 for a
  // private one. playlist_item_resource reads it.
  Entry entry{next_id("UExpbmtJdGVt"), video_id, now_text(), 0};
  playlist->entries.push_back(entry);
  // Keeps the rating in step with the liked playlist, so that getRating and the playlist agree.
  if (playlist_id == LIKED_PLAYLIST) ratings_[video_id] = "like";
  return entry.item_id;
}

// The mark is kept on the entry and wins over videos_: the item is shown as deleted or private
// even when a video with that id is registered.
std::string FakeYoutubeAccount::add_unavailable_entry(const std::string& playlist_id,
                                                      const std::string& video_id, bool deleted) {
  std::lock_guard lock(mutex_);
  Playlist* playlist = find_playlist(playlist_id);
  if (!playlist) throw std::runtime_error("no fake playlist " + playlist_id);
  Entry entry{next_id("UExpbmtJdGVt"), video_id, now_text(), deleted ? 1 : 2};
  playlist->entries.push_back(entry);
  return entry.item_id;
}

std::string FakeYoutubeAccount::add_subscription(const std::string& channel_id, const std::string& title) {
  std::lock_guard lock(mutex_);
  // Registers an unknown channel so that a channel listing can find it too. A channel that is
  // already known keeps its own title, and subscription_resource shows that one rather than the
  // `title` given here.
  if (!channels_.count(channel_id)) channels_[channel_id] = FakeChannel{channel_id, title};
  Subscription subscription{next_id("kGsub"), channel_id, title};
  subscriptions_.push_back(subscription);
  return subscription.id;
}

// Takes no lock itself, because add_subscription locks for each one. Other requests can therefore
// see part of a batch. A count of 3 from 7 makes channels 7, 8 and 9.
void FakeYoutubeAccount::add_subscriptions(int count, int first) {
  for (int i = first; i < first + count; ++i) {
    char id[32];
    // Nine letters and fifteen digits make 24 characters, which fits the buffer with its end zero.
    // Number 7 gives "UCchannel000000000000007".
    std::snprintf(id, sizeof id, "UCchannel%015d", i);
    (void)add_subscription(id, "Channel " + std::to_string(i));
  }
}

std::string FakeYoutubeAccount::add_comment_thread(const std::string& video_id, const std::string& author,
                                                   const std::string& text,
                                                   const std::vector<std::string>& replies) {
  std::lock_guard lock(mutex_);
  // A thread has no id of its own: the id of its top comment stands for both, and find_thread and
  // reply_texts look it up by that.
  Thread thread{video_id, {next_id("Ugz"), author, text, now_text()}, {}};
  for (const std::string& reply : replies) {
    // A reply's id starts with its thread's id and a dot, as in "Ugzx000001.8rx000002". Replies
    // are appended, so they stay oldest first, while threads are listed newest first.
    thread.replies.push_back({thread.top.id + "." + next_id("8r"), "@replier", reply, now_text()});
  }
  threads_.insert(threads_.begin(), thread);
  return thread.top.id;
}

// Both commentThreads methods check this list, ahead of their other checks. Threads already stored
// are kept, and comment_texts still returns them.
void FakeYoutubeAccount::disable_comments(const std::string& video_id) {
  std::lock_guard lock(mutex_);
  comments_disabled_.push_back(video_id);
}

// Affects requests with a method other than GET, videos/rate included. The test's own add_ methods
// still work.
void FakeYoutubeAccount::refuse_writes() {
  std::lock_guard lock(mutex_);
  refuse_writes_ = true;
}

// Covers reads as well as writes, and is looked at before refuse_writes_, so with both set the
// quota answer is the one given.
void FakeYoutubeAccount::exceed_quota() {
  std::lock_guard lock(mutex_);
  quota_exceeded_ = true;
}

// `nth` counts from 1 and from the first request this object received for that method and
// resource, not from this call. After two POSTs to playlistItems, an `nth` of 3 hits the next one.
// Planning the same number again replaces the answer.
void FakeYoutubeAccount::fail(const std::string& method, const std::string& resource, int nth,
                              const FakeResponse& response) {
  std::lock_guard lock(mutex_);
  failures_[{method, resource}][nth] = response;
}

std::vector<std::string> FakeYoutubeAccount::playlist_ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const Playlist& playlist : playlists_) ids.push_back(playlist.id);
  return ids;
}

std::optional<std::string> FakeYoutubeAccount::playlist_title(const std::string& playlist_id) const {
  std::lock_guard lock(mutex_);
  const Playlist* playlist = find_playlist(playlist_id);
  return playlist ? std::optional(playlist->title) : std::nullopt;
}

std::optional<std::string> FakeYoutubeAccount::playlist_privacy(const std::string& playlist_id) const {
  std::lock_guard lock(mutex_);
  const Playlist* playlist = find_playlist(playlist_id);
  return playlist ? std::optional(playlist->privacy) : std::nullopt;
}

// No value means there is no such playlist; an empty vector means it exists without entries.
// Unavailable entries and repeated videos are included, in playlist order.
std::optional<std::vector<std::string>> FakeYoutubeAccount::playlist_videos(
    const std::string& playlist_id) const {
  std::lock_guard lock(mutex_);
  const Playlist* playlist = find_playlist(playlist_id);
  if (!playlist) return std::nullopt;
  std::vector<std::string> ids;
  for (const Entry& entry : playlist->entries) ids.push_back(entry.video_id);
  return ids;
}

// "none" covers two cases: a video that was never rated, and one whose rating was set to "none"
// through videos/rate.
std::string FakeYoutubeAccount::rating(const std::string& video_id) const {
  std::lock_guard lock(mutex_);
  const auto found = ratings_.find(video_id);
  return found == ratings_.end() ? "none" : found->second;
}

std::vector<std::string> FakeYoutubeAccount::subscribed_channels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const Subscription& subscription : subscriptions_) ids.push_back(subscription.channel_id);
  return ids;
}

std::vector<std::string> FakeYoutubeAccount::comment_texts(const std::string& video_id) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const Thread& thread : threads_) {
    if (thread.video_id == video_id) texts.push_back(thread.top.text);
  }
  return texts;
}

// `thread_id` is the id of the thread's top comment. An unknown id gives an empty list, just like
// a thread without replies.
std::vector<std::string> FakeYoutubeAccount::reply_texts(const std::string& thread_id) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const Thread& thread : threads_) {
    if (thread.top.id != thread_id) continue;
    for (const Comment& reply : thread.replies) texts.push_back(reply.text);
  }
  return texts;
}

// Entry point for a request. An empty result means the resource is not one this account serves,
// and such a request is not counted. Otherwise a planned failure comes first, then the quota, then
// refused writes, and only then does route read or change the account.
std::optional<FakeResponse> FakeYoutubeAccount::answer(const httplib::Request& request,
                                                       const std::string& resource) {
  static const std::vector<std::string> served = {
      "playlists", "playlistItems", "videos",         "videos/rate", "videos/getRating",
      "channels",  "subscriptions", "commentThreads", "comments",    "search"};
  if (std::find(served.begin(), served.end(), resource) == served.end()) return std::nullopt;
  // Held until the answer is built. route, the request handlers and the find_ methods take no lock
  // and rely on this one, as do the pointers the handlers keep into the containers.
  std::lock_guard lock(mutex_);
  const std::pair<std::string, std::string> key{request.method, resource};
  // Counted before anything can refuse the request, so failed and refused calls use up a number
  // too.
  const int nth = ++calls_[key];
  if (const auto planned = failures_.find(key); planned != failures_.end()) {
    // The handler does not run, so a planned failure leaves the account unchanged. With a failure
    // planned for the second POST to playlistItems, the first and third inserts go through and the
    // second adds nothing.
    if (const auto at = planned->second.find(nth); at != planned->second.end()) return at->second;
  }
  if (quota_exceeded_) return quota_exceeded();
  if (refuse_writes_ && request.method != "GET") return insufficient_permissions();
  return route(request.method, resource, request);
}

// Picks the handler by resource and method. A method that has no match inside its branch falls out
// of the chain to the 405 at the end; so does a search without a channelId.
FakeResponse FakeYoutubeAccount::route(const std::string& method, const std::string& resource,
                                       const httplib::Request& request) {
  const bool write = method == "POST";
  std::optional<Record> body;
  // videos/rate takes its values from the query, so its body is not parsed. Every other POST needs
  // a JSON object, which is why the insert calls below can use *body without testing it again.
  if (write && resource != "videos/rate") {
    body = json_body(request);
    if (!body) return parse_error();
  }
  if (resource == "playlists") {
    if (method == "GET") return list_playlists(request);
    if (write) return insert_playlist(*body);
    if (method == "DELETE") return delete_playlist(request);
  } else if (resource == "playlistItems") {
    if (method == "GET") return list_playlist_items(request);
    if (write) return insert_playlist_item(*body);
    if (method == "DELETE") return delete_playlist_item(request);
  } else if (resource == "videos" && method == "GET") {
    return list_videos(request);
  } else if (resource == "videos/rate" && write) {
    return rate(request);
  } else if (resource == "videos/getRating" && method == "GET") {
    return get_rating(request);
  } else if (resource == "channels" && method == "GET") {
    return list_channels(request);
  } else if (resource == "search" && method == "GET" && request.has_param("channelId")) {
    return search_channel_videos(request);
  } else if (resource == "subscriptions") {
    if (method == "GET") return list_subscriptions(request);
    if (write) return insert_subscription(*body);
    if (method == "DELETE") return delete_subscription(request);
  } else if (resource == "commentThreads") {
    if (method == "GET") return list_comment_threads(request);
    if (write) return insert_comment_thread(*body);
  } else if (resource == "comments") {
    if (method == "GET") return list_comments(request);
    if (write) return insert_comment(*body);
  }
  return error(405, "methodNotAllowed", "Method Not Allowed", "global");
}

// ---- Playlists ----

FakeResponse FakeYoutubeAccount::list_playlists(const httplib::Request& request) {
  std::vector<const Playlist*> chosen;
  if (param(request, "mine") == "true") {
    for (const Playlist& playlist : playlists_) chosen.push_back(&playlist);
  } else {
    // Unknown ids are skipped without an error, and the result keeps the order of the request. The
    // liked and uploads playlists can be reached here by id.
    for (const std::string& id : split_ids(param(request, "id"))) {
      if (const Playlist* playlist = find_playlist(id)) chosen.push_back(playlist);
    }
  }
  const Page page = page_of(request, chosen.size(), DEFAULT_PAGE, 50);
  if (page.refusal) return *page.refusal;
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i) items.push_back(playlist_resource(*chosen[i]));
  return ok(list_body("playlist", page, chosen.size(), std::move(items)));
}

FakeResponse FakeYoutubeAccount::insert_playlist(const Record& body) {
  const std::string title = text_at(body, {"snippet", "title"});
  if (title.empty()) {
    return error(400, "playlistTitleRequired", "The request must specify a playlist title.",
                 "youtube.playlist");
  }
  std::string privacy = text_at(body, {"status", "privacyStatus"});
  // A request without a privacy status makes a public playlist. A given value is stored as it
  // stands, without a check.
  if (privacy.empty()) privacy = "public";
  Playlist playlist{next_id("PLfake"), title, privacy, now_text(), {}};
  playlists_.insert(playlists_.begin(), playlist);
  return ok(playlist_resource(playlist));
}

FakeResponse FakeYoutubeAccount::delete_playlist(const httplib::Request& request) {
  const std::string id = param(request, "id");
  const auto found = std::find_if(playlists_.begin(), playlists_.end(),
                                  [&](const Playlist& playlist) { return playlist.id == id; });
  if (found == playlists_.end()) return playlist_not_found("id");
  playlists_.erase(found);
  return no_content();
}

// Without a videoId the whole playlist is listed; with one, just the entries of that video, which
// may be none or several.
FakeResponse FakeYoutubeAccount::list_playlist_items(const httplib::Request& request) {
  const Playlist* playlist = find_playlist(param(request, "playlistId"));
  if (!playlist) return playlist_not_found();
  const std::string video_id = param(request, "videoId");
  // Holds indexes rather than entries, so that the "position" reported is the place in the whole
  // playlist even under a videoId filter. A match at index 3 is the single result but still says
  // position 3.
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < playlist->entries.size(); ++i) {
    if (video_id.empty() || playlist->entries[i].video_id == video_id) chosen.push_back(i);
  }
  const Page page = page_of(request, chosen.size(), DEFAULT_PAGE, 50);
  if (page.refusal) return *page.refusal;
  // True for exactly "id". Any other value, "id,snippet" included, gets the full item.
  const bool id_only = param(request, "part") == "id";
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i)
    items.push_back(playlist_item_resource(*playlist, chosen[i], id_only));
  return ok(list_body("playlistItem", page, chosen.size(), std::move(items)));
}

// The entry goes to the end of the playlist; a position in the body is not read. Unlike
// add_to_playlist, the video must be registered. A video already in the playlist is added again
// under a new item id.
FakeResponse FakeYoutubeAccount::insert_playlist_item(const Record& body) {
  const std::string playlist_id = text_at(body, {"snippet", "playlistId"});
  const std::string video_id = text_at(body, {"snippet", "resourceId", "videoId"});
  Playlist* playlist = find_playlist(playlist_id);
  if (!playlist) return playlist_not_found();
  if (!videos_.count(video_id)) {
    return error(404, "videoNotFound", "Video not found.", "youtube.playlistItem");
  }
  playlist->entries.push_back({next_id("UExpbmtJdGVt"), video_id, now_text(), 0});
  if (playlist_id == LIKED_PLAYLIST) ratings_[video_id] = "like";
  return ok(playlist_item_resource(*playlist, playlist->entries.size() - 1, false));
}

FakeResponse FakeYoutubeAccount::delete_playlist_item(const httplib::Request& request) {
  const std::string id = param(request, "id");
  // The two built-in playlists are not part of playlists_, so they are searched on their own. Item
  // ids from next_id share one counter and do not repeat between playlists, so the first match is
  // the right one.
  for (Playlist* playlist : {&liked_, &uploads_}) {
    auto& entries = playlist->entries;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.item_id == id; });
    if (found != entries.end()) {
      entries.erase(found);
      return no_content();
    }
  }
  for (Playlist& playlist : playlists_) {
    auto& entries = playlist.entries;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.item_id == id; });
    if (found != entries.end()) {
      entries.erase(found);
      return no_content();
    }
  }
  return error(404, "playlistItemNotFound",
               "The playlist item identified with the request's <code>id</code> parameter cannot be found.",
               "youtube.playlistItem");
}

// ---- Videos and ratings ----

FakeResponse FakeYoutubeAccount::list_videos(const httplib::Request& request) {
  std::vector<std::string> ids;
  if (const std::string rated = param(request, "myRating"); !rated.empty()) {
    // Likes are read from the liked playlist to keep its order, in which rate puts the newest
    // first. Other ratings have no playlist and come in the order of ratings_.
    if (rated == "like") {
      for (const Entry& entry : liked_.entries) ids.push_back(entry.video_id);
    } else {
      for (const auto& [id, value] : ratings_) {
        if (value == rated) ids.push_back(id);
      }
    }
  } else {
    ids = split_ids(param(request, "id"));
  }
  // Must come before paging: video_resource throws for an unregistered id, and the total should
  // count just what can be shown. Three ids with one unknown give totalResults 2.
  std::erase_if(ids, [&](const std::string& id) { return !videos_.count(id); });
  const Page page = page_of(request, ids.size(), DEFAULT_PAGE, 50);
  if (page.refusal) return *page.refusal;
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i) items.push_back(video_resource(ids[i]));
  return ok(list_body("video", page, ids.size(), std::move(items)));
}

FakeResponse FakeYoutubeAccount::rate(const httplib::Request& request) {
  const std::string id = param(request, "id");
  const std::string value = param(request, "rating");
  if (value != "like" && value != "dislike" && value != "none") {
    return error(400, "invalidRating",
                 "The request contained an unexpected value for the <code>rating</code> parameter.",
                 "youtube.video");
  }
  if (!videos_.count(id)) return video_not_found();
  // Clears earlier likes whatever the new value is. A dislike or "none" thus takes the video off
  // the liked playlist, and a second like moves it to the front instead of listing it twice.
  unlike(id);
  ratings_[id] = value;
  if (value == "like")
    liked_.entries.insert(liked_.entries.begin(), {next_id("TExpa2Vk"), id, now_text(), 0});
  return no_content();
}

// Gives one item per requested id, in request order and without paging. Ids are not checked
// against videos_, so an unknown video is reported as "none".
FakeResponse FakeYoutubeAccount::get_rating(const httplib::Request& request) {
  Record items = Record::array();
  for (const std::string& id : split_ids(param(request, "id"))) {
    const auto found = ratings_.find(id);
    items.push_back({{"videoId", id}, {"rating", found == ratings_.end() ? "none" : found->second}});
  }
  return ok(Record{
      {"kind", "youtube#videoGetRatingResponse"}, {"etag", "etag-rating"}, {"items", std::move(items)}});
}

// ---- Channels and subscriptions ----

FakeResponse FakeYoutubeAccount::list_channels(const httplib::Request& request) {
  Record items = Record::array();
  if (param(request, "mine") == "true") {
    // The account's own channel is built from constants and is not stored in channels_, so a
    // lookup by id finds it only if a test has added it.
    Record channel{{"kind", "youtube#channel"}, {"etag", "etag-mine"}, {"id", CHANNEL_ID}};
    if (has_part(request, "snippet")) channel["snippet"] = {{"title", CHANNEL_TITLE}, {"description", ""}};
    if (has_part(request, "contentDetails")) {
      channel["contentDetails"] = {
          {"relatedPlaylists", {{"likes", LIKED_PLAYLIST}, {"uploads", UPLOADS_PLAYLIST}}}};
    }
    items.push_back(std::move(channel));
  } else {
    for (const std::string& id : split_ids(param(request, "id"))) {
      const auto found = channels_.find(id);
      if (found == channels_.end()) continue;
      const FakeChannel& c = found->second;
      Record channel{{"kind", "youtube#channel"}, {"etag", "etag-" + id}, {"id", id}};
      if (has_part(request, "snippet")) {
        channel["snippet"] = {{"title", c.title},
                              {"description", "About " + c.title},
                              {"publishedAt", "2012-06-07T08:09:10Z"},
                              {"thumbnails", thumbnails("https://yt3.ggpht.com/" + id)}};
      }
      if (has_part(request, "statistics")) {
        Record statistics{{"viewCount", "9876543"}};
        if (!c.subscriber_count.empty()) statistics["subscriberCount"] = c.subscriber_count;
        // An empty subscriber count stands for a hidden one: subscriberCount is left out and this
        // flag is true.
        statistics["hiddenSubscriberCount"] = c.subscriber_count.empty();
        statistics["videoCount"] = c.video_count;
        channel["statistics"] = std::move(statistics);
      }
      items.push_back(std::move(channel));
    }
  }
  // One page that covers everything, so list_body writes neither a next nor a previous token.
  // maxResults is not read here.
  const Page page{0, items.size(), items.size(), std::nullopt};
  // Read before the move. Function arguments have no fixed order of evaluation, so calling size()
  // beside std::move(items) could see an emptied list.
  const std::size_t total = items.size();
  return ok(list_body("channel", page, total, std::move(items)));
}

FakeResponse FakeYoutubeAccount::search_channel_videos(const httplib::Request& request) {
  const std::string channel_id = param(request, "channelId");
  std::vector<const FakeVideo*> chosen;
  for (const auto& [id, video] : videos_) {
    if (video.channel_id == channel_id) chosen.push_back(&video);
  }
  // Compares the times as text, newest first, which is right as long as they share one ISO format
  // and time zone. The stable sort keeps videos with equal times in the order of videos_.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const FakeVideo* a, const FakeVideo* b) { return a->published_at > b->published_at; });
  const Page page = page_of(request, chosen.size(), DEFAULT_PAGE, 50);
  if (page.refusal) return *page.refusal;
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i) {
    const FakeVideo& v = *chosen[i];
    items.push_back({{"kind", "youtube#searchResult"},
                     {"etag", "etag-search-" + v.id},
                     {"id", {{"kind", "youtube#video"}, {"videoId", v.id}}},
                     {"snippet",
                      {{"publishedAt", v.published_at},
                       {"channelId", v.channel_id},
                       {"title", v.title},
                       {"description", v.description},
                       {"thumbnails", thumbnails("https://i.ytimg.com/vi/" + v.id)},
                       {"channelTitle", v.channel_title},
                       {"liveBroadcastContent", "none"}}}});
  }
  return ok(list_body("search", page, chosen.size(), std::move(items)));
}

FakeResponse FakeYoutubeAccount::list_subscriptions(const httplib::Request& request) {
  std::vector<const Subscription*> chosen;
  const std::vector<std::string> wanted = split_ids(param(request, "forChannelId"));
  for (const Subscription& subscription : subscriptions_) {
    // Without forChannelId the list is empty and every subscription matches. A client can pass one
    // channel to ask whether it is subscribed.
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), subscription.channel_id) != wanted.end()) {
      chosen.push_back(&subscription);
    }
  }
  const Page page = page_of(request, chosen.size(), DEFAULT_PAGE, 50);
  if (page.refusal) return *page.refusal;
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i) {
    Record item = subscription_resource(*chosen[i]);
    // The resource is built in full and then cut down to the parts asked for; kind, etag and id
    // stay in any case.
    if (!has_part(request, "snippet")) item.erase("snippet");
    if (!has_part(request, "contentDetails")) item.erase("contentDetails");
    items.push_back(std::move(item));
  }
  return ok(list_body("subscription", page, chosen.size(), std::move(items)));
}

FakeResponse FakeYoutubeAccount::insert_subscription(const Record& body) {
  const std::string channel_id = text_at(body, {"snippet", "resourceId", "channelId"});
  if (channel_id.empty()) {
    return error(
        400, "publisherRequired",
        "The subscription resource specified in the request must use the "
        "<code>snippet.resourceId</code> property to identify the channel that is being subscribed to.",
        "youtube.subscription");
  }
  if (channel_id == CHANNEL_ID) {
    return error(400, "subscriptionForbidden", "Subscribing to your own channel is not supported.",
                 "youtube.subscription");
  }
  // Duplicates are refused here on the API path; add_subscription does not check for them.
  for (const Subscription& subscription : subscriptions_) {
    if (subscription.channel_id == channel_id) {
      return error(400, "subscriptionDuplicate",
                   "The subscription that you are trying to create already exists.", "youtube.subscription");
    }
  }
  // A channel nobody registered is created rather than refused, so any id other than the account's
  // own can be subscribed to. The next line relies on the channel being there.
  if (!channels_.count(channel_id)) channels_[channel_id] = FakeChannel{channel_id, "Channel " + channel_id};
  Subscription subscription{next_id("kGsub"), channel_id, channels_[channel_id].title};
  subscriptions_.push_back(subscription);
  return ok(subscription_resource(subscription));
}

FakeResponse FakeYoutubeAccount::delete_subscription(const httplib::Request& request) {
  // The id of the subscription, as returned by the insert or the list, not the id of the channel.
  const std::string id = param(request, "id");
  const auto found = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                  [&](const Subscription& subscription) { return subscription.id == id; });
  if (found == subscriptions_.end()) {
    return error(404, "subscriptionNotFound",
                 "The subscription that you are trying to delete cannot be found.", "youtube.subscription");
  }
  subscriptions_.erase(found);
  return no_content();
}

// ---- Comments ----

FakeResponse FakeYoutubeAccount::list_comment_threads(const httplib::Request& request) {
  const std::string video_id = param(request, "videoId");
  if (std::find(comments_disabled_.begin(), comments_disabled_.end(), video_id) != comments_disabled_.end()) {
    return comments_disabled();
  }
  if (!videos_.count(video_id)) {
    return error(404, "videoNotFound",
                 "The video identified by the <code>videoId</code> parameter could not be found.",
                 "youtube.commentThread");
  }
  std::vector<const Thread*> chosen;
  for (const Thread& thread : threads_) {
    if (thread.video_id == video_id) chosen.push_back(&thread);
  }
  const Page page = page_of(request, chosen.size(), 20, 100);
  if (page.refusal) return *page.refusal;
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i) items.push_back(thread_resource(*chosen[i]));
  return ok(list_body("commentThread", page, chosen.size(), std::move(items)));
}

FakeResponse FakeYoutubeAccount::list_comments(const httplib::Request& request) {
  const std::string parent_id = param(request, "parentId");
  const Thread* thread = find_thread(parent_id);
  // An unknown parent counts as having no replies, so the answer is an empty list rather than an
  // error. A total of 0 also keeps the loop below from using the null thread.
  const std::size_t total = thread ? thread->replies.size() : 0;
  const Page page = page_of(request, total, 20, 100);
  if (page.refusal) return *page.refusal;
  Record items = Record::array();
  for (std::size_t i = page.begin; i < page.end; ++i) {
    // The empty video id leaves "videoId" out of a reply, while the parent id marks it as one.
    items.push_back(comment_resource(thread->replies[i], "", parent_id));
  }
  return ok(list_body("comment", page, total, std::move(items)));
}

FakeResponse FakeYoutubeAccount::insert_comment_thread(const Record& body) {
  const std::string video_id = text_at(body, {"snippet", "videoId"});
  const std::string text = text_at(body, {"snippet", "topLevelComment", "snippet", "textOriginal"});
  // The order of the checks decides which error a test sees: disabled comments first, then an
  // empty text, then an unknown video.
  if (std::find(comments_disabled_.begin(), comments_disabled_.end(), video_id) != comments_disabled_.end()) {
    return comments_disabled();
  }
  if (text.empty()) {
    return error(400, "commentTextRequired",
                 "The comment resource must contain a value for the textOriginal property.",
                 "youtube.comment");
  }
  if (!videos_.count(video_id)) return video_not_found();
  Thread thread{video_id, {next_id("Ugz"), std::string("@") + CHANNEL_TITLE, text, now_text()}, {}};
  threads_.insert(threads_.begin(), thread);
  return ok(thread_resource(thread));
}

FakeResponse FakeYoutubeAccount::insert_comment(const Record& body) {
  const std::string parent_id = text_at(body, {"snippet", "parentId"});
  const std::string text = text_at(body, {"snippet", "textOriginal"});
  // Matches top comments only, so a reply cannot be answered through its own id; the parent must
  // be the thread.
  Thread* thread = find_thread(parent_id);
  if (!thread) {
    return error(404, "commentNotFound",
                 "The comment identified by the <code>parentId</code> parameter could not be found.",
                 "youtube.comment");
  }
  if (text.empty()) {
    return error(400, "commentTextRequired",
                 "The comment resource must contain a value for the textOriginal property.",
                 "youtube.comment");
  }
  Comment reply{parent_id + "." + next_id("8r"), std::string("@") + CHANNEL_TITLE, text, now_text()};
  thread->replies.push_back(reply);
  return ok(comment_resource(reply, "", parent_id));
}

// ---- Resources ----

FakeYoutubeAccount::Playlist* FakeYoutubeAccount::find_playlist(const std::string& id) {
  // The pointer returned stays good only until playlists_ is changed and while the caller holds
  // the lock. Both built-in playlists are tried first because they are not in playlists_.
  if (id == LIKED_PLAYLIST) return &liked_;
  if (id == UPLOADS_PLAYLIST) return &uploads_;
  for (Playlist& playlist : playlists_) {
    if (playlist.id == id) return &playlist;
  }
  return nullptr;
}

const FakeYoutubeAccount::Playlist* FakeYoutubeAccount::find_playlist(const std::string& id) const {
  // Casting const away lets both versions share one search. It changes nothing in the object, and
  // the result is const again on return.
  return const_cast<FakeYoutubeAccount*>(this)->find_playlist(id);
}

FakeYoutubeAccount::Thread* FakeYoutubeAccount::find_thread(const std::string& id) {
  for (Thread& thread : threads_) {
    if (thread.top.id == id) return &thread;
  }
  return nullptr;
}

Record FakeYoutubeAccount::video_resource(const std::string& id) const {
  // at() throws for an unknown id, so callers must filter first, as list_videos does.
  const FakeVideo& v = videos_.at(id);
  Record statistics = Record::object();
  // An empty view count leaves the key out, so tests can produce a video whose views are not
  // given. The other counts are fixed, and like this one they are strings, not numbers.
  if (!v.view_count.empty()) statistics["viewCount"] = v.view_count;
  statistics["likeCount"] = "4821";
  statistics["favoriteCount"] = "0";
  statistics["commentCount"] = "97";
  return {{"kind", "youtube#video"},
          {"etag", "etag-" + id},
          {"id", id},
          {"snippet",
           {{"publishedAt", v.published_at},
            {"channelId", v.channel_id},
            {"title", v.title},
            {"description", v.description},
            {"thumbnails", thumbnails("https://i.ytimg.com/vi/" + id)},
            {"channelTitle", v.channel_title},
            {"categoryId", "10"},
            {"liveBroadcastContent", "none"},
            {"localized", {{"title", v.title}, {"description", v.description}}}}},
          {"contentDetails",
           {{"duration", v.duration},
            {"dimension", "2d"},
            {"definition", "hd"},
            {"caption", "false"},
            {"licensedContent", true},
            {"contentRating", Record::object()},
            {"projection", "rectangular"}}},
          {"statistics", std::move(statistics)}};
}

Record FakeYoutubeAccount::playlist_resource(const Playlist& playlist) const {
  // The first entry supplies the playlist's picture, even if that video is unavailable. An empty
  // playlist gets the "no_thumbnail" address.
  const std::string first = playlist.entries.empty() ? std::string() : playlist.entries.front().video_id;
  return {{"kind", "youtube#playlist"},
          {"etag", "etag-" + playlist.id},
          {"id", playlist.id},
          {"snippet",
           {{"publishedAt", playlist.published_at},
            {"channelId", CHANNEL_ID},
            {"title", playlist.title},
            {"description", ""},
            {"thumbnails", first.empty() ? thumbnails("https://i.ytimg.com/img/no_thumbnail")
                                         : thumbnails("https://i.ytimg.com/vi/" + first)},
            {"channelTitle", CHANNEL_TITLE},
            {"localized", {{"title", playlist.title}, {"description", ""}}}}},
          {"status", {{"privacyStatus", playlist.privacy}}},
          {"contentDetails", {{"itemCount", playlist.entries.size()}}}};
}

// `position` is an index into playlist.entries and is not checked, so it must be below their
// count.
Record FakeYoutubeAccount::playlist_item_resource(const Playlist& playlist, std::size_t position,
                                                  bool id_only) const {
  const Entry& entry = playlist.entries[position];
  Record item{{"kind", "youtube#playlistItem"}, {"etag", "etag-" + entry.item_id}, {"id", entry.item_id}};
  if (id_only) return item;
  Record snippet{{"publishedAt", entry.added_at}, {"channelId", CHANNEL_ID}};
  Record content{{"videoId", entry.video_id}};
  std::string privacy = "public";
  const auto video = videos_.find(entry.video_id);
  // An unregistered video is treated like an unavailable one. Its mark is 0, which is not 2, so it
  // comes out as "Deleted video" with public status. A mark of 2 gives "Private video" with
  // private status.
  if (entry.unavailable != 0 || video == videos_.end()) {
    const bool deleted = entry.unavailable != 2;
    snippet["title"] = deleted ? "Deleted video" : "Private video";
    snippet["description"] = deleted ? "This video is unavailable." : "This video is private.";
    snippet["thumbnails"] = Record::object();
    if (!deleted) privacy = "private";
  } else {
    const FakeVideo& v = video->second;
    snippet["title"] = v.title;
    snippet["description"] = v.description;
    snippet["thumbnails"] = thumbnails("https://i.ytimg.com/vi/" + v.id);
    content["videoPublishedAt"] = v.published_at;
  }
  snippet["channelTitle"] = CHANNEL_TITLE;
  snippet["playlistId"] = playlist.id;
  snippet["position"] = position;
  snippet["resourceId"] = {{"kind", "youtube#video"}, {"videoId", entry.video_id}};
  // An unavailable entry names no owner, in the same way that it has no videoPublishedAt. The
  // channelTitle above is the account's own, not the owner's.
  if (entry.unavailable == 0 && video != videos_.end()) {
    snippet["videoOwnerChannelTitle"] = video->second.channel_title;
    snippet["videoOwnerChannelId"] = video->second.channel_id;
  }
  item["snippet"] = std::move(snippet);
  item["contentDetails"] = std::move(content);
  item["status"] = {{"privacyStatus", privacy}};
  return item;
}

Record FakeYoutubeAccount::subscription_resource(const Subscription& subscription) const {
  const auto channel = channels_.find(subscription.channel_id);
  // The channel's present title wins, so replacing a channel through add_channel also renames its
  // subscription. The stored title is the fallback for a channel that is not registered.
  const std::string title = channel != channels_.end() ? channel->second.title : subscription.title;
  return {{"kind", "youtube#subscription"},
          {"etag", "etag-" + subscription.id},
          {"id", subscription.id},
          {"snippet",
           {{"publishedAt", "2021-09-10T11:12:13.456789Z"},
            {"title", title},
            {"description", "About " + title},
            {"resourceId", {{"kind", "youtube#channel"}, {"channelId", subscription.channel_id}}},
            {"channelId", CHANNEL_ID},
            {"thumbnails", thumbnails("https://yt3.ggpht.com/" + subscription.channel_id)}}},
          {"contentDetails", {{"totalItemCount", 312}, {"newItemCount", 0}, {"activityType", "all"}}}};
}

// Exactly the non-empty ids are written: thread_resource passes a video id for a top comment, and
// the reply paths pass a parent id.
Record FakeYoutubeAccount::comment_resource(const Comment& comment, const std::string& video_id,
                                            const std::string& parent_id) const {
  // Adds the "@" only if it is not there yet, so "@replier" is not doubled. The handle is used
  // both as the display name and in the channel address.
  const std::string handle = comment.author.rfind('@', 0) == 0 ? comment.author : "@" + comment.author;
  Record snippet{{"channelId", "UCvideoOwner00000000000a"}};
  if (!video_id.empty()) snippet["videoId"] = video_id;
  snippet["textDisplay"] = html_of(comment.text);
  snippet["textOriginal"] = comment.text;
  if (!parent_id.empty()) snippet["parentId"] = parent_id;
  snippet["authorDisplayName"] = handle;
  snippet["authorProfileImageUrl"] = "https://yt3.ggpht.com/ytc/author=s48-c-k-c0x00ffffff-no-rj";
  snippet["authorChannelUrl"] = "http://www.youtube.com/" + handle;
  snippet["authorChannelId"] = {{"value", "UCauthor000000000000000a"}};
  snippet["canRate"] = true;
  snippet["viewerRating"] = "none";
  snippet["likeCount"] = 3;
  snippet["publishedAt"] = comment.published_at;
  snippet["updatedAt"] = comment.published_at;
  return {{"kind", "youtube#comment"},
          {"etag", "etag-" + comment.id},
          {"id", comment.id},
          {"snippet", std::move(snippet)}};
}

// Carries the top comment and the number of replies, not the replies themselves; those are fetched
// through the comments resource with this id as parentId.
Record FakeYoutubeAccount::thread_resource(const Thread& thread) const {
  return {{"kind", "youtube#commentThread"},
          {"etag", "etag-thread-" + thread.top.id},
          {"id", thread.top.id},
          {"snippet",
           {{"channelId", "UCvideoOwner00000000000a"},
            {"videoId", thread.video_id},
            {"topLevelComment", comment_resource(thread.top, thread.video_id, "")},
            {"canReply", true},
            {"totalReplyCount", thread.replies.size()},
            {"isPublic", true}}}};
}

// One counter serves all prefixes, so no number is used twice across playlists, entries,
// subscriptions and comments. It also drives now_text. The caller must hold the lock.
std::string FakeYoutubeAccount::next_id(const std::string& prefix) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06d", ++counter_);
  return prefix + "x" + suffix;
}

// Reads the counter without advancing it, so next_id has to run first if the new thing is to get a
// later time than the one before.
std::string FakeYoutubeAccount::now_text() {
  // Each made-up thing a second after the one before.
  const int n = counter_;
  char text[32];
  // Splits the counter into hours, minutes and seconds: 3725 gives 01:02:05. The date is fixed and
  // the hours wrap, so 86400 is back at 00:00:00.
  std::snprintf(text, sizeof text, "2024-03-04T%02d:%02d:%02dZ", (n / 3600) % 24, (n / 60) % 60, n % 60);
  return text;
}

// Removes every liked entry of the video but leaves ratings_ alone; rate sets the new value
// straight after.
void FakeYoutubeAccount::unlike(const std::string& video_id) {
  std::erase_if(liked_.entries, [&](const Entry& entry) { return entry.video_id == video_id; });
}

}  // namespace vt::test
