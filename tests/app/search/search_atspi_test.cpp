// SPDX-License-Identifier: MIT
// What a screen reader meets while a search runs and when its page comes, in the main window
// with a real searcher: a slow search keeps the keyboard focus on its Cancel button (the
// relabelled Search button) while the search box cannot take it, and Escape or that button
// stops it; a link answered with "Show search results" puts the focus on the first result row,
// as a typed search does. And the status bar reads as one, with its fields' texts.
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* SEARCH_ATSPI_TITLE = "Vellumtide v2.3.0";

bool is_search_box(const AccessibleNode& n) {
  return n.role == "text" && n.labelled_by == std::vector<std::string>{"Search"};
}

/// Waits (bounded) until `file` holds a line with `text`.
bool heard(const std::filesystem::path& file, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    if (vt::test::read_file(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class SearchAtspi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ok()) << session_.error();
    ASSERT_TRUE(session_.wait_for_window(SEARCH_ATSPI_TITLE)) << session_.error();
    ASSERT_TRUE(session_.press(SEARCH_ATSPI_TITLE, {})) << session_.error();
    ASSERT_TRUE(session_.wait_for_focus(is_search_box).has_value() ||
                (session_.press(SEARCH_ATSPI_TITLE, {"ctrl+l"}) && session_.wait_for_focus(is_search_box)));
  }
  /// Types `text` into the search box and presses Enter.
  void search_for(const std::string& text) {
    ASSERT_TRUE(session_.press(SEARCH_ATSPI_TITLE, {"ctrl+l", "ctrl+a", "BackSpace"})) << session_.error();
    std::vector<std::string> keys;
    for (char c : text) {
      if (c == ':') {
        keys.emplace_back("colon");
      } else if (c == '/') {
        keys.emplace_back("slash");
      } else if (c == '.') {
        keys.emplace_back("period");
      } else if (c == '?') {
        keys.emplace_back("question");
      } else if (c == '=') {
        keys.emplace_back("equal");
      } else if (c == ' ') {
        keys.emplace_back("space");
      } else {
        keys.emplace_back(1, c);
      }
    }
    keys.emplace_back("Return");
    ASSERT_TRUE(session_.press(SEARCH_ATSPI_TITLE, keys)) << session_.error();
  }
  const AccessibleNode* node_named(const std::vector<AccessibleNode>& nodes, const std::string& role,
                                   const std::string& name) {
    return vt::test::find_node(nodes, role, name);
  }

  vt::test::TempDir dir_;
  const std::filesystem::path spoken_ = dir_.path() / "spoken.txt";
  vt::test::WindowProgram window_{vt::test::WindowProgram::path_of("main_search"), {spoken_.string()}};
  vt::test::AtspiSession session_{window_};
};

TEST_F(SearchAtspi, ASlowSearchKeepsTheFocusOnItsCancelButtonAndEscapeOrTheButtonStopsIt) {
  const std::string cancel = vt::_("btn_cancel_search");
  const auto on_cancel = [&](const AccessibleNode& n) { return n.role == "push button" && n.name == cancel; };
  for (const bool by_escape : {true, false}) {
    SCOPED_TRACE(by_escape ? "Escape" : "the button");
    search_for("slow otters");
    const auto focus = session_.wait_for_focus(on_cancel);
    ASSERT_TRUE(focus.has_value() && on_cancel(*focus))
        << (focus ? vt::test::describe(*focus) : "nothing focused") << "\n"
        << vt::test::describe(session_.tree(SEARCH_ATSPI_TITLE));
    EXPECT_TRUE(heard(spoken_, vt::_("searching_for", {{"query", "slow otters"}})));
    const auto nodes = session_.tree(SEARCH_ATSPI_TITLE);
    const AccessibleNode* box = nullptr;
    for (const AccessibleNode& n : nodes) {
      if (is_search_box(n)) box = &n;
    }
    ASSERT_NE(box, nullptr) << vt::test::describe(nodes);
    EXPECT_FALSE(box->has_state("enabled")) << vt::test::describe(*box);
    // Its Alt key stays the Search button's.
    const AccessibleNode* button = node_named(nodes, "push button", cancel);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->key_binding.rfind("<Alt>", 0), 0U) << vt::test::describe(*button);

    ASSERT_TRUE(session_.press(SEARCH_ATSPI_TITLE, {by_escape ? "Escape" : "Return"})) << session_.error();
    const auto back = session_.wait_for_focus(is_search_box);
    ASSERT_TRUE(back.has_value() && is_search_box(*back)) << (back ? vt::test::describe(*back) : "nothing");
    EXPECT_TRUE(back->has_state("enabled"));
    EXPECT_TRUE(heard(spoken_, vt::_("search_cancelled")));
    EXPECT_NE(node_named(session_.tree(SEARCH_ATSPI_TITLE), "push button", "Search"), nullptr);
    std::filesystem::remove(spoken_);
  }
}

