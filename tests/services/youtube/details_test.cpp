// SPDX-License-Identifier: MIT
#include "services/youtube/details.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/translations.h"
#include "services/youtube/formatting.h"
#include "support/printed_lines.h"

namespace vt::services {
namespace {

namespace chr = std::chrono;

// Runs the bulk details calls of YouTubeDetailsService against a fake read service and a clock
// fixed at noon UTC on 10 May 2024. A test sets the fake's hooks, then calls get_videos,
// get_channels or get_playlists; the fake records the request and answers with a planned failure
// or with items built for the known ids. Checks compare the returned Record, keyed by id, with the
// recorded requests and the printed lines. Capturing has to start before the call whose output is
// checked.
class FixedClock : public Clock {
 public:
  chr::system_clock::time_point now() const override {
    // The date converts to midnight UTC, so the 12 hours give noon. Age texts rest on this: a
    // video published at 2024-05-08T12:00:00Z is exactly 48 hours old and reads as 2 days.
    return chr::sys_days{chr::year{2024} / 5 / 10} + chr::hours(12);
  }
};

// Cuts at each comma and keeps order, repeats and empty pieces, so n commas give n + 1 entries; an
// empty text gives one empty entry, not an empty list.
std::vector<std::string> split_ids(const std::string& joined) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = joined.find(',', start);
    // For the last piece comma is npos, and npos - start is a count past the end that substr cuts
    // back to the rest of the text. The push therefore has to come before the return, or the last
    // id would be lost.
    out.push_back(joined.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

/// The Data API as the read services see it, answering in the real API's shapes: counts as
/// decimal texts, durations as ISO 8601, times as RFC 3339 with "Z", a playlist's itemCount as
/// a number, errors with the standard error body. Every request is recorded.
class FakeDataApi : public ApiReadService {
 public:
  using Resource = std::function<Record(const std::string& id)>;

  // Records first, then runs the hook, then looks for a planned failure, and builds an answer
  // last. A request that fails is therefore still counted and still shows up in requests().
  ApiReadResult execute_read_request(const ApiReadRequest& request) const override {
    std::size_t call = 0;
    {
      // The lock covers only the recording. It is released before the hook runs, so a hook may
      // call requests() without locking the same mutex twice.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // Taken after the push and under the lock, so numbering starts at 1, matches the keys of
      // failures, and stays distinct when calls overlap.
      call = requests_.size();
    }
    // Runs before failures is searched, so a hook can still plan a failure for the very call it is
    // handling.
    if (before_answer) before_answer(call);
    if (const auto failure = failures.find(call); failure != failures.end())
      return ApiReadResult::failure(failure->second);
    Record items = Record::array();
    // A request without an id parameter yields null here and ends as a successful answer with no
    // items.
    const std::string* ids = request.parameter("id");
    for (const std::string& id : ids ? split_ids(*ids) : std::vector<std::string>{}) {
      // An unknown id is dropped without an error, so the answer is shorter than the request; a
      // repeated known id gives one item per occurrence.
      if (unknown_ids.count(id)) continue;  // deleted, private or never existing
      Record item = resource ? resource(id) : Record::object();
      // Drops the plural's last letter: "videos" gives "youtube#video". This field and the two
      // below are set after the hook's record is made, so they replace the same keys in it.
      item["kind"] = "youtube#" + request.resource.substr(0, request.resource.size() - 1);
      item["etag"] = "etag-" + id;
      item["id"] = id;
      items.push_back(std::move(item));
    }
    return ApiReadResult::success(
        Record{{"kind", "youtube#" + request.resource + "ListResponse"},
               {"etag", "list-etag"},
               {"pageInfo", {{"totalResults", items.size()}, {"resultsPerPage", items.size()}}},
               {"items", items}});
  }

  // Returns a copy made under the lock, so a list already taken does not grow with later requests.
  std::vector<ApiReadRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Supplies the body of an item for an id. When unset, an item carries just kind, etag and id.
  Resource resource;
  std::set<std::string> unknown_ids;
  std::map<std::size_t, ApiError> failures;  // by call number, from 1
  std::function<void(std::size_t call)> before_answer;

 private:
  // Mutable, as is the list below, because the read call is const and still has to record.
  mutable std::mutex mutex_;
  mutable std::vector<ApiReadRequest> requests_;
};

// An error that did get an HTTP answer: it has a status and a standard body. The tests expect it
// to print with the "API Error" prefix followed by the last field, the description.
ApiError quota_exceeded() {
  return {
      ApiError::Kind::http, 403,
      R"({"error":{"code":403,"message":"The request cannot be completed because you have exceeded your quota.",)"
      R"("errors":[{"message":"quota","domain":"youtube.quota","reason":"quotaExceeded"}]}})",
      "GET http://127.0.0.1/youtube/v3/videos returned 403"};
}

// No status and no body, as when no answer arrived. The tests expect the "General Error" prefix
// for this kind.
ApiError connection_refused() {
  return {ApiError::Kind::other, std::nullopt, std::nullopt,
          "Could not connect to 127.0.0.1: connection refused"};
}

// numbered("v", 3) gives v0, v1, v2. Sorted as text, v10 would come before v2, so comparing such a
// list with result keys also checks that insertion order is kept.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(prefix + std::to_string(i));
  return ids;
}

std::vector<std::string> keys_of(const Record& map) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : map.items()) keys.push_back(key);
  return keys;
}

