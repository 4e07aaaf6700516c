// SPDX-License-Identifier: MIT
// The History and Favorites pages in the real program, walked with keys alone: after a search
// and a play, Alt+3 shows the History page, whose list reads the search, and the play is stored
// for its playback history; Alt+2 shows the Favorites page reading the favourite stored before
// the start (the walk puts it in the database itself).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

using vt::test::READY;
constexpr const char* FAVORITE_TITLE = "Otters at dawn";

using vt::test::wait_for_table;

/// The name of the shown table whose name starts with `prefix` ("Search history Alt+r"),
/// once the page shows it (bounded); empty when none does.
std::string table_name_starting(AtspiSession& session, const std::string& window, const std::string& prefix) {
  for (int i = 0; i < 200; ++i) {
    for (const vt::test::AccessibleNode& node : session.tree(window)) {
      if (node.role == "table" && node.name.rfind(prefix, 0) == 0) return node.name;
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

std::string first_cell(const vt::Record& table, int column) {
  if (!table.contains("cells") || !table["cells"].contains("0")) return {};
  const vt::Record& row = table["cells"]["0"];
  return row.is_array() && static_cast<int>(row.size()) > column ? row[column].get<std::string>()
                                                                 : std::string();
}

class HistoryFavoritesWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(screen_reader_.ok()) << "the screen reader's stand-in did not start";
    // Into the program's own database, before it starts.
    vt::persistence::DataManager data;
    ASSERT_TRUE(
        data.add_favorite({{"id", "otterFav001"}, {"title", FAVORITE_TITLE}, {"channel", "Dawn Channel"}}));
    data.shutdown();
  }

  std::vector<std::string> wait_spoken(const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout = 20s) const {
    return vt::test::wait_for_line([this] { return speech_.spoken(); }, text, from, timeout);
  }

  MainRoad road_;
  vt::test::SpeechdSandbox speech_;
  vt::test::ScreenReaderStandIn screen_reader_;
  const std::string title_ = MainRoad::main_title();
  const std::vector<vt::test::RoadVideo>& videos_ = MainRoad::videos();
};

TEST_F(HistoryFavoritesWalk, AfterASearchAndAPlayTheHistoryAndFavoritesPagesReadThem) {
  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  (void)session.open_window(title_);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road_.error_log();
  ASSERT_TRUE(vt::test::any_line_contains(wait_spoken(READY, 0), 0, READY));

  // Search, then play the first row and come back from the player.
  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title_, keys)) << session.error();
  const vt::Record results = wait_for_table(session, "Search results", [](const vt::Record& t) {
    return t.value("rows", 0) == 3 && t.value("focused_row", -1) == 0;
  });
  ASSERT_EQ(results.value("rows", 0), 3) << results.dump() << road_.error_log();
  std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(title_, {"Return"})) << session.error();
  std::string why;
  const std::string player = vt::test::wait_for_window_titled(session, videos_[0].title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window: " << why << "\n" << road_.error_log();
  const auto heard = wait_spoken("Playing " + videos_[0].title, mark, 30s);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, "Playing " + videos_[0].title))
      << vt::test::joined_lines(heard) << road_.error_log();
  ASSERT_TRUE(session.wait_until_active(player)) << session.error();
  ASSERT_TRUE(session.press(player, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title_)) << session.error();

  // Alt+3: the History page, its list reading the search just made.
  ASSERT_TRUE(session.press(title_, {"alt+3"})) << session.error();
  const std::string searches =
      table_name_starting(session, title_, vt::_("accessible_search_history") + " Alt+");
  ASSERT_FALSE(searches.empty()) << vt::test::describe(session.tree(title_));
  const vt::Record history =
      wait_for_table(session, searches, [](const vt::Record& t) { return t.value("rows", 0) >= 1; });
  ASSERT_GE(history.value("rows", 0), 1) << history.dump() << "\n"
                                         << vt::test::describe(session.tree(title_));
  EXPECT_EQ(first_cell(history, 0), MainRoad::QUERY) << history.dump();
  EXPECT_EQ(first_cell(history, 1), "Videos") << history.dump();
  // The key the list's name announces puts the focus in its rows.
  const auto in_list = [](const vt::test::AccessibleNode& n) {
    return n.role == "table" || n.role == "table cell";
  };
  ASSERT_TRUE(session.press(title_, {"alt+" + searches.substr(searches.size() - 1)})) << session.error();
  const auto back = session.wait_for_focus(in_list);
  ASSERT_TRUE(back.has_value() && in_list(*back)) << (back ? vt::test::describe(*back) : "nothing focused");

  // Alt+2: the Favorites page reads the stored favourite.
  ASSERT_TRUE(session.press(title_, {"alt+2"})) << session.error();
  const std::string favorites_name =
      table_name_starting(session, title_, vt::_("accessible_favorites_list") + " Alt+");
  ASSERT_FALSE(favorites_name.empty()) << vt::test::describe(session.tree(title_));
  const vt::Record favorites =
      wait_for_table(session, favorites_name, [](const vt::Record& t) { return t.value("rows", 0) == 1; });
  ASSERT_EQ(favorites.value("rows", 0), 1) << favorites.dump();
  EXPECT_EQ(first_cell(favorites, 0), FAVORITE_TITLE) << favorites.dump();
  EXPECT_EQ(first_cell(favorites, 1), "Dawn Channel") << favorites.dump();

  ASSERT_TRUE(session.press(title_, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
  EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();
  // The play the History page lists under the playback history is stored.
  vt::persistence::DataManager data;
  const std::vector<vt::Record> played = data.get_playback_history();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.front().value("title", ""), videos_[0].title);
}

}  // namespace
