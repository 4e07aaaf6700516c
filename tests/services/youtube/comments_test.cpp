// SPDX-License-Identifier: MIT
#include "services/youtube/comments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/library_test_support.h"
#include "utils/youtube_errors.h"

namespace vt::services {
namespace {

using test::FakeResponse;
using test::FakeVideo;

constexpr const char* VIDEO = "dQw4w9WgXcQ";
constexpr const char* QUIET = "quietVideo1";

class CommentsTest : public test::LibraryApiTest {
 protected:
  // gtest calls only the most derived SetUp, so the base class's has to be called by hand, and
  // first, before the account is filled.
  void SetUp() override {
    LibraryApiTest::SetUp();
    account_.add_video(FakeVideo{VIDEO, "Never Gonna Give You Up"});
    account_.add_video(FakeVideo{QUIET, "Comments off"});
    account_.disable_comments(QUIET);
  }
  // Takes pages of both kinds: a thread keeps its text one level down, in its topLevelComment, and
  // a reply has it in its own snippet. It reads textOriginal, which is the text without the HTML
  // escapes of textDisplay.
  static std::vector<std::string> texts(const CommentPage& page) {
    std::vector<std::string> out;
    for (const Record& item : page["items"]) {
      const Record& snippet = item["snippet"].contains("topLevelComment")
                                  ? item["snippet"]["topLevelComment"]["snippet"]
                                  : item["snippet"];
      out.push_back(snippet["textOriginal"].get<std::string>());
    }
    return out;
  }
};

TEST_F(CommentsTest, ThreadsAndRepliesPageByPage) {
  for (int i = 0; i < 25; ++i)
    (void)account_.add_comment_thread(VIDEO, "viewer", "Comment " + std::to_string(i));
  // Added last but expected first on page one. With the 25 above there are 26 threads, so pages of
  // 20 hold 20 and then 6.
  const std::string thread =
      account_.add_comment_thread(VIDEO, "fan", "Best <b>song</b> & video", {"Yes", "Agreed", "So true"});
  const auto api = service();

  const std::optional<CommentPage> first = get_comments(VIDEO, api, 20);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["items"].size(), 20u);
  EXPECT_EQ((*first)["items"][0]["snippet"]["topLevelComment"]["snippet"]["textDisplay"],
            "Best &lt;b&gt;song&lt;/b&gt; &amp; video")
      << "the items come as the API sent them";
  EXPECT_EQ((*first)["items"][0]["snippet"]["totalReplyCount"], 3);
  EXPECT_EQ((*first)["pageInfo"]["resultsPerPage"], 20);
  // Must hold before the token is taken out as a string for the second page.
  ASSERT_TRUE((*first)["nextPageToken"].is_string());
  const auto asked = api_.requests_to("GET", "commentThreads");
  EXPECT_EQ(asked[0].param("part"), "snippet");
  EXPECT_EQ(asked[0].param("videoId"), VIDEO);
  EXPECT_EQ(asked[0].param("maxResults"), "20");
  EXPECT_EQ(asked[0].param("order"), "relevance");
  EXPECT_EQ(asked[0].param("textFormat"), "html");
  // The first page is asked for by leaving the parameter out, not by sending it empty.
  EXPECT_FALSE(asked[0].params.count("pageToken"));

  const std::optional<CommentPage> second =
      get_comments(VIDEO, api, 20, (*first)["nextPageToken"].get<std::string>());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)["items"].size(), 6u);
  EXPECT_TRUE((*second)["nextPageToken"].is_null());
  // 20 items show that this is page one again; page two has only 6.
  EXPECT_EQ(get_comments(VIDEO, api, 20, std::string())->at("items").size(), 20u)
      << "an empty token asks for page one";

  // Three replies in pages of 2: "Yes" and "Agreed" here, "So true" with the token of this page.
  const std::optional<CommentPage> replies = get_comment_replies(thread, api, 2);
  ASSERT_TRUE(replies.has_value());
  EXPECT_EQ(texts(*replies), (std::vector<std::string>{"Yes", "Agreed"}));
  const auto reply_request = api_.requests_to("GET", "comments")[0];
  EXPECT_EQ(reply_request.param("parentId"), thread);
  EXPECT_EQ(reply_request.param("textFormat"), "html");
  EXPECT_FALSE(reply_request.params.count("order"));
  const std::optional<CommentPage> rest =
      get_comment_replies(thread, api, 2, (*replies)["nextPageToken"].get<std::string>());
  EXPECT_EQ(texts(*rest), (std::vector<std::string>{"So true"}));
  EXPECT_TRUE(printed().empty());
}

