// SPDX-License-Identifier: MIT
// What a screen reader reads from the comments dialog, opened as the player opens it over the
// loopback Data API and used with real keys: the list named after the heading with its Alt key,
// every column headed, each comment read whole and the first one on the cursor as the rows come,
// Add comment and Close with their own keys, the entry dialog's field read under its label with
// its key, a comment posted from the keyboard and then on the cursor, a reply posted in the
// details and then on their cursor, and Escape closing; each of its windows gets the walk every
// window gets. Then what Debian's Orca says as the dialog opens: the list's name and the first
// comment, with no key pressed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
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

/// The text of column `column` of the table's focused row; "" when no row is focused.
std::string focused_cell(const vt::Record& table, std::size_t column) {
  const vt::Record cells = table.value("focused_cells", vt::Record::array());
  return table.value("focused_row", -1) >= 0 && column < cells.size() ? cells[column].get<std::string>() : "";
}

/// Reads the table named `name` until `accept` takes it, for 10 seconds at most; the last answer.
vt::Record wait_for_table(vt::test::AtspiSession& session, const std::string& name,
                          const std::function<bool(const vt::Record&)>& accept) {
  vt::Record table;
  for (int i = 0; i < 300; ++i) {
    table = session.table(name, {0, 1});
    if (accept(table)) break;
    std::this_thread::sleep_for(30ms);
  }
  return table;
}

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

/// The comments dialog of the window program over a loopback Data API that holds `fill`'s
/// comments, read by a session of this test's own.
struct CommentsProbe {
  CommentsProbe() { fill(account); }
  /// Shows the dialog by the probe's button: its tree once it is active, empty (with the
  /// session's error) when it did not come.
  std::vector<AccessibleNode> open() {
    if (!session.ok() || !session.wait_for_window(PROBE) || !session.press(PROBE, {"Return"})) return {};
    return session.open_window(title);
  }
  vt::test::FakeYoutubeApi api;
  vt::test::FakeYoutubeAccount& account = api.serve_account();
  vt::test::TempDir dir;
  const std::filesystem::path record = dir.path() / "record.txt";
  vt::test::WindowProgram window{vt::test::WindowProgram::path_of("comments_dialog"),
                                 {record.string(), api.base_url()}};
  vt::test::AtspiSession session{window};
  const std::string title = vt::_("dlg_comments_title", {{"title", "Probe song"}});
};

TEST(CommentsDialogAtspi, TheListIsReadWholeAndACommentIsPostedFromTheKeyboard) {
  CommentsProbe probe;
  auto& session = probe.session;
  const auto& account = probe.account;
  const auto& record = probe.record;
  const std::string& title = probe.title;
  const auto nodes = probe.open();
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

  // The focus is in the list; each comment is read whole, author to age, under its header.
  vt::Record table =
      wait_for_table(session, list_name, [](const vt::Record& t) { return t.value("rows", 0) == 2; });
  ASSERT_EQ(table.value("rows", 0), 2) << table.dump();
  EXPECT_EQ(table["cells"]["0"][0], "@first");
  EXPECT_EQ(table["cells"]["0"][1], "Lovely tune");
  EXPECT_EQ(table["cells"]["0"][3], "1 reply");
  EXPECT_EQ(table["cells"]["1"][1], "Second thought");
  EXPECT_EQ(table["headers"], vt::Record::array({vt::_("comments_col_author"), vt::_("comments_col_comment"),
                                                 vt::_("comments_col_likes"), vt::_("comments_col_replies"),
                                                 vt::_("comments_col_published")}))
      << table.dump();
  auto in_list = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == list_name; }, 5s);
  ASSERT_TRUE(in_list && in_list->name == list_name) << "the list does not have the focus";
  // The list had the focus before its rows came: the first comment is on the cursor all the
  // same, and the first Down reads the second.
  table =
      wait_for_table(session, list_name, [](const vt::Record& t) { return t.value("focused_row", -1) == 0; });
  EXPECT_EQ(table.value("focused_row", -1), 0) << "no key pressed: the first comment is read first\n"
                                               << table.dump();
  EXPECT_EQ(focused_cell(table, 1), "Lovely tune") << table.dump();
  ASSERT_TRUE(session.press(title, {"Down"})) << session.error();
  table =
      wait_for_table(session, list_name, [](const vt::Record& t) { return t.value("focused_row", -1) == 1; });
  EXPECT_EQ(focused_cell(table, 1), "Second thought") << table.dump();

  // Add comment by its Alt key: the entry dialog's field is read under its label.
  ASSERT_TRUE(session.press(title, {"alt+" + add_key})) << session.error();
  const std::string entry_title = vt::_("comments_add_comment");
  const auto entry = session.open_window(entry_title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string entry_tree = vt::test::describe(entry);
  const AccessibleNode* field = vt::test::find_node_with_key(entry, "text", vt::_("comments_text_label"));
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
  table = wait_for_table(session, list_name, [](const vt::Record& t) { return t.value("rows", 0) == 3; });
  EXPECT_EQ(table.value("rows", 0), 3) << table.dump();
  EXPECT_EQ(table["cells"]["0"][1], "hi") << "the new comment comes first";
  // The post leaves the focus in the list, on the comment just posted: the cursor was on the
  // second row, where another comment stands now.
  in_list = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == list_name; }, 5s);
  ASSERT_TRUE(in_list && in_list->name == list_name) << "the focus is not in the list after posting";
  table = wait_for_table(session, list_name, [](const vt::Record& t) {
    return t.value("focused_row", -1) == 0 && focused_cell(t, 1) == "hi";
  });
  EXPECT_EQ(table.value("focused_row", -1), 0) << table.dump();
  EXPECT_EQ(focused_cell(table, 1), "hi") << table.dump();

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
  // The details are read by the same walk as every window; the replies have every column
  // headed, and the reply just posted is on their cursor, first.
  const auto details_now = session.tree(details_title);
  EXPECT_EQ(vt::test::accessibility_faults(details_now), std::vector<std::string>{})
      << vt::test::describe(details_now);
  const AccessibleNode* replies_list = vt::test::find_node_with_key(details_now, "table", replies);
  ASSERT_NE(replies_list, nullptr) << vt::test::describe(details_now);
  const vt::Record replies_table = wait_for_table(session, replies_list->name, [](const vt::Record& t) {
    return t.value("focused_row", -1) == 0 && focused_cell(t, 1) == "ok";
  });
  EXPECT_EQ(replies_table.value("rows", 0), 2) << replies_table.dump();
  EXPECT_EQ(replies_table.value("focused_row", -1), 0) << replies_table.dump();
  EXPECT_EQ(focused_cell(replies_table, 1), "ok") << replies_table.dump();
  EXPECT_EQ(replies_table["headers"],
            vt::Record::array({vt::_("comments_col_author"), vt::_("comments_col_reply"),
                               vt::_("comments_col_likes"), vt::_("comments_col_published")}))
      << replies_table.dump();
  ASSERT_TRUE(session.press(details_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();

  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  EXPECT_TRUE(vt::test::file_has_line(record, "closed")) << vt::test::read_file(record);
}

/// Presses the Alt key the button `button` of the window `from` announces, waits for the window
/// titled `title` it opens, and gives that the walk every window gets.
void walk_window_opened_by(vt::test::AtspiSession& session, const std::string& from,
                           const std::string& button, const std::string& title) {
  const auto nodes = session.tree(from);
  const AccessibleNode* node = vt::test::find_node(nodes, "push button", button);
  ASSERT_TRUE(node != nullptr && node->key_binding.rfind("<Alt>", 0) == 0) << vt::test::describe(nodes);
  ASSERT_TRUE(session.press(from, {"alt+" + node->key_binding.substr(5)})) << session.error();
  ASSERT_FALSE(session.open_window(title).empty()) << session.error();
  EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{})
      << vt::test::describe(session.tree(title));
}

