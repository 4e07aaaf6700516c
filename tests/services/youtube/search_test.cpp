// SPDX-License-Identifier: MIT
#include "services/youtube/search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/cancellation.h"
#include "base/threads.h"
#include "core/translations.h"
#include "security/oauth_credentials.h"
#include "services/youtube/api.h"
#include "services/youtube/channel_resolver.h"
#include "services/youtube/search_request.h"
#include "services/youtube/search_service.h"
#include "support/fake_google.h"
#include "support/fake_read_service.h"
#include "support/hostile_texts.h"
#include "utils/media_navigation.h"

namespace vt::services {
namespace {

using test::FakeReadService;
using SearchParams = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// 24 characters, "UC" and 22 letters, the shape of a YouTube channel id. The fakes and the
// expected addresses both use this constant, so a change here keeps the two sides in step.
constexpr const char* SEARCH_CHANNEL = "UCabcdefghijklmnopqrstuv";

// A new fake for each call: tests count requests from zero, and a shared one would carry requests
// and prepared answers from one case into the next.
std::shared_ptr<FakeReadService> search_api() { return std::make_shared<FakeReadService>(); }

// Packs the items into the one JSON array that list_response takes. They come by value and are
// moved in, so a caller who still needs its vector must pass a copy. Without `next` the list is
// built with no continuation token.
Record search_page(std::vector<Record> items, std::optional<std::string> next = std::nullopt) {
  Record list = Record::array();
  for (auto& item : items) list.push_back(std::move(item));
  return FakeReadService::list_response("search", list, std::move(next));
}

// ---- Search service ----

TEST(SearchServiceTest, TypeMapCountsAndTokens) {
  // One search call and the query it must produce. `expected` is a vector of pairs, so the
  // comparison covers the order of the parameters as well as their values: pageToken and eventType
  // have to come after maxResults.
  struct Case {
    std::string search_type;
    int count;
    std::optional<std::string> token;
    SearchParams expected;
  };
  // The rows differ in one point each. A count of 80 is sent as maxResults 50; an empty token,
  // like an absent one, sends no pageToken; "live" is a video search with eventType added; "auto"
  // asks for three kinds in one request; and "library", which has no mapping, goes through as it
  // stands.
  const std::vector<Case> cases = {
      {"videos",
       25,
       std::nullopt,
       {{"part", "snippet"}, {"q", "cats"}, {"type", "video"}, {"maxResults", "25"}}},
      {"live",
       20,
       std::nullopt,
       {{"part", "snippet"}, {"q", "cats"}, {"type", "video"}, {"maxResults", "20"}, {"eventType", "live"}}},
      {"playlists",
       80,
       "TOKEN2",
       {{"part", "snippet"},
        {"q", "cats"},
        {"type", "playlist"},
        {"maxResults", "50"},
        {"pageToken", "TOKEN2"}}},
      {"channels", 10, "", {{"part", "snippet"}, {"q", "cats"}, {"type", "channel"}, {"maxResults", "10"}}},
      {"auto",
       25,
       std::nullopt,
       {{"part", "snippet"}, {"q", "cats"}, {"type", "video,playlist,channel"}, {"maxResults", "25"}}},
      {"library",
       25,
       std::nullopt,
       {{"part", "snippet"}, {"q", "cats"}, {"type", "library"}, {"maxResults", "25"}}},
  };
  for (const Case& c : cases) {
    auto api = search_api();
    YouTubeSearchService service(api);
    const PageResult page = service.search("cats", c.search_type, c.count, c.token);
    // Stops the test here if nothing was sent, because the next lines index request 0. No answer
    // was prepared, so the page checked below is what the service makes of the fake's default
    // reply.
    ASSERT_EQ(api->requests().size(), 1u);
    EXPECT_EQ(api->requests()[0].resource, "search");
    EXPECT_EQ(api->requests()[0].parameters, c.expected) << c.search_type;
    EXPECT_TRUE(page["results"].empty());
    EXPECT_TRUE(page["nextPageToken"].is_null());
    EXPECT_FALSE(page.contains("error"));
  }
}

// Seven items go in and five rows come out, in the order of the answer: video, playlist, channel,
// live video and the repeated video. The details are fetched through three providers after the
// rows are known, and merged in by id.
TEST(SearchServiceTest, NormalisesAndEnrichesEachKind) {
  auto api = search_api();
  Record bad_kind = FakeReadService::search_result("video", "v0000000009", "Bad kind");
  // The kind of a result is read from id.kind. A value outside video, playlist and channel drops
  // the item: it gives no row, and its id is absent from the details calls below.
  bad_kind["id"]["kind"] = "youtube#short";
  // An empty id drops the item too, since there would be nothing to link to or to ask details for.
  Record no_id = FakeReadService::search_result("playlist", "", "No id");
  Record live = FakeReadService::search_result("video", "live0000001", "Live");
  // With no channel name of its own, this row takes channel_title from the details ("Live
  // Channel"). The first video has a name, so the "Other" in its details is ignored.
  live["snippet"]["channelTitle"] = "";
  api->answer("search",
              search_page({FakeReadService::search_result("video", "v0000000001", "Cats &amp; dogs"),
                           bad_kind, FakeReadService::search_result("playlist", "PLcats", "Cat list"), no_id,
                           FakeReadService::search_result("channel", SEARCH_CHANNEL, "Cat channel"), live,
                           FakeReadService::search_result("video", "v0000000001", "Again")},
                          "NEXT"));
  // Shared by the three providers, so it records which ids were asked for and also the order of
  // the calls: videos, then channels, then playlists.
  std::vector<std::vector<std::string>> calls;
  // Builds a provider that returns the same map whatever ids it gets. The inner lambda copies
  // `map`, which is gone when provider() returns, but refers to `calls`, which outlives the
  // service.
  auto provider = [&calls](Record map) {
    return [&calls, map](const std::vector<std::string>& ids) {
      calls.push_back(ids);
      return map;
    };
  };
  // The arguments after the API are the details providers for videos, channels and playlists, in
  // that order. The last one knows nothing, which sends the playlist row to its fallback text.
  YouTubeSearchService service(
      api,
      provider({{"v0000000001",
                 {{"duration_formatted", "3:00"},
                  {"view_count_formatted", "9 views"},
                  {"live_status", "none"},
                  {"channel_title", "Other"}}},
                {"live0000001",
                 {{"live_status", "live"},
                  {"concurrent_viewers_formatted", "12 watching"},
                  {"channel_title", "Live Channel"},
                  {"active_live_chat_id", "chat"}}}}),
      provider({{SEARCH_CHANNEL,
                 {{"subscriber_count_formatted", "1K subscribers"}, {"video_count_formatted", "4 videos"}}}}),
      provider(Record::object()));
  const PageResult page = service.search("cats", "auto", 25);
  EXPECT_EQ(page["nextPageToken"], "NEXT");
  // One call per kind, holding that kind's ids in row order. The repeated video is asked for twice
  // in the same list: ids are not made unique.
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                       {"v0000000001", "live0000001", "v0000000001"}, {SEARCH_CHANNEL}, {"PLcats"}}));
  const Record& results = page["results"];
  ASSERT_EQ(results.size(), 5u);
  const Record& video = results[0];
  EXPECT_EQ(video["title"], "Cats & dogs");
  EXPECT_EQ(video["url"], "https://www.youtube.com/watch?v=v0000000001");
  EXPECT_EQ(video["channel"], "Channel One");  // a real name is kept
  EXPECT_EQ(video["duration"], "3:00");
  EXPECT_EQ(video["thumbnail"], "https://i.ytimg.com/vi/x/default.jpg");
  // The details of this video have no chat id, yet the key is there. Code that reads a video row
  // can rely on the key and has to look at its value.
  EXPECT_TRUE(video.contains("active_live_chat_id"));
  EXPECT_EQ(video.size(), 13u);
  EXPECT_EQ(results[1]["url"], "https://www.youtube.com/playlist?list=PLcats");
  // The playlist provider returned an empty object, so the count falls back to the translated
  // "not_applicable" text and the key is not left out.
  EXPECT_EQ(results[1]["item_count_formatted"], _("not_applicable"));
  EXPECT_EQ(results[1].size(), 13u);
  EXPECT_EQ(results[2]["url"], std::string("https://www.youtube.com/channel/") + SEARCH_CHANNEL);
  EXPECT_EQ(results[2]["channel_video_count_formatted"], "4 videos");
  EXPECT_EQ(results[2].size(), 14u);
  EXPECT_EQ(results[3]["live_status"], "live");
  // The live details carry no duration and no view count: the duration becomes the "live_now"
  // text, and the number of current viewers stands in the view count's place.
  EXPECT_EQ(results[3]["duration"], _("live_now"));
  EXPECT_EQ(results[3]["view_count_formatted"], "12 watching");
  EXPECT_EQ(results[3]["channel"], "Live Channel");
  // The second row of the same video gets its details as well, since they are merged by id and not
  // used up by the first row.
  EXPECT_EQ(results[4]["duration"], "3:00");
}

