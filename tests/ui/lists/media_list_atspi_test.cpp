// SPDX-License-Identifier: MIT
// What a screen reader reads from the shared result list: rows by name, the spoken row moving
// with Down, one page request when the focus reaches the end, the list's name from its first
// focus on, and the new rows after a refill.
#include <gtest/gtest.h>

#include <thread>

#include "support/atspi_session.h"

namespace {

constexpr const char* MEDIA_LIST_ATSPI_TITLE = "Media list probe";
constexpr const char* MEDIA_LIST_ATSPI_LIST = "Search results";

TEST(MediaListAtspiTest, TenThousandRowsAreReadByNameAndPagingAsksOnce) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("media_list"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MEDIA_LIST_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {})) << session.error();

  vt::Record table = session.table(MEDIA_LIST_ATSPI_LIST, {0, 1, 9999});
  ASSERT_TRUE(table.contains("rows")) << table.dump();
  EXPECT_EQ(table["rows"], 10000);
  EXPECT_EQ(table["cells"]["0"][0], "Video 0");
  EXPECT_EQ(table["cells"]["9999"][0], "Video 9999");
  // The row is read in column order; the hidden id column is not read.
  EXPECT_EQ(table["cells"]["1"][1], "Channel 1");
  EXPECT_EQ(table["headers"][0], "Title");

  const auto focused_row = [&](int row) {
    for (int i = 0; i < 100; ++i) {
      table = session.table(MEDIA_LIST_ATSPI_LIST);
      if (table.value("focused_row", -2) == row) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  };
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Home"}));
  ASSERT_TRUE(focused_row(0)) << table.dump();
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Down"}));
  ASSERT_TRUE(focused_row(1)) << table.dump();
  EXPECT_EQ(table["focused_cells"][0], "Video 1");

  auto label = [&](const std::string& prefix) {
    const auto nodes = session.tree(MEDIA_LIST_ATSPI_TITLE);
    for (const auto& node : nodes) {
      if (node.role == "label" && node.name.rfind(prefix, 0) == 0) return node.name;
    }
    return std::string("no label");
  };
  auto requests = [&] { return label("Page requests"); };
  auto wait_action = [&](const std::string& expected) {
    std::string seen;
    for (int i = 0; i < 50 && (seen = label("Last action")) != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return seen;
  };

  // Real keys reach the list's own handling: Enter plays, Shift+Enter plays the audio, and
  // Backspace goes Back.
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Return"}));
  EXPECT_EQ(wait_action("Last action: play id1 video"), "Last action: play id1 video");
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"shift+Return"}));
  EXPECT_EQ(wait_action("Last action: play id1 audio"), "Last action: play id1 audio");
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"BackSpace"}));
  EXPECT_EQ(wait_action("Last action: back"), "Last action: back");
  EXPECT_EQ(requests(), "Page requests: 0");
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"End", "Up"}));
  ASSERT_TRUE(focused_row(9998)) << table.dump();
  EXPECT_EQ(table["focused_cells"][0], "Video 9998");
  std::string seen;
  for (int i = 0; i < 50 && (seen = requests()) != "Page requests: 1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(seen, "Page requests: 1");
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Down", "Up"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(requests(), "Page requests: 1");
}

