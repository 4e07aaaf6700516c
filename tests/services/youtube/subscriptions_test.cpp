// SPDX-License-Identifier: MIT
#include "services/youtube/subscriptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/library_test_support.h"

namespace vt::services {
namespace {

using test::FakeResponse;

// This id has 24 characters, like the other channel ids these tests expect to find in a listing.
// An id that breaks the channel id rule is dropped by the reader, so a new one should keep this
// length.
constexpr const char* SUBSCRIBED_CHANNEL = "UCvnwU4iX0f1M2Ubh7V8CJAg";

// Tests take their answers from one of two places: the simulated account (account_), which pages,
// inserts and deletes by itself, or fixed responses queued with api_.route, built by the two
// helpers below. Use the helpers when the answer has to be something a well-behaved server would
// not send.
class SubscriptionsTest : public test::LibraryApiTest {
 protected:
  /// One page of subscriptions in the API's shape.
  static Record page(Record items, const std::string& next = {}) {
    // The total stays 5000 whatever the items are, so no expectation may lean on it. An empty next
    // leaves nextPageToken out altogether, which is how a last page looks.
    Record body{{"kind", "youtube#subscriptionListResponse"}, {"etag", "etag"}};
    if (!next.empty()) body["nextPageToken"] = next;
    body["pageInfo"] = {{"totalResults", 5000}, {"resultsPerPage", 50}};
    body["items"] = std::move(items);
    return body;
  }
  // The title is a Record, not a string, so that nullptr can stand for a snippet without a title,
  // while "" or blanks still write the key. With thumbnail off, the thumbnails key is missing too.
  static Record subscription(const std::string& id, const std::string& channel, const Record& title,
                             bool thumbnail = true) {
    Record snippet{{"publishedAt", "2020-11-02T13:14:15Z"},
                   {"resourceId", {{"kind", "youtube#channel"}, {"channelId", channel}}}};
    if (!title.is_null()) snippet["title"] = title;
    if (thumbnail) snippet["thumbnails"] = {{"default", {{"url", "https://yt3.ggpht.com/" + channel}}}};
    return {{"kind", "youtube#subscription"}, {"id", id}, {"snippet", snippet}};
  }
};

TEST_F(SubscriptionsTest, WithoutAServiceNothingIsAsked) {
  // Even a refusal carries an empty subscriptions object, so a caller can walk it without testing
  // ok first. The listing reports login_required for a null service, whereas the calls on a single
  // channel below report unknown.
  EXPECT_EQ(list_channel_subscriptions(nullptr),
            (Record{{"ok", false}, {"reason", "login_required"}, {"subscriptions", Record::object()}}));
  const Record missing_channel{
      {"ok", false}, {"reason", "unknown"}, {"message", "Missing channel or service."}};
  EXPECT_EQ(subscribe_to_channel(service(), ""), missing_channel);
  EXPECT_EQ(get_channel_subscription(nullptr, SUBSCRIBED_CHANNEL), missing_channel);
  EXPECT_EQ(unsubscribe_from_channel(service(), ""),
            (Record{{"ok", false}, {"reason", "unknown"}, {"message", "Missing subscription or service."}}));
  // The arguments are checked before anything is sent, and such a refusal prints no error line
  // either.
  EXPECT_TRUE(api_.requests().empty());
  EXPECT_TRUE(printed().empty());
}

TEST_F(SubscriptionsTest, AnAccountWithoutSubscriptions) {
  // The whole record is compared, so an extra or missing key fails as well. A finished listing has
  // complete set to true and a null nextPageToken, and both maps are there though empty.
  EXPECT_EQ(list_channel_subscriptions(service()), (Record{{"ok", true},
                                                           {"subscriptions", Record::object()},
                                                           {"subscriptions_by_title", Record::object()},
                                                           {"complete", true},
                                                           {"nextPageToken", nullptr}}));
  const auto requests = api_.requests_to("GET", "subscriptions");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("part"), "id,snippet");
  EXPECT_EQ(requests[0].param("mine"), "true");
  EXPECT_EQ(requests[0].param("maxResults"), "50");
  // The first request must leave the key out entirely; an empty pageToken would fail here.
  EXPECT_FALSE(requests[0].params.count("pageToken"));
}

TEST_F(SubscriptionsTest, PagesOfFiftyWithAndWithoutAPageLimit) {
  account_.add_subscriptions(120);
  const auto api = service();
  // 120 subscriptions at 50 a page come as 50, 50 and 20, so a full read takes three requests. No
  // limit and 0 both read to the end, -1 counts as one page, and a limit of 5 still stops after
  // the third page with complete true.
  const struct {
    std::optional<int> max_pages;
    std::size_t requests;
    std::size_t entries;
    bool complete;
  } cases[] = {{std::nullopt, 3, 120, true}, {0, 3, 120, true},  {1, 1, 50, false},
               {2, 2, 100, false},           {-1, 1, 50, false}, {5, 3, 120, true}};
  for (const auto& c : cases) {
    // The request log runs on across calls, so without this the count of a case would include
    // those before it.
    api_.http().clear_requests();
    const ActionResult result = list_channel_subscriptions(api, c.max_pages);
    const std::string label = c.max_pages ? std::to_string(*c.max_pages) : "none";
    EXPECT_EQ(result["ok"], true) << label;
    EXPECT_EQ(count("GET", "subscriptions"), c.requests) << label;
    EXPECT_EQ(result["subscriptions"].size(), c.entries) << label;
    // The two maps have the same size here because the account's titles are all different;
    // channels sharing a title would shrink the second one.
    EXPECT_EQ(result["subscriptions_by_title"].size(), c.entries) << label;
    EXPECT_EQ(result["complete"], c.complete) << label;
    EXPECT_EQ(result["nextPageToken"].is_string(), !c.complete) << label;
  }
  // The token a limit stops at is the one the next page would be asked with.
  api_.http().clear_requests();
  const std::string token = list_channel_subscriptions(api, 1)["nextPageToken"].get<std::string>();
  (void)list_channel_subscriptions(api, 2);
  // The limit of 1 made request 0 and the limit of 2 made requests 1 and 2, so index 2 is the
  // second page of the second call.
  EXPECT_EQ(api_.requests_to("GET", "subscriptions")[2].param("pageToken"), token);

  const Record all = list_channel_subscriptions(api);
  const Record& entry = all["subscriptions"]["UCchannel000000000000007"];
  EXPECT_EQ(entry["title"], "Channel 7");
  EXPECT_TRUE(entry["subscription_id"].is_string());
  EXPECT_EQ(entry["thumbnail_url"], "https://yt3.ggpht.com/UCchannel000000000000007/default.jpg");
}

TEST_F(SubscriptionsTest, AFailureOnPageThreeDiscardsTheListing) {
  account_.add_subscriptions(120);
  // Requests one and two succeed and deliver 100 entries; the third is answered with the quota
  // error.
  account_.fail("GET", "subscriptions", 3, test::quota_exceeded());
  const ActionResult result = list_channel_subscriptions(service());
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["status"], 403);
  EXPECT_EQ(result["reason"], "quotaExceeded");
  EXPECT_EQ(result["subscriptions"], Record::object()) << "the hundred read before are not returned";
  const std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match at the very start and nowhere else, so this is a starts-with
  // test. The rest of the line is left open.
  EXPECT_EQ(lines[0].rfind("Error listing channel subscriptions: ", 0), 0u) << lines[0];
  const std::string third_token = api_.requests_to("GET", "subscriptions")[2].param("pageToken");
  // An empty token would be found in any text at position 0, so the next check would fail for the
  // wrong reason.
  ASSERT_FALSE(third_token.empty());
  EXPECT_EQ(lines[0].find(third_token), std::string::npos) << "no page token in an error text: " << lines[0];
  expect_no_secret(lines[0]);
}