// Each sample has a `sent` form, as YouTube might return it, and a `shown` form, as a row must
// hold it. The sample is put in title, channel name and description of one item per kind, so one
// search covers nine fields.
TEST(SearchServiceTest, ControlsTerminalSequencesAndDirectionMarksNeverReachARow) {
  for (const test::HostileText& text : test::hostile_texts()) {
    auto api = search_api();
    std::vector<Record> items;
    // A std::string and not a const char*, because "x" + kind below has to join two strings.
    for (const std::string kind : {"video", "playlist", "channel"}) {
      Record item =
          FakeReadService::search_result(kind, kind == "channel" ? SEARCH_CHANNEL : "x" + kind, text.sent);
      item["snippet"]["channelTitle"] = text.sent;
      item["snippet"]["description"] = text.sent;
      items.push_back(std::move(item));
    }
    api->answer("search", search_page(std::move(items)));
    const PageResult page = YouTubeSearchService(api).search("zebra", "auto", 25);
    // Three rows must remain: cleaning a text must not cost the item its row. The loop below would
    // also pass without a single check if the rows were gone.
    ASSERT_EQ(page["results"].size(), 3u) << text.shown;
    for (const Record& row : page["results"]) {
      for (const char* key : {"title", "channel", "description"})
        EXPECT_EQ(row.value(key, ""), text.shown) << row["type"] << " " << key;
    }
  }
}

TEST(SearchServiceTest, APageIsCutToWhatWasAsked) {
  // 200,000 items for maxResults 25 once led to 441 detail requests and 832 MB.
  auto api = search_api();
  std::vector<Record> items;
  for (int i = 0; i < 2000; ++i) {
    // Room for "v", ten digits and the closing zero byte: 1 + 10 + 1 = 12. For i = 7 the id is
    // "v0000000007", 11 characters like a real video id.
    char id[12];
    std::snprintf(id, sizeof id, "v%010d", i);
    items.push_back(FakeReadService::search_result("video", id, "Flood"));
  }
  api->answer("search", search_page(std::move(items)));
  // Takes the number of ids of each details call. The comparison with {25} below therefore proves
  // two things: there was a single call, and the answer was cut before the details were asked for,
  // not after.
  std::vector<std::size_t> asked;
  YouTubeSearchService service(api, [&](const std::vector<std::string>& ids) {
    asked.push_back(ids.size());
    return Record::object();
  });
  const PageResult page = service.search("flood", "videos", 25);
  EXPECT_EQ(page["results"].size(), 25u);
  EXPECT_EQ(asked, std::vector<std::size_t>{25});
  // The same 2000 items answer again. 80 is above the page limit, so the cut is made at 50 and not
  // at the 80 asked for.
  EXPECT_EQ(service.search("flood", "videos", 80)["results"].size(), 50u) << "a page is at most 50";
}

// The service lets its errors out as exceptions: an HTTP status becomes ApiHttpError, and a
// service made without an API throws ApiReadFailure. Turning them into speech and an error page is
// the searcher's part, tested further down.
TEST(SearchServiceTest, FailuresReachTheCaller) {
  auto api = search_api();
  api->on("search", [](const ApiReadRequest&) { return FakeReadService::http_error(403, "quotaExceeded"); });
  EXPECT_THROW((void)YouTubeSearchService(api).search("x", "videos", 5), ApiHttpError);
  EXPECT_THROW((void)YouTubeSearchService().search("x", "videos", 5), ApiReadFailure);
}

