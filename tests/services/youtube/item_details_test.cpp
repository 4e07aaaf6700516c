// SPDX-License-Identifier: MIT
#include "services/youtube/item_details.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cancellation.h"
#include "core/translations.h"
#include "services/youtube/channel_resolver.h"
#include "services/youtube/formatting.h"
#include "support/fake_read_service.h"
#include "support/hostile_texts.h"

namespace vt::services {
namespace {

using test::FakeReadService;
using Params = std::vector<std::pair<std::string, std::string>>;

// Drives the channel resolver and the item details service against a fake read service, which
// hands back prepared answers and records the requests it gets. A test registers answers per API
// resource, makes the call, then compares both the result and the parameters that were sent. The
// latest registration for a resource replaces the one before, so the answers have to be set before
// the call they are meant for. Resolver tests follow a reference through handle lookup, user name
// lookup and search. Details tests share a fixture with a recording bulk lookup and follow one id
// into a package, through its pages of entries, up to the stop rules and text cleaning.
constexpr const char* CHANNEL = "UCabcdefghijklmnopqrstuv";

std::shared_ptr<FakeReadService> make_api() { return std::make_shared<FakeReadService>(); }

// Wraps a single channel id in a channels answer. The id goes in unchecked, so a test can also
// serve one that the resolver has to reject.
Record channel_list(const std::string& id) {
  return FakeReadService::list_response("channels",
                                        Record::array({{{"kind", "youtube#channel"}, {"id", id}}}));
}

// ---- Channel resolver ----

TEST(ChannelResolverTest, ReferencesThatCarryAnIdOrNothingMakeNoRequest) {
  // An expected value of none means the reference holds neither a usable id nor a name to look up.
  // A link to a video or a playlist falls in that group, as does a /channel/ link whose last
  // segment is no id.
  struct Case {
    std::string reference;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::string("  ") + CHANNEL + " ", CHANNEL},
      {"UCabc", std::nullopt},               // too short, no link, no "@"
      {" UCBerkeley", "UCBerkeley"},         // typed text keeps the id rule
      {"ucabcdefghijklmnop", std::nullopt},  // lower-case prefix
      {std::string("https://www.youtube.com/channel/") + CHANNEL, CHANNEL},
      {"https://www.youtube.com/channel/notanid", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtube.com/playlist?list=PLabc", std::nullopt},
      {"Some Channel Title", std::nullopt},
      {"@", std::nullopt},
      {"@@", std::nullopt},
      // Passes the prefix rule but not the id alphabet: never sent anywhere.
      {"UCabc def/../ghi", std::nullopt},
  };
  // Reading an id out of the text needs no service, so the whole table has to give the same
  // results with a null one.
  for (const bool with_service : {true, false}) {
    auto api = make_api();
    YouTubeChannelResolver resolver(with_service ? api : nullptr);
    // One resolver serves all rows in turn, so the result for a reference must not depend on those
    // resolved before it.
    for (const Case& c : cases) EXPECT_EQ(resolver.resolve(c.reference), c.expected) << c.reference;
    EXPECT_TRUE(api->requests().empty());
  }
}

// A /user/ link names a legacy user name, which forUsername looks up; a handle of the same text
// may be another channel's. Every other name is asked for as a handle first. A name in a link's
// path is a name, also one that would pass for an id.
TEST(ChannelResolverTest, NamesRunTheLookupsWithTheBareNameAUserNameByItsUserNameFirst) {
  // The name column is what must remain after cutting: "@@SomeName" loses both marks,
  // "/user/SomeName/videos" ends at the next slash, and "?si=x" and "#about" are dropped. The
  // attribution link hides its target in the parameter u; decoded, it reads /user/SomeName and so
  // follows the user name rule.
  const struct {
    std::string reference;
    std::string name;
    const char* first;  ///< the parameter of the first lookup
  } cases[] = {
      {"@SomeName", "SomeName", "forHandle"},
      {"@@SomeName", "SomeName", "forHandle"},
      {" @SomeName ", "SomeName", "forHandle"},
      {"https://www.youtube.com/@SomeName", "SomeName", "forHandle"},
      {"https://www.youtube.com/c/SomeName", "SomeName", "forHandle"},
      {"https://www.youtube.com/c/UCBerkeleyNews?si=x", "UCBerkeleyNews", "forHandle"},
      {"https://www.youtube.com/user/SomeName/videos", "SomeName", "forUsername"},
      {"m.youtube.com/user/SomeName#about", "SomeName", "forUsername"},
      {"https://youtube.com/user/UCBerkeley", "UCBerkeley", "forUsername"},
      {"https://www.youtube.com/attribution_link?u=%2Fuser%2FSomeName", "SomeName", "forUsername"},
  };
  for (const auto& c : cases) {
    auto api = make_api();
    // The very first lookup finds a channel, which is why a single request is expected below: a
    // hit ends the chain.
    api->answer("channels", channel_list(CHANNEL));
    YouTubeChannelResolver resolver(api);
    EXPECT_EQ(resolver.resolve(c.reference), CHANNEL) << c.reference;
    // This has to be an ASSERT, because the next check indexes the first request and would read
    // past the end of an empty list.
    ASSERT_EQ(api->requests().size(), 1u) << c.reference;
    EXPECT_EQ(api->requests()[0],
              (ApiReadRequest{"channels", {{"part", "id"}, {c.first, c.name}, {"maxResults", "1"}}}))
        << c.reference;
  }
}

// A resolve that finds nothing in the channels resource makes three requests: two channel lookups
// in an order set by the kind of reference, then one search. The search stays last for all three
// kinds.
TEST(ChannelResolverTest, FallsThroughTheLookupsInTheirOrderAndTheSearchComesLast) {
  // Params is a vector of pairs, so comparisons with it are sensitive to the order of the
  // parameters as well as to their values.
  const Params handle{{"part", "id"}, {"forHandle", "SomeName"}, {"maxResults", "1"}};
  const Params user_name{{"part", "id"}, {"forUsername", "SomeName"}, {"maxResults", "1"}};
  const struct {
    std::string reference;
    std::vector<Params> channel_lookups;
  } cases[] = {
      {"@SomeName", {handle, user_name}},
      {"https://www.youtube.com/c/SomeName", {handle, user_name}},
      {"https://www.youtube.com/user/SomeName", {user_name, handle}},
  };
  for (const auto& c : cases) {
    auto api = make_api();
    // The two lookups miss in different ways: the first gets a 404 error, the second a successful
    // answer with no items. Both have to count as "not found here, go on".
    api->answer_in_turn(
        "channels", {FakeReadService::http_error(404, "channelNotFound"),
                     ApiReadResult::success(FakeReadService::list_response("channels", Record::array()))});
    api->answer("search",
                FakeReadService::list_response(
                    "search", Record::array({FakeReadService::search_result("channel", CHANNEL, "Found")})));
    YouTubeChannelResolver resolver(api);
    EXPECT_EQ(resolver.resolve(c.reference), CHANNEL) << c.reference;
    const auto requests = api->requests();
    ASSERT_EQ(requests.size(), 3u) << c.reference;
    EXPECT_EQ(requests[0].parameters, c.channel_lookups[0]) << c.reference;
    EXPECT_EQ(requests[1].parameters, c.channel_lookups[1]) << c.reference;
    EXPECT_EQ(requests[2].resource, "search");
    // The search gets the bare name as its query, without the "@" or the link around it, and is
    // limited to channels, so a video of that name cannot be the hit.
    EXPECT_EQ(requests[2].parameters,
              (Params{{"part", "snippet"}, {"q", "SomeName"}, {"type", "channel"}, {"maxResults", "1"}}));
  }
}

// No failure may escape from resolve or cut the chain short. Even after a quota error the
// remaining lookups are still tried, hence three requests in all three cases.
TEST(ChannelResolverTest, EachFailureGivesNone) {
  // The channels answer serves both the handle and the user name lookup; the search answer serves
  // the last request.
  struct Case {
    const char* name;
    ApiReadResult channels;
    ApiReadResult search;
  };
  const Record empty_channels = FakeReadService::list_response("channels", Record::array());
  // This id arrives in a successful answer but lacks the "UC" prefix. It shows that ids from the
  // API pass through the same kind of check as typed ones.
  const Record bad_id = channel_list("XX-not-a-channel");
  const std::vector<Case> cases = {
      {"all empty", ApiReadResult::success(empty_channels),
       ApiReadResult::success(FakeReadService::list_response("search", Record::array()))},
      {"all fail", FakeReadService::http_error(403, "quotaExceeded"), FakeReadService::transport_failure()},
      {"ids fail the rule", ApiReadResult::success(bad_id), ApiReadResult::success(Record::object())},
  };
  for (const Case& c : cases) {
    auto api = make_api();
    // The handler captures the loop's case by reference, which holds because the resolver is used
    // only within this round of the loop.
    api->on("channels", [&](const ApiReadRequest&) { return c.channels; });
    api->on("search", [&](const ApiReadRequest&) { return c.search; });
    YouTubeChannelResolver resolver(api);
    EXPECT_EQ(resolver.resolve("@SomeName"), std::nullopt) << c.name;
    EXPECT_EQ(api->requests().size(), 3u) << c.name;
  }
  // A resolver built without a service has nowhere to look a name up, and must answer none instead
  // of failing on the null pointer.
  YouTubeChannelResolver without_service;
  EXPECT_EQ(without_service.resolve("@SomeName"), std::nullopt);
}

// The first item is skipped because its id has no "UC" prefix. The second carries two valid but
// different ids, and the one in the snippet takes precedence over the item's own.
TEST(ChannelResolverTest, ResponseSnippetChannelIdWinsAndBadIdsAreSkipped) {
  const Record response{
      {"items",
       {{{"id", "not-UC"}},
        {{"id", "UCitemIdIsDifferent00"}, {"snippet", {{"channelId", "UCsnippetWins000000"}}}}}}};
  EXPECT_EQ(YouTubeChannelResolver::channel_id_from_response(response), "UCsnippetWins000000");
  // A null record and an empty item list both have to give none, so callers can pass an answer on
  // without checking its shape first.
  EXPECT_EQ(YouTubeChannelResolver::channel_id_from_response(Record(nullptr)), std::nullopt);
  EXPECT_EQ(YouTubeChannelResolver::channel_id_from_response(Record{{"items", Record::array()}}),
            std::nullopt);
}

// The service may be replaced while a resolve is under way. The resolver must therefore fetch its
// current service for each lookup and not keep the one it started with.
TEST(ChannelResolverTest, ALaterLookupUsesTheReplacedService) {
  auto first = make_api();
  auto second = make_api();
  second->answer("channels", channel_list(CHANNEL));
  YouTubeChannelResolver resolver(first);
  // The handle lookup swaps the service from inside its own answer and then reports no match. The
  // user name lookup that follows goes to the second fake, which knows the channel, so each fake
  // sees one request.
  first->on("channels", [&](const ApiReadRequest&) {
    resolver.set_youtube_service(second);
    return ApiReadResult::success(FakeReadService::list_response("channels", Record::array()));
  });
  EXPECT_EQ(resolver.resolve("@SomeName"), CHANNEL);
  EXPECT_EQ(first->requests().size(), 1u);
  EXPECT_EQ(second->requests().size(), 1u);
}

// ---- Item details ----

struct ItemDetailsTest : testing::Test {
  // Members are initialized in the order they are declared. This one has to stand before the
  // service, whose initializer reads it.
  std::shared_ptr<FakeReadService> api = make_api();
  // The id lists handed to the bulk lookup, one element per call, so tests can check both how
  // often it ran and what it was asked.
  std::vector<std::vector<std::string>> bulk_calls;
  // What the bulk lookup knows, keyed by video id. A test fills it before the call; left empty,
  // the lookup returns no details for anything.
  Record bulk = Record::object();
  // The callback captures this, so it reads the fixture's current contents at call time. Details
  // added to bulk after the service was built are therefore still found.
  YouTubeItemDetailsService service{api, [this](const std::vector<std::string>& ids) {
                                      bulk_calls.push_back(ids);
                                      Record out = Record::object();
                                      // An id without a stored record is left out of the result
                                      // and not entered as null. Enrichment has to cope with such
                                      // gaps.
                                      for (const auto& id : ids)
                                        if (const Record* r = find_value(bulk, id)) out[id] = *r;
                                      return out;
                                    }};
};

// Lists the keys in the order the record iterates them. Tests compare this with a fixed list, so
// adding, removing or moving a key in a package makes them fail.
std::vector<std::string> detail_keys(const Record& record) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : record.items()) keys.push_back(key);
  return keys;
}

