// SPDX-License-Identifier: MIT
#include "services/sign_in/authorized_transport.h"

#include <thread>

#include "services/api_test_support.h"

using vt::services::HttpRequest;
using vt::test::FakeResponse;
using vt::test::FakeTokenEndpoint;
using namespace std::chrono_literals;

namespace {

// The tests play both ends of the exchange: api_ records what reaches the API and tokens_ what
// reaches the token endpoint. The time given to credentials() is how long the old token still has
// to live, so a negative one means it has already expired.
class AuthorizedTransportTest : public vt::test::ApiTest {
 protected:
  // The request carries no Authorization header, so one that the API receives was added by the
  // transport.
  [[nodiscard]] HttpRequest videos() const {
    HttpRequest request;
    request.url = api_.base_url() + "/videos?part=snippet&id=dQw4w9WgXcQ";
    return request;
  }
};

TEST_F(AuthorizedTransportTest, ValidTokenTravelsInTheHeaderWithoutRefresh) {
  api_.route_canned("GET", "videos", "videos_list.json");
  const auto transport = vt::services::create_authorized_http(credentials(3600s), {});
  EXPECT_EQ(transport->send(videos()).status, 200);
  EXPECT_EQ(tokens_.request_count(), 0u);
  ASSERT_EQ(api_.requests().size(), 1u);
  EXPECT_EQ(api_.requests()[0].header("Authorization"), std::string("Bearer ") + vt::test::TEST_OLD_TOKEN);
}

TEST_F(AuthorizedTransportTest, ExpiredTokenIsRefreshedOnceBeforeSending) {
  api_.route_canned("GET", "videos", "videos_list.json");
  const auto creds = credentials(-10s);
  const auto transport = vt::services::create_authorized_http(creds, {});
  EXPECT_EQ(transport->send(videos()).status, 200);
  // The second send finds the token that the first one stored in the shared credentials, so the
  // refresh count stays at one.
  EXPECT_EQ(transport->send(videos()).status, 200);
  // An assertion that ends the test, because the next line reads the first recorded request and
  // must not do so on an empty list.
  ASSERT_EQ(tokens_.request_count(), 1u);
  const auto refresh = tokens_.requests()[0];
  EXPECT_EQ(refresh.method, "POST");
  EXPECT_EQ(refresh.param("grant_type"), "refresh_token");
  EXPECT_EQ(refresh.param("refresh_token"), vt::test::TEST_REFRESH_TOKEN);
  EXPECT_EQ(refresh.param("client_secret"), vt::test::TEST_CLIENT_SECRET);
  for (const auto& request : api_.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer " + FakeTokenEndpoint::access_token(1));
  }
  EXPECT_TRUE(creds->valid());
  EXPECT_EQ(creds->access_token(), FakeTokenEndpoint::access_token(1));
  expect_tokens_only_in_headers();
}

TEST_F(AuthorizedTransportTest, UnauthorizedAnswerLeadsToOneRefreshAndOneResend) {
  // The answers are given in order: 401 to the first request, 200 to the resend. The token has an
  // hour left, so only the 401 can cause the refresh.
  api_.route("GET", "videos",
             {vt::test::auth_error(), FakeResponse{200, vt::test::canned_api_body("videos_list.json")}});
  const auto transport = vt::services::create_authorized_http(credentials(3600s), {});
  EXPECT_EQ(transport->send(videos()).status, 200);
  EXPECT_EQ(tokens_.request_count(), 1u);
  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + vt::test::TEST_OLD_TOKEN);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + FakeTokenEndpoint::access_token(1));
}

TEST_F(AuthorizedTransportTest, PersistentUnauthorizedRefreshesAtMostTwice) {
  api_.route("GET", "videos", {vt::test::auth_error()});
  const auto transport = vt::services::create_authorized_http(credentials(3600s), {});
  // The last 401 is handed back as an ordinary answer, not raised. The sequence is send, 401,
  // refresh, send, 401, refresh, send, 401, which makes three requests and two refreshes.
  EXPECT_EQ(transport->send(videos()).status, 401);
  EXPECT_EQ(tokens_.request_count(), 2u);
  EXPECT_EQ(api_.requests().size(), 3u);
}

