// SPDX-License-Identifier: MIT
#include "services/http_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/hostile_peers.h"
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

// These tests drive HttpClient against local HttpFake servers, plain or TLS, and check both what
// the client returns or throws and what the server recorded. A test adds its routes and starts the
// fake, builds requests with get(), and then reads the answer from send() or the transport error
// from failure_of(). An error status such as 404 comes back as an ordinary response, while
// time-outs, refused connections, TLS failures, bad redirects and oversized answers are thrown.
// Later tests use one client for several requests, because handles, connections and the trust
// store are kept between them and counted.
HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

/// The failure a request ends in; fails the test when an answer came.
HttpTransportError failure_of(const HttpClient& client, const HttpRequest& request) {
  // Only HttpTransportError is caught here. Another exception type leaves the function and gtest
  // reports it as a failure of the running test, so an unexpected kind of error is never taken for
  // the expected one.
  try {
    (void)client.send(request);
  } catch (const HttpTransportError& error) {
    return error;
  }
  // ADD_FAILURE records the failure without ending the function, so a value must still be
  // returned. No caller expects Other, so the caller's own check fails as well.
  ADD_FAILURE() << "an answer came for " << request.url;
  return HttpTransportError(TransportFailure::Other, "none");
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsTheAnswer) {
  HttpFake fake;
  // The handler copies the received header and body into its answer, so a single exchange proves
  // both directions: "payload" goes out and must come back as "got payload".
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
  // The handler sets only the number 201; the phrase is the standard one the server writes in the
  // status line, and the client has to parse it from there.
  EXPECT_EQ(response.reason, "Created");
  EXPECT_EQ(response.body, "got payload");
  // The server set "X-Seen" and the lookup asks for "x-seen", because header names are matched
  // without regard to case.
  EXPECT_EQ(response.header("x-seen"), "value");
  const auto recorded = fake.requests();
  // ASSERT ends the test here when nothing was recorded, since indexing recorded[0] on an empty
  // list would be undefined behaviour.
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
  // send() returned the 404 without throwing, so the caller builds the HttpError. It is given the
  // full address, yet url() and what() must both end at "/missing": "?key=hidden" may not reach a
  // message or a log.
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
  // The body may arrive in several chunks, so the sink adds up their sizes and returns true to ask
  // for more. The total must be the full 200000 bytes whatever the split.
  request.body_sink = [&](std::string_view chunk) {
    received += chunk.size();
    return true;
  };
  const auto response = HttpClient().send(request);
  EXPECT_EQ(received, 200000u);
  EXPECT_TRUE(response.body.empty());
  // A sink that returns false ends the transfer, and send() reports that as an exception instead
  // of returning a response with part of the body.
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
    // The handler holds its answer back until the test sets done, so the 300 ms limit always runs
    // out first, however slow the machine. The predicate also covers spurious wake-ups and a
    // notification sent before the wait begins.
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
    // The flag changes under the mutex the handler waits with, so the wake-up cannot be missed.
    // This has to come before fake.stop(), because the handler's wait has no time limit of its
    // own.
    std::lock_guard lock(mutex);
    done = true;
  }
  released.notify_all();

  // The fake was listening on this port a moment ago, so once it has stopped nothing answers there
  // and the connection is refused at once instead of timing out.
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
  // The loop stays on https so that each hop passes the rule on insecure targets, leaving the
  // number of redirects as the only thing that can end it.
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

  // The first address is plain http too, so the refusal depends on where the redirect leads and
  // not on a step down from https.
  EXPECT_EQ(failure_of(client, get(fake.base_url() + "/to-http")).failure(),
            TransportFailure::InsecureRedirect);
  EXPECT_EQ(fake.requests().back().path, "/to-http") << "the plain address was never asked";
  EXPECT_EQ(failure_of(client, get(secure->base_url() + "/loop")).failure(),
            TransportFailure::TooManyRedirects);
  // The sum is one request for "/target", one for the first "/loop" and one for each redirect
  // allowed. With a max_redirects of 3, for example, the server could see at most 5.
  EXPECT_LE(secure->request_count(), 1u + 1u + static_cast<std::size_t>(options.max_redirects));
}