// A bare package has four keys and an empty entries list. It is the answer whenever there is no
// service, the type is not recognized or the id is unusable, so a caller can tell it by the
// absence of a title.
TEST_F(ItemDetailsTest, BarePackagesWithoutARequest) {
  YouTubeItemDetailsService no_service;
  const Record bare = no_service.get("dQw4w9WgXcQ", "video", "link text");
  EXPECT_EQ(bare, (Record{{"original_query_url", "link text"},
                          {"item_type", "video"},
                          {"id", "dQw4w9WgXcQ"},
                          {"entries", Record::array()}}));
  // The type is matched with its exact case: "Video" is not "video", so this too gives the four
  // bare keys and sends nothing.
  EXPECT_EQ(detail_keys(service.get("dQw4w9WgXcQ", "Video", "x")).size(), 4u);
  // Ids outside the alphabet are treated as not found and never reach a request.
  for (const auto& [id, type] :
       std::vector<std::pair<std::string, std::string>>{{"abc&part=id", "video"},
                                                        {"PL list", "playlist"},
                                                        {"UCshort", "channel"},
                                                        {"", "video"},
                                                        {"UCabcdefghij/../x", "channel"}}) {
    // An id such as "abc&part=id" would bring a parameter of its own if it were pasted into a
    // query, so it must be stopped before a request is built.
    EXPECT_EQ(detail_keys(service.get(id, type, id)).size(), 4u) << id;
  }
  EXPECT_TRUE(api->requests().empty());
}