TEST(SearchServiceTest, DirectPackages) {
  // A null package gives an empty list, so a lookup that found nothing needs no check before this
  // call.
  EXPECT_TRUE(YouTubeSearchService::normalize_direct_package(Record(nullptr), "q").empty());
  // The empty `entries` array matters: a package without entries is itself the item and gives one
  // row, not zero.
  const Record bare{{"original_query_url", "https://youtu.be/x"},
                    {"item_type", "playlist"},
                    {"id", "PLx"},
                    {"entries", Record::array()}};
  const auto from_bare = YouTubeSearchService::normalize_direct_package(bare, "typed");
  ASSERT_EQ(from_bare.size(), 1u);
  const std::string na = _("not_applicable");
  // Rows made from the package itself have 16 keys; rows made from its entries, further down, have
  // 13.
  EXPECT_EQ(from_bare[0].size(), 16u);
  // The item's whole address, not the reference that led to it.
  EXPECT_EQ(from_bare[0]["url"], "https://www.youtube.com/playlist?list=PLx");
  EXPECT_EQ(from_bare[0]["type"], "playlist");
  // Missing texts become the translated placeholder. The two fields checked after the loop differ:
  // the thumbnail is null and live_status is the plain word "none".
  for (const char* key : {"title", "channel", "description", "duration", "item_count_formatted",
                          "subscriber_count_formatted", "channel_video_count_formatted"})
    EXPECT_EQ(from_bare[0][key], na) << key;
  EXPECT_TRUE(from_bare[0]["thumbnail"].is_null());
  EXPECT_EQ(from_bare[0]["live_status"], "none");
  // Without an item_type the package counts as a video, so the id "x" gives a watch address.
  const auto untyped = YouTubeSearchService::normalize_direct_package(Record{{"id", "x"}}, "typed");
  EXPECT_EQ(untyped[0]["type"], "video");
  EXPECT_EQ(untyped[0]["url"], "https://www.youtube.com/watch?v=x");
  // The reference names the channel by a /c/ path with a share parameter; the row's address is
  // still built from the id.
  const auto channel =
      YouTubeSearchService::normalize_direct_package(Record{{"original_query_url", "youtube.com/c/Name?si=x"},
                                                            {"item_type", "channel"},
                                                            {"id", SEARCH_CHANNEL}},
                                                     "typed");
  EXPECT_EQ(channel[0]["url"], std::string("https://www.youtube.com/channel/") + SEARCH_CHANNEL);
  // Without an id there is no address to build: the reference stands.
  const auto without_id = YouTubeSearchService::normalize_direct_package(
      Record{{"original_query_url", "https://youtu.be/x"}, {"item_type", "playlist"}}, "typed");
  EXPECT_EQ(without_id[0]["url"], "https://youtu.be/x");
  // With neither an id nor an original_query_url, the last resort is the second argument, the text
  // the user typed. The order is: address from the id, then the reference, then the typed text.
  EXPECT_EQ(YouTubeSearchService::normalize_direct_package(Record{{"item_type", "video"}}, "typed")[0]["url"],
            "typed");

  // With entries, the package gives one row per entry and none for itself. Its channel title and
  // id are used for an entry that lacks them: "One" becomes a video by "Maker", while the second
  // entry keeps "Own".
  const Record with_entries{
      {"id", "PLx"},
      {"channel_title", "Maker"},
      {"channel_id", "UCmaker00000000"},
      {"entries",
       {{{"id", "v0000000001"}, {"type", "video"}, {"title", "One"}},
        {{"id", "other"}, {"type", "clip"}, {"channel", "Own"}, {"channel_id", "UCown000000000"}}}}};
  const auto entries = YouTubeSearchService::normalize_direct_package(with_entries, "typed");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].size(), 13u);
  EXPECT_EQ(entries[0]["url"], "https://www.youtube.com/watch?v=v0000000001");
  EXPECT_EQ(entries[0]["channel"], "Maker");
  EXPECT_EQ(entries[0]["channel_id"], "UCmaker00000000");
  // This entry has an id, but no address form is known for the type "clip", so the typed text
  // stands in.
  EXPECT_EQ(entries[1]["url"], "typed");
  EXPECT_EQ(entries[1]["channel"], "Own");
  EXPECT_EQ(entries[1]["channel_id"], "UCown000000000");
}

// ---- Request executor ----