TEST(HttpClient, TlsIsVerifiedAndTheTestCaIsTrustedOnlyWhenHandedOver) {
  const TestCa& ca = TestCa::shared();
  auto secure = HttpFake::https(ca);
  secure->server().Get(
      "/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  secure->start();
  const std::string url = secure->base_url() + "/hello";
  // Keeps a value set in the environment of the test run from supplying the CA, which would make
  // the default client below accept the server.
  vt::test::ScopedEnv no_env("VELLUMTIDE_TEST_CA_FILE", std::nullopt);

  EXPECT_EQ(failure_of(HttpClient(), get(url)).failure(), TransportFailure::Tls) << "unknown CA accepted";
  // An extra CA is not enough by itself: it must be the one that signed the server's certificate,
  // so a client given another CA fails just like one given none.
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
  // The cut falls at whichever of "?" and "#" comes first. In the second address that is "#";
  // cutting at "?" alone would leave "#f" behind.
  EXPECT_EQ(vt::services::url_without_query("https://h/p?q=1#f"), "https://h/p");
  EXPECT_EQ(vt::services::url_without_query("https://h/p#f?x"), "https://h/p");
  EXPECT_EQ(vt::services::redact("a tok b tok", {"tok", ""}), "a [redacted] b [redacted]");
}

TEST(HttpClient, RedactsTheEncodedFormsOfASecret) {
  using vt::services::redact;
  // A refresh token and an authorization code as Google issues them, and their forms in an
  // echoed form body or address.
  const std::vector<std::string> secrets = {"1//0gRefresh-SECRET_x", "4/0AbCode SECRET+y"};
  // Matching has to see through the encoding: "%31" is "1" and "%30" is "0", while "%252F" becomes
  // "%2F" and then "/". In the second secret a "+" in the text stands for the blank, and the real
  // plus arrives as "%2B". Text that does not match keeps its original spelling, as the last row
  // shows.
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"as it stands", "refresh_token=1//0gRefresh-SECRET_x&x=1", "refresh_token=[redacted]&x=1"},
      {"percent-encoded", "refresh_token=1%2F%2F0gRefresh-SECRET_x&x=1", "refresh_token=[redacted]&x=1"},
      {"lower-case hex", "refresh_token=1%2f%2f0gRefresh-SECRET_x", "refresh_token=[redacted]"},
      {"over-encoded", "t=%31%2F%2F%30gRefresh-SECRET_x!", "t=[redacted]!"},
      {"blank as plus", "code=4%2F0AbCode+SECRET%2By&state=s", "code=[redacted]&state=s"},
      {"encoded twice", "d=1%252F%252F0gRefresh-SECRET_x", "d=[redacted]"},
      {"both in one text", "1//0gRefresh-SECRET_x and 4%2F0AbCode%20SECRET%2By", "[redacted] and [redacted]"},
      {"a part of a secret is kept", "1%2F%2F0gRefresh", "1%2F%2F0gRefresh"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.text, secrets), c.expected) << c.name;
}

TEST(HttpClient, AServiceReusesOneHandleAndConnectionUntilClosed) {
  const TestCa& ca = TestCa::shared();
  auto secure = HttpFake::https(ca);
  secure->server().Get(
      "/r", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  secure->start();
  HttpClientOptions options;
  options.extra_ca_file = ca.ca_file();
  const HttpClient client(options);
  const HttpClient copy = client;  // a service and its token refresher share the handles
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ((i % 2 ? copy : client).send(get(secure->base_url() + "/r")).body, "ok");
  EXPECT_EQ(client.handles_made(), 1);
  auto connections = [&] {
    std::set<int> ports;
    // Each connection has its own port on the client's side, so the number of distinct ports is
    // the number of connections the server saw.
    for (const auto& request : secure->requests()) ports.insert(request.remote_port);
    return ports.size();
  };
  EXPECT_EQ(connections(), 1u) << "one TLS connection for three requests";

  // Requests at the same time take handles of their own.
  std::vector<std::thread> threads;
  // The overlap of the threads is up to the scheduler, so only an upper bound can be checked: the
  // handle already kept plus one for each of the three threads makes 4.
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] { (void)client.send(get(secure->base_url() + "/r")); });
  for (auto& thread : threads) thread.join();
  EXPECT_LE(client.handles_made(), 4);

  // Closing through the copy also affects client, since they share the handles. The client stays
  // usable: its next request simply opens a new connection.
  copy.close();  // a sign-out
  EXPECT_EQ(client.send(get(secure->base_url() + "/r")).body, "ok");
  EXPECT_GT(client.handles_made(), 1);
  EXPECT_GT(connections(), 1u) << "closing let the connection go";
}

/// A hostile server's answers that would take the program's memory.
class HostileAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.server().Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
      // 1.5 MiB of gzip that unpacks to 1.5 GiB in the attack; 24 MiB here is plenty.
      static const std::string bomb = vt::test::gzip_bomb(24u * 1024 * 1024);
      res.set_header("Content-Encoding", "gzip");
      res.set_content(bomb, "application/json");
    });
    fake_.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      // No length is announced and the provider never calls sink.done(), so the body goes on until
      // the client hangs up and write() returns false.
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
        static const std::string piece(1024 * 1024, 'z');
        return sink.write(piece.data(), piece.size());
      });
    });
    fake_.server().Get("/headers", [](const httplib::Request&, httplib::Response& res) {
      // The values alone come to 2000 × 400 = 800,000 bytes, well under the body limits, and the
      // body is two bytes. The failure must therefore come from a limit on the headers themselves.
      for (int i = 0; i < 2000; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(400, 'h'));
      res.set_content("{}", "application/json");
    });
    fake_.start();
  }
  HttpFake fake_;
};