// Two guards end a listing: a repeated token and the page cap. Both keep what was read and answer
// ok with complete false, unlike an API error, which empties the result.
TEST_F(SubscriptionsTest, AListingThatWouldNotEndStops) {
  // A server that hands back the token it was asked with.
  api_.route(
      "GET", "subscriptions",
      {FakeResponse(200, page({subscription("s1", SUBSCRIBED_CHANNEL, "One")}, "CAUQAA").dump()),
       FakeResponse(200, page({subscription("s2", "UCsecondChannel000000000", "Two")}, "CAUQAA").dump())});
  ActionResult result = list_channel_subscriptions(service());
  // The first request has no token and gets CAUQAA; the second asks with CAUQAA and gets it back,
  // which ends the loop before a third.
  EXPECT_EQ(count("GET", "subscriptions"), 2u);
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["subscriptions"].size(), 2u) << "what was read is kept";
  EXPECT_EQ(result["complete"], false);
  EXPECT_NE(log().find("repeated a page token"), std::string::npos) << log();

  // A server with ever new tokens is read for at most a hundred pages.
  account_.add_subscriptions(5100);
  // An empty list takes the fixed responses away, so the account's 5100 entries are served again.
  // They would fill 102 pages, two more than the cap, which leaves 5000 entries and an open token.
  api_.route("GET", "subscriptions", {});
  api_.http().clear_requests();
  result = list_channel_subscriptions(service());
  EXPECT_EQ(count("GET", "subscriptions"), static_cast<std::size_t>(MAX_SUBSCRIPTION_PAGES));
  EXPECT_EQ(result["subscriptions"].size(), 5000u);
  EXPECT_EQ(result["complete"], false);
  EXPECT_TRUE(result["nextPageToken"].is_string());
  EXPECT_NE(log().find("after 100 pages"), std::string::npos) << log();
}

