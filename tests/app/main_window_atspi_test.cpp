// SPDX-License-Identifier: MIT
// What a screen reader reads of the whole main window: every focusable control named, every
// tab named with its Alt digit, no Alt key answering twice, the result rows readable; and the
// Alt digits and Ctrl+L moving where they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "support/atspi_audit.h"
#include "support/atspi_session.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* MAIN_WINDOW_ATSPI_TITLE = "Vellumtide v2.3.0";
/// Keys the frame's own accelerators answer with Alt.
constexpr const char* FRAME_ALT_KEYS = "fldurt123456789";

bool showing(const AccessibleNode& node) { return node.has_state("showing"); }

TEST(MainWindowAtspi, EveryControlTabAndRowReads) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(MAIN_WINDOW_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);

  const std::vector<std::string> tabs = {"Search",    "Favorites", "History", "Queue",  "Sessions",
                                         "Downloads", "Settings",  "Help",    "Library"};
  std::vector<std::string> seen_tabs;
  for (const AccessibleNode& node : nodes) {
    if (node.role == "page tab") seen_tabs.push_back(node.name);
  }
  ASSERT_EQ(seen_tabs.size(), tabs.size()) << tree;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(seen_tabs[i], tabs[i] + " (Alt+" + std::to_string(i + 1) + ")");
  }

  EXPECT_EQ(vt::test::accessibility_faults(nodes, FRAME_ALT_KEYS), std::vector<std::string>{}) << tree;
  EXPECT_NE(vt::test::find_node(nodes, "push button", "Search"), nullptr) << tree;
  EXPECT_NE(vt::test::find_node(nodes, "push button", "Back"), nullptr) << tree;
  EXPECT_NE(vt::test::find_node(nodes, "page tab list", "Pages"), nullptr) << tree;

  const vt::Record table = session.table("Search results", {0, 19});
  EXPECT_EQ(table.value("rows", 0), 20) << table.dump();
  ASSERT_TRUE(table.contains("cells")) << table.dump();
  EXPECT_NE(table["cells"].dump().find("Video 19"), std::string::npos) << table.dump();
}

// The Help page is built when its tab is first shown: until then it is not in the tree; then
// its eleven buttons read by name, with Alt keys that clash with nothing else the window answers.
TEST(MainWindowAtspi, TheHelpPageIsBuiltAndReadWhenItsTabIsFirstShown) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto before = session.open_window(MAIN_WINDOW_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::find_node(before, "panel", "Help and support"), nullptr) << vt::test::describe(before);

  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"alt+8"})) << session.error();
  std::vector<AccessibleNode> nodes;
  std::vector<const AccessibleNode*> buttons;
  for (int i = 0; i < 100 && buttons.size() < 11; ++i) {
    nodes = session.tree(MAIN_WINDOW_ATSPI_TITLE);
    buttons.clear();
    const AccessibleNode* page = vt::test::find_node(nodes, "panel", "Help and support");
    for (const AccessibleNode& node : nodes) {
      if (page != nullptr && showing(node) && node.role == "push button" &&
          node.path.rfind(page->path + "/", 0) == 0)
        buttons.push_back(&node);
    }
    if (buttons.size() < 11) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(buttons.size(), 11u) << vt::test::describe(nodes);
  EXPECT_EQ(vt::test::accessibility_faults(nodes, FRAME_ALT_KEYS), std::vector<std::string>{})
      << vt::test::describe(nodes);
  for (const AccessibleNode* button : buttons)
    EXPECT_FALSE(button->name.empty()) << vt::test::describe(*button);
}