TEST_F(ItemDetailsTest, VideoPackageAndItsEntry) {
  // The title is served with an HTML entity, and the package is expected to hold the decoded "A &
  // B".
  api->answer("videos", FakeReadService::list_response(
                            "videos", Record::array({FakeReadService::video("dQw4w9WgXcQ", "A &amp; B")})));
  const Record package = service.get("dQw4w9WgXcQ", "video", "https://youtu.be/dQw4w9WgXcQ");
  ASSERT_EQ(api->requests().size(), 1u);
  EXPECT_EQ(api->requests()[0],
            (ApiReadRequest{"videos",
                            {{"part", "snippet,contentDetails,statistics,liveStreamingDetails"},
                             {"id", "dQw4w9WgXcQ"}}}));
  // The first four keys are those of the bare package; the ones for a video follow them.
  EXPECT_EQ(
      detail_keys(package),
      (std::vector<std::string>{"original_query_url", "item_type", "id", "entries", "title", "channel",
                                "channel_id", "description", "thumbnail", "duration", "view_count_formatted",
                                "publish_time_formatted", "live_status", "active_live_chat_id"}));
  EXPECT_EQ(package["title"], "A & B");
  EXPECT_EQ(package["channel_id"], "UCchannelOne00000000000");
  EXPECT_EQ(package["duration"], "04:13");
  // The expected text comes from the formatter itself, so this checks that the raw count is passed
  // to it and leaves the wording to the formatter.
  EXPECT_EQ(package["view_count_formatted"], format_view_count("1234567"));
  EXPECT_EQ(package["thumbnail"], "https://i.ytimg.com/vi/x/mqdefault.jpg");
  EXPECT_EQ(package["live_status"], "none");
  ASSERT_EQ(package["entries"].size(), 1u);
  const Record& entry = package["entries"][0];
  EXPECT_EQ(detail_keys(entry),
            (std::vector<std::string>{"id", "title", "type", "url", "channel", "channel_id", "thumbnail",
                                      "duration", "view_count_formatted", "publish_time_formatted",
                                      "description", "live_status", "active_live_chat_id"}));
  EXPECT_EQ(entry["url"], "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  // Package and entry describe the same video, so the fields they share have to agree.
  for (const char* key : {"title", "channel", "duration", "view_count_formatted", "description"})
    EXPECT_EQ(entry[key], package[key]) << key;
}

// Covers how the broadcast state changes the display fields, then a video the API does not know,
// then one whose snippet lacks the usual parts.
TEST_F(ItemDetailsTest, LiveAndUnknownAndChannelLessVideos) {
  struct Case {
    const char* name;
    Record live_details;  // null: none
    std::string broadcast;
    std::string duration;
    std::string views;
  };
  // A live video shows the live text in place of its duration. Its view field shows the viewers
  // when a count is present, and "0" is a count; with no count at all it falls back to the live
  // text. An upcoming video has a start time but is treated like an ordinary one, with "04:13" and
  // its view count.
  const std::vector<Case> cases = {
      {"live with viewers",
       {{"concurrentViewers", "1520"}, {"activeLiveChatId", "chat1"}},
       "live",
       _("live_now"),
       _("live_viewers", {{"count", "1520"}})},
      {"live with zero viewers",
       {{"concurrentViewers", "0"}},
       "live",
       _("live_now"),
       _("live_viewers", {{"count", "0"}})},
      {"live without viewers", Record::object(), "live", _("live_now"), _("live_now")},
      {"upcoming",
       {{"scheduledStartTime", "2030-01-01T00:00:00Z"}},
       "upcoming",
       "04:13",
       format_view_count("1234567")},
  };
  for (const Case& c : cases) {
    Record video = FakeReadService::video("live0000001", "Live");
    video["snippet"]["liveBroadcastContent"] = c.broadcast;
    video["liveStreamingDetails"] = c.live_details;
    // Registering again replaces the answer of the previous round, so one service can run through
    // all cases.
    api->answer("videos", FakeReadService::list_response("videos", Record::array({video})));
    const Record package = service.get("live0000001", "video", "live0000001");
    EXPECT_EQ(package["duration"], c.duration) << c.name;
    EXPECT_EQ(package["view_count_formatted"], c.views) << c.name;
    EXPECT_EQ(package["live_status"], c.broadcast) << c.name;
  }

  // A successful answer with no items means the video does not exist. The result is the bare
  // package, not an exception.
  api->answer("videos", FakeReadService::list_response("videos", Record::array()));
  const Record unknown = service.get("missing0001", "video", "missing0001");
  EXPECT_EQ(detail_keys(unknown).size(), 4u);
  EXPECT_TRUE(unknown["entries"].empty());

  // A snippet without channelId: the id field stays empty, never a display text.
  Record video = FakeReadService::video("nochannel01", "No channel");
  video["snippet"].erase("channelId");
  // Without the medium size the thumbnail becomes null, while a missing channel id becomes an
  // empty string. Readers of a package have to handle the two differently.
  video["snippet"]["thumbnails"].erase("medium");
  api->answer("videos", FakeReadService::list_response("videos", Record::array({video})));
  const Record package = service.get("nochannel01", "video", "nochannel01");
  EXPECT_EQ(package["channel_id"], "");
  EXPECT_EQ(package["entries"][0]["channel_id"], "");
  EXPECT_TRUE(package["thumbnail"].is_null());
}

// Enrichment changes entries in place and leaves keys such as the title alone. The lookup's
// "duration_formatted" lands in the entry's "duration"; the other two keys have the same name on
// both sides.
TEST_F(ItemDetailsTest, EnrichmentOverwritesOnlyTheThreeDisplayKeys) {
  bulk["v1"] = {{"duration_formatted", "1:00"},
                {"view_count_formatted", "5 views"},
                {"publish_time_formatted", "today"}};
  // A record that has some details but no duration sets the entry's duration to the "not
  // applicable" text. A missing publish time is handled otherwise: the entry keeps "old".
  bulk["v2"] = {{"view_count_formatted", "7 views"}};
  // An empty record counts as no details, so v3 keeps its "x", just like v4, which the lookup does
  // not know at all.
  bulk["v3"] = Record::object();
  std::vector<Record> entries = {
      {{"id", "v1"},
       {"title", "one"},
       {"duration", "x"},
       {"view_count_formatted", "x"},
       {"publish_time_formatted", "x"}},
      {{"id", "v2"}, {"duration", "x"}, {"view_count_formatted", "x"}, {"publish_time_formatted", "old"}},
      {{"id", "v3"}, {"duration", "x"}},
      {{"id", "v4"}, {"duration", "x"}},
      {{"id", "v1"}, {"duration", "y"}}};
  service.enrich_videos(entries);
  ASSERT_EQ(bulk_calls.size(), 1u);
  // The ids go out in one call, in entry order and with the repeated v1 still in place. Both v1
  // entries then receive the details.
  EXPECT_EQ(bulk_calls[0], (std::vector<std::string>{"v1", "v2", "v3", "v4", "v1"}));
  EXPECT_EQ(entries[0]["duration"], "1:00");
  EXPECT_EQ(entries[0]["title"], "one");
  EXPECT_EQ(entries[1]["duration"], _("not_applicable"));
  EXPECT_EQ(entries[1]["view_count_formatted"], "7 views");
  EXPECT_EQ(entries[1]["publish_time_formatted"], "old");
  EXPECT_EQ(entries[2]["duration"], "x");
  EXPECT_EQ(entries[3]["duration"], "x");
  EXPECT_EQ(entries[4]["duration"], "1:00");
  EXPECT_EQ(entries[4]["publish_time_formatted"], "today");
}

// ---- Playlist and channel packages ----

Record playlist_record(bool with_channel = true) {
  // The arguments are the title, the channel's title and the channel's id; the tests below look
  // for them in the package.
  Record snippet = FakeReadService::snippet("My List", "List Maker", "UClistMaker000000000");
  if (!with_channel) snippet.erase("channelId");
  return FakeReadService::list_response("playlists",
                                        Record::array({{{"kind", "youtube#playlist"},
                                                        {"id", "PLlist"},
                                                        {"snippet", snippet},
                                                        {"contentDetails", {{"itemCount", 0}}}}}));
}

/// playlistItems pages: page n holds the items of `pages[n]` as (video id, position).
void serve_playlist_pages(FakeReadService& api, std::vector<std::vector<std::pair<std::string, int>>> pages) {
  // The pages are captured by value because the handler runs long after this function has
  // returned.
  api.on("playlistItems", [pages](const ApiReadRequest& request) {
    const std::string* token = request.parameter("pageToken");
    // Tokens have the form "page1", so dropping four characters leaves the page index. A request
    // without a token is for page 0.
    const std::size_t page = token ? std::stoul(token->substr(4)) : 0;
    const std::size_t limit = std::stoul(*request.parameter("maxResults"));
    Record items = Record::array();
    for (const auto& [id, position] : pages.at(page)) {
      // Honours the page size asked for, as the stop rule test needs: with maxResults 1, a page of
      // 50 yields a single item.
      if (items.size() == limit) break;
      Record item = FakeReadService::playlist_item(id, position, "Video " + id);
      // An empty id stands for an entry without a video id. The field is removed altogether
      // instead of being sent as an empty string.
      if (id.empty()) item["contentDetails"].erase("videoId");
      items.push_back(item);
    }
    std::optional<std::string> next;
    // With two pages, page 0 names "page1" as the next and page 1 names none, which is what ends
    // the reading.
    if (page + 1 < pages.size()) next = "page" + std::to_string(page + 1);
    return ApiReadResult::success(FakeReadService::list_response("playlistItems", items, next));
  });
}

// Throws if an entry's id is not a string, so a malformed entry fails the test instead of slipping
// through.
std::vector<std::string> entry_ids(const Record& package) {
  std::vector<std::string> ids;
  for (const Record& entry : package["entries"]) ids.push_back(entry["id"].get<std::string>());
  return ids;
}

TEST_F(ItemDetailsTest, PlaylistPagesSortedByPositionWithinEachPage) {
  // The first page arrives with positions 3, 1, 0 and 2, the item at 0 having no video id. That
  // one is dropped and the rest become a, b, c; the second page, 5 then 4, becomes d, e.
  api->answer("playlists", playlist_record());
  serve_playlist_pages(*api, {{{"c0000000003", 3}, {"a0000000001", 1}, {"", 0}, {"b0000000002", 2}},
                              {{"e0000000005", 5}, {"d0000000004", 4}}});
  bulk["a0000000001"] = {{"duration_formatted", "2:00"}, {"view_count_formatted", "9 views"}};
  const Record package = service.get("PLlist", "playlist", "https://www.youtube.com/playlist?list=PLlist");
  EXPECT_EQ(entry_ids(package), (std::vector<std::string>{"a0000000001", "b0000000002", "c0000000003",
                                                          "d0000000004", "e0000000005"}));
  EXPECT_EQ(package["title"], "My List");
  EXPECT_EQ(package["channel_title"], "List Maker");
  // An item count of 0 is shown as "0" here, whereas a row of the account's library shows "not
  // applicable" for it.
  EXPECT_EQ(package["item_count_formatted"], "0");
  EXPECT_FALSE(package.contains("description"));
  const Record& first = package["entries"][0];
  EXPECT_EQ(first["playlist_item_id"], "PLIa0000000001");
  // An entry names the owner of the video, not the "List Maker" who owns the playlist.
  EXPECT_EQ(first["channel"], "Owner of Video a0000000001");
  EXPECT_EQ(first["channel_id"], "UCvideoOwner0000000000");
  EXPECT_EQ(first["duration"], "2:00");
  EXPECT_EQ(first["position"], 1);
  // The bulk lookup has no record for this video, and a playlist item brings no duration of its
  // own, so the placeholder is shown.
  EXPECT_EQ(package["entries"][1]["duration"], _("not_applicable"));
  EXPECT_EQ(bulk_calls.size(), 2u);  // one bulk lookup per page

  const auto pages = api->requests_for("playlistItems");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].parameters,
            (Params{{"part", "snippet,contentDetails"}, {"playlistId", "PLlist"}, {"maxResults", "50"}}));
  EXPECT_EQ(pages[1].parameters, (Params{{"part", "snippet,contentDetails"},
                                         {"playlistId", "PLlist"},
                                         {"maxResults", "50"},
                                         {"pageToken", "page1"}}));
  EXPECT_EQ(api->requests_for("playlists")[0].parameters,
            (Params{{"part", "snippet,contentDetails"}, {"id", "PLlist"}}));
}

