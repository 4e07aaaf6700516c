// SPDX-License-Identifier: MIT
// What a screen reader reads from a window labelled by the automatic mnemonics: every control
// by name with its Alt key, labels tied to their fields, and Alt+key moving the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/atspi_audit.h"
#include "support/atspi_session.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* ACCESSIBLE_CONTROLS_ATSPI_TITLE = "Accessible controls probe";

bool is_field_labelled(const AccessibleNode& node, const std::string& label) {
  return node.role == "text" && node.labelled_by == std::vector<std::string>{label};
}

TEST(AccessibleControlsAtspiTest, EveryControlIsNamedWithItsAltKeyAndAltMovesTheFocus) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("accessible_controls"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();

  const auto nodes = session.open_window(ACCESSIBLE_CONTROLS_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  struct Expected {
    const char* role;
    const char* name;
    const char* key;  // "" where the key belongs to the labelled field
  };
  const Expected expected[] = {
      {"push button", "Save", "<Alt>e"},  // a is the Favorites menu's: titles take distinct keys
      {"push button", "Close", "<Alt>c"},
      {"check box", "Shuffle", "<Alt>s"},
      {"check box", "Repeat", "<Alt>r"},
      {"label", "Search", ""},
      {"label", "Filter", ""},
      {"label", "Value", ""},
      {"table", "Queue Alt+q", ""},
  };
  for (const Expected& e : expected) {
    const AccessibleNode* node = vt::test::find_node(nodes, e.role, e.name);
    ASSERT_NE(node, nullptr) << e.role << " '" << e.name << "' missing from\n" << tree;
    if (*e.key != '\0') {
      EXPECT_EQ(node->key_binding, e.key) << e.name;
    }
  }

  // Each label points at its field, and the field answers to the label's Alt key.
  // Filter does not get f: Alt+F opens the File menu.
  const std::pair<const char*, const char*> fields[] = {
      {"Search", "<Alt>h"}, {"Filter", "<Alt>i"}, {"Value", "<Alt>v"}};
  for (const auto& [label, key] : fields) {
    const AccessibleNode* node = vt::test::find_node(nodes, "label", label);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->label_for.size(), 1u) << label << "\n" << tree;
    bool found = false;
    for (const AccessibleNode& field : nodes) {
      if (!is_field_labelled(field, label)) continue;
      found = true;
      EXPECT_EQ(field.key_binding, key) << label;
    }
    EXPECT_TRUE(found) << "no field labelled by '" << label << "' in\n" << tree;
  }

  // Every Alt key the window announces moves the focus to its control: a key spoken in a name
  // ("Queue Alt+q") and the key of each labelled field.
  struct Target {
    std::string key;
    std::string what;
    std::function<bool(const AccessibleNode&)> is_it;
  };
  std::vector<Target> targets;
  for (const AccessibleNode& node : nodes) {
    if (const auto alt = node.name.rfind(" Alt+"); alt != std::string::npos) {
      // A list's scroll pane and its table carry the same name: one target.
      const bool known =
          std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.what == node.name; });
      if (!known) {
        targets.push_back(
            {"alt+" + node.name.substr(alt + 5), node.name,
             [name = node.name](const AccessibleNode& n) { return n.role == "table" && n.name == name; }});
      }
    } else if (node.role == "text" && node.key_binding.rfind("<Alt>", 0) == 0 &&
               node.labelled_by.size() == 1) {
      const std::string label = node.labelled_by.front();
      targets.push_back({"alt+" + node.key_binding.substr(5), "field " + label,
                         [label](const AccessibleNode& n) { return is_field_labelled(n, label); }});
    }
  }
  ASSERT_EQ(targets.size(), 4u) << tree;
  // Twice round, so every key is pressed while the focus is somewhere else.
  for (int round = 0; round < 2; ++round) {
    for (const Target& target : targets) {
      ASSERT_TRUE(session.press(ACCESSIBLE_CONTROLS_ATSPI_TITLE, {target.key})) << session.error();
      auto focus = session.wait_for_focus(target.is_it);
      ASSERT_TRUE(focus.has_value()) << "nothing focused after " << target.key;
      EXPECT_TRUE(target.is_it(*focus))
          << target.key << " should reach " << target.what << " but focused " << vt::test::describe(*focus);
    }
  }
  ASSERT_TRUE(session.press(ACCESSIBLE_CONTROLS_ATSPI_TITLE, {"alt+h"})) << session.error();
  ASSERT_TRUE(session.wait_for_focus([](const AccessibleNode& n) { return is_field_labelled(n, "Search"); }));

  // Tab stops at the read-only value (from Search: Filter, Save, Close, Shuffle, Repeat, Value).
  ASSERT_TRUE(session.press(ACCESSIBLE_CONTROLS_ATSPI_TITLE, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}));
  auto focus = session.wait_for_focus([](const AccessibleNode& n) { return is_field_labelled(n, "Value"); });
  ASSERT_TRUE(focus.has_value());
  EXPECT_TRUE(is_field_labelled(*focus, "Value")) << vt::test::describe(*focus);
  EXPECT_TRUE(focus->has_state("focusable"));
  EXPECT_FALSE(focus->has_state("editable"));

  // Menu titles carry their keys too.
  const AccessibleNode* file = vt::test::find_node(nodes, "menu", "File");
  ASSERT_NE(file, nullptr) << tree;
  EXPECT_EQ(file->key_binding.substr(0, 6), "<Alt>f") << vt::test::describe(*file);
  const AccessibleNode* favorites = vt::test::find_node(nodes, "menu", "Favorites");
  ASSERT_NE(favorites, nullptr) << tree;
  EXPECT_EQ(favorites->key_binding.substr(0, 6), "<Alt>a") << vt::test::describe(*favorites);
}

// On a desktop the window manager makes a window that opens the active one, and only then
// does the focus inside it count: that is when a screen reader announces the window's title
// and the focused control. Nothing is pressed here.
TEST(AccessibleControlsAtspiTest, AWindowOpensActiveWithTheFocusInsideAsOnADesktop) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("accessible_controls"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(ACCESSIBLE_CONTROLS_ATSPI_TITLE)) << session.error();
  EXPECT_TRUE(session.wait_until_active(ACCESSIBLE_CONTROLS_ATSPI_TITLE)) << session.error();
  const auto focus =
      session.wait_for_focus([](const AccessibleNode& n) { return is_field_labelled(n, "Search"); });
  ASSERT_TRUE(focus.has_value()) << "nothing has the focus in the window that opened";
  EXPECT_TRUE(is_field_labelled(*focus, "Search")) << vt::test::describe(*focus);
}

// A key held on both pages of a notebook, and a page inside the first: every button still has
// a key of its own, each read as the screen reader reads it on the page that shows it.
TEST(AccessibleControlsAtspiTest, EveryButtonOfTwoPagesAndAPageInsideOneHasAnAltKeyOfItsOwn) {
  constexpr const char* title = "Nested page keys probe";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("nested_page_keys"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::pair<const char*, const char*> expected[] = {
      {"be", "<Alt>e"}, {"ac", "<Alt>c"}, {"bca", "<Alt>b"},
      {"ea", "<Alt>a"}, {"cb", "<Alt>b"}, {"a", "<Alt>a"},
  };
  for (const auto& [name, key] : expected) {
    const AccessibleNode* node = vt::test::find_node(nodes, "push button", name);
    ASSERT_NE(node, nullptr) << name << " missing from\n" << vt::test::describe(nodes);
    EXPECT_EQ(node->key_binding, key) << name;
  }
}

}  // namespace