TEST_F(CommentsTest, APageWithoutItemsTokenOrPageInfo) {
  // The answer has none of the three fields, yet the page has all of them, as an empty array, null
  // and an empty object. Callers can read them without testing for each key first.
  api_.route("GET", "commentThreads",
             {FakeResponse(200, R"({"kind": "youtube#commentThreadListResponse"})")});
  EXPECT_EQ(get_comments(VIDEO, service()),
            (Record{{"items", Record::array()}, {"nextPageToken", nullptr}, {"pageInfo", Record::object()}}));
}

TEST_F(CommentsTest, APageOfThreadsOrRepliesHoldsAtMostWhatWasAskedFor) {
  // 80,000 items once froze the comments window for a minute.
  Record items = Record::array();
  // The ids carry their position, so the check of item 19 against "c19" proves that the first 20
  // are kept, in their order.
  for (int i = 0; i < 100000; ++i) items.push_back(Record{{"id", "c" + std::to_string(i)}});
  const std::string flood = Record{{"items", std::move(items)}, {"nextPageToken", "more"}}.dump();
  api_.route("GET", "commentThreads", {FakeResponse(200, flood)});
  api_.route("GET", "comments", {FakeResponse(200, flood)});
  const auto api = service();
  // Both pages are loaded while the braced list is built, before the first check runs. The limit
  // has to hold for threads and replies alike, and the token has to survive the cut.
  for (const std::optional<CommentPage>& page :
       {get_comments(VIDEO, api, 20), get_comment_replies("Ugz", api, 20)}) {
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ((*page)["items"].size(), 20u);
    EXPECT_EQ((*page)["items"][19]["id"], "c19");
    EXPECT_EQ((*page)["nextPageToken"], "more");
  }
}

TEST_F(CommentsTest, CommentsTurnedOffAreTheirOwnAnswer) {
  const auto api = service();
  // An empty page with "error" and "status" added, and not nullopt: a caller can tell comments
  // that are turned off from a load that failed.
  EXPECT_EQ(get_comments(QUIET, api), (Record{{"items", Record::array()},
                                              {"nextPageToken", nullptr},
                                              {"pageInfo", Record::object()},
                                              {"error", "commentsDisabled"},
                                              {"status", 403}}));
  EXPECT_TRUE(printed().empty()) << "not a failure to report";

  // Any other refusal is a failed load; replies have no comments-off page.
  account_.fail("GET", "commentThreads", 2, test::quota_exceeded());
  EXPECT_EQ(get_comments(VIDEO, api), std::nullopt);
  // The same refusal that gives threads a page of their own is a plain failure for replies.
  api_.route("GET", "comments", {test::comments_disabled()});
  EXPECT_EQ(get_comment_replies("UgzThread", api), std::nullopt);
  const std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the error text after it open.
  EXPECT_EQ(lines[0].rfind(std::string("Error fetching comments for ") + VIDEO + ": ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Error fetching replies for comment UgzThread: ", 0), 0u) << lines[1];

  // Posting there fails with the reason that has a message of its own.
  const std::optional<Record> posted = add_comment(QUIET, api, "Hello");
  ASSERT_TRUE(posted.has_value());
  EXPECT_EQ((*posted)["reason"], "commentsDisabled");
  // The message is chosen from reason and status together; this reason has its own key, where a
  // post refused for other causes gets the "forbidden" one.
  EXPECT_EQ(comment_post_error_key((*posted)["reason"], (*posted)["status"]),
            "comments_post_failed_disabled");
}

TEST_F(CommentsTest, PostingACommentAndAReply) {
  const auto api = service();
  // Only the outer white space goes. The line break and the two spaces before "Thanks" are inside
  // the text and are sent as typed.
  const std::optional<Record> thread = add_comment(VIDEO, api, "  Great video!\n  Thanks  ");
  ASSERT_TRUE(thread.has_value());
  // A created resource has no "ok", while a failed post comes back as a record with "ok" set to
  // false. Both are filled optionals, so having a value does not mean success.
  EXPECT_FALSE(thread->contains("ok")) << "the created resource itself";
  EXPECT_EQ((*thread)["kind"], "youtube#commentThread");
  EXPECT_EQ((*thread)["snippet"]["topLevelComment"]["snippet"]["textOriginal"], "Great video!\n  Thanks");
  const auto sent = api_.requests_to("POST", "commentThreads");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param("part"), "snippet");
  // The thread names the video's channel, learnt from one videos.list read.
  EXPECT_EQ(Record::parse(sent[0].body),
            (Record{{"snippet",
                     {{"channelId", "UCvideoOwner00000000000a"},
                      {"videoId", VIDEO},
                      {"topLevelComment", {{"snippet", {{"textOriginal", "Great video!\n  Thanks"}}}}}}}}));
  const auto lookups = api_.requests_to("GET", "videos");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].param("id"), VIDEO);
  EXPECT_EQ(lookups[0].param("part"), "snippet");
  EXPECT_EQ(account_.comment_texts(VIDEO), std::vector<std::string>{"Great video!\n  Thanks"});

  const std::string parent = (*thread)["id"].get<std::string>();
  const std::optional<Record> reply = add_comment_reply(parent, api, "\tMe too ");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["kind"], "youtube#comment");
  EXPECT_EQ((*reply)["snippet"]["parentId"], parent);
  // The whole body is compared, so any further field would fail the test. A reply names its parent
  // and no channel or video, which is why it needs no lookup.
  EXPECT_EQ(Record::parse(api_.requests_to("POST", "comments")[0].body),
            (Record{{"snippet", {{"parentId", parent}, {"textOriginal", "Me too"}}}}));
  EXPECT_EQ(account_.reply_texts(parent), std::vector<std::string>{"Me too"});
  EXPECT_EQ(texts(*get_comment_replies(parent, api)), std::vector<std::string>{"Me too"});
  EXPECT_EQ(api_.requests_to("GET", "videos").size(), 1u) << "a reply reads no video";

  // A channel id the caller knows goes as it is, with no read; one that is no id is looked up.
  ASSERT_TRUE(add_comment(VIDEO, api, "Known", "UCknownChannel0000000000").has_value());
  EXPECT_EQ(Record::parse(api_.requests_to("POST", "commentThreads")[1].body)["snippet"]["channelId"],
            "UCknownChannel0000000000");
  EXPECT_EQ(api_.requests_to("GET", "videos").size(), 1u);
  ASSERT_TRUE(add_comment(VIDEO, api, "Odd", "not a channel").has_value());
  EXPECT_EQ(Record::parse(api_.requests_to("POST", "commentThreads")[2].body)["snippet"]["channelId"],
            "UCvideoOwner00000000000a");
  // The channel found for the first post is not remembered: the same video is read a second time.
  EXPECT_EQ(api_.requests_to("GET", "videos").size(), 2u);
}

