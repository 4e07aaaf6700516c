// SPDX-License-Identifier: MIT
// What a screen reader reads on the Downloads page: the folder field named by its label, the
// list named with its Alt key (which moves the focus into it) and read as a table of five
// columns with the download's row, and the two buttons with Alt keys of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "utils/gui/mnemonic.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* DOWNLOADS_PANEL_ATSPI_TITLE = "Downloads page probe";

TEST(DownloadsPanelAtspi, TheFolderListAndButtonsAreNamedAndTheListsAltKeyMovesTheFocus) {
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  const auto folder = dir.path() / "Downloads";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("downloads_panel"),
                                 {record.string(), folder.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  auto nodes = session.open_window(DOWNLOADS_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  // The failed download is listed once the engine has reported it.
  vt::Record table;
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    nodes = session.tree(DOWNLOADS_PANEL_ATSPI_TITLE);
    for (const AccessibleNode& node : nodes) {
      if (node.role == "table") table = session.table(node.name, {0});
    }
    return table.is_object() && table.value("rows", 0) == 1 &&
           table["cells"]["0"][1] == vt::_("dl_status_failed");
  })) << table.dump()
      << "\n"
      << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  EXPECT_EQ(table["cells"]["0"][0], "Probe clip");
  EXPECT_EQ(table["columns"], 5);
  EXPECT_EQ(table["headers"][0], vt::_("dl_col_title"));

  const AccessibleNode* path = vt::test::find_node(nodes, "text", vt::_("dl_current_path"));
  ASSERT_NE(path, nullptr) << tree;
  EXPECT_NE(path->text.find("Downloads"), std::string::npos) << path->text;

  std::set<std::string> keys;
  for (const char* key : {"dl_clear_completed", "dl_open_folder"}) {
    const AccessibleNode* button = vt::test::find_node(nodes, "push button", vt::_(key));
    ASSERT_NE(button, nullptr) << key << "\n" << tree;
    ASSERT_EQ(button->key_binding.rfind("<Alt>", 0), 0u) << key;
    EXPECT_TRUE(keys.insert(button->key_binding).second) << key << "\n" << tree;
  }
  const AccessibleNode* list = nullptr;
  for (const AccessibleNode& node : nodes) {
    if (node.role == "table") list = &node;
  }
  ASSERT_NE(list, nullptr) << tree;
  ASSERT_EQ(list->name.rfind(vt::_("dl_list_label"), 0), 0u) << list->name;
  // A table has no key binding of its own: its name tells its Alt key.
  const std::size_t alt = list->name.rfind(" Alt+");
  ASSERT_NE(alt, std::string::npos) << list->name;
  const std::string list_key = list->name.substr(alt + 5);
  ASSERT_EQ(list_key.size(), 1u) << list->name;
  EXPECT_TRUE(keys.insert("<Alt>" + list_key).second) << "the list's Alt key is a button's too\n" << tree;

  // The page's title labels no control: it underlines no Alt key.
  const std::map<std::string, std::string> label_keys = session.label_alt_keys(DOWNLOADS_PANEL_ATSPI_TITLE);
  EXPECT_FALSE(label_keys.empty()) << "no label shows its Alt key\n" << tree;
  int headings = 0;
  for (const AccessibleNode& node : nodes) {
    if (node.role != "label" || node.name != vt::_("dl_panel_title") || !node.label_for.empty()) continue;
    ++headings;
    EXPECT_EQ(label_keys.count(node.path), 0u) << "the heading takes Alt+" << label_keys.at(node.path) << "\n"
                                               << tree;
  }
  EXPECT_EQ(headings, 1) << tree;

  ASSERT_TRUE(session.press(DOWNLOADS_PANEL_ATSPI_TITLE, {"alt+" + list_key})) << session.error();
  // The keyboard focus is on the row's cell, which the screen reader reads as the table's
  // focused row.
  vt::Record after;
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    after = session.table(list->name);
    return after.is_object() && after.value("focused_row", -1) == 0;
  })) << "the list's Alt key does not move the focus into its rows: "
      << after.dump();

  // Space on the row reads its state; nothing else speaks it.
  ASSERT_TRUE(session.press(DOWNLOADS_PANEL_ATSPI_TITLE, {"space"})) << session.error();
  const std::string said = "spoken: Probe clip: " + vt::_("dl_status_failed");
  std::string lines;
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    std::ifstream in(record);
    lines.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return lines.find(said) != std::string::npos;
  })) << lines;
}

}  // namespace
