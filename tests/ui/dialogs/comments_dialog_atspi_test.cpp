// SPDX-License-Identifier: MIT
// What a screen reader reads from the comments dialog, opened as the player opens it over the
// loopback Data API and used with real keys: the list named after the heading with its Alt key
// and each comment read whole, Add comment and Close with their own keys, the entry dialog's
// field read under its label, a comment posted from the keyboard, and Escape closing. Then
// what Debian's Orca says as the focus enters the list.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "core/translations.h"
#include "support/atspi_session.h"
#include "support/fake_google.h"
#include "support/fake_youtube_account.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

namespace {

using vt::test::AccessibleNode;
using namespace std::chrono_literals;

constexpr const char* PROBE = "Comments probe";
constexpr const char* ATSPI_VIDEO = "probeVideo1";

const AccessibleNode* list_node(const std::vector<AccessibleNode>& nodes, const std::string& heading) {
  for (const AccessibleNode& node : nodes) {
    if (node.name.rfind(heading + " Alt+", 0) == 0) return &node;
  }
  return nullptr;
}

void fill(vt::test::FakeYoutubeAccount& account) {
  account.add_video(vt::test::FakeVideo{ATSPI_VIDEO, "Probe song"});
  (void)account.add_comment_thread(ATSPI_VIDEO, "second", "Second thought");
  (void)account.add_comment_thread(ATSPI_VIDEO, "first", "Lovely tune", {"Agreed"});
}

TEST(CommentsDialogAtspi, TheListIsReadWholeAndACommentIsPostedFromTheKeyboard) {
  vt::test::FakeYoutubeApi api;
  vt::test::FakeYoutubeAccount& account = api.serve_account();
  fill(account);
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("comments_dialog"),
                                 {record.string(), api.base_url()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(PROBE) && session.press(PROBE, {"Return"})) << session.error();
  const std::string title = vt::_("dlg_comments_title", {{"title", "Probe song"}});
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().role, "dialog") << tree;

