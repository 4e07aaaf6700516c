// SPDX-License-Identifier: MIT
// What a screen reader reads on the Queue page: the queue as a named table, numbered, read
// row by row; the page's title moving the focus into it; named buttons with distinct Alt keys;
// and the list's keys reaching the page's commands.
#include <gtest/gtest.h>
#include <wx/string.h>

#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* QUEUE_PANEL_ATSPI_TITLE = "Queue page probe";

/// The Alt key a screen reader announces for `node`, lower-case; empty when none.
std::string alt_key(const AccessibleNode& node) {
  return node.key_binding.rfind("<Alt>", 0) == 0 ? node.key_binding.substr(5) : std::string();
}

TEST(QueuePanelAtspi, TheQueueIsReadRowByRowAndItsKeysReachThePage) {
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("queue_panel"), {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(QUEUE_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  // The list says the Alt key of the page's title, which labels it.
  const AccessibleNode* list = vt::test::find_node_with_key(nodes, "table", vt::_("accessible_queue_list"));
  ASSERT_NE(list, nullptr) << tree;
  const std::string list_name = list->name;
  const AccessibleNode* title = vt::test::find_node(nodes, "label", vt::_("queue_panel_label"));
  ASSERT_NE(title, nullptr) << tree;
  EXPECT_EQ(title->label_for, std::vector<std::string>{list_name}) << tree;

  const vt::Record table = session.table(list_name, {0, 2});
  ASSERT_TRUE(table.contains("rows")) << table.dump() << "\n" << tree;
  EXPECT_EQ(table["rows"], 3);
  EXPECT_EQ(table["headers"][0], "#");
  EXPECT_EQ(table["headers"][1], vt::_("list_title"));
  EXPECT_EQ(table["cells"]["0"][0], "1");
  EXPECT_EQ(table["cells"]["0"][1], "Otters at play");
  EXPECT_EQ(table["cells"]["2"][1], "Beavers & dams");
  EXPECT_EQ(table["cells"]["2"][3], "10:00");

  // Four named buttons inside the named page, each with an Alt key of its own.
  std::set<std::string> keys;
  for (const char* label_key : {"queue_save_session", "queue_export", "queue_import", "queue_clear_btn"}) {
    const AccessibleNode* button = vt::test::find_node(nodes, "push button", vt::_(label_key));
    ASSERT_NE(button, nullptr) << label_key << " missing from\n" << tree;
    const std::string key = alt_key(*button);
    ASSERT_FALSE(key.empty()) << label_key;
    EXPECT_TRUE(keys.insert(key).second) << "two controls answer Alt+" << key << "\n" << tree;
    bool in_page = false;
    for (const AccessibleNode* ancestor : vt::test::ancestors_of(nodes, *button))
      in_page = in_page || ancestor->name == vt::_("queue_panel_label");
    EXPECT_TRUE(in_page) << label_key << " is not inside the named page\n" << tree;
  }

  // The page opens with the focus in the list, so its keys reach the rows at once.
  const auto focus = session.wait_for_focus([&](const AccessibleNode& n) {
    return (n.role == "table" && n.name == list_name) || n.role == "table cell";
  });
  ASSERT_TRUE(focus.has_value()) << "the list does not hold the focus\n" << tree;

  // Enter plays the selected row; Alt+Down moves it; Delete removes it.
  ASSERT_TRUE(session.press(QUEUE_PANEL_ATSPI_TITLE, {"Return", "alt+Down", "Delete"})) << session.error();
  const std::string expected = "play aaaaaaaaaa1 video\nmove 0 1\nremove 0\n";
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return vt::test::read_file(record) == expected; },
                                             std::chrono::seconds(15)))
      << vt::test::read_file(record);

  // The page's title, and every other key announced, moves the focus where it says: the
  // title's into the queue's rows.
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, QUEUE_PANEL_ATSPI_TITLE),
            std::vector<std::string>{});
}

}  // namespace
