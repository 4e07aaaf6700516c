// SPDX-License-Identifier: MIT
#include "services/http_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/http_fake.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

using vt::services::HttpClient;
using vt::services::HttpClientOptions;
using vt::services::HttpError;
using vt::services::HttpRequest;
using vt::services::HttpTransportError;
using vt::services::TransportFailure;
using vt::test::HttpFake;
using vt::test::TestCa;

namespace {

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

/// The failure a request ends in; fails the test when an answer came.
HttpTransportError failure_of(const HttpClient& client, const HttpRequest& request) {
  try {
    (void)client.send(request);
  } catch (const HttpTransportError& error) {
    return error;
  }
  ADD_FAILURE() << "an answer came for " << request.url;
  return HttpTransportError(TransportFailure::Other, "none");
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsTheAnswer) {
  HttpFake fake;
  fake.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Seen", req.get_header_value("X-Test"));
    res.set_content("got " + req.body, "text/plain");
  });
  fake.start();
  HttpRequest request;
  request.method = "POST";
  request.url = fake.base_url() + "/echo?a=1";
  request.headers = {{"X-Test", "value"}, {"Content-Type", "text/plain"}};
  request.body = "payload";
  const auto response = HttpClient().send(request);
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.reason, "Created");
  EXPECT_EQ(response.body, "got payload");
  EXPECT_EQ(response.header("x-seen"), "value");
  const auto recorded = fake.requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].method, "POST");
  EXPECT_EQ(recorded[0].target, "/echo?a=1");
  EXPECT_EQ(recorded[0].header("X-Test"), "value");
}

TEST(HttpClient, ErrorAnswersAreReturnedAndHttpErrorCarriesThem) {
  HttpFake fake;
  fake.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"error": "gone"})", "application/json");
  });
  fake.start();
  const auto response = HttpClient().send(get(fake.base_url() + "/missing?key=hidden"));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, R"({"error": "gone"})");
  const HttpError error("GET", fake.base_url() + "/missing?key=hidden", response.status, response.reason,
                        response.body);
  EXPECT_EQ(error.status(), 404);
  EXPECT_EQ(error.reason(), "Not Found");
  EXPECT_EQ(error.url(), fake.base_url() + "/missing");
  EXPECT_EQ(std::string(error.what()),
            "GET " + fake.base_url() + "/missing returned 404 Not Found: {\"error\": \"gone\"}");
}

TEST(HttpClient, StreamsTheBodyToASink) {
  HttpFake fake;
  fake.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(200000, 'b'), "application/octet-stream");
  });
  fake.start();
  HttpRequest request = get(fake.base_url() + "/big");
  std::size_t received = 0;
  request.body_sink = [&](std::string_view chunk) {
    received += chunk.size();
    return true;
  };
  const auto response = HttpClient().send(request);
  EXPECT_EQ(received, 200000u);
  EXPECT_TRUE(response.body.empty());
  request.body_sink = [](std::string_view) { return false; };
  EXPECT_THROW((void)HttpClient().send(request), vt::Error);
}

TEST(HttpClient, TimeOutAndRefusedConnectionFailWithoutTheQuery) {
  HttpFake fake;
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  fake.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return done; });
    res.set_content("late", "text/plain");
  });
  fake.start();
  HttpClientOptions options;
  options.timeout = std::chrono::milliseconds(300);
  const auto timeout = failure_of(HttpClient(options), get(fake.base_url() + "/slow?secret=s3cr3t"));
  EXPECT_EQ(timeout.failure(), TransportFailure::Timeout);
  EXPECT_EQ(timeout.kind(), vt::ErrorKind::Timeout);
  EXPECT_EQ(std::string(timeout.what()).find("s3cr3t"), std::string::npos) << timeout.what();
  EXPECT_NE(std::string(timeout.what()).find("GET " + fake.base_url() + "/slow"), std::string::npos)
      << timeout.what();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  released.notify_all();

  const std::string closed = fake.base_url();
  fake.stop();
  const auto refused = failure_of(HttpClient(), get(closed + "/x?token=s3cr3t"));
  EXPECT_EQ(refused.failure(), TransportFailure::Connection);
  EXPECT_EQ(std::string(refused.what()).find("s3cr3t"), std::string::npos) << refused.what();
}

TEST(HttpClient, RedirectsAreFollowedOnlyToHttpsAndOnlyAFewTimes) {
  const TestCa& ca = TestCa::shared();
  auto secure = HttpFake::https(ca);
  secure->server().Get("/target", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("safe", "text/plain");
  });
  secure->start();
  HttpFake fake;
  fake.server().Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secure->base_url() + "/target");
  });
  fake.server().Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(fake.base_url() + "/plain");
  });
  fake.server().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("plain", "text/plain");
  });
  secure->server().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secure->base_url() + "/loop");
  });
  fake.start();

  HttpClientOptions options;
  options.extra_ca_file = ca.ca_file();
  const HttpClient client(options);
  const auto followed = client.send(get(fake.base_url() + "/to-https"));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "safe");
  EXPECT_EQ(followed.url, secure->base_url() + "/target");

  EXPECT_EQ(failure_of(client, get(fake.base_url() + "/to-http")).failure(),
            TransportFailure::InsecureRedirect);
  EXPECT_EQ(fake.requests().back().path, "/to-http") << "the plain address was never asked";
  EXPECT_EQ(failure_of(client, get(secure->base_url() + "/loop")).failure(),
            TransportFailure::TooManyRedirects);
  EXPECT_LE(secure->request_count(), 1u + 1u + static_cast<std::size_t>(options.max_redirects));
}

TEST(HttpClient, TlsIsVerifiedAndTheTestCaIsTrustedOnlyWhenHandedOver) {
  const TestCa& ca = TestCa::shared();
  auto secure = HttpFake::https(ca);
  secure->server().Get(
      "/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  secure->start();
  const std::string url = secure->base_url() + "/hello";
  vt::test::ScopedEnv no_env("VELLUMTIDE_TEST_CA_FILE", std::nullopt);

  EXPECT_EQ(failure_of(HttpClient(), get(url)).failure(), TransportFailure::Tls) << "unknown CA accepted";
  const TestCa stranger("Some Other CA");
  HttpClientOptions wrong;
  wrong.extra_ca_file = stranger.ca_file();
  EXPECT_EQ(failure_of(HttpClient(wrong), get(url)).failure(), TransportFailure::Tls);

  HttpClientOptions trusted;
  trusted.extra_ca_file = ca.ca_file();
  EXPECT_EQ(HttpClient(trusted).send(get(url)).body, "hi");
  {
    vt::test::ScopedEnv env("VELLUMTIDE_TEST_CA_FILE", ca.ca_file().string());
    EXPECT_EQ(HttpClient().send(get(url)).body, "hi") << "the test setting of a build that is not packaged";
  }
}

TEST(HttpClient, RedactAndUrlWithoutQuery) {
  EXPECT_EQ(vt::services::url_without_query("https://h/p?q=1#f"), "https://h/p");
  EXPECT_EQ(vt::services::url_without_query("https://h/p#f?x"), "https://h/p");
  EXPECT_EQ(vt::services::redact("a tok b tok", {"tok", ""}), "a [redacted] b [redacted]");
}

}  // namespace
