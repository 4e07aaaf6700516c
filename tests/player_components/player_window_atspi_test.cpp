// SPDX-License-Identifier: MIT
// What a screen reader finds in the player window: its title, the focus on the named video
// panel as it opens, and six menus whose items are named, each menu with an Alt key of its own;
// and in the go-to-time dialog, a time field named by its prompt and reached by its Alt key.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"

namespace {

using vt::test::AccessibleNode;

// Looks at the window from outside, through the AT-SPI accessibility tree, so names, roles and key
// bindings are those that a screen reader receives. The window is run by a program of its own and
// found by its title.
TEST(PlayerWindowAtspi, OpensOnTheNamedVideoPanelWithReadableMenus) {
  const std::string title = vt::_("player_window_title");
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("player_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  // One description of the whole tree, added to the messages below so that a failure shows what
  // was there.
  const std::string tree = vt::test::describe(nodes);

  // Focus changes arrive on their own time, so the test waits for the named panel instead of
  // reading the focus once.
  const auto focus = session.wait_for_focus(
      [](const AccessibleNode& node) { return node.name == vt::_("player_video_panel"); });
  ASSERT_TRUE(focus.has_value()) << tree;
  EXPECT_EQ(focus->name, vt::_("player_video_panel")) << tree;

  // Collects the bindings of all six menus, since Alt keys on one bar must not repeat.
  std::set<std::string> menu_keys;
  for (const char* key :
       {"menu_media", "menu_playback", "menu_audio", "menu_subtitles", "menu_lyrics", "menu_options"}) {
    const AccessibleNode* menu = vt::test::find_node(nodes, "menu", vt::_(key));
    ASSERT_NE(menu, nullptr) << vt::_(key) << " missing from\n" << tree;
    EXPECT_GT(menu->child_count, 0) << vt::_(key);
    EXPECT_FALSE(menu->key_binding.empty()) << vt::_(key) << " has no Alt key\n" << tree;
    EXPECT_TRUE(menu_keys.insert(menu->key_binding).second) << "two menus share " << menu->key_binding;
  }
  // A sample, found by role and translated name. The full counts of items are the concern of the
  // view tests.
  for (const char* key : {"menu_close_player", "menu_play_pause", "menu_volume_up", "menu_player_status",
                          "menu_show_lyrics", "menu_select_subtitle_track", "interaction_like"}) {
    EXPECT_NE(vt::test::find_node(nodes, "menu item", vt::_(key)), nullptr) << vt::_(key) << "\n" << tree;
  }
}

TEST(PlayerWindowAtspi, TheGoToTimeFieldIsNamedByItsPromptAndReachedByItsAltKey) {
  const std::string title = vt::_("player_goto_title");
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("go_to_time"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  // The expected name goes through marking with t and stripping again, so it holds the prompt as
  // it reads once a mnemonic has been applied to it.
  const std::string prompt = vt::strip_mnemonic_markers(vt::apply_mnemonic(vt::_("player_goto_prompt"), "t"));
  const AccessibleNode* label = vt::test::find_node(nodes, "label", prompt);
  ASSERT_NE(label, nullptr) << tree;
  const AccessibleNode* field = nullptr;
  // Keeps a pointer into nodes, which stays valid because the list is const and lives to the end
  // of the test. With several text nodes, the last would win.
  for (const auto& node : nodes) {
    if (node.role == "text") field = &node;
  }
  ASSERT_NE(field, nullptr) << tree;
  // The starting value is read from the accessible text, so the field is shown to be readable and
  // not merely present.
  EXPECT_EQ(field->text, "2:05");
  // The relation to the label is checked, not just a label somewhere near: the list has to hold
  // the prompt and nothing else.
  EXPECT_EQ(field->labelled_by, std::vector<std::string>{prompt}) << tree;
  EXPECT_EQ(field->key_binding, "<Alt>t") << tree;
  EXPECT_NE(vt::test::find_node(nodes, "push button", vt::_("btn_go")), nullptr) << tree;
  EXPECT_NE(vt::test::find_node(nodes, "push button", vt::stock_label(wxID_CLOSE)), nullptr) << tree;

  // The announced key really takes the focus there: from a button, Alt+T lands in the field.
  ASSERT_TRUE(session.press(title, {"Tab"})) << session.error();
  (void)session.wait_for_focus([](const AccessibleNode& n) { return n.role == "push button"; });
  // The wait before this line let the focus reach a button, so finding it in the text field
  // afterwards is the work of Alt+T.
  ASSERT_TRUE(session.press(title, {"alt+t"})) << session.error();
  const auto focus = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(focus.has_value()) << "Alt+T left the focus elsewhere\n" << tree;
  EXPECT_EQ(focus->labelled_by, std::vector<std::string>{prompt});
  // Comes last, as walking through the window moves the focus that the checks above depend on.
  EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{}) << tree;
}

}  // namespace
