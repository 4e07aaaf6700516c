// SPDX-License-Identifier: MIT
// What a screen reader reads from the question where a downloaded update goes, opened for real
// and answered with real keys: its message (the dialog's own text, not the name of the box below
// it), its box and three buttons with distinct Alt keys, the focus on the default answer, Escape
// closing it without an answer.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"
#include "utils/gui/stock_labels.h"

namespace {

using vt::test::AccessibleNode;

TEST(UpdateSavePromptAtspi, ReadsItsQuestionAndAnswersWithAltKeysAndEscape) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "update_save", "update_save"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window("Dialogs probe") && session.press("Dialogs probe", {"Return"}))
      << session.error();
  const std::string title = vt::_("update_save_prompt_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  EXPECT_NE(vt::test::find_node(nodes, "label", vt::_("update_save_prompt_message")), nullptr) << tree;
  const AccessibleNode* box = vt::test::find_node(nodes, "check box", vt::_("update_save_prompt_dont_ask"));
  const AccessibleNode* yes = vt::test::find_node(nodes, "push button", vt::_("update_save_prompt_yes"));
  const AccessibleNode* no = vt::test::find_node(nodes, "push button", vt::_("update_save_prompt_no"));
  const AccessibleNode* close = vt::test::find_node(nodes, "push button", vt::stock_label(wxID_CLOSE));
  // The question is read as the dialog's text: it names no control, so the check box is read
  // by its own words.
  ASSERT_NE(box, nullptr) << tree;
  EXPECT_EQ(box->labelled_by, std::vector<std::string>{}) << tree;
  std::set<std::string> keys;
  for (const AccessibleNode* node : {box, yes, no, close}) {
    ASSERT_NE(node, nullptr) << tree;
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0u) << node->name << " has no Alt key\n" << tree;
    EXPECT_TRUE(keys.insert(node->key_binding).second) << "two controls answer " << node->key_binding;
  }

  // The focus starts on the default answer; Escape closes without an answer.
  ASSERT_TRUE(session.focus_on(title, "push button", vt::_("update_save_prompt_yes"))) << tree;
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "update_save: none\n"));

  // The box's Alt key ticks it; the No button's Alt key answers the temporary folder.
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(session.focus_on(title, "push button", vt::_("update_save_prompt_yes")));
  ASSERT_TRUE(session.press(title, {"alt+" + box->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "check box", vt::_("update_save_prompt_dont_ask")));
  ASSERT_TRUE(session.press(title, {"alt+" + no->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "update_save: none\nupdate_save: temp dont_ask\n"));
}

}  // namespace