// The limit is tested between pages, and a page once read is kept whole. With a limit of 60, the
// first 50 are too few, the second page makes 100, and all 100 stay. The page size is the smaller
// of 50 and the limit, so a limit of 1 asks for 1.
TEST_F(ItemDetailsTest, StopRuleTestsAfterWholePages) {
  auto page_of = [](int page, int count) {
    std::vector<std::pair<std::string, int>> items;
    for (int i = 0; i < count; ++i) {
      std::string id = "p" + std::to_string(page) + "v" + std::to_string(i);
      // Pads the id to the eleven characters of a video id, as in "p0v00000000", so that the id
      // check lets it through.
      id.resize(11, '0');
      items.emplace_back(id, i);
    }
    return items;
  };
  // For limits of 0 and below no page is requested, so the empty page size is not compared with
  // anything.
  struct Case {
    int max_results;
    std::size_t pages_requested;
    std::size_t entries;
    std::string page_size;
  };
  // Eight pages of 50 available.
  const std::vector<Case> cases = {
      {250, 5, 250, "50"}, {60, 2, 100, "50"}, {1, 1, 1, "1"}, {0, 0, 0, ""}, {-3, 0, 0, ""}};
  for (const Case& c : cases) {
    auto local = make_api();
    YouTubeItemDetailsService details(local);
    local->answer("playlists", playlist_record());
    std::vector<std::vector<std::pair<std::string, int>>> pages;
    for (int p = 0; p < 8; ++p) pages.push_back(page_of(p, 50));
    serve_playlist_pages(*local, pages);
    const Record package = details.get("PLlist", "playlist", "PLlist", c.max_results);
    const auto requests = local->requests_for("playlistItems");
    EXPECT_EQ(requests.size(), c.pages_requested) << c.max_results;
    EXPECT_EQ(package["entries"].size(), c.entries) << c.max_results;
    // The title is expected even for limits of 0 and -3: the playlist itself is still looked up
    // when no entries are wanted.
    EXPECT_EQ(package["title"], "My List") << c.max_results;
    for (const auto& request : requests) EXPECT_EQ(*request.parameter("maxResults"), c.page_size);
  }
}