TEST(SearchRequestTest, LinksAreLookedUpOnlyForAuto) {
  // When `direct` is set, the query must go to the lookup with exactly this pair and no search may
  // be sent. When it is empty, the query must be searched with searched_type.
  struct Case {
    std::string query;
    std::string search_type;
    std::optional<std::pair<std::string, std::string>> direct;  // id, type
    std::string searched_type;                                  // API type when searched
  };
  // A link is looked up by the link itself and its kind: only the link says whether a channel's
  // reference is an id or a name ("/user/UCBerkeley" is a name).
  const std::vector<Case> cases = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "videos", std::nullopt, "video"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "playlists", std::nullopt, "playlist"},
      {"plain words", "auto", std::nullopt, "video,playlist,channel"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLabc", "auto",
       std::pair{"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLabc", "video"}, ""},
      {"youtube.com/playlist?list=PLabc", "auto", std::pair{"youtube.com/playlist?list=PLabc", "playlist"},
       ""},
      {"https://www.youtube.com/@SomeName", "auto", std::pair{"https://www.youtube.com/@SomeName", "channel"},
       ""},
      {"https://www.youtube.com/channel/UCabcdefghij12", "auto",
       std::pair{"https://www.youtube.com/channel/UCabcdefghij12", "channel"}, ""},
      {"https://www.youtube.com/c/SomeName", "auto",
       std::pair{"https://www.youtube.com/c/SomeName", "channel"}, ""},
      {"https://youtube.com/user/UCBerkeley?si=x", "auto",
       std::pair{"https://youtube.com/user/UCBerkeley?si=x", "channel"}, ""},
      {"https://www.youtube.com/feed/trending", "auto", std::nullopt, "video"},
  };
  for (const Case& c : cases) {
    auto api = search_api();
    YouTubeSearchService service(api);
    std::vector<std::pair<std::string, std::string>> looked_up;
    // Records the lookup and reports that nothing was found. The executor must still treat the
    // request as direct and give an empty page; falling back to a search would show up in the
    // fake's requests.
    YouTubeSearchRequestExecutor executor(service, [&](const std::string& id, const std::string& type) {
      looked_up.emplace_back(id, type);
      return std::optional<Record>();
    });
    // A continuation token is passed for links too. A direct page still comes back with a null
    // nextPageToken, since a single item has no further pages.
    const SearchRequestResult result = executor.execute(c.query, c.search_type, 25, std::string("TOKEN"));
    EXPECT_EQ(result.is_direct, c.direct.has_value()) << c.query;
    if (c.direct) {
      EXPECT_EQ(looked_up, (std::vector<std::pair<std::string, std::string>>{*c.direct})) << c.query;
      EXPECT_TRUE(api->requests().empty());
      EXPECT_TRUE(result.payload["results"].empty());
      EXPECT_TRUE(result.payload["nextPageToken"].is_null());
    } else {
      EXPECT_TRUE(looked_up.empty());
      ASSERT_EQ(api->requests().size(), 1u) << c.query;
      EXPECT_EQ(*api->requests()[0].parameter("q"), c.query);
      EXPECT_EQ(*api->requests()[0].parameter("type"), c.searched_type) << c.query;
    }
  }
}

// ---- Searcher facade ----

class SearchClock : public Clock {
 public:
  // Built from the counter alone, so time stands still between calls to advance and cache ages are
  // exact, however slow the machine is.
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(micros_.load()));
  }
  // Fractions of a second are kept down to microseconds: advance(299) adds 299,000,000.
  void advance(double seconds) { micros_ += static_cast<std::int64_t>(seconds * 1e6); }

 private:
  // Atomic because searches run on spawned threads, which may read the clock while the test moves
  // it. The start is fixed, so a run does not depend on the time of day.
  std::atomic<std::int64_t> micros_{1'715'342'400'000'000};
};

// Runs the searcher with a fake API, a hand-moved clock and a queue in place of the UI thread. A
// search works on a spawned thread and posts its outcome to `dispatcher`; it stays there until the
// test runs the queue. Pages are therefore appended on the test's own thread, and a test can look
// at the state before and after delivery.
struct SearcherTest : testing::Test {
  std::shared_ptr<FakeReadService> api = search_api();
  std::shared_ptr<QueueDispatcher> dispatcher = std::make_shared<QueueDispatcher>();
  std::shared_ptr<SearchClock> clock = std::make_shared<SearchClock>();
  // Guards the append to `spoken`, as the speak callback could be called from a worker as well as
  // from the test's thread.
  std::mutex spoken_mutex;
  std::vector<std::string> spoken;
  std::vector<PageResult> pages;

  // Default answers, which a test replaces where it needs others. The search gives one row and the
  // token "NEXT"; a videos request gets back a video with the id it asked for, so a request
  // without an id parameter would dereference null here.
  SearcherTest() {
    api->answer("search",
                search_page({FakeReadService::search_result("video", "v0000000001", "Cats")}, "NEXT"));
    api->on("videos", [](const ApiReadRequest& request) {
      return ApiReadResult::success(FakeReadService::list_response(
          "videos", Record::array({FakeReadService::video(*request.parameter("id"), "Video")})));
    });
  }

  // `service` may be null, for a user who is not signed in, and `auth` may be left out. Dispatcher
  // and clock are shared with the fixture, so searchers made in one test see the same time and
  // post to the same queue. The callback refers to the fixture, which must outlive the searcher.
  std::shared_ptr<YoutubeSearcher> make(std::shared_ptr<const ApiReadService> service,
                                        AuthenticatedServiceSource auth = nullptr) {
    SearcherOptions options;
    options.dispatcher = dispatcher;
    options.auth = std::move(auth);
    options.clock = clock;
    return YoutubeSearcher::create(
        [this](const std::string& text) {
          std::lock_guard lock(spoken_mutex);
          spoken.push_back(text);
        },
        std::move(service), std::move(options));
  }

  PageCallback collect() {
    return [this](const PageResult& page) { pages.push_back(page); };
  }

  /// Lets the worker finish and runs what it posted.
  void settle() {
    // The wait comes first: the queue could still be empty while the worker runs, and its page
    // would then be missed. A failed ASSERT leaves this function only, and the test goes on.
    ASSERT_TRUE(wait_for_spawned_threads(30s));
    dispatcher->run_pending();
  }

  // Counts the searches sent to the fixture's own `api`. Requests for details, and those sent to
  // another fake, do not count.
  std::size_t searches() const { return api->requests_for("search").size(); }
};

TEST_F(SearcherTest, WithoutAServiceSpeaksAtOnceAndPostsAnEmptyPage) {
  auto searcher = make(nullptr);
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  // Checked before settle: the login message is spoken inside perform_search, while the page waits
  // in the queue.
  EXPECT_EQ(spoken, (std::vector<std::string>{_("login_required")}));
  EXPECT_TRUE(pages.empty());  // never before perform_search has returned
  settle();
  ASSERT_EQ(pages.size(), 1u);
  // Compares the whole record, so it also shows that there is no "error" key: being signed out
  // gives an empty page, not a failed one.
  EXPECT_EQ(pages[0], (Record{{"results", Record::array()}, {"nextPageToken", nullptr}}));
  EXPECT_TRUE(api->requests().empty());

  // An auth manager without a signed-in service: the same, and the held service stays.
  auto held = search_api();
  // The auth source returns null, which must not replace `held`: a passing sign-out would
  // otherwise lose the service the searcher was given.
  auto signed_out = make(held, [] { return std::shared_ptr<const ApiReadService>(); });
  signed_out->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  EXPECT_EQ(signed_out->youtube_service(), held);
  EXPECT_FALSE(pages.back().contains("error"));
}

