// SPDX-License-Identifier: MIT
// What a screen reader reads from a window labelled by the automatic mnemonics: every control
// by name with its Alt key, labels tied to their fields, and Alt+key moving the focus.
#include <gtest/gtest.h>

#include "support/atspi_session.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* TITLE = "Accessible controls probe";

bool is_field_labelled(const AccessibleNode& node, const std::string& label) {
  return node.role == "text" && node.labelled_by == std::vector<std::string>{label};
}

TEST(AccessibleControlsAtspiTest, EveryControlIsNamedWithItsAltKeyAndAltMovesTheFocus) {
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("accessible_controls"));
  vt::test::AtspiSession session(window.pid());
  ASSERT_TRUE(session.ok()) << session.error();

  const auto nodes = session.open_window(TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);

  struct Expected {
    const char* role;
    const char* name;
    const char* key;  // "" where the key belongs to the labelled field
  };
  const Expected expected[] = {
      {"push button", "Save", "<Alt>a"}, {"push button", "Close", "<Alt>c"},
      {"check box", "Shuffle", "<Alt>s"}, {"check box", "Repeat", "<Alt>r"},
      {"label", "Search", ""},            {"label", "Filter", ""},
      {"label", "Value", ""},             {"table", "Queue list Alt+q", ""},
  };
  for (const Expected& e : expected) {
    const AccessibleNode* node = vt::test::find_node(nodes, e.role, e.name);
    ASSERT_NE(node, nullptr) << e.role << " '" << e.name << "' missing from\n" << tree;
    if (*e.key != '\0') {
      EXPECT_EQ(node->key_binding, e.key) << e.name;
    }
  }

  // Each label points at its field, and the field answers to the label's Alt key.
  const std::pair<const char*, const char*> fields[] = {{"Search", "<Alt>e"}, {"Filter", "<Alt>f"}, {"Value", "<Alt>v"}};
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

  // Alt+key lands on the field after the label. (Alt+F belongs to the File menu as well: the
  // menu bar is labelled apart from the window, so its titles may share a field's key.)
  for (const auto& [label, key] : {std::pair<std::string, std::string>{"Value", "alt+v"}, {"Search", "alt+e"}}) {
    ASSERT_TRUE(session.press(TITLE, {key})) << session.error();
    auto focus = session.wait_for_focus([&](const AccessibleNode& n) { return is_field_labelled(n, label); });
    ASSERT_TRUE(focus.has_value()) << "nothing focused after " << key;
    EXPECT_TRUE(is_field_labelled(*focus, label)) << key << " focused " << vt::test::describe(*focus);
  }

  // Tab stops at the read-only value (from Search: Filter, Save, Close, Shuffle, Repeat, Value).
  ASSERT_TRUE(session.press(TITLE, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}));
  auto focus = session.wait_for_focus([](const AccessibleNode& n) { return is_field_labelled(n, "Value"); });
  ASSERT_TRUE(focus.has_value());
  EXPECT_TRUE(is_field_labelled(*focus, "Value")) << vt::test::describe(*focus);
  EXPECT_TRUE(focus->has_state("focusable"));
  EXPECT_FALSE(focus->has_state("editable"));

  // Menu titles carry their keys too.
  const AccessibleNode* file = vt::test::find_node(nodes, "menu", "File");
  ASSERT_NE(file, nullptr) << tree;
  EXPECT_EQ(file->key_binding.substr(0, 6), "<Alt>f") << vt::test::describe(*file);
}

}  // namespace
