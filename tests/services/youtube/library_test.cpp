// SPDX-License-Identifier: MIT
#include "services/youtube/library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/translations.h"
#include "services/library_test_support.h"
#include "services/youtube/formatting.h"

namespace vt::services {
namespace {

using test::canned_api_body;
using test::FakeResponse;
using test::FakeVideo;
using test::FakeYoutubeAccount;

// Checks how the signed-in account's library becomes rows and pages. The first tests feed canned
// API bodies to the static normalize functions and look at single rows, where a null record means
// the item is to be left out. The later ones build a searcher over a loopback fake whose account
// they fill first, then compare the returned page with the requests the fake has seen. Failures
// come back in the page's "error" field, so those tests read that field and do not expect
// exceptions.
std::string not_applicable_text() { return _("not_applicable"); }

// Returns a copy, so the items outlive the parsed body. The tests pick items by position and thus
// depend on the order in the canned file.
Record items_of(const std::string& file) { return Record::parse(canned_api_body(file))["items"]; }

// Keeps the record's own key order, so the lists expected below fix the order of the keys as well
// as their names.
std::vector<std::string> library_keys(const Record& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

// A page that failed has an empty results list and gives an empty vector here, so this alone does
// not tell an error from an empty section.
std::vector<std::string> library_ids(const PageResult& page) {
  std::vector<std::string> ids;
  for (const Record& row : page["results"]) ids.push_back(row["id"].get<std::string>());
  return ids;
}

// ---- Rows of library resources, from the API's own shapes ----

TEST(LibraryRecordsTest, PlaylistsOfTheAccount) {
  const Record items = items_of("library_playlists.json");
  // The complete item: all fields a playlist row can take from the API are present.
  const Record full = YouTubeLibraryService::normalize_playlist(items[0]);
  EXPECT_EQ(library_keys(full),
            (std::vector<std::string>{"id", "title", "url", "type", "library_owned", "channel", "channel_id",
                                      "thumbnail", "description", "duration", "view_count_formatted",
                                      "publish_time_formatted", "item_count_formatted"}));
  EXPECT_EQ(full["id"], "PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf");
  EXPECT_EQ(full["title"], "Rock & Roll <b>Classics</b>") << "references decoded, tags kept";
  EXPECT_EQ(full["url"], "https://www.youtube.com/playlist?list=PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf");
  EXPECT_EQ(full["type"], "playlist");
  EXPECT_EQ(full["library_owned"], true);
  EXPECT_EQ(full["channel"], "Test Account");
  EXPECT_EQ(full["channel_id"], "UCxA7-4k8m3v2Jt9bWq1dEfg");
  EXPECT_EQ(full["thumbnail"], "https://i.ytimg.com/vi/dQw4w9WgXcQ/default.jpg");
  EXPECT_EQ(full["description"], "Songs for the road \u2014 loud.");
  // A playlist has no running time, which is shown as an empty text, while its views get the "not
  // applicable" text.
  EXPECT_EQ(full["duration"], "");
  EXPECT_EQ(full["view_count_formatted"], not_applicable_text());
  EXPECT_EQ(full["publish_time_formatted"], format_publish_time("2019-03-11T17:48:05Z"));
  EXPECT_EQ(full["item_count_formatted"], "12");
  EXPECT_FALSE(full.contains("library_special"));

  // A title that is present but empty is kept, in contrast to the missing title of the next item,
  // which is replaced by the placeholder.
  const Record empty = YouTubeLibraryService::normalize_playlist(items[1]);
  EXPECT_EQ(empty["title"], "") << "an empty title stays empty";
  EXPECT_EQ(empty["item_count_formatted"], not_applicable_text()) << "a count of 0";

  const Record bare = YouTubeLibraryService::normalize_playlist(items[2]);
  for (const char* key :
       {"title", "channel", "description", "publish_time_formatted", "item_count_formatted"}) {
    EXPECT_EQ(bare[key], not_applicable_text()) << key;
  }
  // Fields that are shown fall back to a text, but the channel id and the thumbnail are data for
  // the program and become null.
  EXPECT_TRUE(bare["channel_id"].is_null());
  EXPECT_TRUE(bare["thumbnail"].is_null());

  // An id outside the id alphabet would change the address it goes into; no id is nothing.
  EXPECT_TRUE(YouTubeLibraryService::normalize_playlist(items[3]).is_null());
  EXPECT_TRUE(YouTubeLibraryService::normalize_playlist(items[4]).is_null());
  // A plain string in place of an object must give null as well, not a type error.
  EXPECT_TRUE(YouTubeLibraryService::normalize_playlist(Record("PLabc")).is_null());
}

TEST(LibraryRecordsTest, TheLikedVideosPlaylist) {
  // The value is taken from an API answer and may have any type, so null and false have to be
  // handled like a blank text. "LL/../WL" is refused for its characters.
  for (const Record& nothing :
       {Record(nullptr), Record(""), Record("   "), Record(false), Record("LL/../WL")}) {
    EXPECT_TRUE(YouTubeLibraryService::normalize_liked_playlist(nothing).is_null()) << nothing.dump();
  }
  const Record row = YouTubeLibraryService::normalize_liked_playlist("  LL ");
  // The whole row is compared, which also shows what it lacks: there is no "library_owned" and no
  // "channel_id". Its unknown fields are empty texts, not the placeholder used in other rows.
  EXPECT_EQ(row, (Record{{"id", "LL"},
                         {"title", _("library_liked_playlist_title")},
                         {"url", "https://www.youtube.com/playlist?list=LL"},
                         {"type", "playlist"},
                         {"library_special", "liked_videos"},
                         {"channel", ""},
                         {"thumbnail", nullptr},
                         {"description", ""},
                         {"duration", ""},
                         {"view_count_formatted", ""},
                         {"publish_time_formatted", ""},
                         {"item_count_formatted", ""}}));
}

TEST(LibraryRecordsTest, SubscribedChannels) {
  const Record items = items_of("library_subscriptions.json");
  const Record channel = YouTubeLibraryService::normalize_subscription(items[0]);
  EXPECT_EQ(library_keys(channel),
            (std::vector<std::string>{"id", "subscription_id", "title", "url", "type", "channel", "thumbnail",
                                      "description", "duration", "view_count_formatted",
                                      "publish_time_formatted", "subscriber_count_formatted"}));
  // The row's id is the channel's, read from the resource id. The subscription's own id is kept
  // apart under "subscription_id", and the two must not be mixed up.
  EXPECT_EQ(channel["id"], "UCvnwU4iX0f1M2Ubh7V8CJAg");
  EXPECT_EQ(channel["subscription_id"], "kG3vQh5T8Vd9Lr1bNx2Wc7Yp4Zs0aMfEuJkHgOi6yRt");
  // The entity is decoded, but the blanks around the title are kept as they came.
  EXPECT_EQ(channel["title"], "  Tom & Jerry Official  ");
  EXPECT_EQ(channel["channel"], channel["title"]);
  EXPECT_EQ(channel["url"], "https://www.youtube.com/channel/UCvnwU4iX0f1M2Ubh7V8CJAg");
  EXPECT_EQ(channel["type"], "channel");
  EXPECT_EQ(channel["thumbnail"], "https://yt3.ggpht.com/ytc/tomjerry=s88-c-k-c0x00ffffff-no-rj");
  EXPECT_EQ(channel["publish_time_formatted"], format_publish_time("2020-11-02T13:14:15.678901Z"));
  // A subscription carries no counts itself. This placeholder stands until a lookup of the channel
  // replaces it, as the section test further down shows.
  EXPECT_EQ(channel["subscriber_count_formatted"], not_applicable_text());

  EXPECT_TRUE(YouTubeLibraryService::normalize_subscription(items[1])["thumbnail"].is_null())
      << "no default size";
  EXPECT_TRUE(YouTubeLibraryService::normalize_subscription(items[2]).is_null()) << "no resourceId";
  EXPECT_TRUE(YouTubeLibraryService::normalize_subscription(items[3]).is_null()) << "not a channel id";
  // A subscription without an id of its own is still a usable channel, so the row is kept with a
  // null in that field.
  const Record without_own_id = YouTubeLibraryService::normalize_subscription(items[4]);
  EXPECT_EQ(without_own_id["id"], "UCwithoutSubscriptionId0");
  EXPECT_TRUE(without_own_id["subscription_id"].is_null());
}

TEST(LibraryRecordsTest, LikedVideosWithHiddenCounts) {
  const Record items = items_of("liked_videos.json");
  const Record video = YouTubeLibraryService::normalize_video(items[0]);
  EXPECT_EQ(library_keys(video),
            (std::vector<std::string>{"id", "title", "url", "type", "channel", "channel_id", "thumbnail",
                                      "description", "duration", "view_count_formatted",
                                      "publish_time_formatted"}));
  EXPECT_EQ(video["url"], "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  EXPECT_EQ(video["channel"], "Rick Astley");
  EXPECT_EQ(video["duration"], "03:33");
  EXPECT_EQ(video["view_count_formatted"], format_view_count("1612345678")) << "the count arrives as text";

  // This video lacks contentDetails and a view count. Both turn into the placeholder, and the row
  // as a whole is still returned.
  const Record hidden = YouTubeLibraryService::normalize_video(items[1]);
  EXPECT_EQ(hidden["duration"], not_applicable_text()) << "no contentDetails";
  EXPECT_EQ(hidden["view_count_formatted"], not_applicable_text()) << "views hidden";
  EXPECT_EQ(hidden["description"], "");
  EXPECT_TRUE(hidden["thumbnail"].is_null());

  EXPECT_TRUE(YouTubeLibraryService::normalize_video(items[2]).is_null()) << "not a video id";
}

TEST(LibraryRecordsTest, PageSizeIsClamped) {
  // Zero means "not given" and becomes 25. Other values are moved into the range 1 to 50, so -3
  // becomes 1 and not the default, and 51 becomes 50.
  const std::vector<std::pair<int, int>> cases = {{0, 25},  {-3, 1},  {1, 1},   {30, 30},
                                                  {50, 50}, {51, 50}, {500, 50}};
  for (const auto& [asked, size] : cases) EXPECT_EQ(YouTubeLibraryService::page_size(asked), size) << asked;
}

// ---- Sections and playlist pages through the searcher, over the loopback fake ----

class LibrarySectionsTest : public test::LibraryApiTest {
 protected:
  /// The searcher as the program builds it, with its own library service.
  std::shared_ptr<YoutubeSearcher> searcher(bool signed_in = true) {
    SearcherOptions options;
    options.dispatcher = std::make_shared<SyncDispatcher>();
    std::shared_ptr<const ApiReadService> api = service();
    // When signed out, the searcher gets no service at the start, and this callback hands it a
    // null one if it asks for one later.
    if (!signed_in) options.auth = [] { return std::shared_ptr<const ApiReadService>(); };
    // The callback writes into the fixture, so the searcher must not speak after the fixture is
    // gone.
    return YoutubeSearcher::create([this](const std::string& text) { spoken_.push_back(text); },
                                   signed_in ? api : nullptr, std::move(options));
  }
  void add_videos(int count) {
    for (int i = 0; i < count; ++i) account_.add_video(FakeVideo{video_id(i), "Video " + std::to_string(i)});
  }
  // The large base keeps the number at eight digits, so the ids have eleven characters: index 2
  // gives "vid10000002".
  static std::string video_id(int i) { return "vid" + std::to_string(10000000 + i); }

  // The messages the searcher has spoken, in order.
  std::vector<std::string> spoken_;
};

TEST_F(LibrarySectionsTest, TheLikedPlaylistHeadsTheFirstPageOfPlaylistsOnly) {
  std::vector<std::string> own;
  // The account lists its newest playlist first. Inserting at the front copies that order, so
  // own[0] is "List 6" and own[6] is "List 0".
  for (int i = 0; i < 7; ++i) own.insert(own.begin(), account_.add_playlist("List " + std::to_string(i)));
  auto library = searcher();

  const PageResult first = library->get_library_items("playlists", 5);
  std::vector<std::string> expected{"LL"};
  // The liked list comes on top of the page size: five are asked for and six rows returned, the
  // liked one and own[0] to own[4].
  expected.insert(expected.end(), own.begin(), own.begin() + 5);
  EXPECT_EQ(library_ids(first), expected);
  EXPECT_EQ(first["results"][0]["library_special"], "liked_videos");
  EXPECT_EQ(first["results"][1]["library_owned"], true);
  EXPECT_TRUE(first["error"].is_null());
  ASSERT_TRUE(first["nextPageToken"].is_string());
  const auto lookups = api_.requests_to("GET", "channels");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].param("mine"), "true");
  EXPECT_EQ(lookups[0].param("part"), "contentDetails");
  const auto lists = api_.requests_to("GET", "playlists");
  EXPECT_EQ(lists[0].param("mine"), "true");
  // The request still asks for five; the additional row does not reduce the number of playlists
  // fetched.
  EXPECT_EQ(lists[0].param("maxResults"), "5");

  const PageResult second =
      library->get_library_items("playlists", 5, first["nextPageToken"].get<std::string>());
  // Two of the seven playlists are left for this page, and no liked list is put in front of them.
  EXPECT_EQ(library_ids(second), (std::vector<std::string>{own[5], own[6]}));
  EXPECT_TRUE(second["nextPageToken"].is_null());
  EXPECT_EQ(count("GET", "channels"), 1u) << "later pages never look the liked list up";
}

TEST_F(LibrarySectionsTest, APlaylistPageWithoutTheLikedList) {
  auto library = searcher();
  // An account without playlists still has its liked list.
  PageResult page = library->get_library_items("playlists", 25);
  EXPECT_EQ(library_ids(page), (std::vector<std::string>{"LL"}));
  EXPECT_TRUE(page["nextPageToken"].is_null());

  // A failed lookup of the liked list never fails the page.
  const std::string own = account_.add_playlist("Mine");
  account_.fail("GET", "channels", 2, test::quota_exceeded());
  page = library->get_library_items("playlists", 25);
  // The liked row is simply absent, and the checks that follow want neither an error in the page
  // nor a printed line for it.
  EXPECT_EQ(library_ids(page), (std::vector<std::string>{own}));
  EXPECT_TRUE(page["error"].is_null());
  EXPECT_TRUE(printed().empty());
}

TEST_F(LibrarySectionsTest, SubscriptionsCarryTheirChannelsCounts) {
  account_.add_channel({"UCloudChannel00000000000", "Loud", "1520000", "87"});
  // The subscriber count is empty for this channel, so the comparison below also covers a row
  // whose count is not available.
  account_.add_channel({"UCquietChannel0000000000", "Quiet", "", "3"});
  account_.add_subscription("UCloudChannel00000000000", "Loud");
  account_.add_subscription("UCquietChannel0000000000", "Quiet");
  auto library = searcher();

  const PageResult page = library->get_library_items("subscriptions", 25);
  ASSERT_EQ(library_ids(page),
            (std::vector<std::string>{"UCloudChannel00000000000", "UCquietChannel0000000000"}));
  // A second lookup of the same channels supplies the expected texts, so the test does not depend
  // on how counts are worded.
  const Record details =
      library->get_bulk_channel_details({"UCloudChannel00000000000", "UCquietChannel0000000000"});
  for (const Record& row : page["results"]) {
    const Record& own = details[row["id"].get<std::string>()];
    EXPECT_EQ(row["subscriber_count_formatted"], own["subscriber_count_formatted"]) << row.dump();
    // The names differ on purpose of this check: what the details call "video_count_formatted" is
    // stored in the row as "channel_video_count_formatted".
    EXPECT_EQ(row["channel_video_count_formatted"], own["video_count_formatted"]) << row.dump();
    EXPECT_TRUE(row["subscription_id"].is_string());
  }
  // Guards the comparisons above: they would also hold if both sides had only the placeholder.
  EXPECT_NE(page["results"][0]["subscriber_count_formatted"], not_applicable_text());
  EXPECT_EQ(count("GET", "channels"), 2u) << "one bulk lookup for the page, and the one just made here";
}

TEST_F(LibrarySectionsTest, LikedVideos) {
  add_videos(3);
  account_.add_to_playlist("LL", video_id(2));
  account_.add_to_playlist("LL", video_id(0));
  const PageResult page = searcher()->get_library_items("liked", 25);
  // The rows keep the order the fake lists them in, here the order in which the videos were liked.
  EXPECT_EQ(library_ids(page), (std::vector<std::string>{video_id(2), video_id(0)}));
  EXPECT_EQ(page["results"][0]["duration"], "04:13");
  const auto requests = api_.requests_to("GET", "videos");
  ASSERT_EQ(requests.size(), 1u);
  // The section asks for the videos rated "like" instead of reading the LL playlist, so a single
  // request brings the durations and counts too.
  EXPECT_EQ(requests[0].param("myRating"), "like");
  EXPECT_EQ(requests[0].param("part"), "snippet,contentDetails,statistics");
}

TEST_F(LibrarySectionsTest, PlaylistPagesKeepDeletedAndPrivateEntriesWithoutDetails) {
  add_videos(2);
  const std::string list = account_.add_playlist("Mixed");
  const std::string first_item = account_.add_to_playlist(list, video_id(0));
  // The last argument chooses the kind of entry: true gives a deleted video, false a private one,
  // as the titles checked below show.
  account_.add_unavailable_entry(list, "gone0000001", true);
  account_.add_unavailable_entry(list, "hidden00001", false);
  account_.add_to_playlist(list, video_id(1));
  auto library = searcher();

  const PageResult page = library->get_playlist_video_items_page("  " + list + " ", 25);
  // Unavailable videos stay in the page at their place, so the user can still see and handle the
  // entry.
  ASSERT_EQ(library_ids(page),
            (std::vector<std::string>{video_id(0), "gone0000001", "hidden00001", video_id(1)}));
  const Record& available = page["results"][0];
  EXPECT_EQ(available["playlist_item_id"], first_item);
  EXPECT_EQ(available["channel"], "Video Owner");
  EXPECT_EQ(available["duration"], "04:13") << "from the one details lookup";
  EXPECT_EQ(available["view_count_formatted"], format_view_count("1234567"));
  EXPECT_EQ(available["position"], 0);
  const Record& deleted = page["results"][1];
  // The title is the one the API sends for such an entry. The details lookup finds nothing, which
  // leaves the placeholder in the other fields.
  EXPECT_EQ(deleted["title"], "Deleted video");
  EXPECT_EQ(deleted["channel"], not_applicable_text());
  EXPECT_EQ(deleted["duration"], not_applicable_text());
  EXPECT_EQ(deleted["view_count_formatted"], not_applicable_text());
  EXPECT_TRUE(deleted["thumbnail"].is_null());
  EXPECT_EQ(page["results"][2]["title"], "Private video");

  const auto items = api_.requests_to("GET", "playlistItems");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].param("playlistId"), list) << "requested without the blanks";
  const auto details = api_.requests_to("GET", "videos");
  ASSERT_EQ(details.size(), 1u) << "one bulk lookup per page";
  // The ids of the unavailable entries are sent along in the same list, in page order; the lookup
  // just returns nothing for them.
  EXPECT_EQ(details[0].param("id"), video_id(0) + ",gone0000001,hidden00001," + video_id(1));
}

