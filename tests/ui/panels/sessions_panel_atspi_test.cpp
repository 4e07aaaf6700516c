// SPDX-License-Identifier: MIT
// What a screen reader reads on the Sessions page: the saved sessions as a named table with
// their name, what was playing and when, and six named buttons with distinct Alt keys that
// press them.
#include <gtest/gtest.h>

#include <set>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* SESSIONS_PANEL_ATSPI_TITLE = "Sessions page probe";

TEST(SessionsPanelAtspi, SessionsAreReadWithTheirTrackAndTimeAndEnterRestores) {
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("sessions_panel"), {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(SESSIONS_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  // The list says the Alt key of the page's title, which labels it.
  const AccessibleNode* list =
      vt::test::find_node_with_key(nodes, "table", vt::_("accessible_sessions_list"));
  ASSERT_NE(list, nullptr) << tree;
  const std::string list_name = list->name;
  const AccessibleNode* title = vt::test::find_node(nodes, "label", vt::_("sessions_panel_label"));
  ASSERT_NE(title, nullptr) << tree;
  EXPECT_EQ(title->label_for, std::vector<std::string>{list_name}) << tree;

  const vt::Record table = session.table(list_name, {0, 1});
  ASSERT_TRUE(table.contains("rows")) << table.dump() << "\n" << tree;
  EXPECT_EQ(table["rows"], 2);
  EXPECT_EQ(table["headers"],
            (vt::Record::array({vt::_("sessions_column_name"), vt::_("sessions_column_track"),
                                vt::_("sessions_column_updated")})));
  EXPECT_EQ(table["cells"]["0"], (vt::Record::array({"Evening", "Otters at play", "2025-03-01 21:30"})));
  EXPECT_EQ(table["cells"]["1"][0], "Morning");

  std::set<std::string> keys;
  std::string restore_key;
  for (const char* label_key : {"sessions_save_current", "sessions_restore", "sessions_delete",
                                "sessions_export", "sessions_import", "sessions_clear_all"}) {
    const AccessibleNode* button = vt::test::find_node(nodes, "push button", vt::_(label_key));
    ASSERT_NE(button, nullptr) << label_key << " missing from\n" << tree;
    ASSERT_EQ(button->key_binding.rfind("<Alt>", 0), 0u) << label_key << " has no Alt key";
    const std::string key = button->key_binding.substr(5);
    EXPECT_TRUE(keys.insert(key).second) << "two buttons answer Alt+" << key << "\n" << tree;
    if (std::string(label_key) == "sessions_restore") restore_key = key;
    bool in_page = false;
    for (const AccessibleNode* ancestor : vt::test::ancestors_of(nodes, *button))
      in_page = in_page || ancestor->name == vt::_("sessions_panel_label");
    EXPECT_TRUE(in_page) << label_key << " is not inside the named page\n" << tree;
  }

  // The restore button's Alt key presses it.
  ASSERT_TRUE(session.press(SESSIONS_PANEL_ATSPI_TITLE, {"alt+" + restore_key})) << session.error();
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return vt::test::read_file(record) == "restore\n"; },
                                             std::chrono::seconds(15)))
      << vt::test::read_file(record);

  // The page's title, and every other key announced, moves the focus where it says: the
  // title's into the sessions' rows.
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, SESSIONS_PANEL_ATSPI_TITLE),
            std::vector<std::string>{});
}

}  // namespace