TEST_F(CommentsTest, NothingIsSentWithoutAServiceAnIdOrAText) {
  const auto api = service();
  // In this test nullopt from a post means that nothing was sent. A post that was sent and refused
  // gives a record with the reason instead.
  EXPECT_EQ(get_comments(VIDEO, nullptr), std::nullopt);
  EXPECT_EQ(get_comment_replies("", api), std::nullopt);
  EXPECT_EQ(get_comment_replies("UgzThread", nullptr), std::nullopt);
  // Blank covers text that is empty only after trimming, so tabs and line breaks alone are not
  // posted either.
  for (const std::string blank : {"", "  \t\n "}) {
    EXPECT_EQ(add_comment(VIDEO, api, blank), std::nullopt);
    EXPECT_EQ(add_comment_reply("UgzThread", api, blank), std::nullopt);
  }
  EXPECT_EQ(add_comment("", api, "Hi"), std::nullopt);
  EXPECT_EQ(add_comment(VIDEO, nullptr, "Hi"), std::nullopt);
  EXPECT_EQ(add_comment_reply("", api, "Hi"), std::nullopt);
  EXPECT_TRUE(api_.requests().empty());
  EXPECT_TRUE(printed().empty());

  // An empty video id is not tested: the API refuses it, and the load fails.
  EXPECT_EQ(get_comments("", api), std::nullopt);
  // The only request of the whole test, since all the calls above ended before sending.
  EXPECT_EQ(count("GET", "commentThreads"), 1u);
  EXPECT_EQ(printed().size(), 1u);
}

TEST_F(CommentsTest, FailedPostsKeepTheirReasonAndStatus) {
  const auto api = service();
  const std::optional<Record> lost_parent = add_comment_reply("UgzGone", api, "Hello");
  ASSERT_TRUE(lost_parent.has_value());
  EXPECT_EQ((*lost_parent)["ok"], false);
  EXPECT_EQ((*lost_parent)["status"], 404);
  EXPECT_EQ(comment_post_error_key((*lost_parent)["reason"], (*lost_parent)["status"]),
            "comments_post_failed");

  account_.refuse_writes();
  const std::optional<Record> refused = add_comment(VIDEO, api, "Hello");
  EXPECT_EQ(comment_post_error_key((*refused)["reason"], (*refused)["status"]),
            "comments_post_failed_forbidden");

  // No answer arrives, so there is no status to report. The key is left out rather than set to 0,
  // and the reason falls back to "unknown".
  const std::optional<Record> cut_off = add_comment(VIDEO, unreachable_service(), "Hello");
  EXPECT_EQ((*cut_off)["reason"], "unknown");
  EXPECT_FALSE(cut_off->contains("status"));
  // The one counted is the refused post, which was not repeated; the cut-off one never reached
  // this server. A repeat could publish the same comment twice.
  EXPECT_EQ(count("POST", "commentThreads"), 1u) << "a post is sent once";

  const std::vector<std::string> lines = printed();
  // Three failed posts give four lines: one for the reply, one for the refused comment, and two
  // for the cut-off one, whose channel lookup fails before the post does.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("Error adding reply for comment UgzGone: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(std::string("Error adding comment for ") + VIDEO + ": ", 0), 0u) << lines[1];
  // Cut off, the video's channel could not be read either: the post still went its way.
  EXPECT_EQ(lines[2].rfind(std::string("Error reading the channel of video ") + VIDEO + ": ", 0), 0u)
      << lines[2];
  EXPECT_EQ(lines[3].rfind(std::string("Error adding comment for ") + VIDEO + ": ", 0), 0u) << lines[3];
  for (const std::string& line : lines) expect_no_secret(line);
}

}  // namespace
}  // namespace vt::services
