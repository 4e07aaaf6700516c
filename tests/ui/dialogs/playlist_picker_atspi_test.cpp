// SPDX-License-Identifier: MIT
// What a screen reader reads from the playlist picker, opened for real and answered with real
// keys: the heading that names the list, the rows, three buttons and the heading with distinct
// Alt keys, the focus on the first playlist, Down and Enter adding to the second, Escape
// closing without a choice.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"
#include "utils/gui/stock_labels.h"

namespace {

using vt::test::AccessibleNode;

/// Reads the list named `list` until its focused row is `row` and reads `text`; the last answer.
::testing::AssertionResult focused_row(vt::test::AtspiSession& session, const std::string& list, int row,
                                       const std::string& text) {
  vt::Record table;
  for (int i = 0; i < 200; ++i) {
    table = session.table(list, {0, 1});
    const vt::Record cells = table.value("focused_cells", vt::Record::array());
    if (table.value("focused_row", -1) == row && !cells.empty() && cells[0] == text)
      return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << table.dump();
}

TEST(PlaylistPickerAtspi, ReadsItsPlaylistsAndAddsWithTheKeyboard) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("playlist_picker"), {file.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window("Picker probe") && session.press("Picker probe", {"Return"}))
      << session.error();
  const std::string title = vt::_("playlist_add_dialog_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  const std::string first = vt::_("playlist_item_display", {{"title", "Road trip"}, {"count", "12"}});
  const std::string second = vt::_("playlist_item_display", {{"title", "Quiet evenings"}, {"count", "3"}});
  // The heading reads as the list it names, key included: a screen reader says the two once.
  const AccessibleNode* heading =
      vt::test::find_node_with_key(nodes, "label", vt::_("playlist_select_label"));
  ASSERT_NE(heading, nullptr) << tree;
  EXPECT_FALSE(heading->label_for.empty()) << "the heading names the list\n" << tree;
  std::set<std::string> keys;
  for (const std::string& name :
       {vt::_("playlist_add_to_selected"), vt::_("playlist_create_new"), vt::stock_label(wxID_CLOSE)}) {
    const AccessibleNode* button = vt::test::find_node(nodes, "push button", name);
    ASSERT_NE(button, nullptr) << name << "\n" << tree;
    ASSERT_EQ(button->key_binding.rfind("<Alt>", 0), 0u) << name << " has no Alt key\n" << tree;
    EXPECT_TRUE(keys.insert(button->key_binding).second) << "two buttons answer " << button->key_binding;
  }
  const AccessibleNode* list = vt::test::find_node_with_key(nodes, "table", vt::_("playlist_select_label"));
  ASSERT_NE(list, nullptr) << "the list is named after its heading, with its key\n" << tree;
  EXPECT_TRUE(keys.insert("<Alt>" + list->name.substr(list->name.rfind('+') + 1)).second)
      << "a button took the list's key\n"
      << tree;
  EXPECT_TRUE(list->has_state("focused")) << tree;
  const std::string list_name = list->name;
  const vt::Record rows = session.table(list_name, {0, 1});
  EXPECT_EQ(rows.value("rows", 0), 2) << rows.dump();
  const vt::Record cells = rows.value("cells", vt::Record::object());
  EXPECT_EQ(cells.value("1", vt::Record::array()), vt::Record::array({second})) << rows.dump();

  // The focus starts on the first playlist; Down and Enter add to the second.
  ASSERT_TRUE(focused_row(session, list_name, 0, first)) << tree;
  ASSERT_TRUE(session.press(title, {"Down"})) << session.error();
  ASSERT_TRUE(focused_row(session, list_name, 1, second));
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  ASSERT_EQ(vt::test::wait_for_file_text(file, "ok PLquiet\n"), "ok PLquiet\n");

  // Again: the walk every window gets, then Escape closes without a choice.
  ASSERT_TRUE(session.wait_for_window("Picker probe") && session.press("Picker probe", {"Return"}))
      << session.error();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(focused_row(session, list_name, 0, first));
  EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{}) << tree;
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  ASSERT_EQ(vt::test::wait_for_file_text(file, "ok PLquiet\ncancel\n"), "ok PLquiet\ncancel\n");
}

}  // namespace