// The server ignores maxResults and sends 5000 items at once. The reader takes the first 50,
// numbers 0 to 49, so one answer cannot grow the result beyond the page size.
TEST_F(SubscriptionsTest, APageOfTheListingHoldsAtMostTheFiftyAsked) {
  Record items = Record::array();
  for (int i = 0; i < 5000; ++i) {
    char channel[32];
    // Seven letters and 17 padded digits give the 24 characters of a channel id. A shorter number
    // would have the items dropped for their id and not for the page size.
    std::snprintf(channel, sizeof channel, "UCflood%017d", i);
    items.push_back(subscription("s" + std::to_string(i), channel, "Flood " + std::to_string(i), false));
  }
  api_.route("GET", "subscriptions", {FakeResponse(200, page(std::move(items)).dump())});
  const ActionResult result = list_channel_subscriptions(service());
  ASSERT_EQ(result["subscriptions"].size(), 50u);
  EXPECT_TRUE(result["subscriptions"].contains("UCflood00000000000000049"));
  EXPECT_FALSE(result["subscriptions"].contains("UCflood00000000000000050"));
}

TEST_F(SubscriptionsTest, EntriesAsTheCacheAndTheSnapshotTakeThem) {
  // The canned body brings the first entries; those appended below come later in the page, and
  // that order decides which of two duplicates wins.
  Record items = Record::parse(test::canned_api_body("library_subscriptions.json"))["items"];
  items.push_back(
      subscription("later-tom", SUBSCRIBED_CHANNEL, "Tom & Jerry Official"));  // the same channel again
  // The HTML entity is decoded, so this title becomes the same as the one above while the channel
  // differs. That makes a clash in the map by title alone.
  items.push_back(subscription("other-tom", "UCanotherTomAndJerry0000", "Tom &amp; Jerry Official"));
  items.push_back(subscription("blank", "UCblankTitleChannel00000", "   ", false));
  items.push_back(subscription("untitled", "UCuntitledChannel0000000", nullptr));
  // An item that is no object must be skipped without failing the page.
  items.push_back("not a resource");
  api_.route("GET", "subscriptions", {FakeResponse(200, page(items).dump())});

  const ActionResult result = list_channel_subscriptions(service());
  ASSERT_EQ(result["ok"], true) << result.dump();
  const Record& subscriptions = result["subscriptions"];
  std::vector<std::string> channels;
  // The record keeps insertion order, and the comparison below depends on it. A repeated channel
  // has its entry replaced in place, so it stays first although its last item came after the quiet
  // channel.
  for (const auto& [channel, entry] : subscriptions.items()) channels.push_back(channel);
  // No resourceId, a channel id outside the rule, or no subscription id: left out.
  EXPECT_EQ(channels, (std::vector<std::string>{SUBSCRIBED_CHANNEL, "UCquietChannel0000000000",
                                                "UCanotherTomAndJerry0000", "UCblankTitleChannel00000",
                                                "UCuntitledChannel0000000"}));
  EXPECT_EQ(subscriptions[SUBSCRIBED_CHANNEL],
            (Record{{"subscription_id", "later-tom"},
                    {"title", "Tom & Jerry Official"},
                    {"thumbnail_url", std::string("https://yt3.ggpht.com/") + SUBSCRIBED_CHANNEL}}))
      << "the last of a channel wins";
  // A missing thumbnail reads as an empty string, not as null, and so does a title that is blank
  // or absent.
  EXPECT_EQ(subscriptions["UCquietChannel0000000000"]["thumbnail_url"], "");
  EXPECT_EQ(subscriptions["UCblankTitleChannel00000"]["title"], "");
  EXPECT_EQ(subscriptions["UCuntitledChannel0000000"]["title"], "");
  // Of two channels with one title the later is kept, so the name leads to other-tom's channel.
  // Entries with an empty title get no key here, though they stay in the map by channel.
  EXPECT_EQ(result["subscriptions_by_title"], (Record{{"Tom & Jerry Official", "UCanotherTomAndJerry0000"},
                                                      {"Quiet Channel", "UCquietChannel0000000000"}}));
}