TEST_F(SearcherTest, FirstPagesAreServedFromTheCacheForThreeHundredSeconds) {
  auto searcher = make(api);
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["nextPageToken"], "NEXT");
  EXPECT_EQ(pages[0]["results"][0]["id"], "v0000000001");
  EXPECT_EQ(searches(), 1u);

  clock->advance(299);
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  // Looked at before settle, which would wait for a thread and so hide it. A page from the cache
  // starts no worker; it still comes through the queue.
  EXPECT_TRUE(running_spawned_thread_names().empty());
  settle();
  EXPECT_EQ(searches(), 1u);
  EXPECT_EQ(pages.at(1), pages[0]);

  // The hit at 299 s must not renew the entry. If it did, the entry would be 2 s old here and no
  // second search would be sent.
  clock->advance(2);  // 301 s since stored
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  EXPECT_EQ(searches(), 2u);

  // Other keys: case, count, type and continuation pages all miss; continuations are not stored.
  searcher->perform_search("Cats", "videos", 25, std::nullopt, collect());
  searcher->perform_search("cats", "videos", 50, std::nullopt, collect());
  searcher->perform_search("cats", "live", 25, std::nullopt, collect());
  settle();
  EXPECT_EQ(searches(), 5u);
  // Twice, because one request would not tell a stored continuation page from one that was not: 5
  // + 2 = 7 searches.
  for (int i = 0; i < 2; ++i) {
    searcher->perform_search("cats", "videos", 25, std::string("NEXT"), collect());
    settle();
  }
  EXPECT_EQ(searches(), 7u);
}

TEST_F(SearcherTest, FailuresSpeakAndPostAnErrorPage) {
  // `spoken` is what the user must hear, and may be empty; `error` is the code the page must
  // carry.
  struct Case {
    ApiReadResult failure;
    std::vector<std::string> spoken;
    std::string error;
  };
  const std::vector<Case> cases = {
      // The day's quota is said as such: the status alone tells the user nothing.
      {FakeReadService::http_error(403, "quotaExceeded"), {_("search_failed_quota")}, "api_error"},
      {FakeReadService::http_error(403, "forbidden"),
       {_("search_failed_api", {{"status", 403}})},
       "api_error"},
      {FakeReadService::transport_failure(), {_("search_failed_unexpected")}, "request_failed"},
      // The auth manager ended the sign-in and said so: no "unexpected error" after it.
      {FakeReadService::sign_in_refused(), {}, vt::services::SEARCH_SIGN_IN_REFUSED_ERROR},
  };
  for (const Case& c : cases) {
    api->on("search", [&](const ApiReadRequest&) { return c.failure; });
    // A new searcher for each failure, so the cache starts empty and the outcome belongs to this
    // case.
    auto searcher = make(api);
    spoken.clear();
    pages.clear();
    searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
    // The two halves of settle are done apart here, to look at `spoken` after the worker has ended
    // and before the queue runs.
    ASSERT_TRUE(wait_for_spawned_threads(30s));
    EXPECT_TRUE(spoken.empty());  // posted, not spoken on the worker
    dispatcher->run_pending();
    EXPECT_EQ(spoken, c.spoken);
    ASSERT_EQ(pages.size(), 1u);
    // The page carries what was said, for what shows the failure.
    Record expected{{"results", Record::array()}, {"nextPageToken", nullptr}, {"error", c.error}};
    // The refused sign-in says nothing, so its page has an error code but no "message" key at all.
    // For the quota failure the page has four keys, with the spoken text as the message.
    if (!c.spoken.empty()) expected["message"] = c.spoken.front();
    EXPECT_EQ(pages[0], expected);
    // Nothing was stored: the next search asks again.
    const std::size_t before = searches();
    searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
    settle();
    EXPECT_EQ(searches(), before + 1);
  }
}

TEST_F(SearcherTest, AClosedWindowGetsNothing) {
  auto searcher = make(api);
  bool window_open = true;
  // The window is open when the search starts and closed before the queue runs, so a check made at
  // the start alone would let the page through.
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect(), [&] { return window_open; });
  window_open = false;
  settle();
  EXPECT_TRUE(pages.empty());

  api->on("search", [](const ApiReadRequest&) { return FakeReadService::http_error(500, "backendError"); });
  // Another query, so that a page stored by the first search cannot answer it and the failure is
  // really met. A closed window is spared the spoken error as well as the page.
  searcher->perform_search("dogs", "videos", 25, std::nullopt, collect(), [] { return false; });
  settle();
  EXPECT_TRUE(pages.empty());
  EXPECT_TRUE(spoken.empty());
}

TEST_F(SearcherTest, PastedVideoLinkIsLookedUpDirectlyAndNotCached) {
  auto searcher = make(api);
  const std::string link = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
  // The same link twice must lead to two videos requests: neither the page cache nor the cache of
  // item details may answer a pasted link.
  for (int i = 0; i < 2; ++i) {
    searcher->perform_search(link, "auto", 25, std::nullopt, collect());
    settle();
  }
  EXPECT_EQ(searches(), 0u);
  const auto lookups = api->requests_for("videos");
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(*lookups[0].parameter("id"), "dQw4w9WgXcQ");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]["results"][0]["id"], "dQw4w9WgXcQ");
  EXPECT_EQ(pages[0]["results"][0]["url"], "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  EXPECT_TRUE(pages[0]["nextPageToken"].is_null());
}

/// Every channels.list finds SEARCH_CHANNEL, by handle, user name or id (with its snippet).
void answer_every_channel_lookup(FakeReadService& api) {
  api.on("channels", [](const ApiReadRequest& request) {
    Record channel{{"kind", "youtube#channel"}, {"id", SEARCH_CHANNEL}};
    // The snippet is there only when the channel is asked for by id. A lookup by handle or user
    // name yields the bare id, and the title has to come from a second request with that id.
    if (request.parameter("id") != nullptr) channel["snippet"] = FakeReadService::snippet("The Channel");
    return ApiReadResult::success(FakeReadService::list_response("channels", Record::array({channel})));
  });
}

