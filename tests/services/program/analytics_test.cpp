// SPDX-License-Identifier: MIT
// Usage statistics: start, disable and re-enable with their stored values; the queue of eight
// and its refusal while the sender is held; the generation that drops what was queued before a
// disable; the shutdown's bounded wait; and the exact POST a loopback collector receives.
#include "services/program/analytics.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/threads.h"
#include "core/config.h"
#include "support/http_fake.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::services::AnalyticsService;

/// Records what it is handed; can hold the sender inside a delivery until released.
struct RecordingTransport {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Record> delivered;
  // While true, a delivery stops before it is recorded, so a held payload does not show in
  // delivered.
  bool hold = false;
  // Deliveries entered and not yet finished. It is raised before the wait on hold, which is what
  // lets wait_inside() notice a held one.
  int inside = 0;

  // The closure keeps a pointer to this object, so the object must outlive the last delivery.
  AnalyticsService::Transport transport() {
    return [this](const Record& payload) {
      std::unique_lock lock(mutex);
      ++inside;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold; });
      delivered.push_back(payload);
      --inside;
      changed.notify_all();
    };
  }
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
  bool wait_inside() {
    std::unique_lock lock(mutex);
    // Sees a delivery under way, not one already finished, so hold must be set before the payload
    // is queued. After ten seconds it gives false instead of hanging the run.
    return changed.wait_for(lock, 10s, [&] { return inside > 0; });
  }
  bool wait_delivered(std::size_t count) {
    std::unique_lock lock(mutex);
    // A total since the object was made, and a minimum: a test that needs the exact number
    // compares events() as well.
    return changed.wait_for(lock, 10s, [&] { return delivered.size() >= count; });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const Record& payload : delivered) names.push_back(payload.value("event", ""));
    return names;
  }
};

class AnalyticsTest : public ::testing::Test {
 protected:
  // The date, clock and language are passed as functions that read the fixture's members, so a
  // test changes what a live service sees by assigning to today, clock or language.
  std::unique_ptr<AnalyticsService> make(std::optional<bool> available = true) {
    AnalyticsService::Options options;
    options.transport = sender.transport();
    options.runtime_enabled = available;
    options.utc_date = [this] { return today; };
    options.monotonic_seconds = [this] { return clock; };
    return std::make_unique<AnalyticsService>(
        vt::RegistryConfig(vt::config::APP_NAME), [this] { return language; }, options);
  }
  // Runs before the fixture's members are destroyed, so a sender thread that outlived its service
  // is done with sender by then.
  void TearDown() override { EXPECT_TRUE(vt::wait_for_spawned_threads(10s)); }

  vt::test::TempAppData app;
  vt::RegistryConfig config{vt::config::APP_NAME};
  RecordingTransport sender;
  std::string today = "2026-12-17";
  double clock = 1000.0;
  std::string language = "en";
};

TEST_F(AnalyticsTest, StartDisableAndReEnable) {
  auto service = make();
  ASSERT_TRUE(service->start());
  const std::string id = config.Read("AnalyticsInstallationId");
  EXPECT_EQ(id.size(), 36u);
  // The version digit opens the third group: eight digits, a hyphen, four digits and a hyphen put
  // it at index 14.
  EXPECT_EQ(id[14], '4') << "a version-4 UUID";
  EXPECT_EQ(config.Read("AnalyticsLastActiveDate"), "2026-12-17");
  ASSERT_TRUE(sender.wait_delivered(2));
  EXPECT_EQ(sender.events(), (std::vector<std::string>{"install", "daily_active"}));
  EXPECT_EQ(sender.delivered[0].value("installation_id", ""), id);
  EXPECT_EQ(sender.delivered[1].value("date", ""), "2026-12-17");

  // The same day again: nothing new. The next day: only the day's signal.
  EXPECT_TRUE(service->start());
  today = "2026-12-18";
  EXPECT_TRUE(service->start());
  ASSERT_TRUE(sender.wait_delivered(3));
  EXPECT_EQ(sender.events(), (std::vector<std::string>{"install", "daily_active", "daily_active"}));

  // Off: a new generation, the id and the date gone, nothing queued; on again: a new id.
  EXPECT_FALSE(service->set_enabled(false));
  EXPECT_EQ(service->generation(), 1);
  EXPECT_EQ(config.Read("AnalyticsInstallationId", "x"), "");
  EXPECT_EQ(config.Read("AnalyticsLastActiveDate", "x"), "");
  EXPECT_FALSE(config.ReadBool("ShareUsageStatistics", true));
  EXPECT_FALSE(service->start()) << "sharing is off";
  EXPECT_TRUE(service->set_enabled(true));
  // set_enabled(true) signals by itself, without a start(): three earlier deliveries and two new
  // ones make five, and index 3 is the new install.
  ASSERT_TRUE(sender.wait_delivered(5));
  EXPECT_NE(config.Read("AnalyticsInstallationId"), id);
  EXPECT_EQ(sender.delivered[3].value("event", ""), "install");
  EXPECT_EQ(sender.delivered[3].value("installation_id", ""), config.Read("AnalyticsInstallationId"));
  service->shutdown();
}

