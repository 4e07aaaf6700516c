// SPDX-License-Identifier: MIT
// What a screen reader reads from the playlist picker, opened for real and answered with real
// keys: the heading that names the list, the rows, three buttons and the heading with distinct
// Alt keys, the focus on the first playlist, Down and Enter adding to the second, Escape
// closing without a choice.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>
#include <thread>

#include "support/atspi_session.h"
#include "support/temp_env.h"
#include "translations.h"
#include "utils/gui/stock_labels.h"

namespace {

using vt::test::AccessibleNode;

::testing::AssertionResult recorded(const std::filesystem::path& file, const std::string& expected) {
  std::string seen;
  for (int i = 0; i < 300; ++i) {
    seen = vt::test::read_file(file);
    if (seen == expected) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return ::testing::AssertionFailure() << "recorded:\n" << seen << "expected:\n" << expected;
}

bool focus_named(vt::test::AtspiSession& session, const std::string& title, const std::string& name) {
  const auto accept = [&](const AccessibleNode& n) { return n.name == name; };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0 && !session.press(title, {})) break;
    const auto focus = session.wait_for_focus(accept, std::chrono::milliseconds(5000));
    if (focus && accept(*focus)) return true;
  }
  return false;
}

TEST(PlaylistPickerAtspi, ReadsItsPlaylistsAndAddsWithTheKeyboard) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("playlist_picker"), {file.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window("Picker probe") && session.press("Picker probe", {"Return"}))
      << session.error();
  const std::string title = vt::_("playlist_add_dialog_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);
  const std::string first = vt::_("playlist_item_display", {{"title", "Road trip"}, {"count", "12"}});
  const std::string second = vt::_("playlist_item_display", {{"title", "Quiet evenings"}, {"count", "3"}});
  const AccessibleNode* heading = vt::test::find_node(nodes, "label", vt::_("playlist_select_label"));
  ASSERT_NE(heading, nullptr) << tree;
  EXPECT_FALSE(heading->label_for.empty()) << "the heading names the list\n" << tree;
  std::set<std::string> keys;
  for (const std::string& name :
       {vt::_("playlist_add_to_selected"), vt::_("playlist_create_new"), vt::stock_label(wxID_CLOSE)}) {
    const AccessibleNode* button = vt::test::find_node(nodes, "push button", name);
    ASSERT_NE(button, nullptr) << name << "\n" << tree;
    ASSERT_EQ(button->key_binding.rfind("<Alt>", 0), 0u) << name << " has no Alt key\n" << tree;
    EXPECT_TRUE(keys.insert(button->key_binding).second) << "two buttons answer " << button->key_binding;
  }
  EXPECT_NE(tree.find(second), std::string::npos) << tree;

  // The focus starts on the first playlist; Down and Enter add to the second.
  ASSERT_TRUE(focus_named(session, title, first)) << tree;
  ASSERT_TRUE(session.press(title, {"Down"})) << session.error();
  ASSERT_TRUE(focus_named(session, title, second));
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  ASSERT_TRUE(recorded(file, "ok PLquiet\n"));

  // Again: Escape closes without a choice.
  ASSERT_TRUE(session.wait_for_window("Picker probe") && session.press("Picker probe", {"Return"}))
      << session.error();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(focus_named(session, title, first));
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  ASSERT_TRUE(recorded(file, "ok PLquiet\ncancel\n"));
}

}  // namespace
