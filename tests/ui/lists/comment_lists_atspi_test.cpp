// SPDX-License-Identifier: MIT
// What a screen reader reads of the comments list: the list named after its heading with the
// heading's Alt key, which moves the focus into the rows; each comment read whole (author, the
// text without its markup, likes, replies, age); and the keys reaching the hosting dialog:
// Enter the details, the menu key its entries, a move to the last two rows a page request,
// Escape the close.
#include <gtest/gtest.h>

#include <thread>

#include "support/atspi_session.h"

namespace {

constexpr const char* COMMENT_LISTS_ATSPI_TITLE = "Comments probe";
constexpr const char* HEADING = "Comments on Otters at play";

TEST(CommentListsAtspiTest, AHeadingKeyLeadsToCommentsReadWhole) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("comment_lists"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(COMMENT_LISTS_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {})) << session.error();

  std::string name;
  for (const auto& node : session.tree(COMMENT_LISTS_ATSPI_TITLE)) {
    if (node.role == "table") name = node.name;
  }
  const std::string prefix = std::string(HEADING) + " Alt+";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  const std::string key = name.substr(prefix.size());
  ASSERT_EQ(key.size(), 1u) << name;

  vt::Record table;
  const auto focused_row = [&](int row) {
    for (int i = 0; i < 100; ++i) {
      table = session.table(name, {0, 1, 2});
      if (table.value("focused_row", -2) == row) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  };
  const auto label = [&](const std::string& start, const std::string& expected) {
    std::string seen;
    for (int i = 0; i < 100; ++i) {
      for (const auto& node : session.tree(COMMENT_LISTS_ATSPI_TITLE)) {
        if (node.role == "label" && node.name.rfind(start, 0) == 0) seen = node.name;
      }
      if (seen == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return seen;
  };

  // The heading's key moves the focus from the button into the rows.
  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {"alt+" + key}));
  const auto in_list = [](const vt::test::AccessibleNode& n) {
    return n.role == "table cell" || n.role == "table";
  };
  const auto focus = session.wait_for_focus(in_list);
  ASSERT_TRUE(focus.has_value() && in_list(*focus)) << (focus ? vt::test::describe(*focus) : "no focus");
  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {"Home"}));
  ASSERT_TRUE(focused_row(0)) << table.dump();

  EXPECT_EQ(table["rows"], 3);
  EXPECT_EQ(table["headers"][0], "Author");
  EXPECT_EQ(table["headers"][2], "Likes");
  // Each count says what it counts, one in the singular: a row read aloud is no list of numbers.
  EXPECT_EQ(table["focused_cells"], (vt::Record{"@ana", "Lovely otters & music\nSecond line", "1234 likes",
                                                "2 replies", "3 days ago"}));
  EXPECT_EQ(table["cells"]["2"], (vt::Record{"@cy", "Last <3", "7 likes", "1 reply", "3 days ago"}));

  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {"Return"}));
  EXPECT_EQ(label("Last action", "Last action: details Ugc1"), "Last action: details Ugc1");
  EXPECT_EQ(label("Page requests", "Page requests: 0"), "Page requests: 0");

  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {"Down"}));
  ASSERT_TRUE(focused_row(1)) << table.dump();
  EXPECT_EQ(table["focused_cells"][0], "@bo");
  EXPECT_EQ(label("Page requests", "Page requests: 1"), "Page requests: 1")
      << "row 1 of 3 is one of the last two";

  // The menu key opens the menu on the focused comment; its first entry copies it.
  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {"shift+F10"}));
  bool menu_shown = false;
  for (int i = 0; i < 100 && !menu_shown; ++i) {
    for (const auto& node : session.tree()) {
      if (node.role == "menu item" && node.name == "Copy comment" && node.has_state("showing"))
        menu_shown = true;
    }
    if (!menu_shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(menu_shown) << vt::test::describe(session.tree());
  const vt::Record typed =
      session.request({{"cmd", "keys"}, {"to_grab", true}, {"keys", {"Down", "Return"}}});
  ASSERT_TRUE(vt::get_bool(typed, "ok")) << typed.dump();
  EXPECT_EQ(label("Last action", "Last action: copy Ugc2"), "Last action: copy Ugc2");

  ASSERT_TRUE(session.press(COMMENT_LISTS_ATSPI_TITLE, {"Escape"}));
  EXPECT_EQ(label("Last action", "Last action: close"), "Last action: close");
}

}  // namespace