TEST_F(AnalyticsTest, AnUnavailableServiceWritesAndQueuesNothing) {
  auto service = make(false);
  EXPECT_FALSE(service->start());
  // The result tells whether the service is on, not whether the choice was saved.
  EXPECT_FALSE(service->set_enabled(true));
  EXPECT_TRUE(config.ReadBool("ShareUsageStatistics", false)) << "the consent is still stored";
  // Getting the fallback back means the key was never written.
  EXPECT_EQ(config.Read("AnalyticsInstallationId", "none"), "none");
  EXPECT_FALSE(service->sender_running());
  service->shutdown();  // returns at once
}

TEST_F(AnalyticsTest, EightWaitWhileTheSenderIsHeldAndANinthIsRefused) {
  // Set before start(), or the install could be delivered at once and the queue would hold one
  // fewer.
  sender.hold = true;
  auto service = make();
  ASSERT_TRUE(service->start());  // install (taken and held) and the first day's signal
  // The install must have left the queue before the days are added; still waiting there, it would
  // use one of the eight places.
  ASSERT_TRUE(sender.wait_inside());
  for (int day = 2; day <= 8; ++day) {
    today = "2027-01-0" + std::to_string(day);
    ASSERT_TRUE(service->start());
  }
  // The day of 2026-12-17 and the seven from 2027-01-02 to 2027-01-08 make eight; the held install
  // no longer counts.
  EXPECT_EQ(service->queued(), 8u);
  EXPECT_EQ(config.Read("AnalyticsLastActiveDate"), "2027-01-08");
  today = "2027-01-09";
  ASSERT_TRUE(service->start());
  EXPECT_EQ(config.Read("AnalyticsLastActiveDate"), "2027-01-08") << "a refused signal leaves the date";
  sender.release();
  ASSERT_TRUE(sender.wait_delivered(9));
  std::vector<std::string> dates;
  for (std::size_t i = 1; i < sender.delivered.size(); ++i)
    dates.push_back(sender.delivered[i].value("date", ""));
  EXPECT_EQ(dates, (std::vector<std::string>{"2026-12-17", "2027-01-02", "2027-01-03", "2027-01-04",
                                             "2027-01-05", "2027-01-06", "2027-01-07", "2027-01-08"}));
  service->shutdown();
}

TEST_F(AnalyticsTest, NothingQueuedBeforeADisableIsSent) {
  sender.hold = true;
  auto service = make();
  ASSERT_TRUE(service->start());
  ASSERT_TRUE(sender.wait_inside());  // install is being delivered; daily_active waits
  today = "2027-01-02";
  ASSERT_TRUE(service->start());
  // The disable returns while the install is still held, so it does not wait for the delivery
  // under way.
  EXPECT_FALSE(service->set_enabled(false));
  EXPECT_EQ(service->queued(), 0u);
  sender.release();
  ASSERT_TRUE(sender.wait_delivered(1));
  // That nothing more arrives cannot be waited for, so a wrongly kept signal gets 300 ms to show
  // itself.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sender.events(), std::vector<std::string>{"install"}) << "only the delivery under way completes";
  service->shutdown();
}

