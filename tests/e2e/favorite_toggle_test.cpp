// SPDX-License-Identifier: MIT
// Favourites and ratings in the real program, with keys alone. After a search, Alt+F on the
// first result row says the video was added, and once the program has closed the favourites
// table holds it, with the details the row carried. Alt+L, Alt+D and Alt+U rate the row on the
// signed-in account: each outcome is spoken, the account holds the rating, and asking again for
// the rating it already has is answered from the run's cache without a request.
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
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

using vt::test::READY;

/// The program started on the road, searched, with the first of the three result rows focused.
class SearchedRoad {
 public:
  SearchedRoad(MainRoad& road, vt::test::SpeechdSandbox& speech)
      : road_(road), speech_(speech), program_(MainRoad::program_path()), session_(program_) {}

  /// Waits for the window, types the query and waits for the rows; "" or what went wrong.
  std::string search() {
    if (!session_.ok()) return session_.error();
    (void)session_.open_window(title_);
    if (!session_.ok()) return session_.error() + "\n" + road_.error_log();
    if (!vt::test::any_line_contains(vt::test::wait_for_line(spoken(), READY, 0, 20s), 0, READY))
      return "the program never said it was ready";
    std::vector<std::string> keys{"ctrl+l"};
    for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
    keys.emplace_back("Return");
    if (!session_.press(title_, keys)) return session_.error();
    vt::Record results;
    for (int i = 0; i < 300; ++i) {
      results = session_.table("Search results", {0});
      if (results.value("rows", 0) == 3 && results.value("focused_row", -1) == 0) return {};
      std::this_thread::sleep_for(50ms);
    }
    return "no results: " + results.dump() + road_.error_log();
  }

  /// Presses `key` and waits for `said`; "" or what was heard instead.
  std::string press_and_hear(const std::string& key, const std::string& said) {
    const std::size_t mark = speech_.spoken().size();
    if (!session_.press(title_, {key})) return session_.error();
    const auto heard = vt::test::wait_for_line(spoken(), said, mark, 30s);
    if (vt::test::any_line_contains(heard, mark, said)) return {};
    return key + " did not say \"" + said + "\":\n" + vt::test::joined_lines(heard) + road_.error_log();
  }

  /// Closes the program with Alt+F4; "" when it ended cleanly.
  std::string close() {
    if (!session_.press(title_, {"alt+F4"})) return session_.error();
    const auto status = program_.wait_for_exit(30s);
    if (!status) return "the program did not end\n" + road_.error_log();
    return *status == 0 ? std::string() : "exit status " + std::to_string(*status) + road_.error_log();
  }

 private:
  std::function<std::vector<std::string>()> spoken() {
    return [this] { return speech_.spoken(); };
  }

  MainRoad& road_;
  vt::test::SpeechdSandbox& speech_;
  const std::string title_ = MainRoad::main_title();
  WindowProgram program_;
  AtspiSession session_;
};

/// The road, its speech and a screen reader; each walk starts the program itself.
class RowKeysWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road.ok()) << road.error();
    ASSERT_TRUE(screen_reader.ok());
  }

  MainRoad road;
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  const vt::test::RoadVideo& video = MainRoad::videos()[0];
};

TEST_F(RowKeysWalk, AltFOnAResultRowStoresTheFavorite) {
  SearchedRoad walk(road, speech);
  ASSERT_EQ(walk.search(), "");
  EXPECT_EQ(walk.press_and_hear("alt+f", vt::_("fav_added", {{"title", video.title}})), "");
  ASSERT_EQ(walk.close(), "");

  vt::persistence::DataManager data;
  const std::vector<vt::Record> favorites = data.get_all_favorites();
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_EQ(favorites.front().value("id", ""), video.id);
  EXPECT_EQ(favorites.front().value("title", ""), video.title);
  EXPECT_EQ(favorites.front().value("channel", ""), video.channel);
}

TEST_F(RowKeysWalk, AltLAltDAndAltURateTheRowOnTheAccount) {
  vt::test::FakeYoutubeAccount& account = road.api().serve_account();
  account.add_video(vt::test::FakeVideo(video.id, video.title));

  SearchedRoad walk(road, speech);
  ASSERT_EQ(walk.search(), "");

  ASSERT_EQ(walk.press_and_hear("alt+l", vt::_("interaction_liked")), "");
  EXPECT_EQ(account.rating(video.id), "like");
  // The run's cache knows the like: answered at once, nothing asked of the account.
  const std::size_t reads = road.api().requests_to("GET", "videos/getRating").size();
  const std::size_t writes = road.api().requests_to("POST", "videos/rate").size();
  EXPECT_EQ(walk.press_and_hear("alt+l", vt::_("interaction_already_liked")), "");
  EXPECT_EQ(road.api().requests_to("GET", "videos/getRating").size(), reads);
  EXPECT_EQ(road.api().requests_to("POST", "videos/rate").size(), writes);

  ASSERT_EQ(walk.press_and_hear("alt+d", vt::_("interaction_disliked")), "");
  EXPECT_EQ(account.rating(video.id), "dislike");
  ASSERT_EQ(walk.press_and_hear("alt+u", vt::_("interaction_rating_removed")), "");
  EXPECT_EQ(account.rating(video.id), "none");
  const auto rated = road.api().requests_to("POST", "videos/rate");
  ASSERT_EQ(rated.size(), 3u);
  EXPECT_EQ(rated.front().param("id"), video.id);
  EXPECT_EQ(rated.front().header("Authorization"), "Bearer ya29.road-access");
  ASSERT_EQ(walk.close(), "");
}

}  // namespace
