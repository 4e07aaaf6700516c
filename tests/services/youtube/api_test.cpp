// SPDX-License-Identifier: MIT
#include "services/youtube/api.h"

#include <set>

#include "services/api_test_support.h"
#include "support/hostile_peers.h"
#include "support/test_ca.h"

using vt::services::execute_read_request;
using vt::services::HttpError;
using vt::services::HttpTransportError;
using vt::services::YoutubeApiService;
using vt::test::FakeResponse;
using namespace std::chrono_literals;

namespace {

class YoutubeApiTest : public vt::test::ApiTest {
 protected:
  // Runs the request and hands back the HttpError it ends with, so that a test can look at the
  // error's fields. An exception of an unrelated type is not caught here and fails the test. After
  // a success the failure is recorded and an error with status 0 is returned, so the caller's own
  // status check fails too instead of reading nothing.
  [[nodiscard]] HttpError http_error_of(const vt::services::ApiRequest& request, int retries) {
    try {
      (void)request.execute(retries);
    } catch (const HttpError& error) {
      // Checked here once, so each test that gets its error through this helper also proves that
      // the text gives no secret away.
      expect_no_secret(error.what());
      return error;
    }
    // ADD_FAILURE and not FAIL, because gtest's fatal macros need a function that returns void.
    ADD_FAILURE() << "no HTTP error";
    return HttpError("", "", 0, "", "");
  }
  // Only 503 gets a reason of its own. 500, 429 and 400 share the reason "unknown", so a
  // difference in how they are treated can come only from the status code.
  [[nodiscard]] static FakeResponse status(int code) {
    return FakeResponse{code,
                        vt::test::api_error_body(code, code == 503 ? "backendError" : "unknown", "failure")};
  }
};

TEST_F(YoutubeApiTest, ListReadsTheRealShapeWithTheTokenInTheHeaderOnly) {
  // The canned answer is not cut down to the requested parts: contentDetails is read below
  // although "part" names only snippet and statistics.
  api_.route_canned("GET", "videos", "videos_list.json");
  const YoutubeApiService service(credentials(3600s), settings());
  const auto response =
      execute_read_request(service.list("videos", {{"part", "snippet,statistics"}, {"id", "dQw4w9WgXcQ"}}));
  EXPECT_EQ(response["kind"], "youtube#videoListResponse");
  // The API sends its large counts as JSON strings, so the value is compared with text; a client
  // that turned it into a number would fail here.
  EXPECT_EQ(response["items"][0]["statistics"]["viewCount"], "1612345678");
  EXPECT_EQ(response["items"][0]["contentDetails"]["duration"], "PT3M33S");
  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/youtube/v3/videos");
  EXPECT_EQ(requests[0].param("part"), "snippet,statistics");
  expect_tokens_only_in_headers();
}

TEST_F(YoutubeApiTest, TransientFailuresOfReadsAreRepeatedTwiceWithGrowingPauses) {
  // The single listed answer serves all the attempts: three requests are counted below and the
  // last still ends as 503.
  api_.route("GET", "videos", {status(503)});
  const YoutubeApiService service(credentials(3600s), settings());
  const HttpError error = http_error_of(service.list("videos", {{"id", "x"}}), 2);
  EXPECT_EQ(error.status(), 503);
  EXPECT_EQ(api_.requests().size(), 3u);
  // Comparing doubles for equality holds here, as 1.0 and 2.0 have exact binary forms. Three
  // attempts have two pauses between them; none follows the last failure.
  EXPECT_EQ(pauses(), (std::vector<double>{1.0, 2.0})) << "0.5 of 2^1 and of 2^2 seconds";
  EXPECT_NE(log().find("Retrying GET " + api_.base_url() + "/videos"), std::string::npos);
  expect_no_secret(log());
}

// The first answer decides. If it is repeated, the second answer is a success and the count is 2;
// if not, the error comes out after 1 request. A 403 is told apart by the reason in its body: the
// two rate limits pass with time and are repeated, a spent quota is not.
TEST_F(YoutubeApiTest, WhichFailuresAreRepeated) {
  const struct {
    const char* name;
    FakeResponse first;
    std::size_t attempts;  // with a success as the second answer
  } cases[] = {
      {"500", status(500), 2},
      {"429", status(429), 2},
      {"403 rateLimitExceeded", {403, vt::test::api_error_body(403, "rateLimitExceeded", "slow down")}, 2},
      {"403 userRateLimitExceeded",
       {403, vt::test::api_error_body(403, "userRateLimitExceeded", "slow down")},
       2},
      {"403 quotaExceeded", vt::test::quota_exceeded(), 1},
      {"404 videoNotFound", vt::test::video_not_found(), 1},
      {"400", status(400), 1},
  };
  for (const auto& c : cases) {
    // The fake API lives through all the cases and keeps adding to its list. Without this the 429
    // case would count 4 requests, its own 2 and the 2 of the 500 case.
    api_.http().clear_requests();
    api_.route("GET", "videos", {c.first, FakeResponse{200, vt::test::canned_api_body("videos_list.json")}});
    const YoutubeApiService service(credentials(3600s), settings());
    // Cases with one attempt throw and the others return a page. Both are fine, since only the
    // number of requests is judged; an error of another type would still fail the test.
    try {
      (void)execute_read_request(service.list("videos", {{"id", "x"}}));
    } catch (const HttpError&) {
    }
    EXPECT_EQ(api_.requests().size(), c.attempts) << c.name;
  }
}

TEST_F(YoutubeApiTest, WritesAreNotRepeated) {
  api_.route("POST", "playlists", {status(503)});
  const YoutubeApiService service(credentials(3600s), settings());
  vt::Record body;
  body["snippet"]["title"] = "New list";
  // With a retry count of 0 the same 503 that costs a read three requests ends after one, and no
  // pause is taken.
  const HttpError error = http_error_of(service.insert("playlists", {{"part", "snippet"}}, body), 0);
  EXPECT_EQ(error.status(), 503);
  ASSERT_EQ(api_.requests().size(), 1u);
  const auto recorded = api_.requests()[0];
  // Stops before the parse, so that a body lost on the way is reported with its method, target and
  // length header and not as a parse error.
  ASSERT_FALSE(recorded.body.empty())
      << recorded.method << " " << recorded.target << " " << recorded.header("Content-Length");
  EXPECT_EQ(vt::Record::parse(recorded.body)["snippet"]["title"], "New list");
  EXPECT_TRUE(pauses().empty());
}

TEST_F(YoutubeApiTest, ErrorAnswersCarryStatusReasonAndBody) {
  api_.route("GET", "videos", {vt::test::video_not_found()});
  api_.route("GET", "search", {vt::test::quota_exceeded()});
  const YoutubeApiService service(credentials(3600s), settings());
  const HttpError missing = http_error_of(service.list("videos", {{"id", "gone"}}), 2);
  EXPECT_EQ(missing.status(), 404);
  // An error has two reasons that are easily mixed up: the short code found in the JSON body, such
  // as "videoNotFound", which code can branch on, and reason(), the sentence meant for people.
  EXPECT_EQ(vt::services::api_error_reason(missing.body()), "videoNotFound");
  EXPECT_EQ(missing.reason(),
            "The video identified by the <code>videoId</code> parameter could not be found.");
  EXPECT_EQ(missing.url(), api_.base_url() + "/videos");
  // The query stays out of the error text, as it stays out of url(), which ends at "/videos".
  EXPECT_EQ(std::string(missing.what()).find("id=gone"), std::string::npos);
  const HttpError quota = http_error_of(service.list("search", {{"q", "x"}}), 2);
  EXPECT_EQ(quota.status(), 403);
  EXPECT_EQ(vt::services::api_error_reason(quota.body()), "quotaExceeded");
  EXPECT_EQ(api_.requests().size(), 2u) << "neither is repeated";
}

TEST_F(YoutubeApiTest, UnauthorizedAfterTwoRefreshesEndsAsHttpErrorWithoutTokens) {
  // Each answer is a 401, so a new token is refused like the one before it. The token endpoint is
  // asked twice, then the 401 comes out as an ordinary HttpError and does not loop.
  api_.route("GET", "videos", {vt::test::auth_error()});
  const YoutubeApiService service(credentials(3600s), settings());
  const HttpError error = http_error_of(service.list("videos", {{"id", "x"}}), 2);
  EXPECT_EQ(error.status(), 401);
  EXPECT_EQ(vt::services::api_error_reason(error.body()), "authError");
  EXPECT_EQ(tokens_.request_count(), 2u);
  expect_tokens_only_in_headers();
  expect_no_secret(log());
}

TEST_F(YoutubeApiTest, NextPageCopiesTheRequestWithItsTokenAndTransport) {
  // The answers are given in order: page one to the first request, page two to the second.
  api_.route("GET", "search",
             {FakeResponse{200, vt::test::canned_api_body("search_list_page1.json")},
              FakeResponse{200, vt::test::canned_api_body("search_list_page2.json")}});
  const YoutubeApiService service(credentials(3600s), settings());
  const auto first = service.list("search", {{"part", "snippet"}, {"q", "zoo"}, {"maxResults", "2"}});
  const auto page1 = execute_read_request(first);
  EXPECT_EQ(page1["pageInfo"]["resultsPerPage"], 2);
  // The new request takes its token from the page just read and the rest from the old request: the
  // server sees pageToken "CAIQAA" next to the unchanged q "zoo". A page that names no next one
  // gives an empty result, which ends a paging loop.
  const auto second = first.next_page(page1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->http(), first.http()) << "the copy keeps the closed transport, which opens again";
  const auto page2 = execute_read_request(*second);
  EXPECT_EQ(page2["items"][0]["id"]["kind"], "youtube#channel");
  EXPECT_FALSE(second->next_page(page2));
  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].param("pageToken"), "CAIQAA");
  EXPECT_EQ(requests[1].param("q"), "zoo");
}

