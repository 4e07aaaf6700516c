// SPDX-License-Identifier: MIT
#include "services/youtube/ratings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/library_test_support.h"
#include "utils/youtube_errors.h"

namespace vt::services {
namespace {

using test::FakeResponse;
using test::FakeVideo;

// Checks setting and reading a video's rating against a fake API and account. Successful ratings
// are followed through the request, the account's stored state and the value read back, while
// scripted answers cover odd response shapes and refusals. Invalid input must come back as a fixed
// record with no request and no printed line; failed requests print one line each.
constexpr const char* RATED_VIDEO = "dQw4w9WgXcQ";

class RatingsTest : public test::LibraryApiTest {
 protected:
  // The base fixture is set up first, because add_video needs its account_; a video the account
  // does not know is answered with 404.
  void SetUp() override {
    LibraryApiTest::SetUp();
    account_.add_video(FakeVideo{RATED_VIDEO, "Never Gonna Give You Up"});
  }
};

TEST_F(RatingsTest, EachRatingIsSentOnceAndReadBack) {
  const auto api = service();
  // "like" comes again at the end so that it is also set after "none", and so that the loop leaves
  // the video in the liked list for the checks below.
  for (const std::string rating : {"like", "dislike", "none", "like"}) {
    // Clears the previous round, so exactly one request is expected each time and index 0 belongs
    // to this rating.
    api_.http().clear_requests();
    EXPECT_EQ(rate_video(RATED_VIDEO, api, rating), (Record{{"ok", true}, {"rating", rating}}));
    const auto sent = api_.requests_to("POST", "videos/rate");
    ASSERT_EQ(sent.size(), 1u) << rating;
    EXPECT_EQ(sent[0].param("id"), RATED_VIDEO);
    EXPECT_EQ(sent[0].param("rating"), rating);
    // The id and rating travel as parameters only.
    EXPECT_TRUE(sent[0].body.empty());
    EXPECT_EQ(account_.rating(RATED_VIDEO), rating);
    EXPECT_EQ(get_video_rating(RATED_VIDEO, api), (Record{{"ok", true}, {"rating", rating}}));
    EXPECT_EQ(api_.requests_to("GET", "videos/getRating")[0].param("id"), RATED_VIDEO);
  }
  // Liking puts the video at the head of the liked list; any other rating takes it out.
  EXPECT_EQ(account_.playlist_videos("LL"), std::vector<std::string>{RATED_VIDEO});
  (void)rate_video(RATED_VIDEO, api, "none");
  EXPECT_EQ(account_.playlist_videos("LL"), std::vector<std::string>{});
}

TEST_F(RatingsTest, InputsAreTestedInOrder) {
  const Record missing{{"ok", false}, {"reason", "unknown"}, {"message", "Missing video or service."}};
  const Record invalid{{"ok", false}, {"reason", "invalidRating"}, {"message", "Invalid rating."}};
  const auto api = service();
  // Both the service and the rating are wrong here, so the record returned shows which test comes
  // first. The next line does the same for an empty video id.
  EXPECT_EQ(rate_video(RATED_VIDEO, nullptr, "love"), missing) << "the service is tested first";
  EXPECT_EQ(rate_video("", api, "love"), missing);
  EXPECT_EQ(get_video_rating("", api), missing);
  // Ratings must match exactly: neither the capital in "Like" nor the space in " like" is
  // corrected.
  for (const std::string rating : {"Like", "", "love", " like"})
    EXPECT_EQ(rate_video(RATED_VIDEO, api, rating), invalid);
  EXPECT_EQ(youtube_interaction_error_key(invalid["reason"]), "interaction_failed_invalid");
  EXPECT_TRUE(api_.requests().empty());
  EXPECT_TRUE(printed().empty());
}

TEST_F(RatingsTest, RatingAnswersOfEveryShape) {
  const auto api = service();
  // The text is spliced in after the etag, so each non-empty argument has to begin with its own
  // comma.
  const auto answer = [](const std::string& items) {
    return FakeResponse(200, R"({"kind": "youtube#videoGetRatingResponse", "etag": "e")" + items + "}");
  };
  api_.route("GET", "videos/getRating",
             {answer(""), answer(R"(, "items": [])"), answer(R"(, "items": [{"videoId": "dQw4w9WgXcQ"}])"),
              answer(R"(, "items": [{"videoId": "dQw4w9WgXcQ", "rating": "dislike"}, {"rating": "like"}])")});
  // No items, an empty list and an item without a rating all read as "none". The fourth answer
  // holds two items and the first one counts, giving "dislike" rather than "like".
  for (const char* expected : {"none", "none", "none", "dislike"}) {
    EXPECT_EQ(get_video_rating(RATED_VIDEO, api)["rating"], expected);
  }
}

TEST_F(RatingsTest, RefusalsAndFailures) {
  const auto api = service();
  api_.route("POST", "videos/rate", {FakeResponse(403, test::api_error_body(403, "forbidden", "Forbidden"))});
  const ActionResult forbidden = rate_video(RATED_VIDEO, api, "like");
  EXPECT_EQ(forbidden,
            (Record{{"ok", false}, {"status", 403}, {"reason", "forbidden"}, {"message", "Forbidden"}}));
  EXPECT_EQ(youtube_interaction_error_key(forbidden["reason"], forbidden["status"]),
            "interaction_failed_forbidden");

  // An empty list takes the scripted 403 away, so the next rating is answered from the account,
  // which lacks this video.
  api_.route("POST", "videos/rate", {});
  const ActionResult not_found = rate_video("noSuchVideo", api, "like");
  EXPECT_EQ(not_found["status"], 404);
  EXPECT_EQ(not_found["reason"], "videoNotFound");

  const ActionResult cut_off = get_video_rating(RATED_VIDEO, unreachable_service());
  EXPECT_EQ(cut_off["reason"], "unknown");
  EXPECT_FALSE(cut_off.contains("status"));

  const std::vector<std::string> lines = printed();
  // The lines are read once at the end, so they stand in call order: two failed ratings, then the
  // failed read.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind(std::string("Error rating video ") + RATED_VIDEO + ": ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Error rating video noSuchVideo: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(std::string("Error checking video rating ") + RATED_VIDEO + ": ", 0), 0u)
      << lines[2];
  for (const std::string& line : lines) expect_no_secret(line);
}

}  // namespace
}  // namespace vt::services
