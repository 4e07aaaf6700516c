// SPDX-License-Identifier: MIT
// The verified transport of the tool components, over the HTTPS release-site fake, and waiting
// for a download with a time limit.
#include "services/tools/component_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "services/tools/component_installation.h"
#include "support/fake_release_site.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

using namespace vt::services;
using vt::test::FakeReleaseSite;
using vt::test::ScopedEnv;
using vt::test::TestCa;

namespace {

/// A transport whose first attempt (system store) cannot know the test CA, and whose bundle is
/// `bundle`.
SecureComponentTransport transport_with_bundle(const std::string& bundle,
                                               std::vector<std::string> hosts = {"127.0.0.1"}) {
  // Both arguments are callables, and each lambda holds its own copy, so the transport does not
  // depend on this helper's parameters after the return.
  return SecureComponentTransport([bundle] { return bundle; }, [hosts] { return hosts; });
}

ComponentRequest get_request(const std::string& url) {
  ComponentRequest request;
  request.url = url;
  return request;
}

// The tests start with the CA variable unset, so the first attempt fails on the certificate. A
// test about anything else sets the variable again in its own scope, which lets the first attempt
// get through.
class ComponentTransport : public testing::Test {
 protected:
  // A value inherited from the shell would let the first attempt succeed, and the count of 2 in
  // the fallback test would not hold.
  ScopedEnv no_test_ca_{"VELLUMTIDE_TEST_CA_FILE", std::nullopt};
  FakeReleaseSite site_;
};

// Runs three transports against the same site: a bundle that vouches for it, a bundle with another
// CA, and a bundle path without a file. The attempt counter belongs to the transport, so each case
// builds a new one.
TEST_F(ComponentTransport, FallsBackToTheBundleOnlyForCertificateFailures) {
  site_.serve("/file", "payload");
  const auto trusting = transport_with_bundle(TestCa::shared().ca_file().string());
  EXPECT_EQ(trusting.open(get_request(site_.base_url() + "/file"), std::chrono::seconds(10)).body, "payload");
  EXPECT_EQ(trusting.attempts(), 2);  // the system store refused, the bundle accepted

  // This bundle is readable but does not vouch for the site. The second attempt is therefore made
  // and fails on the certificate too, which gives a count of 2 together with an error.
  const TestCa other("Untrusted Test CA");
  const auto untrusting = transport_with_bundle(other.ca_file().string());
  try {
    (void)untrusting.open(get_request(site_.base_url() + "/file"), std::chrono::seconds(10));
    // Reached only when open() returned. ADD_FAILURE does not leave the test, so the checks below
    // still run.
    ADD_FAILURE() << "an untrusted server was accepted";
  } catch (const std::exception& error) {
    EXPECT_TRUE(SecureComponentTransport::is_ssl_error(error)) << error.what();
  }
  EXPECT_EQ(untrusting.attempts(), 2);

  // No file exists at this path, so a single TLS context is built instead of two and there is
  // nothing to retry with: the count stays at 1.
  const auto no_bundle = transport_with_bundle((other.ca_file().parent_path() / "absent.pem").string());
  EXPECT_EQ(no_bundle.ssl_contexts().size(), 1u);
  EXPECT_THROW((void)no_bundle.open(get_request(site_.base_url() + "/file"), std::chrono::seconds(10)),
               std::exception);
  EXPECT_EQ(no_bundle.attempts(), 1);
}

// A 404, a timeout and a refused connection must each leave the counter at 1. The CA variable is
// set so that the certificate is accepted first and the failure that surfaces is the one being
// tested.
TEST_F(ComponentTransport, OtherFailuresMakeExactlyOneAttempt) {
  ScopedEnv trust("VELLUMTIDE_TEST_CA_FILE", TestCa::shared().ca_file().string());
  const auto transport = transport_with_bundle(TestCa::shared().ca_file().string());
  try {
    (void)transport.open(get_request(site_.base_url() + "/missing"), std::chrono::seconds(10));
    ADD_FAILURE() << "a 404 was accepted";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 404);
  }
  EXPECT_EQ(transport.attempts(), 1);
  // Checks the same from the server's side: a repeated request that the transport did not count
  // would show up here as 2.
  EXPECT_EQ(site_.hits("/missing"), 1);

