// SPDX-License-Identifier: MIT
// One JSON GET against a loopback HTTPS site: every answer a lyrics service can give, and every
// way the request can fail, comes back as a lookup status.
#include <gtest/gtest.h>

#include "services/lyrics/http_client.h"
#include "support/fake_release_site.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace {

using vt::services::lyrics::LookupStatus;
using vt::services::lyrics::LyricsHttpClient;
using vt::test::FakeReleaseSite;

// Members are built top to bottom and torn down in reverse, so the variable naming the test
// authority's file is set before the site and the client exist and outlives both.
class LyricsHttpClientTest : public ::testing::Test {
 protected:
  vt::test::ScopedEnv ca_{"VELLUMTIDE_TEST_CA_FILE", vt::test::TestCa::shared().ca_file().string()};
  FakeReleaseSite site_;
  LyricsHttpClient client_{"Vellumtide/2.0 (test)", 1.0};
};

// A null payload alone does not tell failure from success: the body "null" is Found with a null
// payload too, so each row is checked on both status and payload.
struct StatusCase {
  int status;
  std::string body;
  std::string content_type;
  LookupStatus expected;
  vt::Record payload;
};

TEST_F(LyricsHttpClientTest, EveryAnswerIsClassifiedAndOnlyAFoundOneCarriesItsBody) {
  // The status is judged before the body. 404 is NotFound; 408, 425, 429 and the 5xx rows are
  // TemporaryFailure; 401 and 418 are InvalidResponse. The 503 and 401 rows carry "[]", which
  // would parse, to show that a good body does not rescue a bad status. Only a 200 goes on to its
  // body, where empty, HTML or cut-off text is InvalidResponse.
  const std::vector<StatusCase> cases = {
      {200, R"([{"trackName":"Song"}])", "application/json", LookupStatus::Found,
       vt::Record::parse(R"([{"trackName":"Song"}])")},
      {200, "[]", "application/json", LookupStatus::Found, vt::Record::array()},
      {200, "null", "application/json", LookupStatus::Found, nullptr},
      {200, R"({"lyrics":"words"})", "application/json", LookupStatus::Found, {{"lyrics", "words"}}},
      {200, "", "application/json", LookupStatus::InvalidResponse, nullptr},
      {200, "<html>busy</html>", "text/html", LookupStatus::InvalidResponse, nullptr},
      {200, R"([{"trackName":"So)", "application/json", LookupStatus::InvalidResponse, nullptr},
      {204, "", "application/json", LookupStatus::InvalidResponse, nullptr},
      {404, R"({"error":"No lyrics found"})", "application/json", LookupStatus::NotFound, nullptr},
      {408, "slow", "text/plain", LookupStatus::TemporaryFailure, nullptr},
      {425, "early", "text/plain", LookupStatus::TemporaryFailure, nullptr},
      {429, R"({"message":"slow down"})", "application/json", LookupStatus::TemporaryFailure, nullptr},
      {500, "oops", "text/plain", LookupStatus::TemporaryFailure, nullptr},
      {503, "[]", "application/json", LookupStatus::TemporaryFailure, nullptr},
      {401, "[]", "application/json", LookupStatus::InvalidResponse, nullptr},
      {418, "teapot", "text/plain", LookupStatus::InvalidResponse, nullptr},
  };
  for (const StatusCase& c : cases) {
    FakeReleaseSite::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    answer.content_type = c.content_type;
    // Registered under the bare path although the request below carries a query, and replaced in
    // each round, so a row never sees the answer of the one before.
    site_.set("/api/search", answer);
    const auto response = client_.get_json(site_.base_url() + "/api/search?track_name=Song");
    EXPECT_EQ(response.status, c.expected) << c.status << " " << c.body;
    EXPECT_EQ(response.payload, c.payload) << c.status << " " << c.body;
  }
}

TEST_F(LyricsHttpClientTest, SendsTheUserAgentAndAsksForJson) {
  site_.serve("/v1/a/b", R"({"lyrics":"x"})", "application/json");
  ASSERT_EQ(client_.get_json(site_.base_url() + "/v1/a/b").status, LookupStatus::Found);
  const auto requests = site_.http().requests();
  // Has to stop the test when it fails, since requests[0] below would read past the end of an
  // empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Vellumtide/2.0 (test)");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(LyricsHttpClientTest, ARedirectIsFollowedAndTheFinalAnswerAloneIsClassified) {
  site_.redirect("/old", site_.base_url() + "/new");
  site_.serve("/new", R"(["moved"])", "application/json");
  const auto response = client_.get_json(site_.base_url() + "/old");
  EXPECT_EQ(response.status, LookupStatus::Found);
  EXPECT_EQ(response.payload, vt::Record::parse(R"(["moved"])"));

  // A redirect with a page of its own, as many servers send: what it says is not the answer.
  FakeReleaseSite::Answer moved;
  moved.status = 301;
  moved.location = site_.base_url() + "/final";
  moved.body = "<html>Moved permanently</html>";
  moved.content_type = "text/html";
  // Set once for all rows: /moved keeps pointing at /final, and only the answer there changes in
  // the loop.
  site_.set("/moved", moved);
  // The 200 row catches a mixed-up body: any of the redirect's HTML left in front of the final
  // JSON would stop it parsing and give InvalidResponse. The rows with an empty body leave the
  // final status as the only thing to go by.
  const StatusCase cases[] = {
      {404, R"({"error":"No lyrics found"})", "application/json", LookupStatus::NotFound, nullptr},
      {404, "", "application/json", LookupStatus::NotFound, nullptr},
      {503, "", "text/plain", LookupStatus::TemporaryFailure, nullptr},
      {200, R"({"lyrics":"words"})", "application/json", LookupStatus::Found, {{"lyrics", "words"}}},
  };
  for (const StatusCase& c : cases) {
    FakeReleaseSite::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    answer.content_type = c.content_type;
    site_.set("/final", answer);
    const auto found = client_.get_json(site_.base_url() + "/moved");
    EXPECT_EQ(found.status, c.expected) << c.status << " " << c.body;
    EXPECT_EQ(found.payload, c.payload) << c.status << " " << c.body;
  }
}

