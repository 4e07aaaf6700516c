// SPDX-License-Identifier: MIT
// What a screen reader reads on the Library page: the section choice and the create button
// named, each with an Alt key of its own, and the list named after the section on screen with
// its rows readable.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"

namespace {

constexpr const char* LIBRARY_PANEL_ATSPI_TITLE = "Library page probe";

TEST(LibraryPanelAtspi, ControlsAreNamedWithDistinctAltKeysAndRowsAreRead) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("library_page"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(LIBRARY_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  const std::string section = vt::_("library_section_label");
  const std::string section_name = section.substr(0, section.find(':'));
  const vt::test::AccessibleNode* choice = nullptr;
  const vt::test::AccessibleNode* button = nullptr;
  for (const auto& node : nodes) {
    if (node.role == "combo box" && node.name.find(section_name) != std::string::npos) choice = &node;
    if (node.role == "push button" && node.name.find(vt::_("saved_playlist_add_button")) != std::string::npos)
      button = &node;
  }
  ASSERT_NE(choice, nullptr) << "the section choice is named after its label\n" << tree;
  ASSERT_NE(button, nullptr) << "the button reads as saving a playlist in this section\n" << tree;

  std::set<std::string> keys;
  for (const auto& node : nodes) {
    // A label shares its key with the control it names; the controls' keys must differ.
    if (node.role == "label" || node.key_binding.rfind("<Alt>", 0) != 0) continue;
    EXPECT_TRUE(keys.insert(node.key_binding).second) << "two controls answer " << node.key_binding << "\n"
                                                      << tree;
  }
  EXPECT_GE(keys.size(), 2u) << "the choice, the button and the list have Alt keys\n" << tree;

  // The list is named after the section on screen, with its role and Alt key.
  std::string list_name;
  for (const auto& node : nodes) {
    if (node.role == "table" && node.name.rfind(vt::_("library_section_saved_playlists"), 0) == 0)
      list_name = node.name;
  }
  ASSERT_FALSE(list_name.empty()) << tree;
  EXPECT_NE(list_name.find("Alt+"), std::string::npos) << list_name;
  vt::Record table;
  for (int i = 0; i < 100; ++i) {
    table = session.table(list_name, {0, 1});
    if (table.value("rows", 0) == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_EQ(table.value("rows", 0), 2) << table.dump() << "\n" << tree;
  EXPECT_EQ(table["cells"]["0"][0], "Road songs");
  EXPECT_EQ(table["cells"]["1"][0], "Night drive");

  // The key the list's name announces moves the focus into the list itself.
  const std::string key = "alt+" + list_name.substr(list_name.find("Alt+") + 4, 1);
  ASSERT_TRUE(session.press(LIBRARY_PANEL_ATSPI_TITLE, {key})) << session.error();
  const auto in_list = [&list_name](const vt::test::AccessibleNode& n) {
    return (n.role == "table" && n.name == list_name) || n.role == "table cell";
  };
  const auto focus = session.wait_for_focus(in_list);
  ASSERT_TRUE(focus.has_value()) << "nothing focused after " << key;
  EXPECT_TRUE(in_list(*focus)) << key << " focused " << vt::test::describe(*focus);
  // There the arrows move the row.
  ASSERT_TRUE(session.press(LIBRARY_PANEL_ATSPI_TITLE, {"Down"})) << session.error();
  for (int i = 0; i < 100 && table.value("focused_row", -1) != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    table = session.table(list_name, {});
  }
  EXPECT_EQ(table.value("focused_row", -1), 1) << table.dump();
}

}  // namespace