// Each kind of pasted link, as a browser or a share button gives it, lists its item with the
// item's whole address, as a search row has it: Ctrl+D, Copy link and the channel's menu read
// the row by it.
TEST_F(SearcherTest, APastedLinkOfEachKindListsItsItemWithItsWholeAddress) {
  api->answer("playlists", FakeReadService::list_response(
                               "playlists", Record::array({{{"kind", "youtube#playlist"},
                                                            {"id", "PLabc123"},
                                                            {"snippet", FakeReadService::snippet("A List")},
                                                            {"contentDetails", {{"itemCount", 3}}}}})));
  answer_every_channel_lookup(*api);
  const std::string video = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
  const std::string playlist = "https://www.youtube.com/playlist?list=PLabc123";
  const std::string channel = std::string("https://www.youtube.com/channel/") + SEARCH_CHANNEL;
  // The link as pasted, then the type and address its row must have. Scheme, host variant,
  // fragment and share parameters differ between the links of a kind, but the address must come
  // out the same.
  const struct {
    std::string link;
    std::string type;
    std::string url;
  } cases[] = {
      {"youtu.be/dQw4w9WgXcQ?si=share", "video", video},
      {"https://m.youtube.com/watch?v=dQw4w9WgXcQ&list=PLabc123&index=2", "video", video},
      {"https://www.youtube.com/playlist?list=PLabc123", "playlist", playlist},
      {"youtube.com/playlist?list=PLabc123&si=share", "playlist", playlist},
      {"https://music.youtube.com/playlist?list=PLabc123#top", "playlist", playlist},
      {"m.youtube.com/channel/" + std::string(SEARCH_CHANNEL) + "/videos", "channel", channel},
      {"https://www.youtube.com/c/SomeName", "channel", channel},
      {"youtube.com/user/SomeName?si=share", "channel", channel},
      {"https://www.youtube.com/user/UCBerkeley", "channel", channel},
      {"https://www.youtube.com/@some.handle#about", "channel", channel},
  };
  auto searcher = make(api);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // Pages from the case before would otherwise fail the count of one below.
    pages.clear();
    searcher->perform_search(c.link, "auto", 25, std::nullopt, collect());
    settle();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0]["results"].size(), 1u) << pages[0].dump();
    const Record& row = pages[0]["results"][0];
    EXPECT_EQ(row["type"], c.type);
    EXPECT_EQ(row["url"], c.url);
    // value() with a default gives an empty text for a row without an address, so the check fails
    // with the row printed and does not throw.
    EXPECT_TRUE(is_playable_site_address(row.value("url", ""))) << row.dump();
  }
}