  const AccessibleNode* list = list_node(nodes, title);
  ASSERT_NE(list, nullptr) << tree;
  const std::string list_name = list->name;
  const AccessibleNode* add = vt::test::find_node(nodes, "push button", vt::_("comments_add_comment"));
  const AccessibleNode* close = vt::test::find_node(nodes, "push button", "Close");
  ASSERT_NE(add, nullptr) << tree;
  ASSERT_NE(close, nullptr) << tree;
  std::set<std::string> keys{"<Alt>" + list_name.substr(list_name.size() - 1)};
  for (const AccessibleNode* node : {add, close}) {
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0u) << node->name << "\n" << tree;
    EXPECT_TRUE(keys.insert(node->key_binding).second) << node->key_binding << "\n" << tree;
  }
  const std::string add_key = add->key_binding.substr(5);

  // The focus is in the list; each comment is read whole, author to age.
  vt::Record table;
  for (int i = 0; i < 300; ++i) {
    table = session.table(list_name, {0, 1});
    if (table.value("rows", 0) == 2) break;
    std::this_thread::sleep_for(30ms);
  }
  ASSERT_EQ(table.value("rows", 0), 2) << table.dump();
  EXPECT_EQ(table["cells"]["0"][0], "@first");
  EXPECT_EQ(table["cells"]["0"][1], "Lovely tune");
  EXPECT_EQ(table["cells"]["0"][3], "1 reply");
  EXPECT_EQ(table["cells"]["1"][1], "Second thought");
  auto in_list = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == list_name; }, 5s);
  ASSERT_TRUE(in_list && in_list->name == list_name) << "the list does not have the focus";

  // Add comment by its Alt key: the entry dialog's field is read under its label.
  ASSERT_TRUE(session.press(title, {"alt+" + add_key})) << session.error();
  const std::string entry_title = vt::_("comments_add_comment");
  const auto entry = session.open_window(entry_title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string entry_tree = vt::test::describe(entry);
  const AccessibleNode* field = vt::test::find_node(entry, "text", vt::_("comments_text_label"));
  ASSERT_NE(field, nullptr) << entry_tree;
  EXPECT_TRUE(field->has_state("multi line")) << entry_tree;
  const AccessibleNode* post = vt::test::find_node(entry, "push button", vt::_("comments_post"));
  ASSERT_NE(post, nullptr) << entry_tree;
  auto typing = session.wait_for_focus([&](const AccessibleNode& n) { return n.role == "text"; }, 5s);
  ASSERT_TRUE(typing && typing->role == "text") << "the field does not have the focus";
  ASSERT_TRUE(session.press(entry_title, {"h", "i", "Tab", "Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_has_line(record, "spoken: " + vt::_("comments_comment_posted")))
      << vt::test::read_file(record);
  EXPECT_EQ(account.comment_texts(ATSPI_VIDEO).front(), "hi");
  for (int i = 0; i < 300 && table.value("rows", 0) != 3; ++i) {
    table = session.table(list_name, {0});
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ(table.value("rows", 0), 3) << table.dump();
  EXPECT_EQ(table["cells"]["0"][1], "hi") << "the new comment comes first";
  // The post leaves the focus in the list, where the comment came.
  in_list = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == list_name; }, 5s);
  ASSERT_TRUE(in_list && in_list->name == list_name) << "the focus is not in the list after posting";

  // A reply from the comment details, asked with the Reply button the focus is on (which rests
  // while the reply is posted): once it is posted the focus is in the details dialog, on the
  // replies or the Reply button, never on nothing.
  ASSERT_TRUE(session.press(title, {"Home", "Down", "Return"})) << session.error();
  const std::string details_title = vt::_("comments_details_title");
  const auto details = session.open_window(details_title);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto on_reply = [](const AccessibleNode& n) {
    return n.role == "push button" && n.name == vt::_("comments_reply");
  };
  ASSERT_TRUE(
      session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; }, 5s).has_value());
  ASSERT_TRUE(session.press(details_title, {"Tab", "Tab"})) << session.error();
  ASSERT_TRUE(session.wait_for_focus(on_reply, 5s).has_value()) << vt::test::describe(details);
  ASSERT_TRUE(session.press(details_title, {"Return"})) << session.error();
  ASSERT_FALSE(session.open_window(vt::_("comments_reply")).empty()) << session.error();
  typing = session.wait_for_focus([&](const AccessibleNode& n) { return n.role == "text"; }, 5s);
  ASSERT_TRUE(typing && typing->role == "text") << "the reply field does not have the focus";
  ASSERT_TRUE(session.press(vt::_("comments_reply"), {"o", "k", "Tab", "Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_has_line(record, "spoken: " + vt::_("comments_reply_posted")))
      << vt::test::read_file(record);
  const std::string replies = vt::_("comments_replies_label");
  const auto in_details = [&](const AccessibleNode& n) {
    return (n.role == "push button" && n.name == vt::_("comments_reply")) || n.name.rfind(replies, 0) == 0 ||
           n.role == "table cell";
  };
  const auto after_reply = session.wait_for_focus(in_details, 5s);
  ASSERT_TRUE(after_reply.has_value()) << "the posted reply left the focus on nothing";
  EXPECT_TRUE(in_details(*after_reply)) << vt::test::describe(*after_reply);
  ASSERT_TRUE(session.press(details_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();

  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  EXPECT_TRUE(vt::test::file_has_line(record, "closed")) << vt::test::read_file(record);
}

TEST(CommentsDialogOrca, TheListNameAndTheFirstCommentAreSpokenAsItOpens) {
  vt::test::FakeYoutubeApi api;
  fill(api.serve_account());
  vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  vt::test::SpeechdSandbox speech;
  vt::test::OrcaSession orca(desktop, speech);
  ASSERT_TRUE(orca.ok()) << orca.error();
  vt::test::TempDir dir;
  vt::test::WindowProgram window(desktop, vt::test::WindowProgram::path_of("comments_dialog"),
                                 {(dir.path() / "record.txt").string(), api.base_url()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(PROBE)) << session.error();
  const std::size_t mark = orca.wait_until_quiet().size();
  ASSERT_TRUE(session.press(PROBE, {"Return"})) << session.error();
  const std::string title = vt::_("dlg_comments_title", {{"title", "Probe song"}});
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  // The first key puts the cursor on the first row, which Orca reads with its cells.
  (void)orca.wait_for_speech("list", mark);
  ASSERT_TRUE(session.press(title, {"Home"})) << session.error();
  const auto heard = orca.wait_for_speech("Lovely tune", mark);
  std::ostringstream all;
  bool named = false;
  bool read = false;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    all << heard[i] << "\n";
    named = named || heard[i].find(title + " Alt+") != std::string::npos;
    read = read || heard[i].find("Lovely tune") != std::string::npos;
  }
  EXPECT_TRUE(named) << all.str();
  EXPECT_TRUE(read) << all.str();
}

}  // namespace