TEST_F(ItemDetailsTest, PlaylistRecordMissingOrWithoutChannel) {
  api->answer("playlists", playlist_record(false));
  serve_playlist_pages(*api, {{{"a0000000001", 0}}});
  Record package = service.get("PLlist", "playlist", "PLlist");
  EXPECT_EQ(package["channel_id"], "");

  // The playlist lookup and its items are independent. If the playlist is not found, the package
  // has no title, yet the entries are still read.
  api->answer("playlists", FakeReadService::list_response("playlists", Record::array()));
  Record item = FakeReadService::playlist_item("a0000000001", 0, "x");
  // Without an owner title the entry's channel falls back to the "not applicable" text.
  item["snippet"].erase("videoOwnerChannelTitle");
  api->answer("playlistItems", FakeReadService::list_response("playlistItems", Record::array({item})));
  package = service.get("PLlist", "playlist", "PLlist");
  EXPECT_FALSE(package.contains("title"));
  EXPECT_EQ(package["entries"][0]["channel"], _("not_applicable"));
}

TEST_F(ItemDetailsTest, ChannelPackageWithItsVideos) {
  Record channel{{"kind", "youtube#channel"},
                 {"id", CHANNEL},
                 {"snippet", FakeReadService::snippet("The Channel")},
                 {"statistics", {{"subscriberCount", "15300"}, {"videoCount", "42"}, {"viewCount", "99"}}}};
  api->answer("channels", FakeReadService::list_response("channels", Record::array({channel})));
  // The presence of a page token tells the second request from the first. Both pages also carry an
  // item with an unusable id, which has to be dropped, leaving one entry per page.
  api->on("search", [](const ApiReadRequest& request) {
    const bool second = request.parameter("pageToken") != nullptr;
    Record items = Record::array();
    items.push_back(
        FakeReadService::search_result("video", second ? "z0000000002" : "y0000000001", "Newest"));
    items.push_back(FakeReadService::search_result("video", "bad id&x=1", "Unsafe id"));
    return ApiReadResult::success(FakeReadService::list_response(
        "search", items, second ? std::nullopt : std::optional<std::string>("next")));
  });
  // The limit of 250 is not reached; reading ends after two pages because the second names no next
  // one.
  const Record package = service.get(CHANNEL, "channel", "@TheChannel", 250);
  EXPECT_EQ(detail_keys(package),
            (std::vector<std::string>{"original_query_url", "item_type", "id", "entries", "title",
                                      "description", "thumbnail", "publish_time_formatted",
                                      "subscriber_count_formatted", "video_count_formatted"}));
  // The package keeps the text the user gave, here a handle, next to the id that it was resolved
  // to.
  EXPECT_EQ(package["original_query_url"], "@TheChannel");
  EXPECT_EQ(package["subscriber_count_formatted"], format_subscriber_count("15300"));
  // Counts videos: "42 videos", never "42 views".
  EXPECT_EQ(package["video_count_formatted"], vt::_("list_videos", {{"count", 42}}));
  EXPECT_NE(package["video_count_formatted"], format_view_count("42"));
  EXPECT_EQ(entry_ids(package), (std::vector<std::string>{"y0000000001", "z0000000002"}));
  // The entries take the channel's name from the channel record, which has been looked up before,
  // and its id from the call.
  EXPECT_EQ(package["entries"][0]["channel"], "The Channel");
  EXPECT_EQ(package["entries"][0]["channel_id"], CHANNEL);
  const auto searches = api->requests_for("search");
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[0].parameters, (Params{{"part", "snippet"},
                                            {"channelId", CHANNEL},
                                            {"type", "video"},
                                            {"order", "date"},
                                            {"maxResults", "50"}}));
  EXPECT_EQ(api->requests_for("channels")[0].parameters,
            (Params{{"part", "snippet,statistics"}, {"id", CHANNEL}}));
}