// Every window of the comments gets the walk every window gets, each list's and field's own
// key pressed twice from another control: the comments dialog, Add comment, a comment's
// details and Reply.
TEST(CommentsDialogAtspi, EachWindowOfTheCommentsGetsTheWalkEveryWindowGets) {
  CommentsProbe probe;
  auto& session = probe.session;
  const std::string& title = probe.title;
  const auto nodes = probe.open();
  ASSERT_TRUE(session.ok()) << session.error();
  const AccessibleNode* list = list_node(nodes, title);
  ASSERT_NE(list, nullptr) << vt::test::describe(nodes);
  const std::string list_name = list->name;
  ASSERT_EQ(wait_for_table(session, list_name, [](const vt::Record& t) { return t.value("rows", 0) == 2; })
                .value("rows", 0),
            2);
  EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{})
      << vt::test::describe(session.tree(title));

  // Add comment, by its button's key.
  const std::string entry = vt::_("comments_add_comment");
  ASSERT_NO_FATAL_FAILURE(walk_window_opened_by(session, title, vt::_("comments_add_comment"), entry));
  ASSERT_TRUE(session.press(entry, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();

  // The first comment's details, by Enter in the list, then Reply by its button's key.
  ASSERT_TRUE(session.focus_on(title, [&](const AccessibleNode& n) { return n.name == list_name; }))
      << session.error();
  ASSERT_TRUE(session.press(title, {"Home", "Return"})) << session.error();
  const std::string details = vt::_("comments_details_title");
  const auto details_nodes = session.open_window(details);
  ASSERT_TRUE(session.ok()) << session.error();
  const AccessibleNode* replies =
      vt::test::find_node_with_key(details_nodes, "table", vt::_("comments_replies_label"));
  ASSERT_NE(replies, nullptr) << vt::test::describe(details_nodes);
  (void)wait_for_table(session, replies->name, [](const vt::Record& t) { return t.value("rows", 0) == 1; });
  EXPECT_EQ(vt::test::window_walk_faults(session, details), std::vector<std::string>{})
      << vt::test::describe(session.tree(details));
  const std::string reply = vt::_("comments_reply");
  ASSERT_NO_FATAL_FAILURE(walk_window_opened_by(session, details, vt::_("comments_reply"), reply));
  for (const auto& [window, under] : {std::pair{reply, details}, std::pair{details, title}}) {
    ASSERT_TRUE(session.press(window, {"Escape"})) << session.error();
    ASSERT_TRUE(session.wait_until_active(under)) << window << ": " << session.error();
  }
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
  // The rows come after the list took the focus: the first comment, on the cursor, is read
  // with its cells, no key pressed.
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
