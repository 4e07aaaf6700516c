// SPDX-License-Identifier: MIT
// What a screen reader reads from the common dialogs, opened for real and answered with real
// keys: buttons and fields named, distinct Alt keys, where the focus starts, Escape and Enter.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

/// The Alt keys of `nodes` are all set and all different.
void expect_distinct_alt_keys(const std::vector<const AccessibleNode*>& nodes, const std::string& tree) {
  std::set<std::string> keys;
  for (const AccessibleNode* node : nodes) {
    ASSERT_NE(node, nullptr) << tree;
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0u) << node->name << " has no Alt key\n" << tree;
    EXPECT_TRUE(keys.insert(node->key_binding).second) << "two controls answer " << node->key_binding << "\n"
                                                       << tree;
  }
}

/// Presses the probe's start button, so the first dialog shows while this session holds the
/// display.
bool start_dialogs(vt::test::AtspiSession& session) {
  return session.wait_for_window("Dialogs probe") && session.press("Dialogs probe", {"Return"});
}

/// The role the window itself reads with (the first node of its tree).
std::string window_role(const std::vector<AccessibleNode>& nodes) {
  return nodes.empty() ? "" : nodes.front().role;
}

/// The label that reads `text` (line breaks of the wrapping as spaces), or nullptr.
const AccessibleNode* label_reading(const std::vector<AccessibleNode>& nodes, const std::string& text) {
  for (const AccessibleNode& node : nodes) {
    std::string name = node.name;
    std::replace(name.begin(), name.end(), '\n', ' ');
    if (node.role == "label" && name == text) return &node;
  }
  return nullptr;
}

const AccessibleNode* field_labelled(const std::vector<AccessibleNode>& nodes, const std::string& name) {
  for (const AccessibleNode& node : nodes) {
    if (node.role == "text" && node.name == name) return &node;
  }
  return nullptr;
}

