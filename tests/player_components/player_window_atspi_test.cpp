// SPDX-License-Identifier: MIT
// What a screen reader finds in the player window: its title, the focus on the named video
// panel as it opens, and four menus whose items are named, each menu with an Alt key of its own.
#include <gtest/gtest.h>

#include <set>

#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "translations.h"

namespace {

using vt::test::AccessibleNode;

TEST(PlayerWindowAtspi, OpensOnTheNamedVideoPanelWithReadableMenus) {
  const std::string title = vt::_("player_window_title");
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("player_window"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);

  const auto focus = session.wait_for_focus(
      [](const AccessibleNode& node) { return node.name == vt::_("player_video_panel"); });
  ASSERT_TRUE(focus.has_value()) << tree;
  EXPECT_EQ(focus->name, vt::_("player_video_panel")) << tree;

  std::set<std::string> menu_keys;
  for (const char* key : {"menu_media", "menu_playback", "menu_audio", "menu_options"}) {
    const AccessibleNode* menu = vt::test::find_node(nodes, "menu", vt::_(key));
    ASSERT_NE(menu, nullptr) << vt::_(key) << " missing from\n" << tree;
    EXPECT_GT(menu->child_count, 0) << vt::_(key);
    EXPECT_FALSE(menu->key_binding.empty()) << vt::_(key) << " has no Alt key\n" << tree;
    EXPECT_TRUE(menu_keys.insert(menu->key_binding).second) << "two menus share " << menu->key_binding;
  }
  for (const char* key : {"menu_close_player", "menu_play_pause", "menu_volume_up", "menu_player_status"}) {
    EXPECT_NE(vt::test::find_node(nodes, "menu item", vt::_(key)), nullptr) << vt::_(key) << "\n" << tree;
  }
}

}  // namespace
