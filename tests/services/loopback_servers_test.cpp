// SPDX-License-Identifier: MIT
// Every kind of loopback server the tests start, and the program's own sign-in redirect server,
// with clients beside the test's own that never finish what they began: many that connect and
// say nothing, some that begin a request and stop, some that trickle one a byte at a time and
// some that send a request and never read the answer. Any user of the machine can be such a
// client. Each server answers the test's request while they hold their connections, drops each
// of them after its time limit, and stops at once whatever they do. Every wait is bounded, so a
// server that waits on a client fails its case rather than hang it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/http_client.h"
#include "services/sign_in/loopback_redirect_server.h"
#include "support/hostile_peers.h"
#include "support/http_fake.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vt::test::RawClient;
using vt::test::TricklingClients;
using vt::test::UnreadClient;

/// Long enough that no silent client is dropped while a case runs: what the case sees is then
/// the server's own doing, not its limit's.
constexpr std::chrono::seconds LONG_LIMIT{120};
/// For the case that waits for the drops.
constexpr std::chrono::seconds SHORT_LIMIT{1};
/// The longest a case waits for what it reads.
constexpr auto BOUND = 30s;
/// The test's answer where a server can send a large one: larger than the buffers of a
/// connection, so that a client that never reads it holds up the server's writes.
constexpr std::size_t LARGE = 16u << 20;
/// More than httplib's pool of threads holds on a machine of up to 40 cores (a thread a core,
/// eight at the least).
constexpr std::size_t IDLE = 40;
constexpr std::size_t OF_EACH_OTHER_SORT = 4;

const std::string HTTP_HALF = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
/// A TLS record header that announces a handshake record of 16 KiB, and its first byte.
const std::string TLS_HALF("\x16\x03\x01\x3f\xff\x01", 6);

/// A started server, as the cases see it.
struct Served {
  int port = 0;
  bool tls = false;
  std::string path;              ///< of the test's request
  std::size_t answer_bytes = 0;  ///< of the answer's body
  std::shared_ptr<void> server;  ///< stops it when reset
  [[nodiscard]] std::string url() const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
  }
  [[nodiscard]] const std::string& half_request() const { return tls ? TLS_HALF : HTTP_HALF; }
};

struct ServerKind {
  const char* name;
  /// Starts one, each of whose connections has `limit` to send its request and take its answer.
  std::function<Served(std::chrono::seconds limit)> start;
};

void PrintTo(const ServerKind& kind, std::ostream* out) { *out << kind.name; }

/// The fake's limits are httplib's own settings: to begin a request, to send it, to take each
/// piece of the answer.
void limit(vt::test::HttpFake& fake, std::chrono::seconds limit) {
  fake.server().set_keep_alive_timeout(limit.count());
  fake.server().set_read_timeout(limit);
  fake.server().set_write_timeout(limit);
}

/// A fake that answers "/large" with LARGE bytes, made as they are sent.
Served large_answers(std::unique_ptr<vt::test::HttpFake> fake, bool tls, std::chrono::seconds seconds) {
  limit(*fake, seconds);
  fake->server().Get("/large", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(LARGE, "application/octet-stream",
                                  [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                    static const std::string zeros(64 * 1024, '\0');
                                    return sink.write(zeros.data(), std::min(length, zeros.size()));
                                  });
  });
  fake->start();
  return {fake->port(), tls, "/large", LARGE, std::move(fake)};
}

/// A folder served from a mount point, as the tests serve their clips to the player and yt-dlp.
struct MountedFolder {
  vt::test::TempDir folder{"vt-mounted"};
  vt::test::HttpFake fake;
};

Served mounted_folder(std::chrono::seconds seconds) {
  auto served = std::make_shared<MountedFolder>();
  std::ofstream(served->folder.path() / "clip.mp4", std::ios::binary) << std::string(LARGE, '\0');
  served->fake.server().set_mount_point("/media", served->folder.path().string());
  limit(served->fake, seconds);
  served->fake.start();
  return {served->fake.port(), false, "/media/clip.mp4", LARGE, served};
}

Served raw_answers(std::chrono::seconds seconds) {
  auto server = std::make_shared<vt::test::RawHttpServer>(
      "HTTP/1.1 200 OK", vt::test::ConnectionLimits{seconds, seconds, seconds});
  return {server->port(), false, "/watch.mp4", 0, server};
}

const std::string SIGNED_IN = "Signed in.";

std::shared_ptr<vt::services::LoopbackRedirectServer> sign_in_server(
    vt::services::LoopbackServerLimits limits) {
  return std::make_shared<vt::services::LoopbackRedirectServer>(
      "/",
      [](const vt::url::QueryPairs&) {
        return vt::services::LoopbackAnswer{200, SIGNED_IN};
      },
      limits);
}

Served sign_in_redirects(std::chrono::seconds seconds) {
  vt::services::LoopbackServerLimits limits;
  limits.read_time = seconds;
  limits.write_time = seconds;
  auto server = sign_in_server(limits);
  const int port = server->start();
  return {port, false, "/?state=s&code=c", SIGNED_IN.size(), server};
}

const ServerKind KINDS[] = {
    {"RawAnswers", raw_answers},
    {"HttpFake",
     [](auto limit) { return large_answers(std::make_unique<vt::test::HttpFake>(), false, limit); }},
    {"HttpsFake",
     [](auto limit) {
       return large_answers(vt::test::HttpFake::https(vt::test::TestCa::shared()), true, limit);
     }},
    {"MountedFolder", mounted_folder},
    {"SignInRedirects", sign_in_redirects},
};