TEST(DialogsAtspi, YesNoQuestionReadsItsButtonsAndAnswersEscapeAndAltKeys) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "yes_no", "yes_no"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  const auto nodes = session.open_window("Remove video");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  const AccessibleNode* yes = vt::test::find_node(nodes, "push button", "Yes");
  const AccessibleNode* no = vt::test::find_node(nodes, "push button", "No");
  expect_distinct_alt_keys({yes, no}, tree);
  // A question box is an alert: a screen reader reads its message as soon as it opens, so the
  // message labels no control.
  EXPECT_EQ(window_role(nodes), "alert") << tree;
  const AccessibleNode* message = label_reading(nodes, "Remove this video from the playlist?");
  ASSERT_NE(message, nullptr) << tree;
  EXPECT_TRUE(message->label_for.empty()) << tree;

  // The focus starts on the default button, Yes; Escape answers No.
  const auto focus = session.focus_on("Remove video", "push button", "Yes");
  ASSERT_TRUE(focus.has_value()) << "nothing focused";
  EXPECT_EQ(focus->name, "Yes") << vt::test::describe(*focus);
  ASSERT_TRUE(session.press("Remove video", {"Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "yes_no: no\n"));

  // The second question: the Alt key of Yes presses it.
  ASSERT_TRUE(session.wait_for_window("Remove video")) << session.error();
  ASSERT_TRUE(session.focus_on("Remove video", "push button", "Yes").has_value());
  ASSERT_TRUE(session.press("Remove video", {"alt+" + yes->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "yes_no: no\nyes_no: yes\n"));
}

TEST(DialogsAtspi, AQuestionBeforeDeletingStartsOnNoSoEnterKeepsWhatWasThere) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "confirm", "confirm", "confirm"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  const auto nodes = session.open_window("Delete session");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  EXPECT_EQ(window_role(nodes), "alert") << tree;
  ASSERT_NE(label_reading(nodes, "Delete the session Evening?"), nullptr) << tree;
  const AccessibleNode* yes = vt::test::find_node(nodes, "push button", "Yes");
  expect_distinct_alt_keys({yes, vt::test::find_node(nodes, "push button", "No")}, tree);

  // The focus starts on No: Enter, and Space, answer No.
  ASSERT_TRUE(session.focus_on("Delete session", "push button", "No").has_value()) << tree;
  ASSERT_TRUE(session.press("Delete session", {"Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "confirm: no\n"));
  ASSERT_TRUE(session.wait_for_window("Delete session")) << session.error();
  ASSERT_TRUE(session.focus_on("Delete session", "push button", "No").has_value());
  ASSERT_TRUE(session.press("Delete session", {"space"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "confirm: no\nconfirm: no\n"));
  // Only Yes itself deletes.
  ASSERT_TRUE(session.wait_for_window("Delete session")) << session.error();
  ASSERT_TRUE(session.focus_on("Delete session", "push button", "No").has_value());
  ASSERT_TRUE(session.press("Delete session", {"alt+" + yes->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "confirm: no\nconfirm: no\nconfirm: yes\n"));
}

TEST(DialogsAtspi, TextEntryFieldIsNamedByItsMessageAndEnterAnswers) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "text_entry", "text_entry"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  const auto nodes = session.open_window("New playlist");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  const AccessibleNode* field = field_labelled(nodes, "Playlist name:");
  ASSERT_NE(field, nullptr) << tree;
  EXPECT_EQ(window_role(nodes), "dialog") << tree;
  expect_distinct_alt_keys({field, vt::test::find_node(nodes, "push button", "OK"),
                            vt::test::find_node(nodes, "push button", "Cancel")},
                           tree);

  const auto focus = session.focus_on("New playlist", "text", "Playlist name:");
  ASSERT_TRUE(focus.has_value()) << "nothing focused";
  EXPECT_EQ(focus->name, "Playlist name:") << vt::test::describe(*focus);
  ASSERT_TRUE(session.press("New playlist", {"a", "b", "c", "Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "text_entry: text abc\n"));

  ASSERT_TRUE(session.wait_for_window("New playlist")) << session.error();
  ASSERT_TRUE(session.focus_on("New playlist", "text", "Playlist name:").has_value());
  ASSERT_TRUE(session.press("New playlist", {"x", "Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "text_entry: text abc\ntext_entry: none\n"));
}

TEST(DialogsAtspi, VideoInformationIsReadableAndItsLinkOpensWithEnter) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"), {file.string(), "video_info"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  const std::string title = vt::_("dlg_video_info_title", {{"title", "Probe clip"}});
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  std::string info_heading = vt::_("dlg_title");
  while (!info_heading.empty() && info_heading.back() == ':') info_heading.pop_back();
  const std::string desc_heading = vt::_("dlg_description");
  // A text in its scrolled window has no key binding: its name says its heading's key.
  const std::string info_name = info_heading + " Alt+t";
  const std::string desc_name = desc_heading + " Alt+d";
  EXPECT_EQ(window_role(nodes), "dialog") << tree;
  const AccessibleNode* info = field_labelled(nodes, info_name);
  const AccessibleNode* desc = field_labelled(nodes, desc_name);
  ASSERT_NE(info, nullptr) << tree;
  ASSERT_NE(desc, nullptr) << tree;
  EXPECT_NE(info->text.find("Probe clip"), std::string::npos) << info->text;
  EXPECT_NE(info->text.find("1,234 views"), std::string::npos) << info->text;
  EXPECT_NE(desc->text.find("www.example.com/probe is where the clip lives."), std::string::npos)
      << desc->text;
  const AccessibleNode* close = vt::test::find_node(nodes, "push button", "Close");
  ASSERT_NE(close, nullptr) << tree;
  EXPECT_EQ(close->key_binding, "<Alt>c") << tree;
  // A screen reader reads a text by its heading: the heading reads as the text, key included.
  EXPECT_EQ(info->labelled_by, std::vector<std::string>{info_name}) << tree;
  EXPECT_EQ(desc->labelled_by, std::vector<std::string>{desc_name}) << tree;

  // The focus starts in the information; Tab reaches the description, whose first characters
  // are a link that Enter hands to the browser without closing; Escape closes.
  ASSERT_TRUE(session.focus_on(title, "text", info_name).has_value()) << "information not focused";
  ASSERT_TRUE(session.press(title, {"Tab"})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "text", desc_name).has_value()) << "description not focused";
  ASSERT_TRUE(session.press(title, {"ctrl+Home", "Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "uri: https://www.example.com/probe\n"));
  // Each heading's own Alt key brings the focus to its text.
  ASSERT_TRUE(session.press(title, {"alt+t"})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "text", info_name).has_value())
      << "Alt+T did not reach the information";
  ASSERT_TRUE(session.press(title, {"alt+d"})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "text", desc_name).has_value())
      << "Alt+D did not reach the description";
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "uri: https://www.example.com/probe\nvideo_info: cancel\n"));
}

TEST(DialogsAtspi, RecoveryPromptReadsItsItemAndItsBoxAndAnswersWithAltKeys) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "recovery", "recovery"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  const std::string title = vt::_("recovery_prompt_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  // The message is wrapped: its lines read as one text.
  const std::string message = vt::_("recovery_prompt_message", {{"title", "Probe song"}});
  EXPECT_EQ(window_role(nodes), "alert") << tree;
  const AccessibleNode* text = label_reading(nodes, message);
  ASSERT_NE(text, nullptr) << tree;
  EXPECT_TRUE(text->label_for.empty()) << "read on opening, not as a control's name\n" << tree;
  const AccessibleNode* check = vt::test::find_node(nodes, "check box", vt::_("recovery_prompt_disable"));
  const AccessibleNode* yes = vt::test::find_node(nodes, "push button", "Yes");
  const AccessibleNode* no = vt::test::find_node(nodes, "push button", "No");
  expect_distinct_alt_keys({check, yes, no}, tree);

  // The focus starts on Yes, the default; Escape answers No.
  ASSERT_TRUE(session.focus_on(title, "push button", "Yes").has_value()) << tree;
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "recovery: no\n"));

  // The box's Alt key ticks it; Enter answers Yes.
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(session.focus_on(title, "push button", "Yes").has_value());
  ASSERT_TRUE(session.press(title, {"alt+" + check->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(session.focus_on(title, "check box", vt::_("recovery_prompt_disable")).has_value());
  ASSERT_TRUE(session.press(title, {"alt+" + yes->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "recovery: no\nrecovery: yes disable\n"));
}

TEST(DialogsAtspi, MessageBoxIsAnAlertReadWholeWithAnOkButtonAndEscape) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "message", "message"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  const auto nodes = session.open_window("Saved");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  EXPECT_EQ(window_role(nodes), "alert") << tree;
  const AccessibleNode* message = label_reading(nodes, "The session was saved.");
  ASSERT_NE(message, nullptr) << tree;
  EXPECT_TRUE(message->label_for.empty()) << tree;
  const AccessibleNode* ok = vt::test::find_node(nodes, "push button", "OK");
  expect_distinct_alt_keys({ok}, tree);

  // The focus starts on OK; Escape answers Cancel, OK's Alt key answers OK.
  ASSERT_TRUE(session.focus_on("Saved", "push button", "OK").has_value()) << tree;
  ASSERT_TRUE(session.press("Saved", {"Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "message: cancel\n"));
  ASSERT_TRUE(session.wait_for_window("Saved")) << session.error();
  ASSERT_TRUE(session.focus_on("Saved", "push button", "OK").has_value());
  ASSERT_TRUE(session.press("Saved", {"alt+" + ok->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "message: cancel\nmessage: ok\n"));
}

}  // namespace

namespace {

/// The probe's search field once it has the focus again and reads `text`; none when it never did.
std::optional<AccessibleNode> search_field_reading(vt::test::AtspiSession& session, const std::string& text) {
  std::optional<AccessibleNode> field;
  for (int i = 0; i < 100; ++i) {
    field = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
    if (field && field->text == text) return field;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return field;
}

TEST(DialogsAtspi, AnUnaskedOfferTakesNoKeyAsItOpensAndGivesTheTextBackAsItWas) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"),
                                 {file.string(), "offer", "offer_late"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();

  // The user goes on typing as it opens: the offer is withdrawn unanswered, and the letters and
  // the Space (which would have pressed its Cancel) reach the field where the focus was.
  ASSERT_TRUE(session.wait_for_window("Update available")) << session.error();
  ASSERT_TRUE(session.press("Update available", {"e", "r", "space", "s"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "offer: withdrawn\n"));
  auto field = search_field_reading(session, "maple river s");
  ASSERT_TRUE(field.has_value()) << "the focus did not come back to the field";
  EXPECT_EQ(field->text, "maple river s");
  EXPECT_EQ(field->selections, 0) << vt::test::describe(*field);
  EXPECT_EQ(field->caret, 13) << vt::test::describe(*field);

  // Well after it opened, a key is its answer (Cancel has the focus, so Escape and Enter alike
  // decline it), and the field comes back as it was: nothing selected, the caret in place.
  const auto nodes = session.open_window("Update available");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(window_role(nodes), "alert") << vt::test::describe(nodes);
  ASSERT_TRUE(session.focus_on("Update available", "push button", "Cancel").has_value())
      << vt::test::describe(nodes);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(session.press("Update available", {"Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(file, "offer: withdrawn\noffer_late: declined\n"));
  field = search_field_reading(session, "maple river s");
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(field->text, "maple river s");
  EXPECT_EQ(field->selections, 0) << "the field came back with its text selected";
  EXPECT_EQ(field->caret, 13) << vt::test::describe(*field);
}

// The walk every window gets over each common dialog, one after another: every Alt key a field
// or a label announces, pressed twice from another control, lands where it says.
TEST(DialogsAtspi, EachCommonDialogGetsTheWalkEveryWindowGets) {
  struct Case {
    const char* kind;
    std::string title;
  };
  const Case cases[] = {{"yes_no", "Remove video"},
                        {"confirm", "Delete session"},
                        {"message", "Saved"},
                        {"text_entry", "New playlist"},
                        {"video_info", vt::_("dlg_video_info_title", {{"title", "Probe clip"}})},
                        {"recovery", vt::_("recovery_prompt_title")},
                        {"update_save", vt::_("update_save_prompt_title")},
                        {"offer_late", "Update available"}};
  vt::test::TempDir dir;
  std::vector<std::string> arguments{(dir.path() / "record.txt").string()};
  for (const Case& c : cases) arguments.emplace_back(c.kind);
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("dialogs"), arguments);
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(start_dialogs(session)) << session.error();
  for (const Case& c : cases) {
    ASSERT_FALSE(session.open_window(c.title).empty()) << c.kind << ": " << session.error();
    EXPECT_EQ(vt::test::window_walk_faults(session, c.title), std::vector<std::string>{})
        << c.kind << "\n"
        << vt::test::describe(session.tree(c.title));
    // The next shows once this one is gone; the offer, last, goes with the program.
    if (std::string_view(c.kind) != "offer_late") {
      ASSERT_TRUE(session.press(c.title, {"Escape"})) << session.error();
    }
  }
}

}  // namespace