TEST_F(LyricsHttpClientTest, ABodyPastTheBoundIsAnInvalidResponse) {
  // A JSON text just over 2 MiB, and one just under it that still parses.
  const std::size_t bound = LyricsHttpClient::MAX_BODY_BYTES;
  // The two quotes count towards the size: bound letters make a body of bound + 2 bytes, while
  // bound - 2 letters below make exactly bound, which is still accepted.
  site_.serve("/big", "\"" + std::string(bound, 'a') + "\"", "application/json");
  site_.serve("/fits", "\"" + std::string(bound - 2, 'a') + "\"", "application/json");
  EXPECT_EQ(client_.get_json(site_.base_url() + "/big").status, LookupStatus::InvalidResponse);
  EXPECT_EQ(client_.get_json(site_.base_url() + "/fits").status, LookupStatus::Found);
  // A body sent in pieces without a size is held to the same bound.
  FakeReleaseSite::Answer chunked;
  chunked.body = "\"" + std::string(bound + 10, 'b') + "\"";
  chunked.content_type = "application/json";
  // Without a Content-Length the client cannot refuse the body by its header and has to count what
  // arrives, here bound + 12 bytes with the quotes.
  chunked.without_content_length = true;
  site_.set("/chunked", chunked);
  EXPECT_EQ(client_.get_json(site_.base_url() + "/chunked").status, LookupStatus::InvalidResponse);
}

TEST_F(LyricsHttpClientTest, AnErrorAnswerIsClassifiedByItsStatusWhateverTheSizeOfItsBody) {
  // A provider's error page past the bound still says "not found" or "away for now", so it
  // counts for the provider's health as its status says, never as a broken answer.
  const std::string huge(LyricsHttpClient::MAX_BODY_BYTES + 4096, 'x');
  const struct {
    int status;
    bool without_size;
    LookupStatus expected;
  } cases[] = {
      {404, false, LookupStatus::NotFound},         {404, true, LookupStatus::NotFound},
      {503, false, LookupStatus::TemporaryFailure}, {500, true, LookupStatus::TemporaryFailure},
      {429, false, LookupStatus::TemporaryFailure}, {403, true, LookupStatus::InvalidResponse},
  };
  for (const auto& c : cases) {
    FakeReleaseSite::Answer answer;
    answer.status = c.status;
    answer.body = huge;
    answer.content_type = "text/html";
    answer.without_content_length = c.without_size;
    site_.set("/error", answer);
    const auto response = client_.get_json(site_.base_url() + "/error");
    EXPECT_EQ(response.status, c.expected) << c.status << (c.without_size ? " in pieces" : "");
    EXPECT_TRUE(response.payload.is_null());
  }
}

TEST_F(LyricsHttpClientTest, SilenceRefusalAndABrokenCertificateAreTemporary) {
  FakeReleaseSite::Answer slow;
  slow.body = "[]";
  // The body is valid JSON, so it is only the wait that can turn this into a temporary failure;
  // the delay must stay longer than the client is willing to wait.
  slow.delay = std::chrono::milliseconds(3000);
  site_.set("/slow", slow);
  EXPECT_EQ(client_.get_json(site_.base_url() + "/slow").status, LookupStatus::TemporaryFailure);

  // Nothing listens on port 1.
  EXPECT_EQ(client_.get_json("https://127.0.0.1:1/api/search").status, LookupStatus::TemporaryFailure);

  // A certificate no trusted authority signed.
  vt::test::ScopedEnv no_ca("VELLUMTIDE_TEST_CA_FILE", std::nullopt);
  site_.serve("/fine", "[]", "application/json");
  EXPECT_EQ(client_.get_json(site_.base_url() + "/fine").status, LookupStatus::TemporaryFailure);
}

TEST_F(LyricsHttpClientTest, AMalformedAddressIsInvalidAndNothingIsSent) {
  // Cutting off the scheme leaves the live site's own host, port and path, so a client that
  // guessed a scheme would reach the site and show up in the request count below.
  const std::string host_and_path = site_.base_url().substr(std::string("https://").size()) + "/api/search";
  // No scheme, a wrong scheme, a scheme without a host, and nothing. The literals are wrapped in
  // std::string because a braced list in a range-for needs elements of one type.
  for (const std::string& url :
       {host_and_path, "ftp://" + host_and_path, std::string("https://"), std::string()}) {
    EXPECT_EQ(client_.get_json(url).status, LookupStatus::InvalidResponse) << url;
  }
  EXPECT_EQ(site_.http().request_count(), 0u);
}

}  // namespace
