// SPDX-License-Identifier: MIT
// What a screen reader reads on the History and Favorites pages over a real database: the type
// choice and the list named, rows read whole, distinct Alt keys bound to what their labels name,
// and Enter on a row handed on.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "core/translations.h"
#include "persistence/data_manager.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::test::AccessibleNode;

/// The Alt key the page gave the label or button showing `text` ("key <text> <key>" lines).
std::string key_of(const std::string& record, const std::string& text) {
  std::istringstream lines(record);
  std::string line;
  const std::string prefix = "key " + text + " ";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

class ListPagesAtspi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written oldest first, then the writer is drained before the page's program opens the file.
    auto data = std::make_unique<vt::persistence::DataManager>();
    data->add_search_query("otters", "videos", false);
    data->add_search_query("river songs", "playlists", false);
    data->add_playback_item("v1", "Otter dance", "Riverside", 75, false);
    ASSERT_TRUE(data->add_favorite(
        {{"id", "f1"}, {"title", "Favourite otter"}, {"channel", "Riverside"}, {"duration", "PT2M5S"}}));
    data->shutdown();
  }

  std::optional<AccessibleNode> focus_where(vt::test::AtspiSession& session,
                                            const std::function<bool(const AccessibleNode&)>& accept) {
    return session.wait_for_focus(accept, 5s);
  }

  vt::test::TempAppData app;
  vt::test::TempDir dir;
  std::filesystem::path record = dir.path() / "record.txt";
};

TEST_F(ListPagesAtspi, HistoryPageNamesItsControlsAndHandsOnEnter) {
  constexpr const char* TITLE = "History page probe";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("list_pages"),
                                 {record.string(), "history"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  const AccessibleNode* choice =
      vt::test::find_node(nodes, "combo box", _("accessible_history_type_selector"));
  ASSERT_NE(choice, nullptr) << tree;
  const AccessibleNode* button = vt::test::find_node(nodes, "push button", _("hist_clear_search_button"));
  ASSERT_NE(button, nullptr) << tree;
  // Each label's Alt key is its own and is bound to the control after it; the list's name
  // announces the key it answers.
  const std::string log = vt::test::read_file(record);
  std::string type_label = _("hist_panel_type_label");
  const std::string type_key = key_of(log, type_label);
  const std::string list_key = key_of(log, "list");
  const std::string clear_key = key_of(log, _("hist_clear_search_button"));
  const std::string list_name = _("accessible_search_history") + " Alt+" + list_key;
  ASSERT_NE(vt::test::find_node(nodes, "table", list_name), nullptr) << tree;
  const vt::Record table = session.table(list_name, {0, 1});
  ASSERT_EQ(table.value("rows", 0), 2) << table.dump();
  EXPECT_EQ(table["cells"]["0"][0], "river songs") << table.dump();
  EXPECT_EQ(table["cells"]["0"][1], "Playlists") << table.dump();
  EXPECT_EQ(table["cells"]["1"][0], "otters") << table.dump();
  EXPECT_EQ(table["headers"][0], _("hist_column_query")) << table.dump();

  EXPECT_EQ(std::set<std::string>({type_key, list_key, clear_key}).size(), 3u) << log;
  EXPECT_EQ(choice->key_binding, "<Alt>" + type_key) << tree;
  EXPECT_EQ(button->key_binding, "<Alt>" + clear_key) << tree;
  while (!type_label.empty() && type_label.back() == ':') type_label.pop_back();
  EXPECT_TRUE(choice->labelled_by == std::vector<std::string>{type_label} ||
              choice->labelled_by == std::vector<std::string>{_("hist_panel_type_label")})
      << tree;

  // The choice's key takes the focus out of the list (a toolkit combo box holds it on an inner
  // button the accessibility tree does not show); the list label's key brings it back into the
  // rows, where Enter reaches the list's own handling.
  auto in_list = [](const std::optional<AccessibleNode>& n) {
    return n && (n->role == "table" || n->role == "table cell");
  };
  ASSERT_TRUE(in_list(focus_where(session, [&](const AccessibleNode& n) { return in_list(n); })))
      << "the list does not hold the focus at the start";
  ASSERT_TRUE(session.press(TITLE, {"alt+" + type_key})) << session.error();
  bool left = false;
  for (int i = 0; i < 100 && !left; ++i) {
    left = !in_list(session.focused());
    if (!left) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(left) << "alt+" << type_key << " left the focus in the list";
  ASSERT_TRUE(session.press(TITLE, {"alt+" + list_key})) << session.error();
  ASSERT_TRUE(in_list(focus_where(session, [&](const AccessibleNode& n) { return in_list(n); })))
      << "the list label's key did not bring the focus into the list";
  ASSERT_TRUE(session.press(TITLE, {"Home", "Down", "Return"})) << session.error();
  EXPECT_TRUE(vt::test::file_has_line(record, "replay otters videos")) << vt::test::read_file(record);
  // Every key announced on a field, a list or a label moves the focus where it says.
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, TITLE), std::vector<std::string>{});
}

TEST_F(ListPagesAtspi, FavoritesPageReadsItsRowsAndItsLabelLeadsToTheList) {
  constexpr const char* TITLE = "Favorites page probe";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("list_pages"),
                                 {record.string(), "favorites"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  const std::string key = key_of(vt::test::read_file(record), "list");
  ASSERT_FALSE(key.empty()) << vt::test::read_file(record);
  const std::string list_name = _("accessible_favorites_list") + " Alt+" + key;
  ASSERT_NE(vt::test::find_node(nodes, "table", list_name), nullptr) << tree;
  const AccessibleNode* label = vt::test::find_node(nodes, "label", _("fav_panel_label"));
  ASSERT_NE(label, nullptr) << tree;
  EXPECT_EQ(label->label_for, std::vector<std::string>{list_name}) << tree;
  const vt::Record table = session.table(list_name, {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump();
  EXPECT_EQ(table["cells"]["0"][0], "Favourite otter");
  EXPECT_EQ(table["cells"]["0"][1], "Riverside");
  EXPECT_EQ(table["cells"]["0"][2], "02:05");
  EXPECT_EQ(table["headers"][3], _("fav_column_added_at"));
  ASSERT_TRUE(vt::test::file_has_line(record, "repair 1"));

  auto in_list = [](const AccessibleNode& n) { return n.role == "table" || n.role == "table cell"; };
  ASSERT_TRUE(focus_where(session, in_list).has_value()) << "the list does not hold the focus";
  ASSERT_TRUE(session.press(TITLE, {"Home", "Return"})) << session.error();
  EXPECT_TRUE(vt::test::file_has_line(record, "play f1 video")) << vt::test::read_file(record);
  // The page's title, and every other key announced, moves the focus where it says.
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, TITLE), std::vector<std::string>{});
}

}  // namespace