TEST_F(YoutubeApiTest, RequestsReuseOneConnectionUntilTheServiceCloses) {
  api_.route_canned("GET", "videos", "videos_list.json");
  const YoutubeApiService service(credentials(3600s), settings());
  const auto a = service.list("videos", {{"id", "a"}});
  const auto b = service.list("videos", {{"id", "b"}});
  EXPECT_EQ(a.http(), service.shared_http());
  EXPECT_EQ(b.http(), service.shared_http());
  // Runs a, b, a: two different requests take turns and one of them is executed twice, all through
  // the same transport.
  for (int i = 0; i < 3; ++i) (void)execute_read_request(i % 2 == 0 ? a : b);
  EXPECT_EQ(service.shared_http()->http().handles_made(), 1);
  // The client's port tells connections apart, since each open connection to the server has its
  // own. The list is read anew at each call, so the second use covers the request made after the
  // close as well.
  auto ports = [&] {
    std::set<int> seen;
    for (const auto& request : api_.requests()) seen.insert(request.remote_port);
    return seen;
  };
  EXPECT_EQ(ports().size(), 1u) << "three requests over one connection";

  // A sign-out closes the service: its handles and connections go, and a later request
  // starts afresh.
  service.close();
  (void)execute_read_request(a);
  // The count is of handles made so far, not of open ones: the first, dropped by close(), and the
  // one made for the later request.
  EXPECT_EQ(service.shared_http()->http().handles_made(), 2);
  EXPECT_EQ(ports().size(), 2u);
}

