// SPDX-License-Identifier: MIT
// Subscribing from a result row's context menu in the real program, with keys alone. Once the
// start-up sync has read the account's (empty) subscription list, a result row's menu offers
// "Subscribe to channel"; choosing it says so, the account holds the subscription to the row's
// channel, and the stored snapshot has its row after the program closed.
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/fake_youtube_account.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::MainRoad;

using vt::test::READY;
constexpr const char* ROW_CHANNEL = "UCchannelOne00000000000";  // the first result row's channel

TEST(SubscriptionMenu, SubscribeFromAResultRowsContextMenu) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());
  vt::test::FakeYoutubeAccount& account = road.api().serve_account();
  const vt::test::RoadVideo& video = MainRoad::videos()[0];

  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  (void)session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << road.error_log();
  auto spoken = [&] { return speech.spoken(); };
  ASSERT_TRUE(vt::test::any_line_contains(vt::test::wait_for_line(spoken, READY, 0, 20s), 0, READY));

  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  vt::Record results = vt::Record::object();
  for (int i = 0; i < 300 && results.value("focused_row", -1) != 0; ++i) {
    std::this_thread::sleep_for(50ms);
    results = session.table("Search results", {0});
  }
  ASSERT_EQ(results.value("focused_row", -1), 0) << results.dump() << road.error_log();

  // The start-up sync has read the account's list: the row's state is known.
  for (int i = 0; i < 200 && road.api().requests_to("GET", "subscriptions").empty(); ++i)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(1s);

  // The menu offers "Subscribe to channel", the sixth entry of a video row's menu (after
  // Play video, Play audio, Add to queue, Add to playlist and Go to channel): choose it.
  ASSERT_TRUE(session.press(title, {"shift+F10"})) << session.error();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(session.press(title, {"Down", "Down", "Down", "Down", "Down", "Down", "Return"}))
      << session.error();

  const std::string said = vt::_("subscription_subscribed", {{"channel", video.channel}});
  const auto heard = vt::test::wait_for_line(spoken, said, 0, 30s);
  EXPECT_TRUE(vt::test::any_line_contains(heard, 0, said))
      << vt::test::joined_lines(heard) << road.error_log();
  EXPECT_EQ(account.subscribed_channels(), (std::vector<std::string>{ROW_CHANNEL}));
  const auto inserts = road.api().requests_to("POST", "subscriptions");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_NE(inserts[0].body.find(ROW_CHANNEL), std::string::npos) << inserts[0].body;
  EXPECT_EQ(inserts[0].header("Authorization"), "Bearer ya29.road-access");

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
  vt::persistence::DataManager data;
  const vt::Record stored = data.get_channel_subscriptions();
  EXPECT_TRUE(stored["subscriptions"].contains(ROW_CHANNEL)) << stored.dump();
}

}  // namespace