TEST_F(AnalyticsTest, ShutdownSendsTheSessionsEndAndWaitsAtMostAQuarterSecond) {
  auto service = make();
  ASSERT_TRUE(service->start());
  ASSERT_TRUE(sender.wait_delivered(2));
  // The session is measured on the injected clock, from 1000 to 2800; 1800 seconds is the first
  // value of the 30_to_120_minutes bucket.
  clock += 1800;  // exactly 30 minutes
  {
    // Both earlier deliveries are in, so the hold catches the session_end that shutdown() queues.
    std::lock_guard lock(sender.mutex);
    sender.hold = true;
  }
  const auto begun = std::chrono::steady_clock::now();
  service->shutdown();
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_LT(took, 1s) << "the wait is bounded while the delivery hangs";
  ASSERT_TRUE(sender.wait_inside());
  sender.release();
  ASSERT_TRUE(sender.wait_delivered(3));
  EXPECT_EQ(sender.delivered[2].value("event", ""), "session_end");
  EXPECT_EQ(sender.delivered[2].value("session_duration", ""), "30_to_120_minutes");
  EXPECT_FALSE(sender.delivered[0].contains("session_duration"));

  // Each lower bound belongs to its own bucket: 299.9 is under five minutes and 300 is not. A
  // negative span, as from a clock that went back, falls into the lowest.
  const struct {
    double seconds;
    const char* bucket;
  } buckets[] = {{-5, "under_5_minutes"},     {299.9, "under_5_minutes"},    {300, "5_to_30_minutes"},
                 {1800, "30_to_120_minutes"}, {7199.9, "30_to_120_minutes"}, {7200, "over_120_minutes"}};
  for (const auto& b : buckets)
    EXPECT_EQ(AnalyticsService::duration_bucket_of(b.seconds), b.bucket) << b.seconds;
}

TEST_F(AnalyticsTest, TheCollectorReceivesTheExactCompactBody) {
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  vt::test::ScopedEnv trust("VELLUMTIDE_TEST_CA_FILE", ca.ca_file().string());
  auto collector = vt::test::HttpFake::https(ca);
  collector->server().Post(
      "/vellumtide/analytics/collect",
      [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  collector->start();
  language = "fr-\xc3\xa9t\xc3\xa9-long-language-tag";
  // No transport is set here, so the service sends over HTTPS by its own means.
  AnalyticsService::Options options;
  options.runtime_enabled = true;
  options.endpoint = collector->base_url() + "/vellumtide/analytics/collect";
  options.utc_date = [this] { return today; };
  AnalyticsService service(
      vt::RegistryConfig(vt::config::APP_NAME), [this] { return language; }, options);
  ASSERT_TRUE(service.start());
  for (int i = 0; i < 200 && collector->request_count() < 2; ++i) std::this_thread::sleep_for(50ms);
  const auto requests = collector->requests();
  ASSERT_EQ(requests.size(), 2u);
  const Record expected =
      service.build_payload(vt::services::AnalyticsEvent::Install, config.Read("AnalyticsInstallationId"));
  const std::string body = requests[0].body;
  EXPECT_EQ(body, AnalyticsService::payload_body(expected));
  // rfind from position 0 tests for a prefix, which fixes the order of the first three keys.
  EXPECT_EQ(body.rfind("{\"schema\":1,\"event\":\"install\",\"installation_id\":\"", 0), 0u) << body;
  // The tag is cut to 16 characters, not bytes: each accented letter takes two bytes but counts
  // once. In the body it is escaped to ASCII.
  EXPECT_NE(body.find("\"language\":\"fr-\\u00e9t\\u00e9-long-lang\""), std::string::npos) << body;
  EXPECT_EQ(body.find(' '), std::string::npos) << body;
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "Vellumtide/2.3.0");
  service.shutdown();

  // An address that is not https, or has no host, sends nothing.
  const std::size_t before = collector->request_count();
  AnalyticsService::send_payload(expected, "http://127.0.0.1:" + std::to_string(collector->port()) + "/x");
  // The third slash right after the scheme leaves the host empty.
  AnalyticsService::send_payload(expected, "https:///vellumtide/analytics/collect");
  EXPECT_EQ(collector->request_count(), before);
}

}  // namespace