// Members are built in declaration order, so api exists before service receives it. Both share the
// one fake, so hooks set inside a test apply to the service's next call.
struct DetailsTest : testing::Test {
  std::shared_ptr<FakeDataApi> api = std::make_shared<FakeDataApi>();
  YouTubeDetailsService service{api, std::make_shared<FixedClock>()};
};

TEST_F(DetailsTest, NoServiceOrNoIdsMeansNoRead) {
  vt::test::capture_printed_lines();
  // A read service is present here, so the empty id list alone has to prevent the request.
  EXPECT_EQ(service.get_videos({}), Record::object());
  // Built without a read service. Asking for an id must then give an empty object, not null, and
  // print nothing.
  YouTubeDetailsService signed_out;
  EXPECT_EQ(signed_out.get_channels({"UC1"}), Record::object());
  EXPECT_EQ(vt::test::take_printed_lines(), "");
  EXPECT_TRUE(api->requests().empty());
}

TEST_F(DetailsTest, IdsGoFiftyToARequestInListOrder) {
  struct Case {
    int ids;
    std::vector<std::size_t> chunk_sizes;
  };
  // 50 and 51 sit on the two sides of the limit, and 120 splits into 50, 50 and 20.
  for (const Case& c : {Case{1, {1}}, Case{50, {50}}, Case{51, {50, 1}}, Case{120, {50, 50, 20}}}) {
    SCOPED_TRACE(c.ids);
    auto fresh = std::make_shared<FakeDataApi>();
    // A new fake for each case starts the request list at zero, while the service itself stays the
    // same.
    service.set_youtube_service(fresh);
    const std::vector<std::string> ids = numbered("v", c.ids);
    const Record details = service.get_videos(ids);
    EXPECT_EQ(details.size(), static_cast<std::size_t>(c.ids));
    const std::vector<ApiReadRequest> sent = fresh->requests();
    // Stops the test on a mismatch, because the loop below indexes chunk_sizes by request.
    ASSERT_EQ(sent.size(), c.chunk_sizes.size());
    std::vector<std::string> asked;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].resource, "videos");
      // Exactly two parameters: no page size, no page token, and never a token or key.
      ASSERT_EQ(sent[i].parameters.size(), 2u);
      EXPECT_EQ(*sent[i].parameter("part"), "contentDetails,statistics,snippet,liveStreamingDetails");
      const std::vector<std::string> chunk = split_ids(*sent[i].parameter("id"));
      EXPECT_EQ(chunk.size(), c.chunk_sizes[i]);
      asked.insert(asked.end(), chunk.begin(), chunk.end());
    }
    // Joining the chunks and comparing with the full input shows that no id is lost, repeated or
    // moved across a chunk border.
    EXPECT_EQ(asked, ids);
  }
}

TEST_F(DetailsTest, AFailedChunkLeavesOnlyItsIdsOut) {
  // With 120 ids the second call carries v50 to v99.
  api->failures[2] = quota_exceeded();
  vt::test::capture_printed_lines();
  const Record details = service.get_videos(numbered("v", 120));
  EXPECT_EQ(vt::test::take_printed_lines(),
            "API Error fetching bulk video details: GET http://127.0.0.1/youtube/v3/videos returned 403\n");
  std::vector<std::string> expected = numbered("v", 50);
  // The expected keys are v0 to v49 followed by v100 to v119, 70 in all.
  for (int i = 100; i < 120; ++i) expected.push_back("v" + std::to_string(i));
  EXPECT_EQ(keys_of(details), expected);
  // Three requests mean that the failed chunk was not retried and did not stop the one after it.
  EXPECT_EQ(api->requests().size(), 3u);
}

