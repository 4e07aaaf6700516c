// SPDX-License-Identifier: MIT
// Every question the real program asks before it deletes something the user made starts on No,
// so Enter alone keeps it: removing a favourite, clearing the search history, clearing the
// queue, deleting a session and all sessions, and clearing all data. Each is asked from its
// page by keys alone and answered with Enter; the focus is on No as it opens, and afterwards
// what it would have deleted is still stored and still listed.
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "e2e/spoken_road.h"
#include "persistence/data_manager.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;

constexpr const char* FAVORITE_ID = "otterFav001";
constexpr const char* KEPT_QUERY = "otters kept";

class DeletingQuestions : public vt::test::SpokenRoadTest {
 protected:
  void SetUp() override {
    vt::test::SpokenRoadTest::SetUp();
    if (HasFatalFailure()) return;
    // What the questions would delete, stored before the program starts.
    vt::persistence::DataManager data;
    ASSERT_TRUE(data.add_favorite({{"id", FAVORITE_ID}, {"title", "Otters at dawn"}, {"channel", "Dawn"}}));
    data.add_search_query(KEPT_QUERY, "videos", false);
    for (const char* name : {"Morning", "Evening"})
      ASSERT_TRUE(data.save_playback_session(name, vt::Record{{"current", vt::Record{{"title", name}}}}));
    data.shutdown();
  }

  /// Opens the question titled `question` with `keys` on the main window, checks that the
  /// focus starts on No, and answers with Enter; the main window is active again after.
  void answer_with_enter(AtspiSession& session, const std::vector<std::string>& keys,
                         const std::string& question) {
    ASSERT_TRUE(session.press(title_, keys)) << session.error();
    ASSERT_TRUE(session.wait_for_window(question)) << question << ": " << session.error();
    const auto no = session.focus_on(question, "push button", "No");
    ASSERT_TRUE(no.has_value()) << question << ": the focus does not start on No\n"
                                << vt::test::describe(session.tree(question));
    ASSERT_TRUE(session.press(question, {"Return"})) << session.error();
    ASSERT_TRUE(session.wait_until_active(title_)) << question << ": " << session.error();
  }
  /// The Alt key announced on the push button `name` of the page shown (bounded wait); one
  /// scrolled out of the page's view answers its key as well.
  std::string button_key(AtspiSession& session, const std::string& name) {
    for (int i = 0; i < 100; ++i) {
      for (const AccessibleNode& node : session.tree(title_)) {
        if (node.role == "push button" && node.name == name && node.key_binding.rfind("<Alt>", 0) == 0)
          return "alt+" + node.key_binding.substr(5);
      }
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  /// The rows of the shown table whose name starts with `prefix`, once it has `rows` (bounded).
  int rows_of(AtspiSession& session, const std::string& prefix, int rows) {
    for (int i = 0; i < 200; ++i) {
      for (const AccessibleNode& node : session.tree(title_)) {
        if (node.role != "table" || node.name.rfind(prefix, 0) != 0 || !node.has_state("showing")) continue;
        const vt::Record table = vt::test::wait_for_table(
            session, node.name, [rows](const vt::Record& t) { return t.value("rows", -1) == rows; });
        return table.value("rows", -1);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }
};

TEST_F(DeletingQuestions, EnterKeepsTheFavouriteTheSearchHistoryAndTheQueue) {
  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));

  // A search, and its first row queued.
  std::vector<std::string> keys{"ctrl+l"};
  for (const std::string& key : vt::test::keys_for(MainRoad::QUERY)) keys.push_back(key);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title_, keys)) << session.error();
  ASSERT_EQ(vt::test::wait_for_table(session, "Search results",
                                     [](const vt::Record& t) { return t.value("focused_row", -1) == 0; })
                .value("focused_row", -1),
            0);
  const std::size_t queued = speech_.spoken().size();
  ASSERT_TRUE(session.press(title_, {"ctrl+q"})) << session.error();
  ASSERT_TRUE(vt::test::any_line_contains(wait_spoken("Added to queue", queued), queued, "Added to queue"));