// A channel that is not found and a page that fails are treated differently: the first still gives
// entries, the second ends the whole call.
TEST_F(ItemDetailsTest, ChannelNotFoundAndAFailedLaterPage) {
  api->answer("search",
              FakeReadService::list_response(
                  "search", Record::array({FakeReadService::search_result("video", "y0000000001", "V")})));
  // No answer is set for the channel lookup. The videos are still listed, with a placeholder for
  // the channel's name and the requested id as the channel id.
  const Record package = service.get(CHANNEL, "channel", CHANNEL, 1);
  EXPECT_EQ(package["entries"][0]["channel"], _("not_applicable"));
  EXPECT_EQ(package["entries"][0]["channel_id"], CHANNEL);

  api->answer_in_turn(
      "search",
      {ApiReadResult::success(FakeReadService::list_response(
           "search", Record::array({FakeReadService::search_result("video", "y0000000001", "V")}), "next")),
       FakeReadService::http_error(403, "quotaExceeded")});
  // The first page was read successfully, but its entry is not returned as a partial result: the
  // error of the second page reaches the caller.
  EXPECT_THROW((void)service.get(CHANNEL, "channel", CHANNEL), ApiHttpError);
}

TEST_F(ItemDetailsTest, PagesThatNeverEndStopWithWhatWasRead) {
  // Each server names a next page on every answer; the first page carries one video.
  enum class Server {
    // New token each time but no items, so the entry limit cannot end the loop; the cap on pages
    // has to.
    fresh_empty_pages,
    // Items do arrive, but their id is unusable and they are dropped, so the entry count stays at
    // 1 just the same.
    fresh_pages_of_dropped_items,
    // The token from page one leads to page two, which names the same token again. Following it
    // would go in a circle, so reading ends after two pages.
    repeated_token,
    // The cancellation comes while page three is being served. That page still counts as read, and
    // a fourth is not requested.
    called_off_on_page_three
  };
  struct Case {
    Server server;
    std::size_t pages_read;
  };
  const std::vector<Case> cases = {{Server::fresh_empty_pages, MAX_READ_PAGES},
                                   {Server::fresh_pages_of_dropped_items, MAX_READ_PAGES},
                                   {Server::repeated_token, 2},
                                   {Server::called_off_on_page_three, 3}};
  // Playlists and channels page through different resources, so the same stop rules have to be
  // shown for both.
  for (const std::string type : {"playlist", "channel"}) {
    const std::string resource = type == "playlist" ? "playlistItems" : "search";
    for (const Case& c : cases) {
      const std::string label = type + " " + std::to_string(static_cast<int>(c.server));
      auto local = make_api();
      YouTubeItemDetailsService details(local);
      local->answer("playlists", playlist_record());
      auto cancellation = std::make_shared<Cancellation>();
      // The counter is created anew for each case and captured by value as a shared pointer, so
      // the handler shares it and the page numbers start from 1.
      auto served = std::make_shared<int>(0);
      local->on(resource, [&, served](const ApiReadRequest&) {
        const int page = ++*served;
        Record items = Record::array();
        auto video = [&](const std::string& id) {
          return type == "playlist" ? FakeReadService::playlist_item(id, 0, "First")
                                    : FakeReadService::search_result("video", id, "First");
        };
        if (page == 1) items.push_back(video("a0000000001"));
        if (c.server == Server::fresh_pages_of_dropped_items) items.push_back(video("not an id!"));
        if (c.server == Server::called_off_on_page_three && page == 3) cancellation->cancel();
        const std::string token = c.server == Server::repeated_token ? "same" : "page" + std::to_string(page);
        return ApiReadResult::success(FakeReadService::list_response(resource, items, token));
      });
      // The service is not given the cancellation as an argument; this scope makes it the current
      // one and so must be open around the call to get.
      const CancellationScope scope(cancellation);
      const Record package = details.get(type == "playlist" ? "PLlist" : CHANNEL, type, "link");
      EXPECT_EQ(local->requests_for(resource).size(), c.pages_read) << label;
      EXPECT_EQ(entry_ids(package), (std::vector<std::string>{"a0000000001"})) << label;
      // The mark tells callers that the entries were cut off by a stop rule and the collection may
      // hold more.
      EXPECT_EQ(package[ENTRIES_INCOMPLETE_KEY], true) << label;
    }
  }
  // A collection that ends is not marked.
  serve_playlist_pages(*api, {{{"a0000000001", 0}}});
  api->answer("playlists", playlist_record());
  EXPECT_FALSE(service.get("PLlist", "playlist", "PLlist").contains(ENTRIES_INCOMPLETE_KEY));
}