/// Clients of every silent sort at once, each with a connection of its own open when made. A
/// server whose queue is full leaves the rest unconnected after a second each, rather than hold
/// the case.
struct SilentCrowd {
  explicit SilentCrowd(const Served& served)
      : trickling(served.port, OF_EACH_OTHER_SORT, 100ms, served.half_request(), /*reopen=*/false) {
    const std::string request = "GET " + served.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (std::size_t i = 0; i < OF_EACH_OTHER_SORT; ++i) {
      unread.push_back(std::make_unique<UnreadClient>(served.port, request, served.tls));
      half.push_back(std::make_unique<RawClient>(served.port, 1s));
      EXPECT_TRUE(half.back()->send(served.half_request()));
    }
    for (std::size_t i = 0; i < IDLE; ++i) idle.push_back(std::make_unique<RawClient>(served.port, 1s));
    std::size_t connected = trickling.opened();
    for (const auto& client : unread) connected += client->sent() ? 1 : 0;
    for (const auto& client : half) connected += client->connected() ? 1 : 0;
    for (const auto& client : idle) connected += client->connected() ? 1 : 0;
    EXPECT_EQ(connected, IDLE + 3 * OF_EACH_OTHER_SORT) << "connections the server never took";
  }
  std::vector<std::unique_ptr<UnreadClient>> unread;
  std::vector<std::unique_ptr<RawClient>> half;
  std::vector<std::unique_ptr<RawClient>> idle;
  TricklingClients trickling;
};

/// The test's own request, as the program sends one; what came, or why nothing did.
struct Answer {
  int status = 0;
  std::size_t body = 0;
  std::string failure;
  Clock::duration took{};
};

Answer ask(const Served& served) {
  vt::services::HttpClientOptions options;
  options.connect_timeout = BOUND;
  options.timeout = BOUND;
  options.max_body_bytes = LARGE;
  if (served.tls) options.extra_ca_file = vt::test::TestCa::shared().ca_file().string();
  vt::services::HttpRequest request;
  request.url = served.url();
  Answer answer;
  const auto started = Clock::now();
  try {
    const auto response = vt::services::HttpClient(options).send(request);
    answer.status = response.status;
    answer.body = response.body.size();
  } catch (const std::exception& error) {
    answer.failure = error.what();
  }
  answer.took = Clock::now() - started;
  return answer;
}

long long ms(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

class SilentClients : public ::testing::TestWithParam<ServerKind> {};

TEST_P(SilentClients, LeaveTheServerAnsweringItsOtherClients) {
  Served served = GetParam().start(LONG_LIMIT);
  SilentCrowd crowd(served);
  const Answer answer = ask(served);
  EXPECT_EQ(answer.status, 200) << answer.failure << " (after " << ms(answer.took) << " ms)";
  EXPECT_EQ(answer.body, served.answer_bytes);
}

TEST_P(SilentClients, AreEachDroppedAfterTheirLimit) {
  Served served = GetParam().start(SHORT_LIMIT);
  SilentCrowd crowd(served);
  const auto deadline = Clock::now() + BOUND;
  const auto kept = [&](auto& clients) {
    std::size_t count = 0;
    for (auto& client : clients) count += client->closed_by_peer(left_until(deadline)) ? 0 : 1;
    return count;
  };
  EXPECT_EQ(kept(crowd.idle), 0u) << "clients that said nothing";
  EXPECT_EQ(kept(crowd.half), 0u) << "clients that began a request and stopped";
  EXPECT_EQ(kept(crowd.unread), 0u) << "clients that never read the answer";
  while (crowd.trickling.open() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(crowd.trickling.open(), 0u) << "clients that sent their request a byte at a time";
}

TEST_P(SilentClients, NeverHoldUpTheServersStop) {
  Served served = GetParam().start(LONG_LIMIT);
  auto crowd = std::make_unique<SilentCrowd>(served);
  const auto started = Clock::now();
  auto stopped = std::async(std::launch::async, [&served] { served.server.reset(); });
  const bool in_time = stopped.wait_for(BOUND) == std::future_status::ready;
  // A stop that waits on them ends once they go.
  crowd.reset();
  stopped.wait();
  EXPECT_TRUE(in_time) << "the stop waited on its clients: it ended " << ms(Clock::now() - started)
                       << " ms after it began, once they had gone";
}

// The sign-in's server with the limits it ships with: 5 s for each connection and 16 at once,
// the oldest going for a newcomer. Of 20 silent clients the 16 it keeps are each dropped, none
// sooner than 5 s after it connected, and the browser, coming after them all, is answered.
TEST(SignInRedirectServer, KeepsTheLimitsItShipsWith) {
  const auto server = sign_in_server({});
  const int port = server->start();
  struct Silent {
    Clock::time_point connecting;
    std::unique_ptr<RawClient> client;
  };
  std::vector<Silent> crowd;
  for (int i = 0; i < 20; ++i) {
    const auto connecting = Clock::now();
    crowd.push_back({connecting, std::make_unique<RawClient>(port)});
    ASSERT_TRUE(crowd.back().client->connected());
  }
  const auto deadline = Clock::now() + BOUND;
  for (std::size_t i = 0; i < crowd.size(); ++i) {
    SCOPED_TRACE("silent client " + std::to_string(i + 1));
    ASSERT_TRUE(crowd[i].client->closed_by_peer(left_until(deadline)));
    if (i >= crowd.size() - 16) {
      EXPECT_GE(Clock::now() - crowd[i].connecting, 5s);
    }
  }
  Served served{port, false, "/?state=s&code=c", SIGNED_IN.size(), server};
  std::vector<std::unique_ptr<RawClient>> more;
  for (int i = 0; i < 20; ++i) more.push_back(std::make_unique<RawClient>(port));
  const Answer answer = ask(served);
  EXPECT_EQ(answer.status, 200) << answer.failure;
}

INSTANTIATE_TEST_SUITE_P(EachKind, SilentClients, ::testing::ValuesIn(KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