TEST_F(SearchAtspi, ShowSearchResultsForALinkFocusesTheFirstRow) {
  search_for("https://www.youtube.com/watch?v=abcdefghijk");
  const std::string results = vt::_("search_link_show_results");
  const std::string dialog = vt::_("search_link_title");
  const auto nodes = session_.open_window(dialog);
  ASSERT_TRUE(session_.ok()) << session_.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  // The question is an alert whose message labels nothing, so it is read as the box opens.
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().role, "alert") << vt::test::describe(nodes);
  // The kind in lower case, inside its sentence.
  const std::string message = vt::_("search_link_message_video");
  EXPECT_NE(message.find("a link to a video."), std::string::npos) << message;
  const AccessibleNode* text = node_named(nodes, "label", message);
  ASSERT_NE(text, nullptr) << vt::test::describe(nodes);
  EXPECT_TRUE(text->label_for.empty()) << vt::test::describe(*text);
  const AccessibleNode* show = node_named(nodes, "push button", results);
  ASSERT_NE(show, nullptr) << vt::test::describe(nodes);
  ASSERT_EQ(show->key_binding.rfind("<Alt>", 0), 0U) << vt::test::describe(*show);

  ASSERT_TRUE(session_.press(dialog, {"alt+" + show->key_binding.substr(5)})) << session_.error();
  const auto in_list = [](const AccessibleNode& n) {
    return (n.role == "table" && n.name == "Search results") || n.role == "table cell";
  };
  const auto focus = session_.wait_for_focus(in_list);
  ASSERT_TRUE(focus.has_value() && in_list(*focus))
      << (focus ? vt::test::describe(*focus) : "nothing focused") << "\n"
      << vt::test::describe(session_.tree(SEARCH_ATSPI_TITLE));
  vt::Record table;
  for (int i = 0; i < 100; ++i) {
    table = session_.table("Search results", {0});
    if (table.value("focused_row", -2) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(table.value("focused_row", -2), 0) << table.dump();
  EXPECT_NE(table.dump().find("Result"), std::string::npos) << table.dump();
}

TEST_F(SearchAtspi, TheStatusBarReadsAsOneWithItsFields) {
  const auto nodes = session_.tree(SEARCH_ATSPI_TITLE);
  const AccessibleNode* bar = nullptr;
  for (const AccessibleNode& n : nodes) {
    if (n.role == "status bar") bar = &n;
  }
  ASSERT_NE(bar, nullptr) << vt::test::describe(nodes);
  std::vector<std::string> fields;
  for (const AccessibleNode& n : nodes) {
    if (n.role == "label" && n.path.rfind(bar->path + "/", 0) == 0) fields.push_back(n.name);
  }
  ASSERT_EQ(fields.size(), 3U) << vt::test::describe(nodes);
  EXPECT_EQ(fields[1], vt::_("status_not_logged_in"));
  EXPECT_EQ(fields[2], vt::_("status_queue", {{"count", 0}}));

  // A search changes the first field, and the label reads the new text.
  search_for("otters");
  const std::string expected =
      vt::_("search_results_for_type", {{"query", "otters"}, {"search_type", "videos"}});
  bool changed = false;
  for (int i = 0; i < 100 && !changed; ++i) {
    for (const AccessibleNode& n : session_.tree(SEARCH_ATSPI_TITLE)) {
      if (n.role == "label" && n.path.rfind(bar->path + "/", 0) == 0 &&
          n.name.find(expected) != std::string::npos)
        changed = true;
    }
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(changed) << vt::test::describe(session_.tree(SEARCH_ATSPI_TITLE));
}

}  // namespace