TEST_F(ItemDetailsTest, ControlsTerminalSequencesAndDirectionMarksAreCleanedWhereTheyAreRead) {
  // Each text comes as a pair: the form sent by the API and the form that may be shown. A fresh
  // fake and service per text keep the answers apart.
  for (const test::HostileText& text : test::hostile_texts()) {
    auto local = make_api();
    YouTubeItemDetailsService details(local);
    // The same text serves as the title and as the channel's title, because both are copied into
    // packages.
    Record snippet = FakeReadService::snippet(text.sent, text.sent);
    snippet["description"] = text.sent;
    local->answer("playlists", FakeReadService::list_response(
                                   "playlists", Record::array({{{"id", "PLlist"}, {"snippet", snippet}}})));
    local->answer("channels", FakeReadService::list_response(
                                  "channels", Record::array({{{"id", CHANNEL}, {"snippet", snippet}}})));
    Record item = FakeReadService::playlist_item("a0000000001", 0, text.sent);
    item["snippet"]["videoOwnerChannelTitle"] = text.sent;
    item["snippet"]["description"] = text.sent;
    local->answer("playlistItems", FakeReadService::list_response("playlistItems", Record::array({item})));
    Record found = FakeReadService::search_result("video", "a0000000001", text.sent);
    found["snippet"]["description"] = text.sent;
    local->answer("search", FakeReadService::list_response("search", Record::array({found})));

    const Record playlist = details.get("PLlist", "playlist", "PLlist");
    EXPECT_EQ(playlist["title"], text.shown);
    EXPECT_EQ(playlist["channel_title"], text.shown);
    const Record channel = details.get(CHANNEL, "channel", CHANNEL);
    EXPECT_EQ(channel["title"], text.shown);
    EXPECT_EQ(channel["description"], text.shown);
    // The entries of the two packages are built from different resources, playlist items and
    // search results, so both need the check. For the channel, the entry's channel name comes from
    // the cleaned channel title.
    for (const Record* package : {&playlist, &channel}) {
      ASSERT_EQ((*package)["entries"].size(), 1u) << text.shown;
      for (const char* key : {"title", "channel", "description"})
        EXPECT_EQ((*package)["entries"][0][key], text.shown) << (*package)["item_type"] << " " << key;
    }
  }
}

}  // namespace
}  // namespace vt::services