  FakeReleaseSite::Answer slow;
  slow.body = "late";
  // The answer is due after 3.5 seconds and the caller waits for 1, so the limit runs out well
  // before any body arrives.
  slow.delay = std::chrono::milliseconds(3500);
  site_.set("/slow", slow);
  const auto timing_out = transport_with_bundle(TestCa::shared().ca_file().string());
  try {
    (void)timing_out.open(get_request(site_.base_url() + "/slow"), std::chrono::seconds(1));
    ADD_FAILURE() << "a stalled answer was accepted";
  } catch (const HttpTransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::Timeout) << error.what();
  }
  EXPECT_EQ(timing_out.attempts(), 1);

  const auto refused = transport_with_bundle(TestCa::shared().ca_file().string());
  EXPECT_THROW((void)refused.open(get_request("https://127.0.0.1:1/file"), std::chrono::seconds(5)),
               HttpTransportError);
  EXPECT_EQ(refused.attempts(), 1);
}

// The redirects below end at the same /asset, so its hit count shows whether a hop was followed: 1
// after the good one, and still 1 after the two that must be refused.
TEST_F(ComponentTransport, EveryHopIsHttpsToAnAllowedHost) {
  ScopedEnv trust("VELLUMTIDE_TEST_CA_FILE", TestCa::shared().ca_file().string());
  site_.serve("/asset", "bytes");
  site_.redirect("/good", site_.base_url() + "/asset");
  // Host and port match the good redirect and only the scheme differs, so the scheme is the sole
  // ground for refusing it.
  site_.redirect("/plain", "http://127.0.0.1:" + std::to_string(site_.http().port()) + "/asset");
  // Here the scheme is right, but the host name is not in the list the transport was given, even
  // though the port is that of the same site.
  site_.redirect("/elsewhere", "https://localhost:" + std::to_string(site_.http().port()) + "/asset");
  const auto transport = transport_with_bundle("");
  EXPECT_EQ(transport.open(get_request(site_.base_url() + "/good"), std::chrono::seconds(10)).body, "bytes");
  EXPECT_EQ(site_.hits("/asset"), 1);
  for (const char* path : {"/plain", "/elsewhere"}) {
    try {
      (void)transport.open(get_request(site_.base_url() + path), std::chrono::seconds(10));
      ADD_FAILURE() << path << " was followed";
    } catch (const vt::Error& error) {
      EXPECT_EQ(error.kind(), vt::ErrorKind::Network) << error.what();
      // Certificate failures are what start the second attempt with the bundle, so a refused hop
      // must not be taken for one.
      EXPECT_FALSE(SecureComponentTransport::is_ssl_error(error));
    }
  }
  EXPECT_EQ(site_.hits("/asset"), 1);
  // The first address is held to the same rule as a redirect target.
  EXPECT_THROW(
      (void)transport.open(get_request("http://127.0.0.1:" + std::to_string(site_.http().port()) + "/asset"),
                           std::chrono::seconds(10)),
      vt::Error);
  // A user part rules an address out even when its host is listed, while the letter case of the
  // host makes no difference.
  EXPECT_FALSE(is_allowed_component_url("https://user@127.0.0.1/x", {"127.0.0.1"}));
  EXPECT_TRUE(is_allowed_component_url("https://GitHub.com/x", {"github.com"}));
  // Seven redirects in a row, from /loop0 to /loop7. Each is acceptable by scheme and host, and no
  // body waits at the end of the chain.
  for (int i = 0; i < 7; ++i)
    site_.redirect("/loop" + std::to_string(i), site_.base_url() + "/loop" + std::to_string(i + 1));
  EXPECT_THROW((void)transport.open(get_request(site_.base_url() + "/loop0"), std::chrono::seconds(10)),
               HttpTransportError);
}