TEST_F(AuthorizedTransportTest, TwoThreadsNeedingARefreshShareOne) {
  api_.route_canned("GET", "videos", "videos_list.json");
  const auto creds = credentials(-10s);
  // Must come before the first thread starts. With the token endpoint's answer held back, the
  // first refresh stays open long enough for the second caller to join it.
  tokens_.hold();
  // Each status is written by one thread and read only after both joins, so neither needs a lock.
  long first_status = 0;
  long second_status = 0;
  std::thread first(
      [&] { first_status = vt::services::create_authorized_http(creds, {})->send(videos()).status; });
  // Makes sure the first refresh has reached the endpoint before a second caller exists, so which
  // thread leads is not left to chance.
  ASSERT_TRUE(tokens_.wait_for_requests(1));
  // Each thread builds a transport of its own, so the one refresh can only be shared through the
  // credentials object they have in common.
  std::thread second(
      [&] { second_status = vt::services::create_authorized_http(creds, {})->send(videos()).status; });
  // The second caller is inside the refresh (waiting for the first) before the answer comes.
  while (creds->refreshes_in_progress() < 2) std::this_thread::yield();
  // Has to come before the joins, since both threads are waiting for this answer.
  tokens_.release();
  first.join();
  second.join();
  EXPECT_EQ(first_status, 200);
  EXPECT_EQ(second_status, 200);
  EXPECT_EQ(tokens_.request_count(), 1u);
  for (const auto& request : api_.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer " + FakeTokenEndpoint::access_token(1));
  }
}

TEST_F(AuthorizedTransportTest, RefusedRefreshRaisesWithoutSecretsAndSendsNothing) {
  tokens_.refuse("invalid_grant", "Token has been expired or revoked.");
  const auto creds = credentials(-10s);
  const auto transport = vt::services::create_authorized_http(creds, {});
  try {
    (void)transport->send(videos());
    // A normal return would skip the catch block and all its checks, so it is reported here.
    ADD_FAILURE() << "sent with a refused refresh";
  } catch (const vt::security::RefreshError& error) {
    // The whole message is compared: it holds the endpoint's address and the error code, but not
    // the description passed to refuse() above.
    EXPECT_EQ(std::string(error.what()),
              "Token refresh at " + tokens_.token_url() + " failed: invalid_grant");
    expect_no_secret(error.what());
    // The endpoint's refusal of the grant itself: the sign-in is gone for good.
    EXPECT_EQ(error.oauth_error(), "invalid_grant");
    EXPECT_TRUE(error.grant_refused());
  }
  // An expired token is refreshed before anything is sent, so a refused refresh leaves the API
  // unasked.
  EXPECT_EQ(api_.requests().size(), 0u);
  EXPECT_EQ(creds->access_token(), vt::test::TEST_OLD_TOKEN) << "a failed refresh changes nothing";
}

// A 401 whose refresh the token endpoint refuses for good (the grant revoked, or the client
// withdrawn) tells the owner of the sign-in once, then raises; a passing failure of the
// endpoint tells nobody, since a later refresh may work.
TEST_F(AuthorizedTransportTest, ARefreshRefusedForGoodIsToldBeforeItIsRaised) {
  struct Case {
    const char* error;
    int status;
    bool for_good;
  };
  // The status is the token endpoint's own. The 401 beside invalid_client is its answer to the
  // refresh, not the API's answer to the request.
  const Case cases[] = {
      {"invalid_grant", 400, true},
      {"invalid_client", 401, true},
      {"temporarily_unavailable", 503, false},
  };
  // Set once for all cases. The credentials below still have an hour to live, so it is this 401
  // that leads to the refresh.
  api_.route("GET", "videos", {vt::test::auth_error()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    tokens_.refuse(c.error, "refused", c.status);
    int told = 0;
    // A new transport and new credentials for each case, so that no refusal carries over from the
    // case before.
    const auto transport = vt::services::create_authorized_http(credentials(3600s), {}, [&told] { ++told; });
    try {
      (void)transport->send(videos());
      ADD_FAILURE() << "answered although the refresh failed";
    } catch (const vt::security::RefreshError& error) {
      EXPECT_EQ(error.sign_in_refused(), c.for_good);
    }
    // Comparing with exactly 1 also catches an owner who is told twice about the same refusal.
    EXPECT_EQ(told, c.for_good ? 1 : 0);
  }
}

}  // namespace
