// SPDX-License-Identifier: MIT
// What a screen reader reads from the lyrics dialog, opened for real and used with real keys:
// a dialog whose named text holds the lyrics and has the focus, Export and Close with their own
// Alt keys, the text still reached by Tab and by its label's Alt key, export's message read as
// an alert, and Escape closing.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;
using namespace std::chrono_literals;

TEST(LyricsDialogAtspi, TheLyricsAreReadInANamedTextAndTheButtonsAnswerTheirAltKeys) {
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  const auto exported = dir.path() / "exported.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("lyrics_dialog"),
                                 {record.string(), exported.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window("Lyrics probe") && session.press("Lyrics probe", {"Return"}))
      << session.error();
  const std::string title = "Lyrics: Probe song";
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().role, "dialog") << tree;
  // The text's name says its label's key: a multi-line text has no key binding of its own.
  const std::string text_name = vt::_("accessible_lyrics_text") + " Alt+l";
  const AccessibleNode* text = vt::test::find_node(nodes, "text", text_name);
  ASSERT_NE(text, nullptr) << tree;
  EXPECT_EQ(text->text.rfind("First line of the song\nSecond line", 0), 0u) << text->text;
  EXPECT_FALSE(text->has_state("editable")) << tree;
  const AccessibleNode* export_button = vt::test::find_node(nodes, "push button", vt::_("btn_export_lyrics"));
  const AccessibleNode* close = vt::test::find_node(nodes, "push button", "Close");
  ASSERT_NE(export_button, nullptr) << tree;
  ASSERT_NE(close, nullptr) << tree;
  std::set<std::string> keys;
  for (const AccessibleNode* node : {export_button, close}) {
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0u) << node->name << "\n" << tree;
    EXPECT_TRUE(keys.insert(node->key_binding).second) << tree;
  }
  EXPECT_EQ(keys.count("<Alt>l"), 0u) << "a button took the text label's key\n" << tree;

  // The focus starts in the lyrics; Tab leaves for the buttons and Shift+Tab comes back.
  ASSERT_TRUE(session.focus_on(title, "text", text_name)) << "the lyrics are not focused\n" << tree;
  ASSERT_TRUE(session.press(title, {"Tab"})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "push button", vt::_("btn_export_lyrics")))
      << "Tab did not reach Export";
  ASSERT_TRUE(session.press(title, {"shift+Tab"})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "text", text_name)) << "Shift+Tab did not come back";
  ASSERT_TRUE(session.press(title, {"Tab", "alt+l"})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "text", text_name)) << "Alt+L did not reach the lyrics";

  // Export by its Alt key: the message box is an alert, and the file holds the lyrics.
  const std::string export_key = "alt+" + export_button->key_binding.substr(std::string("<Alt>").size());
  ASSERT_TRUE(session.press(title, {export_key})) << session.error();
  const std::string box_title = vt::_("lyrics_export_dialog_title");
  const auto box = session.open_window(box_title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(box), std::vector<std::string>{}) << vt::test::describe(box);
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(box.front().role, "alert") << vt::test::describe(box);
  ASSERT_TRUE(session.press(box_title, {"Return"})) << session.error();
  EXPECT_EQ(vt::test::read_file(exported), "First line of the song\nSecond line\nLast line");

  // The dialog is still open, and gets the walk every window gets; Escape closes it.
  ASSERT_TRUE(session.focus_on(title, "text", text_name) || session.wait_for_window(title))
      << session.error();
  EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{}) << tree;
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  EXPECT_TRUE(vt::test::file_holds(record, "saved\nlyrics: close\n")) << vt::test::read_file(record);
}

}  // namespace