TEST_F(HostileAnswers, AnswersPastTheirDecodedSizeLimitEndTheTransfer) {
  HttpClientOptions small;
  // Only the limit for streamed bodies is lowered. The requests in the loop have no sink, and the
  // 24 MiB bomb passes the 8 MiB default for buffered bodies as well.
  small.max_streamed_bytes = 4u * 1024 * 1024;
  const HttpClient client(small);
  for (const char* path : {"/bomb", "/endless", "/headers"}) {
    SCOPED_TRACE(path);
    const auto failure = failure_of(client, get(fake_.base_url() + path));
    EXPECT_EQ(failure.failure(), TransportFailure::TooLarge) << failure.what();
  }
  HttpRequest streamed = get(fake_.base_url() + "/endless");
  std::size_t received = 0;
  streamed.body_sink = [&](std::string_view chunk) {
    received += chunk.size();
    return true;
  };
  EXPECT_EQ(failure_of(client, streamed).failure(), TransportFailure::TooLarge);
  // The limit is checked before a chunk is handed over, so the sink never receives more than 4
  // MiB, even though the transfer ends in an error.
  EXPECT_LE(received, small.max_streamed_bytes);
  EXPECT_EQ(HttpClientOptions().max_body_bytes, 8u * 1024 * 1024) << "API answers";
  EXPECT_EQ(HttpClientOptions().max_streamed_bytes, 256u * 1024 * 1024) << "component downloads";
}

}  // namespace

// A kept handle gets the client's options once: each request then sets only its own, so what an
// earlier request set (a method, a body, a certificate wanted) never leaks into the next.
TEST(HttpClient, EachRequestOnAKeptHandleIsSentAsItself) {
  const TestCa& ca = TestCa::shared();
  auto secure = HttpFake::https(ca);
  // The answer repeats the method and body as received, so leftovers become visible: a GET that
  // still carried the earlier POST's body would come back as "GET a=1" instead of "GET ".
  const auto echo = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.body, "text/plain");
  };
  secure->server().Get("/m", echo);
  secure->server().Post("/m", echo);
  secure->server().Put("/m", echo);
  secure->server().Delete("/m", echo);
  secure->start();
  HttpClientOptions options;
  options.extra_ca_file = ca.ca_file();
  const HttpClient client(options);
  auto send = [&](const std::string& method, const std::string& body = {}) {
    HttpRequest request = get(secure->base_url() + "/m");
    request.method = method;
    request.body = body;
    return client.send(request);
  };
  EXPECT_EQ(send("POST", "a=1").body, "POST a=1");
  EXPECT_EQ(send("GET").body, "GET ");
  // httplib serves HEAD through the GET route and sends no body, so the client must finish at the
  // headers and not wait for the announced content.
  const auto head = send("HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(send("PUT", "{}").body, "PUT {}");
  EXPECT_EQ(send("GET").body, "GET ") << "after a HEAD and a custom method, a plain GET again";
  EXPECT_EQ(send("DELETE").body, "DELETE ");
  EXPECT_EQ(send("POST", "b=2").body, "POST b=2");
  // With a fresh handle for each request the checks above would pass without proving anything; a
  // count of one shows that all seven went through the same handle.
  EXPECT_EQ(client.handles_made(), 1);
  std::vector<std::string> methods;
  for (const auto& request : secure->requests()) methods.push_back(request.method);
  // The server's record is the only proof that HEAD was sent as HEAD, since its empty body cannot
  // echo the method.
  EXPECT_EQ(methods, (std::vector<std::string>{"POST", "GET", "HEAD", "PUT", "GET", "DELETE", "POST"}));
}

// libcurl would read the system's certificate bundle again for every new connection: a client
// builds its trust store once, and every connection still verifies against it.
TEST(HttpClient, EveryNewConnectionVerifiesAgainstTheOneTrustStore) {
  const TestCa& ca = TestCa::shared();
  auto secure = HttpFake::https(ca);
  secure->server().set_keep_alive_max_count(1);  // a new connection for every request
  secure->server().Get(
      "/r", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  secure->start();
  vt::test::ScopedEnv no_env("VELLUMTIDE_TEST_CA_FILE", std::nullopt);
  HttpClientOptions options;
  options.extra_ca_file = ca.ca_file();
  const HttpClient client(options);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.send(get(secure->base_url() + "/r")).body, "ok");
  std::set<int> ports;
  for (const auto& request : secure->requests()) ports.insert(request.remote_port);
  // Three ports mean three separate handshakes, which gives the count of one trust store its
  // meaning: over a reused connection a single store would be no surprise.
  EXPECT_EQ(ports.size(), 3u);
  EXPECT_EQ(client.trust_stores_made(), 1);
  // The store is the client's: one that does not hold the test CA refuses the server every time.
  const HttpClient stranger;
  // The second attempt shows that a failed handshake neither loosens the check nor makes the
  // client build its store again.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(failure_of(stranger, get(secure->base_url() + "/r")).failure(), TransportFailure::Tls);
  EXPECT_EQ(stranger.trust_stores_made(), 1);
}