  // Favorites: Delete on the row asks; Enter keeps the favourite.
  ASSERT_TRUE(session.press(title_, {"alt+2"})) << session.error();
  ASSERT_EQ(rows_of(session, vt::_("accessible_favorites_list"), 1), 1);
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(session, {"Delete"}, vt::_("fav_confirm_title")));
  EXPECT_EQ(rows_of(session, vt::_("accessible_favorites_list"), 1), 1);

  // History: its Clear button asks; Enter keeps the searches.
  ASSERT_TRUE(session.press(title_, {"alt+3"})) << session.error();
  const std::string clear_history = button_key(session, vt::_("hist_clear_search_button"));
  ASSERT_FALSE(clear_history.empty()) << vt::test::describe(session.tree(title_));
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(session, {clear_history}, vt::_("hist_clear_title")));

  // Queue: its Clear button asks; Enter keeps the queued video.
  ASSERT_TRUE(session.press(title_, {"alt+4"})) << session.error();
  ASSERT_EQ(rows_of(session, "Queue", 1), 1);
  const std::string clear_queue = button_key(session, vt::_("queue_clear_btn"));
  ASSERT_FALSE(clear_queue.empty()) << vt::test::describe(session.tree(title_));
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(session, {clear_queue}, vt::_("queue_confirm_title")));
  EXPECT_EQ(rows_of(session, "Queue", 1), 1);

  ASSERT_TRUE(session.press(title_, {"alt+F4"})) << session.error();
  ASSERT_TRUE(program.wait_for_exit(30s).has_value()) << road_.error_log();
  vt::persistence::DataManager data;
  EXPECT_TRUE(data.is_favorite(FAVORITE_ID));
  bool kept = false;
  for (const vt::Record& row : data.get_search_history()) kept = kept || row.value("query", "") == KEPT_QUERY;
  EXPECT_TRUE(kept) << "the search history was cleared";
}

TEST_F(DeletingQuestions, EnterKeepsTheSessionsAndAllData) {
  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));

  // Sessions: Delete on the row and the Delete all button each ask; Enter keeps both sessions.
  ASSERT_TRUE(session.press(title_, {"alt+5"})) << session.error();
  ASSERT_EQ(rows_of(session, "Saved sessions", 2), 2);
  ASSERT_TRUE(session.wait_for_focus([](const AccessibleNode& n) {
    return n.name.rfind("Saved sessions Alt+", 0) == 0;
  })) << "the sessions list does not hold the focus";
  const std::string delete_all = button_key(session, vt::_("sessions_clear_all"));
  ASSERT_FALSE(delete_all.empty()) << vt::test::describe(session.tree(title_));
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(session, {"Delete"}, vt::_("sessions_delete_title")));
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(session, {delete_all}, vt::_("sessions_clear_title")));
  EXPECT_EQ(rows_of(session, "Saved sessions", 2), 2);

  // Settings: Clear all data asks; Enter keeps everything.
  ASSERT_TRUE(session.press(title_, {"alt+7"})) << session.error();
  const std::string clear_all = button_key(session, vt::_("settings_clear_all_data"));
  ASSERT_FALSE(clear_all.empty()) << vt::test::describe(session.tree(title_));
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(session, {clear_all}, vt::_("confirm_clear_title")));

  ASSERT_TRUE(session.press(title_, {"alt+F4"})) << session.error();
  ASSERT_TRUE(program.wait_for_exit(30s).has_value()) << road_.error_log();
  vt::persistence::DataManager data;
  EXPECT_EQ(data.get_playback_sessions().size(), 2u);
  EXPECT_TRUE(data.is_favorite(FAVORITE_ID));
  EXPECT_FALSE(data.get_search_history().empty()) << "all data was cleared";
}

}  // namespace