// The steps build on each other through the account's state: not subscribed, subscribed, refused a
// second time, removed, refused again. They cannot be reordered or run alone.
TEST_F(SubscriptionsTest, SubscribeCheckAndUnsubscribe) {
  const auto api = service();
  // Not being subscribed is a successful answer with a null id, not an error, and it prints
  // nothing.
  EXPECT_EQ(get_channel_subscription(api, SUBSCRIBED_CHANNEL),
            (Record{{"ok", true}, {"subscribed", false}, {"subscription_id", nullptr}}));
  const auto check = api_.requests_to("GET", "subscriptions").back();
  EXPECT_EQ(check.param("forChannelId"), SUBSCRIBED_CHANNEL);
  EXPECT_EQ(check.param("maxResults"), "1");

  const ActionResult subscribed = subscribe_to_channel(api, SUBSCRIBED_CHANNEL);
  ASSERT_EQ(subscribed["ok"], true) << subscribed.dump();
  ASSERT_TRUE(subscribed["subscription_id"].is_string());
  const auto insert = api_.requests_to("POST", "subscriptions");
  ASSERT_EQ(insert.size(), 1u);
  EXPECT_EQ(insert[0].param("part"), "snippet");
  // The body is parsed before comparing, so the spacing of the JSON text does not matter.
  EXPECT_EQ(Record::parse(insert[0].body),
            (Record{{"snippet",
                     {{"resourceId", {{"kind", "youtube#channel"}, {"channelId", SUBSCRIBED_CHANNEL}}}}}}));
  EXPECT_EQ(get_channel_subscription(api, SUBSCRIBED_CHANNEL),
            (Record{{"ok", true}, {"subscribed", true}, {"subscription_id", subscribed["subscription_id"]}}));

  const ActionResult again = subscribe_to_channel(api, SUBSCRIBED_CHANNEL);
  EXPECT_EQ(again["status"], 400);
  EXPECT_EQ(again["reason"], "subscriptionDuplicate");

  const std::string id = subscribed["subscription_id"].get<std::string>();
  // Removal takes the subscription id from the insert or the check, not the channel id.
  EXPECT_EQ(unsubscribe_from_channel(api, id), (Record{{"ok", true}}));
  EXPECT_TRUE(account_.subscribed_channels().empty());
  const ActionResult gone = unsubscribe_from_channel(api, id);
  EXPECT_EQ(gone["status"], 404);
  EXPECT_EQ(gone["reason"], "subscriptionNotFound");
  const std::vector<std::string> lines = printed();
  // The two lines belong to the duplicate insert and the second removal; the calls that succeeded
  // print none. The first names the channel, the second the subscription id, since that is what
  // each call was given.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(std::string("Error subscribing to channel ") + SUBSCRIBED_CHANNEL + ": ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("Error unsubscribing from channel subscription " + id + ": ", 0), 0u) << lines[1];
}

TEST_F(SubscriptionsTest, AFailureWithoutAnAnswer) {
  const ActionResult result = get_channel_subscription(unreachable_service(), SUBSCRIBED_CHANNEL);
  EXPECT_EQ(result["reason"], "unknown");
  // Without an HTTP answer there is no status, and the key is left out instead of being set to 0
  // or null.
  EXPECT_FALSE(result.contains("status"));
  // Two pauses lie between three attempts, yet the failure is printed once, after the last of
  // them.
  EXPECT_EQ(pauses().size(), 2u) << "a read is repeated twice";
  const std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0].rfind(std::string("Error checking channel subscription ") + SUBSCRIBED_CHANNEL + ": ", 0), 0u);
}

}  // namespace
}  // namespace vt::services