TEST_F(YoutubeApiTest, HostileAnswersFailTheReadAndNothingElse) {
  // A search title nested 80,000 levels deep ended the program; a 1.5 MiB gzip answer held
  // 3.9 GB.
  FakeResponse bomb{200, vt::test::gzip_bomb(24u * 1024 * 1024)};
  // The header is what makes the client unpack the body, so that the size limit is tried on the
  // unpacked data.
  bomb.headers.emplace("Content-Encoding", "gzip");
  api_.route("GET", "search", {FakeResponse{200, vt::test::deeply_nested_json(80'000)}});
  api_.route("GET", "videos", {bomb});
  const YoutubeApiService service(credentials(3600s), settings());
  // The member function gives the failure back in its result, where the free function of the same
  // name throws.
  const auto deep = service.execute_read_request({"search", {{"q", "deep"}}});
  ASSERT_TRUE(deep.error.has_value());
  EXPECT_NE(deep.error->description.find("invalid response"), std::string::npos) << deep.error->description;
  const auto large = service.execute_read_request({"videos", {{"id", "x"}}});
  ASSERT_TRUE(large.error.has_value());
  EXPECT_NE(large.error->description.find("larger than allowed"), std::string::npos)
      << large.error->description;
  EXPECT_TRUE(pauses().empty()) << "neither is worth a repeat";
}

TEST_F(YoutubeApiTest, ConnectionFailuresOfReadsAreRepeatedThenRaised) {
  auto s = settings();
  {
    // A server is started only to get a free port. It is gone at the end of the block, so nothing
    // listens at the address kept in s and connecting fails.
    vt::test::HttpFake closed;
    closed.start();
    s.base_url = closed.base_url() + "/youtube/v3";
  }
  const YoutubeApiService service(credentials(3600s), s);
  EXPECT_THROW((void)execute_read_request(service.list("videos", {{"id", "x"}})), HttpTransportError);
  // Two pauses mean three attempts, the same as for a 503.
  EXPECT_EQ(pauses().size(), 2u);
}

TEST_F(YoutubeApiTest, WorksOverHttpsWithTheTestCa) {
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  vt::test::FakeYoutubeApi secure(&ca);
  secure.route_canned("GET", "channels", "channels_list.json");
  auto s = settings();
  s.base_url = secure.base_url();
  // The test CA is in no system store, so the client has to be given its file before it accepts
  // the server's certificate.
  s.http.extra_ca_file = ca.ca_file();
  const YoutubeApiService service(credentials(3600s), s);
  const auto response = execute_read_request(service.list("channels", {{"id", "UCuAXFkgsw1L7xaCfnd5JJOw"}}));
  EXPECT_EQ(response["items"][0]["statistics"]["subscriberCount"], "4210000");

  // The address stays the same and only the accepted CA changes, so the failure below comes from
  // the certificate check. It is a transport error, as no HTTP answer was ever received.
  const vt::test::TestCa stranger("Untrusted CA");
  s.http.extra_ca_file = stranger.ca_file();
  const YoutubeApiService untrusted(credentials(3600s), s);
  EXPECT_THROW((void)untrusted.list("channels", {}).execute(), HttpTransportError);
}

}  // namespace

namespace {

class YoutubeApiReadSeamTest : public vt::test::ApiTest {};

TEST_F(YoutubeApiReadSeamTest, ServesTheReadServicesSeamWithResultsInsteadOfErrors) {
  api_.route_canned("GET", "videos", "videos_list.json");
  api_.route("GET", "search", {vt::test::quota_exceeded()});
  const YoutubeApiService service(credentials(3600s), settings());
  // Called through the interface the read services use, so the test covers the overrides they
  // reach. A result holds a response or an error, and a refusal does not throw.
  const vt::services::ApiReadService& reads = service;

  const auto ok = reads.execute_read_request({"videos", {{"part", "snippet"}, {"id", "dQw4w9WgXcQ"}}});
  ASSERT_TRUE(ok.response);
  EXPECT_EQ((*ok.response)["items"][0]["id"], "dQw4w9WgXcQ");

  const auto refused = reads.execute_read_request({"search", {{"q", "x"}}});
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->kind, vt::services::ApiError::Kind::http);
  EXPECT_EQ(refused.error->status, 403);
  // A missing body counts as empty text, so the comparison fails cleanly instead of reading an
  // empty optional.
  EXPECT_EQ(vt::services::api_error_reason(refused.error->body.value_or("")), "quotaExceeded");
  expect_no_secret(refused.error->description);
}

}  // namespace