TEST(MainWindowAtspi, AltDigitsSelectPagesAndCtrlLFocusesTheSearchBox) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MAIN_WINDOW_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {})) << session.error();

  // The main window's tabs name their Alt key; a page may hold tabs of its own (Settings does).
  const auto selected_tab = [&]() -> std::string {
    for (const AccessibleNode& node : session.tree(MAIN_WINDOW_ATSPI_TITLE)) {
      if (node.role == "page tab" && node.has_state("selected") &&
          node.name.find("(Alt+") != std::string::npos)
        return node.name;
    }
    return {};
  };
  const auto wait_tab = [&](const std::string& name) {
    for (int i = 0; i < 100; ++i) {
      if (selected_tab() == name) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"alt+7"}));
  EXPECT_TRUE(wait_tab("Settings (Alt+7)")) << selected_tab();
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"alt+9"}));
  EXPECT_TRUE(wait_tab("Library (Alt+9)")) << selected_tab();
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"alt+1"}));
  EXPECT_TRUE(wait_tab("Search (Alt+1)")) << selected_tab();

  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"ctrl+l"}));
  const auto focus = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(focus.has_value());
  EXPECT_EQ(focus->role, "text") << vt::test::describe(*focus);

  // Every Alt key the Search page announces on a field moves the focus to that field.
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, MAIN_WINDOW_ATSPI_TITLE),
            std::vector<std::string>{});
}

// Each page, shown by its Alt digit for the first time: the Settings page opens on its first
// control, and on every page each Alt key announced on a field or a label (the page's title
// among them) moves the focus where it says.
TEST(MainWindowAtspi, EachPagesTitleAndLabelKeysMoveTheFocusAndSettingsOpensOnSignIn) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MAIN_WINDOW_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {})) << session.error();
  for (int digit = 2; digit <= 9; ++digit) {
    ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"alt+" + std::to_string(digit)})) << session.error();
    if (digit == 7) {
      const auto first = session.wait_for_focus(
          [](const AccessibleNode& n) { return n.role == "push button" && n.name == "Sign in"; });
      ASSERT_TRUE(first.has_value()) << "the first visit of Settings left the focus on nothing";
      EXPECT_EQ(first->name, "Sign in") << vt::test::describe(*first);
    }
    // A page is built on its first showing: it is read once its tab reads as selected.
    ASSERT_TRUE(session.wait_for_page(MAIN_WINDOW_ATSPI_TITLE, digit)) << session.error();
    const auto nodes = session.tree(MAIN_WINDOW_ATSPI_TITLE);
    EXPECT_EQ(vt::test::accessibility_faults(nodes, FRAME_ALT_KEYS), std::vector<std::string>{})
        << "page " << digit << "\n"
        << vt::test::describe(nodes);
    EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, MAIN_WINDOW_ATSPI_TITLE),
              std::vector<std::string>{})
        << "page " << digit;
  }
}

}  // namespace

namespace {

TEST(MainWindowAtspi, TheContextMenuKeyOnARowOpensItsMenu) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MAIN_WINDOW_ATSPI_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"ctrl+l", "Tab", "Tab", "Tab"})) << session.error();
  const auto on_list = session.wait_for_focus(
      [](const AccessibleNode& n) { return n.role == "table" || n.role == "table cell"; });
  ASSERT_TRUE(on_list.has_value());
  ASSERT_TRUE(session.press(MAIN_WINDOW_ATSPI_TITLE, {"Menu"}));

  const std::vector<std::string> expected = {
      "Play video",     "Play audio only", "Add to queue", "Go to channel",   "Like",
      "Download video", "Download audio",  "Copy link",    "Show information"};
  std::vector<std::string> items;
  for (int attempt = 0; attempt < 60 && items.empty(); ++attempt) {
    for (const AccessibleNode& node : session.tree()) {
      if (node.role == "menu item" && showing(node)) items.push_back(node.name);
    }
    if (items.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(items.empty()) << "no menu opened";
  for (const std::string& name : expected) {
    EXPECT_NE(std::find_if(items.begin(), items.end(),
                           [&](const std::string& item) { return item.rfind(name, 0) == 0; }),
              items.end())
        << name << " missing";
  }
  EXPECT_EQ(items.front().rfind("Play video", 0), 0u);
}

}  // namespace