TEST_F(LibrarySectionsTest, TheLikedAndUploadsListsArePlaylistsToo) {
  add_videos(2);
  account_.add_to_playlist("LL", video_id(1));
  account_.add_to_playlist(FakeYoutubeAccount::UPLOADS_PLAYLIST, video_id(0));
  auto library = searcher();
  // "LL" has only two characters, so the check on playlist ids must not demand a "PL" prefix or
  // the length of an ordinary id.
  EXPECT_EQ(library_ids(library->get_playlist_video_items_page("LL", 25)),
            (std::vector<std::string>{video_id(1)}));
  EXPECT_EQ(library_ids(library->get_playlist_video_items_page(FakeYoutubeAccount::UPLOADS_PLAYLIST, 25)),
            (std::vector<std::string>{video_id(0)}));
}

TEST_F(LibrarySectionsTest, EntriesWithoutAUsableVideoIdAreLeftOut) {
  // The canned body is reused for its outer parts, above all the next page token; the kind and the
  // items are replaced.
  Record page = Record::parse(canned_api_body("liked_videos.json"));
  page["kind"] = "youtube#playlistItemListResponse";
  // The first item has no video id, the second has one that would add a parameter to an address,
  // and the third is usable.
  page["items"] = Record::array({{{"id", "PLI1"}, {"snippet", {{"title", "No details"}}}},
                                 {{"id", "PLI2"}, {"contentDetails", {{"videoId", "x&list=evil"}}}},
                                 {{"id", "PLI3"}, {"contentDetails", {{"videoId", "okVideo0001"}}}}});
  api_.route("GET", "playlistItems", {FakeResponse(200, page.dump())});
  const PageResult result = searcher()->get_playlist_video_items_page("PLsomething", 25);
  EXPECT_EQ(library_ids(result), (std::vector<std::string>{"okVideo0001"}));
  EXPECT_EQ(result["results"][0]["url"], "https://www.youtube.com/watch?v=okVideo0001");
  // The token is passed on although two rows were dropped, so the following pages can still be
  // reached.
  EXPECT_EQ(result["nextPageToken"], "CAIQAA");
}