TEST_F(ComponentTransport, StreamsTheBodyInBoundedChunksAfterItsLength) {
  ScopedEnv trust("VELLUMTIDE_TEST_CA_FILE", TestCa::shared().ca_file().string());
  const std::string body(50000, 'x');
  site_.serve("/big", body);
  FakeReleaseSite::Answer unsized;
  unsized.body = body;
  unsized.without_content_length = true;
  site_.set("/unsized", unsized);
  const auto transport = transport_with_bundle("");
  for (const char* path : {"/big", "/unsized"}) {
    // Starts with a value neither case expects. With an empty optional, /unsized would pass even
    // if on_start had not been called.
    std::optional<std::string> length = "unset";
    std::string received;
    std::size_t largest = 0;
    ComponentRequest request = get_request(site_.base_url() + path);
    request.on_start = [&](const std::optional<std::string>& value) { length = value; };
    request.on_chunk = [&](std::string_view chunk) {
      // The view does not own its bytes, so they are measured and copied within the call.
      largest = std::max(largest, chunk.size());
      received += chunk;
    };
    const auto response = transport.open(request, std::chrono::seconds(10));
    // With on_chunk set, the bytes go to the callback and the returned body stays empty.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(received, body);
    EXPECT_LE(largest, COMPONENT_CHUNK_SIZE);
    // The length arrives as header text, "50000", and a missing header is nullopt rather than zero
    // or an empty text.
    EXPECT_EQ(length, std::string(path) == "/big" ? std::optional<std::string>("50000") : std::nullopt);
  }
}

// There are two ways to count as a TLS failure: the wording of a plain exception, or the failure
// kind of an HttpTransportError. The timeout has neither.
TEST(ComponentErrors, CertificateTextsCountAsTlsFailures) {
  EXPECT_TRUE(SecureComponentTransport::is_ssl_error(std::runtime_error("bad certificate chain")));
  EXPECT_TRUE(SecureComponentTransport::is_ssl_error(HttpTransportError(TransportFailure::Tls, "handshake")));
  EXPECT_FALSE(SecureComponentTransport::is_ssl_error(HttpTransportError(TransportFailure::Timeout, "slow")));
}

TEST(WaitForDownload, ReturnsTheCompletionOrGivesUpAtTheLimit) {
  // The completion runs inside the start function, before any waiting can begin, so the outcome
  // must be kept for the wait that follows.
  const auto immediate = wait_for_download(
      [](const ProgressCallback&, const CompletionCallback& done) { done(true, "installed"); },
      std::chrono::seconds(5), nullptr);
  EXPECT_TRUE(immediate.success);
  EXPECT_EQ(immediate.message, "installed");

  std::thread worker;
  const auto later = wait_for_download(
      [&](ProgressCallback progress, CompletionCallback done) {
        // The thread copies both callbacks because the start function returns while it is still
        // running.
        worker = std::thread([progress, done] {
          progress(1, 2);
          done(false, "broken");
        });
      },
      std::chrono::seconds(10), [](long long, long long) {});
  // The wait may return while the thread is still finishing, and destroying a joinable std::thread
  // would terminate the program.
  worker.join();
  EXPECT_FALSE(later.success);
  EXPECT_EQ(later.message, "broken");

  // An exception from the start function reaches the caller instead of becoming an unsuccessful
  // outcome.
  EXPECT_THROW((void)wait_for_download([](auto, auto) { throw std::runtime_error("cannot start"); },
                                       std::chrono::seconds(1), nullptr),
               std::runtime_error);
}

TEST(WaitForDownload, ALateCompletionAfterTheLimitIsHarmless) {
  std::atomic<bool> release{false};
  std::atomic<int> progress_seen{0};
  std::thread worker;
  {
    auto waiter_owned = std::make_unique<int>(0);
    const auto outcome = wait_for_download(
        [&](ProgressCallback progress, CompletionCallback done) {
          // Both callbacks are copied and so outlive the wait. The flag is taken by reference,
          // which holds because it is declared outside the block and the thread is joined before
          // it goes away.
          worker = std::thread([&release, progress, done] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            progress(10, 20);
            done(true, "too late");
          });
        },
        std::chrono::milliseconds(100),
        [&, owned = waiter_owned.get()](long long, long long) {
          // This pointer leads to memory freed at the end of the block, so a late progress call
          // that got this far would write through a dangling pointer.
          ++*owned;
          ++progress_seen;
        });
    // Giving up is told apart by its empty message; a download that failed brings its own text,
    // like "broken" above.
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.message, "");
  }  // the waiter's own state is gone now
  // Set after the block has closed, so both late calls surely come after the wait returned and its
  // state was destroyed.
  release = true;
  worker.join();
  EXPECT_EQ(progress_seen, 0);
}

}  // namespace