TEST_F(DetailsTest, TransportFailuresAndEveryChunkFailing) {
  api->failures[1] = connection_refused();
  vt::test::capture_printed_lines();
  EXPECT_EQ(service.get_channels({"UC1", "UC2"}), Record::object());
  EXPECT_EQ(
      vt::test::take_printed_lines(),
      "General Error fetching bulk channel details: Could not connect to 127.0.0.1: connection refused\n");

  auto failing = std::make_shared<FakeDataApi>();
  // 60 ids make a chunk of 50 and one of 10, so each kind of failure hits one chunk and each has
  // to print its own line.
  failing->failures = {{1, quota_exceeded()}, {2, connection_refused()}};
  service.set_youtube_service(failing);
  vt::test::capture_printed_lines();
  EXPECT_EQ(service.get_playlists(numbered("PL", 60)), Record::object());
  const std::string printed = vt::test::take_printed_lines();
  EXPECT_NE(printed.find("API Error fetching bulk playlist details: "), std::string::npos);
  EXPECT_NE(printed.find("General Error fetching bulk playlist details: "), std::string::npos);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);
}

TEST_F(DetailsTest, ServiceClearedBetweenChunksKeepsWhatWasRead) {
  // Clears the service while the first request is still being answered, so set_youtube_service
  // must be callable during a read and the running read must still finish.
  api->before_answer = [this](std::size_t call) {
    if (call == 1) service.set_youtube_service(nullptr);
  };
  vt::test::capture_printed_lines();
  const Record details = service.get_videos(numbered("v", 150));
  const std::string printed = vt::test::take_printed_lines();
  // 150 ids make three chunks. The first 50 records stay, and the two chunks left without a
  // service print one line each.
  EXPECT_EQ(details.size(), 50u);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(printed.rfind("General Error fetching bulk video details: ", 0), 0u);
}

TEST_F(DetailsTest, RepeatedAndUnknownIds) {
  api->unknown_ids = {"gone"};
  const Record details = service.get_videos({"a", "gone", "b", "a"});
  // The fake answers with a, b, a. The second "a" must neither add a key nor move the first one,
  // though the request itself still carries the repeat.
  EXPECT_EQ(keys_of(details), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_ids(*api->requests().at(0).parameter("id")),
            (std::vector<std::string>{"a", "gone", "b", "a"}));
}

TEST_F(DetailsTest, VideoRecords) {
  api->resource = [](const std::string& id) -> Record {
    if (id == "plain") {
      return {{"snippet",
               {{"channelId", "UC1"},
                {"channelTitle", "Tom &amp; Jerry"},
                {"publishedAt", "2024-05-08T12:00:00Z"},
                {"liveBroadcastContent", "none"}}},
              {"contentDetails", {{"duration", "PT1H2M3S"}}},
              {"statistics", {{"viewCount", "1234567"}, {"likeCount", "5"}}}};
    }
    if (id == "live") {
      return {{"snippet", {{"liveBroadcastContent", "live"}}},
              {"contentDetails", {{"duration", "P0D"}}},
              {"liveStreamingDetails", {{"activeLiveChatId", "chat1"}, {"concurrentViewers", "1234"}}}};
    }
    if (id == "live-no-count")
      return {{"snippet", {{"liveBroadcastContent", "live"}}}, {"liveStreamingDetails", {}}};
    return Record::object();  // "bare": no objects at all
  };
  const Record details = service.get_videos({"plain", "live", "live-no-count", "bare"});

  const Record& plain = details.at("plain");
  // Checks the order of the fields as well as their names.
  EXPECT_EQ(keys_of(plain),
            (std::vector<std::string>{"channel_id", "channel_title", "duration_raw", "duration_formatted",
                                      "view_count_raw", "view_count_formatted", "publish_time_formatted",
                                      "live_status", "active_live_chat_id", "concurrent_viewers_formatted"}));
  EXPECT_EQ(plain["channel_id"], "UC1");
  EXPECT_EQ(plain["channel_title"], "Tom & Jerry");
  EXPECT_EQ(plain["duration_raw"], "PT1H2M3S");
  EXPECT_EQ(plain["duration_formatted"], "1:02:03");
  EXPECT_EQ(plain["view_count_raw"], "1234567");
  EXPECT_EQ(plain["view_count_formatted"], _("views_millions", {{"count", "1.2"}}));
  EXPECT_EQ(plain["publish_time_formatted"], _("days_ago", {{"count", 2}}));
  EXPECT_EQ(plain["live_status"], "none");
  EXPECT_TRUE(plain["active_live_chat_id"].is_null());
  // The text is filled in even for a video that is not live, so live_status has to be used to tell
  // whether one is.
  EXPECT_EQ(plain["concurrent_viewers_formatted"], _("live_now"));

  const Record& live = details.at("live");
  EXPECT_EQ(live["live_status"], "live");
  EXPECT_EQ(live["active_live_chat_id"], "chat1");
  // The viewer count goes in as the API's text, not shortened to thousands as view counts are.
  EXPECT_EQ(live["concurrent_viewers_formatted"], _("live_viewers", {{"count", "1234"}}));
  EXPECT_EQ(live["duration_formatted"], _("not_applicable"));
  EXPECT_EQ(details.at("live-no-count")["concurrent_viewers_formatted"], _("live_now"));

  // An item without any of the expected objects still gets a record: null for the raw count, an
  // empty title, and "not applicable" texts.
  const Record& bare = details.at("bare");
  EXPECT_EQ(bare["live_status"], "none");
  EXPECT_TRUE(bare["view_count_raw"].is_null());
  EXPECT_EQ(bare["view_count_formatted"], _("not_applicable"));
  EXPECT_EQ(bare["channel_title"], "");
  EXPECT_EQ(bare["publish_time_formatted"], _("not_applicable"));
}