TEST_F(LibrarySectionsTest, EverySectionAndPlaylistPageTakesAtMostThePageAskedFor) {
  // Builds an answer of 5000 items whatever page size was requested. The service must therefore
  // cut the list itself and cannot rely on maxResults.
  const auto flood = [](const std::function<Record(const std::string& number)>& item) {
    Record items = Record::array();
    for (int i = 0; i < 5000; ++i) {
      char number[16];
      // Ten digits give ids of valid length: "v" plus ten makes eleven characters, and "UC",
      // twelve zeros and ten digits make 24.
      std::snprintf(number, sizeof number, "%010d", i);
      items.push_back(item(number));
    }
    return FakeResponse(200, Record{{"items", std::move(items)}, {"nextPageToken", "more"}}.dump());
  };
  api_.route("GET", "playlists", {flood([](const std::string& n) { return Record{{"id", "PL" + n}}; })});
  api_.route("GET", "subscriptions", {flood([](const std::string& n) {
               return Record{{"id", "sub" + n},
                             {"snippet", {{"resourceId", {{"channelId", "UC000000000000" + n}}}}}};
             })});
  // This route answers both the liked section and the details lookup for playlist rows.
  api_.route("GET", "videos", {flood([](const std::string& n) { return Record{{"id", "v" + n}}; })});
  api_.route("GET", "playlistItems", {flood([](const std::string& n) {
               return Record{{"id", "PLI" + n}, {"contentDetails", {{"videoId", "v" + n}}}};
             })});
  auto library = searcher();
  // The calls run while the table is being filled, from top to bottom, so all requests have been
  // made before the first check. The checks on the last requests further down rely on that order.
  const struct {
    const char* what;
    PageResult page;
    std::vector<std::string> ids;
  } cases[] = {
      {"playlists, after the liked list",
       library->get_library_items("playlists", 3),
       {"LL", "PL0000000000", "PL0000000001", "PL0000000002"}},
      {"subscriptions",
       library->get_library_items("subscriptions", 3),
       {"UC0000000000000000000000", "UC0000000000000000000001", "UC0000000000000000000002"}},
      {"liked videos", library->get_library_items("liked", 3), {"v0000000000", "v0000000001", "v0000000002"}},
      {"a playlist's videos",
       library->get_playlist_video_items_page("PLsomething", 3),
       {"v0000000000", "v0000000001", "v0000000002"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(library_ids(c.page), c.ids) << c.what;
    EXPECT_EQ(c.page["nextPageToken"], "more") << c.what;
  }
  // The lookups for the rows' counts and details ask for the rows kept only.
  const auto counts = api_.requests_to("GET", "channels");
  // The playlists section also sends a channels request, for the liked list. The subscriptions'
  // lookup comes after it, so it is the last one.
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back().param("id"),
            "UC0000000000000000000000,UC0000000000000000000001,UC0000000000000000000002");
  const auto details = api_.requests_to("GET", "videos");
  // The last videos request belongs to the playlist page, which runs after the liked section. It
  // names three ids, not 5000.
  ASSERT_FALSE(details.empty());
  EXPECT_EQ(details.back().param("id"), "v0000000000,v0000000001,v0000000002");
}

TEST_F(LibrarySectionsTest, RefusalsAndFailures) {
  auto library = searcher();
  // Requests that cannot be made are answered before anything is sent.
  EXPECT_EQ(library->get_library_items("saved_playlists", 25)["error"], "invalid_section");
  for (const std::string blank : {"", "   "}) {
    EXPECT_EQ(library->get_playlist_video_items_page(blank, 25)["error"], "invalid_playlist");
  }
  EXPECT_TRUE(api_.requests().empty());
  EXPECT_TRUE(spoken_.empty());

  // An API refusal: "api" with its status, and one line naming the target, without a token.
  account_.exceed_quota();
  const PageResult refused = library->get_library_items("subscriptions", 25);
  // Comparing the whole record fixes the shape of a failed page: empty results, a null token, the
  // kind of error and the HTTP status.
  EXPECT_EQ(
      refused,
      (Record{{"results", Record::array()}, {"nextPageToken", nullptr}, {"error", "api"}, {"status", 403}}));
  const std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
  // the rest of the line is left open.
  EXPECT_EQ(lines[0].rfind("YouTube library error in get_items for 'subscriptions': ", 0), 0u) << lines[0];
  expect_no_secret(lines[0]);
  EXPECT_EQ(library->get_playlist_video_items_page("PLx", 25)["status"], 403);

  // No answer at all: "unexpected".
  SearcherOptions options;
  options.dispatcher = std::make_shared<SyncDispatcher>();
  // The speak callback is null here, so a failure has to be reported through the page without
  // calling it.
  auto cut_off = YoutubeSearcher::create(nullptr, unreachable_service(), std::move(options));
  EXPECT_EQ(cut_off->get_library_items("liked", 25)["error"], "unexpected");
}

TEST_F(LibrarySectionsTest, SignedOutIsSaidOnceAndSendsNothing) {
  auto library = searcher(false);
  const PageResult page = library->get_library_items("playlists", 25);
  // The page has no "status" key, because no request was made that could have returned one.
  EXPECT_EQ(page,
            (Record{{"results", Record::array()}, {"nextPageToken", nullptr}, {"error", "login_required"}}));
  // This is checked right after the first call, so the one message belongs to it.
  EXPECT_EQ(spoken_, (std::vector<std::string>{_("library_login_required")}));
  EXPECT_EQ(library->get_playlist_video_items_page("PLx", 25)["error"], "login_required");
  // This call returns no page that could hold an error, so being signed out shows up as an empty
  // optional.
  EXPECT_EQ(library->get_liked_videos_playlist_item(), std::nullopt);
  EXPECT_TRUE(api_.requests().empty());
}

}  // namespace
}  // namespace vt::services