// The keyboard stays in the rows: Shift+Tab leaves the list for the control before it (the
// column headers are no stops), and typed letters move the cursor to the row whose title starts
// with them, with no search box taking the focus away.
TEST(MediaListAtspiTest, ShiftTabSkipsTheHeadersAndTypingJumpsToARow) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("media_list"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MEDIA_LIST_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {})) << session.error();
  const auto before = [](const vt::test::AccessibleNode& n) {
    return n.role == "push button" && n.name == "Before the list";
  };
  vt::Record table;
  const auto focused_row = [&](int row) {
    for (int i = 0; i < 100; ++i) {
      table = session.table(MEDIA_LIST_ATSPI_LIST);
      if (table.value("focused_row", -2) == row) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  };
  // The list has the focus from the start; a first key puts the cursor on a row.
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Home"}));
  ASSERT_TRUE(focused_row(0)) << table.dump();

  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"shift+Tab"}));
  auto focus = session.wait_for_focus(before);
  ASSERT_TRUE(focus.has_value());
  EXPECT_TRUE(before(*focus)) << "Shift+Tab from the list stopped at " << vt::test::describe(*focus);
  // The focused row is the one whose cell has the focus, so it also shows the list has it.
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Tab"}));
  EXPECT_TRUE(focused_row(0)) << table.dump();

  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"v", "i", "d", "e", "o", "space", "4", "2"}));
  EXPECT_TRUE(focused_row(42)) << table.dump() << "\nfocus: "
                               << (session.focused() ? vt::test::describe(*session.focused()) : "none");
  EXPECT_EQ(table["focused_cells"][0], "Video 42");
  // No search box appeared: the program shows its one window only.
  int windows = 0;
  for (const auto& node : session.tree()) windows += node.depth == 0 ? 1 : 0;
  EXPECT_EQ(windows, 1) << vt::test::describe(session.tree());
}

// The list is not focused at first: the focus enters it with Tab and lands on a row of a table
// that carries its name. Refilled, the table reads the new rows, its first row focused.
TEST(MediaListAtspiTest, TheNameComesWithTheFirstFocusAndARefillIsReadRowByRow) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("media_list"), {"--focus-before"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MEDIA_LIST_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {})) << session.error();
  const auto before = [](const vt::test::AccessibleNode& n) {
    return n.role == "push button" && n.name == "Before the list";
  };
  auto focus = session.wait_for_focus(before);
  ASSERT_TRUE(focus.has_value() && before(*focus)) << (focus ? vt::test::describe(*focus) : "no focus");

  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Tab"}));
  const auto in_list = [](const vt::test::AccessibleNode& n) {
    return n.role == "table cell" || n.role == "table";
  };
  focus = session.wait_for_focus(in_list);
  ASSERT_TRUE(focus.has_value() && in_list(*focus)) << (focus ? vt::test::describe(*focus) : "no focus");
  // The focused object's table is the list, by its name.
  const auto nodes = session.tree(MEDIA_LIST_ATSPI_TITLE);
  const vt::test::AccessibleNode* table = find_node(nodes, "table", MEDIA_LIST_ATSPI_LIST);
  ASSERT_NE(table, nullptr) << vt::test::describe(nodes);
  EXPECT_EQ(focus->path.rfind(table->path, 0), 0U) << focus->path << " is not inside " << table->path;

  vt::Record read;
  const auto focused_row = [&](int row, const std::string& title) {
    for (int i = 0; i < 100; ++i) {
      read = session.table(MEDIA_LIST_ATSPI_LIST, {0, 4999});
      if (read.value("focused_row", -2) == row && read["focused_cells"][0] == title) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  };
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Down", "Down"}));
  ASSERT_TRUE(focused_row(2, "Video 2")) << read.dump();

  // Alt+R presses Refill, which may take the keyboard focus: then Shift+Tab goes back. The
  // table reads the new rows, the first one selected, and Down speaks the next new row.
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"alt+r"}));
  for (int i = 0;
       i < 100 && (read.value("rows", 0) != 5000 || read["selected_rows"] != vt::Record::array({0})); ++i) {
    read = session.table(MEDIA_LIST_ATSPI_LIST, {0, 4999});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(read["rows"], 5000);
  EXPECT_EQ(read["selected_rows"], vt::Record::array({0}));
  EXPECT_EQ(read["cells"]["0"][0], "Clip 0");
  EXPECT_EQ(read["cells"]["4999"][0], "Clip 4999");
  EXPECT_EQ(read["cells"]["0"][1], "Channel 0");
  const auto on_refill = [](const vt::test::AccessibleNode& n) {
    return n.role == "push button" && n.name == "Refill";
  };
  if (const auto now = session.focused(); now && on_refill(*now))
    ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"shift+Tab"}));
  ASSERT_TRUE(session.press(MEDIA_LIST_ATSPI_TITLE, {"Down"}));
  ASSERT_TRUE(focused_row(1, "Clip 1")) << read.dump();
}

}  // namespace
