// SPDX-License-Identifier: MIT
// What a screen reader reads after Back: the earlier rows, with the focus on the row the user
// left; and Tab cycling between the tab strip and the page.
#include <gtest/gtest.h>

#include <thread>

#include "support/atspi_session.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* BACK_NAVIGATION_ATSPI_TITLE = "Back probe";
constexpr const char* BACK_NAVIGATION_ATSPI_LIST = "Search results";

TEST(BackNavigationAtspi, AfterBackTheFocusedRowIsTheOneTheUserLeft) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("back_navigation"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(BACK_NAVIGATION_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {})) << session.error();

  vt::Record table;
  const auto wait_table = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      table = session.table(BACK_NAVIGATION_ATSPI_LIST);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  };
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"Home", "Down", "Down", "Down", "Down", "Down"}));
  ASSERT_TRUE(wait_table([&] { return table.value("focused_row", -2) == 5; })) << table.dump();
  EXPECT_EQ(table["focused_cells"][0], "Video 5");

  // Enter opens another view of three rows; Backspace comes back to the twenty.
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"Return"}));
  ASSERT_TRUE(wait_table([&] { return table.value("rows", 0) == 3; })) << table.dump();
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"BackSpace"}));
  ASSERT_TRUE(wait_table([&] { return table.value("rows", 0) == 20 && table.value("focused_row", -2) == 5; }))
      << table.dump();
  EXPECT_EQ(table["focused_cells"][0], "Video 5");
  EXPECT_EQ(table["selected_rows"], vt::Record::array({5}));
  // The list itself has the keyboard focus again.
  const auto focus = session.wait_for_focus(
      [](const AccessibleNode& n) { return n.role == "table" && n.name == BACK_NAVIGATION_ATSPI_LIST; });
  ASSERT_TRUE(focus.has_value());
  EXPECT_EQ(focus->name, BACK_NAVIGATION_ATSPI_LIST) << vt::test::describe(*focus);
}

TEST(BackNavigationAtspi, TabCyclesBetweenTheTabStripAndThePage) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("back_navigation"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(BACK_NAVIGATION_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {})) << session.error();

  const auto is_tab_strip = [](const AccessibleNode& n) {
    return (n.role == "page tab" && n.name == "Search") || n.role == "page tab list";
  };
  const auto is_search_box = [](const AccessibleNode& n) { return n.role == "text" && n.name == "Search"; };
  const auto is_list = [](const AccessibleNode& n) {
    return n.role == "table" || n.role == "table cell" || n.name.rfind("Video ", 0) == 0;
  };
  const auto expect_focus = [&](const std::function<bool(const AccessibleNode&)>& accept, const char* what) {
    const auto focus = session.wait_for_focus(accept);
    ASSERT_TRUE(focus.has_value()) << what << ": nothing focused";
    EXPECT_TRUE(accept(*focus)) << what << ": " << vt::test::describe(*focus);
  };

  expect_focus(is_list, "at start");
  // The list is the last control of the page (Back is disabled): Tab goes to the tab strip,
  // Tab again to the search box, Shift+Tab back to the tab strip, and again to the list.
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"Tab"}));
  expect_focus(is_tab_strip, "Tab from the list");
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"Tab"}));
  expect_focus(is_search_box, "Tab from the tab strip");
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"shift+Tab"}));
  expect_focus(is_tab_strip, "Shift+Tab from the search box");
  ASSERT_TRUE(session.press(BACK_NAVIGATION_ATSPI_TITLE, {"shift+Tab"}));
  expect_focus(is_list, "Shift+Tab from the tab strip");
}

}  // namespace