TEST_F(DetailsTest, ChannelAndPlaylistRecords) {
  api->resource = [](const std::string& id) -> Record {
    if (id == "UCcounted") return {{"statistics", {{"subscriberCount", "2500000"}, {"videoCount", "12"}}}};
    if (id == "UChidden") return {{"statistics", {{"hiddenSubscriberCount", true}, {"videoCount", "1500"}}}};
    if (id == "PL12") return {{"contentDetails", {{"itemCount", 12}}}};
    if (id == "PL0") return {{"contentDetails", {{"itemCount", 0}}}};
    return Record::object();
  };
  const Record channels = service.get_channels({"UCcounted", "UChidden"});
  EXPECT_EQ(channels["UCcounted"]["subscriber_count_formatted"], _("list_subscribers", {{"count", "2.5M"}}));
  EXPECT_EQ(channels["UCcounted"]["video_count_raw"], "12");
  // Videos are counted as videos, not as views.
  EXPECT_EQ(channels["UCcounted"]["video_count_formatted"], _("list_videos", {{"count", 12}}));
  // A hidden count arrives without subscriberCount, so the raw value is null and not zero.
  EXPECT_TRUE(channels["UChidden"]["subscriber_count_raw"].is_null());
  EXPECT_EQ(channels["UChidden"]["subscriber_count_formatted"], _("not_applicable"));
  EXPECT_EQ(channels["UChidden"]["video_count_formatted"], _("list_videos", {{"count", "1.5K"}}));
  EXPECT_EQ(api->requests().back().parameters, (std::vector<std::pair<std::string, std::string>>{
                                                   {"part", "statistics"}, {"id", "UCcounted,UChidden"}}));

  const Record playlists = service.get_playlists({"PL12", "PL0", "PLbare"});
  // Comparing the dump also fixes types and field order: the raw count is a number, the formatted
  // one a text.
  EXPECT_EQ(playlists["PL12"].dump(), R"({"item_count_raw":12,"item_count_formatted":"12"})");
  // A playlist with no items and one without contentDetails give the same record, with a raw count
  // of 0 in both.
  const std::string empty =
      Record{{"item_count_raw", 0}, {"item_count_formatted", _("not_applicable")}}.dump();
  EXPECT_EQ(playlists["PL0"].dump(), empty);
  EXPECT_EQ(playlists["PLbare"].dump(), empty);
  EXPECT_EQ(*api->requests().back().parameter("part"), "contentDetails");
  EXPECT_EQ(api->requests().back().resource, "playlists");
}

TEST_F(DetailsTest, AResponseThatCannotBeReadLosesItsChunkOnly) {
  auto broken = std::make_shared<FakeDataApi>();
  broken->resource = [](const std::string&) { return Record::object(); };
  // Fails the first 50 of 70 ids, which leaves the 20 records of the second chunk.
  broken->failures[1] = ApiError{ApiError::Kind::other, std::nullopt, std::nullopt, "response is not JSON"};
  service.set_youtube_service(broken);
  vt::test::capture_printed_lines();
  const Record details = service.get_videos(numbered("v", 70));
  EXPECT_EQ(vt::test::take_printed_lines(),
            "General Error fetching bulk video details: response is not JSON\n");
  EXPECT_EQ(details.size(), 20u);
}

}  // namespace
}  // namespace vt::services