// A name in a link's path is a name, also one that begins with "UC" and is long enough to pass
// for an id: it is looked up, by its user name first for a /user/ link. A typed id and a
// /channel/ id stay ids.
TEST_F(SearcherTest, ANameInALinkIsNeverTakenForAChannelId) {
  answer_every_channel_lookup(*api);
  auto searcher = make(api);
  // The parameter and value of the first channels request show how the reference was read: "id"
  // means it was taken as an id, forHandle or forUsername as a name. "UCBerkeley" appears in both
  // roles, and the path before it decides.
  const struct {
    std::string reference;
    std::pair<std::string, std::string> first_request;  // parameter, value
  } cases[] = {
      {"https://www.youtube.com/user/UCBerkeley", {"forUsername", "UCBerkeley"}},
      {"youtube.com/user/UCBerkeley/videos?si=x", {"forUsername", "UCBerkeley"}},
      {"https://www.youtube.com/c/UCBerkeleyNews", {"forHandle", "UCBerkeleyNews"}},
      {"UCBerkeley", {"id", "UCBerkeley"}},
      {"https://www.youtube.com/channel/UCBerkeley", {"id", "UCBerkeley"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // The fake keeps its requests across the loop, and asked[0] has to be the first one of this
    // case.
    api->forget_requests();
    (void)searcher->get_item_details(c.reference, "channel", true, 0);
    const auto asked = api->requests_for("channels");
    ASSERT_FALSE(asked.empty());
    // parameter() gives a pointer that is null when the request lacks the parameter, hence the
    // check before it is read.
    const std::string* value = asked[0].parameter(c.first_request.first);
    ASSERT_NE(value, nullptr) << c.first_request.first;
    EXPECT_EQ(*value, c.first_request.second);
    // A name takes two requests: the first finds the id, the second loads the details by it. If
    // the name had been passed on as an id, the second check would show it.
    if (c.first_request.first != "id") {
      ASSERT_EQ(asked.size(), 2u);
      EXPECT_EQ(*asked[1].parameter("id"), SEARCH_CHANNEL);
    }
  }
}

TEST_F(SearcherTest, ANewServiceObjectClearsTheCacheAndTheToken) {
  auto searcher = make(api);
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  searcher->set_next_page_token("NEXT");
  // Identity of the object decides, not the call itself: handing over the same service again keeps
  // both the token and the stored page, so the search below sends nothing.
  searcher->set_youtube_service(api);  // the same object: nothing is cleared
  EXPECT_EQ(searcher->next_page_token(), "NEXT");
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  EXPECT_EQ(searches(), 1u);

  auto other = search_api();
  other->answer("search", search_page({}));
  // A different service may belong to another account, whose results differ, so the token is
  // dropped and the same query is asked again. That request is counted on `other`, as searches()
  // looks at `api`.
  searcher->set_youtube_service(other);
  EXPECT_EQ(searcher->next_page_token(), std::nullopt);
  searcher->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  EXPECT_EQ(other->requests_for("search").size(), 1u);

  // A sign-in check that picks up a rebuilt service empties the cache before the lookup.
  auto rebuilt = search_api();
  rebuilt->answer("search", search_page({}));
  // The searcher is made with `api`, but its auth source hands out `rebuilt`. The search has to go
  // to `rebuilt`, and the searcher has to hold it afterwards.
  auto signed_in = make(api, [&] { return std::shared_ptr<const ApiReadService>(rebuilt); });
  signed_in->perform_search("cats", "videos", 25, std::nullopt, collect());
  settle();
  EXPECT_EQ(rebuilt->requests_for("search").size(), 1u);
  EXPECT_EQ(signed_in->youtube_service(), rebuilt);
}

// get_item_details works on the calling thread and returns the record, so these checks need no
// settle. The videos requests count the cache misses.
TEST_F(SearcherTest, ItemDetailsAreCachedForSixHundredSeconds) {
  auto searcher = make(api);
  const auto first = searcher->get_item_details("dQw4w9WgXcQ");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["title"], "Video");
  clock->advance(599);
  EXPECT_EQ(searcher->get_item_details("dQw4w9WgXcQ"), first);
  EXPECT_EQ(api->requests_for("videos").size(), 1u);
  (void)searcher->get_item_details("dQw4w9WgXcQ", "video", true);  // direct: no cache
  EXPECT_EQ(api->requests_for("videos").size(), 2u);
  // Now 601 s after the first lookup, and a request is sent. This also shows that the direct
  // lookup at 599 s was not stored: its entry would be just 2 s old and would have answered.
  clock->advance(2);
  (void)searcher->get_item_details("dQw4w9WgXcQ");
  EXPECT_EQ(api->requests_for("videos").size(), 3u);
  // The blanks around the id and the empty type must still hit the entry stored under the plain id
  // as a video. A key that missed would leave the entry in place, and the count would stay at 3.
  searcher->invalidate_item_details(" dQw4w9WgXcQ ", "");
  (void)searcher->get_item_details("dQw4w9WgXcQ");
  EXPECT_EQ(api->requests_for("videos").size(), 4u);
}

TEST_F(SearcherTest, ItemDetailsAnnounceTheirFailures) {
  api->answer("search", search_page({}));  // no channel of that name
  auto searcher = make(api);
  struct Case {
    std::string reference;
    std::string hint;
    std::vector<std::string> spoken;
  };
  // These references are refused without an API error: a playlist link where a video is expected,
  // and channel names that lead to no channel. The message is spoken during the call, so the loop
  // does not run the queue.
  const std::vector<Case> cases = {
      {"https://www.youtube.com/playlist?list=PLabc", "video", {_("link_not_recognized")}},
      {"https://www.youtube.com/@Nobody", "channel", {_("channel_not_found")}},
      {"plainword", "channel", {_("channel_not_found")}},
  };
  for (const Case& c : cases) {
    spoken.clear();
    EXPECT_EQ(searcher->get_item_details(c.reference, c.hint), std::nullopt) << c.reference;
    EXPECT_EQ(spoken, c.spoken) << c.reference;
  }
  spoken.clear();
  api->on("videos", [](const ApiReadRequest&) { return FakeReadService::http_error(404, "videoNotFound"); });
  EXPECT_EQ(searcher->get_item_details("dQw4w9WgXcQ"), std::nullopt);
  // An API failure differs from the cases above: its message is posted and is heard only once the
  // queue runs.
  EXPECT_TRUE(spoken.empty());
  dispatcher->run_pending();
  EXPECT_EQ(spoken, (std::vector<std::string>{_("details_failed_api", {{"status", 404}})}));

  // A sign-in refused for good was said by the auth manager as it ended it: nothing more here.
  spoken.clear();
  api->on("videos", [](const ApiReadRequest&) { return FakeReadService::sign_in_refused(); });
  // The third argument asks for a direct lookup, which passes by the cache, so the request is sure
  // to reach the handler set just before.
  EXPECT_EQ(searcher->get_item_details("dQw4w9WgXcQ", "video", true), std::nullopt);
  dispatcher->run_pending();
  EXPECT_TRUE(spoken.empty());
  spoken.clear();
  api->on("videos", [](const ApiReadRequest&) { return FakeReadService::http_error(403, "quotaExceeded"); });
  EXPECT_EQ(searcher->get_item_details("dQw4w9WgXcQ", "video", true), std::nullopt);
  dispatcher->run_pending();
  EXPECT_EQ(spoken, (std::vector<std::string>{_("details_failed_quota")}));
}

TEST_F(SearcherTest, LibraryCallsReachTheAccountsLibraryByDefault) {
  api->answer(
      "channels",
      FakeReadService::list_response(
          "channels", Record::array({{{"kind", "youtube#channel"},
                                      {"id", "UCfakeAccount000000000ab"},
                                      {"contentDetails", {{"relatedPlaylists", {{"likes", "LL"}}}}}}})));
  auto searcher = make(api);
  // The id "LL" comes from contentDetails.relatedPlaylists.likes of the account's channel,
  // answered above. No library is set in make's options, so this goes through the searcher's
  // default one.
  const std::optional<Record> liked = searcher->get_liked_videos_playlist_item();
  ASSERT_TRUE(liked.has_value());
  EXPECT_EQ((*liked)["id"], "LL");
  EXPECT_EQ((*liked)["library_special"], "liked_videos");
  // A section this call does not serve comes back as an error code in the result, not as an
  // exception, so callers have to look at "error".
  EXPECT_EQ(searcher->get_library_items(YoutubeSearcher::LIBRARY_SECTION_SAVED_PLAYLISTS)["error"],
            "invalid_section");
}

/// The real API client over the loopback fake `api`, signed in with an access token that has an
/// hour left; `timeout` bounds each transfer.
std::shared_ptr<YoutubeApiService> service_over(
    const test::FakeYoutubeApi& api, const std::string& token,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  security::CredentialsFields fields;
  fields.token = token;
  // Loopback, so a token request could not leave the machine. With an hour left on the token, no
  // refresh is due during a test.
  fields.token_uri = "https://127.0.0.1:1/token";
  fields.client_id = "client";
  fields.expiry = security::utc_now() + std::chrono::hours(1);
  ApiSettings settings;
  settings.base_url = api.base_url();
  // Without a timeout the default of ApiSettings stays in force; tests that hold an answer pass a
  // short one, so that a transfer nobody ends still finishes.
  if (timeout) settings.http.timeout = *timeout;
  return std::make_shared<YoutubeApiService>(std::make_shared<security::OAuthCredentials>(fields), settings);
}

// A search called off while YouTube keeps it waiting, over the real client and a loopback API:
// its transfer ends at once, no repeat is sent (the API's time-out would have led to two), and
// nothing of it is heard or delivered, not even the time-out it would have met.
TEST(SearcherOverTheNetwork, ACancelledSearchEndsItsTransferAndSendsNoRepeat) {
  test::FakeYoutubeApi api;
  // Held before the search starts, so the answer cannot slip through before the cancel.
  api.hold("search");
  auto service = service_over(api, "ya29.cancel", 3s);
  auto dispatcher = std::make_shared<QueueDispatcher>();
  std::mutex mutex;
  std::vector<std::string> spoken;
  SearcherOptions options;
  options.dispatcher = dispatcher;
  // Both callbacks refer to locals of this test, so the worker has to be finished before the test
  // returns; the waits below see to that.
  auto searcher = YoutubeSearcher::create(
      [&](const std::string& text) {
        std::lock_guard lock(mutex);
        spoken.push_back(text);
      },
      service, std::move(options));
  std::vector<PageResult> pages;
  auto cancellation = std::make_shared<Cancellation>();
  searcher->perform_search(
      "slow otters", "videos", 25, std::nullopt, [&](const PageResult& page) { pages.push_back(page); },
      nullptr, cancellation);
  // Polls for up to 1000 x 10 ms = 10 s until the request has arrived. A cancel before that would
  // stop the search with no transfer open, and the test would show nothing about ending one.
  for (int i = 0; i < 1000 && api.requests_for("search") == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(api.requests_for("search"), 1u);

  cancellation->cancel();
  // The worker must be done before the queue runs and the checks are made: a repeat or a late
  // message would otherwise come after them unseen.
  ASSERT_TRUE(wait_for_spawned_threads(60s));
  dispatcher->run_pending();
  EXPECT_EQ(api.requests_for("search"), 1u) << "no repeat after the cancel";
  EXPECT_TRUE(spoken.empty()) << testing::PrintToString(spoken);
  EXPECT_TRUE(pages.empty());

  // The next search runs as usual over the same client.
  api.release();
  api.route("GET", "search",
            {test::FakeResponse(200, FakeReadService::list_response("search", Record::array()).dump())});
  searcher->perform_search("otters", "videos", 25, std::nullopt,
                           [&](const PageResult& page) { pages.push_back(page); });
  ASSERT_TRUE(wait_for_spawned_threads(60s));
  dispatcher->run_pending();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(pages[0].contains("error")) << pages[0].dump();
}

// A handle of letters outside ASCII, from a link that carries it percent-encoded (as a browser
// copies it), reaches the API encoded once: the channel is found.
TEST(SearcherOverTheNetwork, AnEncodedHandleLinkIsDecodedOnceAndEncodedOnce) {
  test::FakeYoutubeApi api;
  api.route("GET", "channels",
            {test::FakeResponse(
                200, FakeReadService::list_response(
                         "channels", Record::array({{{"kind", "youtube#channel"}, {"id", SEARCH_CHANNEL}}}))
                         .dump())});
  auto service = service_over(api, "ya29.handle");
  YouTubeChannelResolver resolver(service);
  // %C3%A9 is the UTF-8 form of the first letter. The resolver has to decode it before the client
  // encodes the parameter again; passed on undecoded, it would go out as %25C3%25A9 and name
  // another handle.
  EXPECT_EQ(resolver.resolve("https://www.youtube.com/@%C3%A9lodie.music"), SEARCH_CHANNEL);
  const auto sent = api.requests_to("GET", "channels");
  ASSERT_EQ(sent.size(), 1u);
  // Two views of the same request: param gives the decoded value, while `target` is the raw text
  // that was sent. The "&" in the search text marks the end of the value, so nothing can be added
  // to the handle unnoticed.
  EXPECT_EQ(sent[0].param("forHandle"), "\u00e9lodie.music");
  EXPECT_NE(sent[0].target.find("forHandle=%C3%A9lodie.music&"), std::string::npos) << sent[0].target;
}

// A link searched (type "auto") and called off while its details load says nothing more,
// neither the failure the stopped transfer meets nor a channel it could not find.
TEST(SearcherOverTheNetwork, ACancelledLinkSearchSaysNothingWhileItsDetailsLoad) {
  // The video link waits while its details load, the handle link while its name is being resolved.
  // They would fail with different messages, so both have to be kept silent.
  const struct {
    const char* link;
    const char* held;  ///< the lookup the link waits on
  } cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "videos"},
      {"https://www.youtube.com/@riverotters", "channels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // A new server for each case, so that the request count starts at zero and just the one lookup
    // is held.
    test::FakeYoutubeApi api;
    api.hold(c.held);
    auto service = service_over(api, "ya29.cancel", 3s);
    auto dispatcher = std::make_shared<QueueDispatcher>();
    std::mutex mutex;
    std::vector<std::string> spoken;
    SearcherOptions options;
    options.dispatcher = dispatcher;
    auto searcher = YoutubeSearcher::create(
        [&](const std::string& text) {
          std::lock_guard lock(mutex);
          spoken.push_back(text);
        },
        service, std::move(options));
    std::vector<PageResult> pages;
    auto cancellation = std::make_shared<Cancellation>();
    searcher->perform_search(
        c.link, "auto", 25, std::nullopt, [&](const PageResult& page) { pages.push_back(page); }, nullptr,
        cancellation);
    // As in the search test, the cancel must meet an open transfer, so this waits up to 10 s for
    // the lookup to arrive.
    for (int i = 0; i < 1000 && api.requests_for(c.held) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(api.requests_for(c.held), 1u);
    cancellation->cancel();
    ASSERT_TRUE(wait_for_spawned_threads(60s));
    dispatcher->run_pending();
    // Released after the worker has ended, so it was not an answer from the server that finished
    // the transfer.
    api.release();
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(spoken.empty()) << testing::PrintToString(spoken);
    }
    // Not even an empty page is delivered: a cancelled search leaves the view as it is, unlike a
    // lookup that found nothing.
    EXPECT_TRUE(pages.empty());
  }
}

}  // namespace
}  // namespace vt::services
