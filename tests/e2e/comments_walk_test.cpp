// SPDX-License-Identifier: MIT
// The comments of a playing video in the real program, with keys alone: after a search, Enter
// plays the first result; C in the player opens the comments window, whose list a screen
// reader reads by its heading with each comment whole under a header of its own, the first
// comment on the cursor as the rows come. Enter opens a comment's details with its replies,
// Escape comes back; Add comment takes a text from its labelled field and posts it to the
// loopback Data API, which stores it, and the new comment is read first, on the cursor. Escape
// closes the window back to the player. After a failed first page, a posted comment still lets
// the video's comments come.
#include <gtest/gtest.h>

#include "core/translations.h"
#include "e2e/spoken_road.h"
#include "support/atspi_session.h"
#include "support/fake_google.h"
#include "support/fake_youtube_account.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

class CommentsWalk : public vt::test::SpokenRoadTest {
 protected:
  void SetUp() override {
    SpokenRoadTest::SetUp();
    account_.add_video(vt::test::FakeVideo{video_.id, video_.title});
    (void)account_.add_comment_thread(video_.id, "heron", "The otters steal the show", {"They really do"});
  }

  /// The comments window C opens in the player: its title, its controls, the name its list is
  /// read by ("<title> Alt+<key>") and the Alt key of Add comment ("<Alt>x"); a name is
  /// empty when the window or that control did not come.
  struct CommentsWindow {
    std::string title;
    std::vector<AccessibleNode> nodes;
    std::string list_name;
    std::string add_key;
  };
  CommentsWindow open_comments(AtspiSession& session, const std::string& player_title) {
    CommentsWindow window;
    window.title = vt::_("dlg_comments_title", {{"title", video_.title}});
    if (!session.press(player_title, {"c"})) return window;
    window.nodes = session.open_window(window.title);
    for (const AccessibleNode& node : window.nodes) {
      if (node.name.rfind(window.title + " Alt+", 0) == 0) window.list_name = node.name;
      if (node.role == "push button" && node.name == vt::_("comments_add_comment"))
        window.add_key = node.key_binding;
    }
    return window;
  }
  /// Add comment's Alt key: true once the entry dialog is the active window.
  bool open_entry(AtspiSession& session, const CommentsWindow& window) {
    return window.add_key.rfind("<Alt>", 0) == 0 &&
           session.press(window.title, {"alt+" + window.add_key.substr(5)}) &&
           session.wait_until_active(vt::_("comments_add_comment"));
  }

  vt::test::FakeYoutubeAccount& account_ = road_.api().serve_account();
  const vt::test::RoadVideo& video_ = MainRoad::videos()[0];
};

TEST_F(CommentsWalk, CInThePlayerReadsTheCommentsAndPostsOne) {
  // Listed first, before the heron's.
  (void)account_.add_comment_thread(video_.id, "kingfisher", "What a dive");
  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));

  // Search and play the first result.
  const std::string player_title = play_first(session);
  ASSERT_FALSE(player_title.empty());

  // C: the comments window, its list named after its heading and read whole.
  const CommentsWindow window = open_comments(session, player_title);
  ASSERT_TRUE(session.ok()) << session.error() << road_.error_log();
  const std::string& comments_title = window.title;
  const std::string& list_name = window.list_name;
  ASSERT_FALSE(list_name.empty()) << vt::test::describe(window.nodes);
  // No key pressed: the first comment is on the cursor, so the screen reader reads it first.
  const vt::Record table = vt::test::wait_for_table(
      session, list_name,
      [](const vt::Record& t) { return t.value("rows", 0) == 2 && t.value("focused_row", -1) == 0; }, {0, 1});
  EXPECT_EQ(table.value("focused_row", -1), 0) << table.dump();
  EXPECT_EQ(vt::test::table_cell(table, 0, 1), "What a dive") << table.dump();
  EXPECT_EQ(vt::test::table_cell(table, 1, 0), "@heron") << table.dump();
  EXPECT_EQ(vt::test::table_cell(table, 1, 1), "The otters steal the show") << table.dump();
  ASSERT_TRUE(table.contains("headers")) << table.dump();
  EXPECT_EQ(table["headers"][1], vt::_("comments_col_comment")) << table.dump();
  for (const auto& header : table["headers"]) EXPECT_NE(header.get<std::string>(), "") << table.dump();
  const auto threads = road_.api().requests_to("GET", "commentThreads");
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].param("videoId"), video_.id);

  // The first Down reads the second comment; Enter: its details with the reply; Escape comes
  // back.
  ASSERT_TRUE(session.press(comments_title, {"Down"})) << session.error();
  const vt::Record second = vt::test::wait_for_table(
      session, list_name, [](const vt::Record& t) { return t.value("focused_row", -1) == 1; });
  ASSERT_EQ(second.value("focused_row", -1), 1) << second.dump();
  ASSERT_TRUE(session.press(comments_title, {"Return"})) << session.error();
  const std::string details_title = vt::_("comments_details_title");
  ASSERT_TRUE(session.wait_until_active(details_title)) << session.error();
  std::string replies_name;
  for (const AccessibleNode& node : session.tree(details_title)) {
    if (node.name.rfind(vt::_("comments_replies_label") + " Alt+", 0) == 0) replies_name = node.name;
  }
  ASSERT_FALSE(replies_name.empty()) << vt::test::describe(session.tree(details_title));
  const vt::Record replies = vt::test::wait_for_table(
      session, replies_name, [](const vt::Record& t) { return t.value("rows", 0) == 1; });
  EXPECT_EQ(vt::test::table_cell(replies, 0, 1), "They really do") << replies.dump();
  ASSERT_TRUE(session.press(details_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(comments_title)) << session.error();

  // Add comment: the field is read under its label; the post is stored and read first.
  std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(open_entry(session, window)) << session.error() << vt::test::describe(window.nodes);
  const std::string entry_title = vt::_("comments_add_comment");
  const auto field = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(field.has_value());
  // Its view lies in a scrolled window, where it has no key binding: its name says its key.
  EXPECT_EQ(field->name.rfind(vt::_("comments_text_label") + " Alt+", 0), 0u) << vt::test::describe(*field);
  ASSERT_TRUE(session.press(entry_title, {"s", "o", "space", "c", "u", "t", "e", "Tab", "Return"}))
      << session.error();
  const auto heard = wait_spoken(vt::_("comments_comment_posted"), mark);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, vt::_("comments_comment_posted")))
      << vt::test::joined_lines(heard) << road_.error_log();
  EXPECT_EQ(account_.comment_texts(video_.id).front(), "so cute");
  // The cursor, on the heron's comment before, is on the comment just posted, not on the one
  // that now stands on the heron's old row.
  const vt::Record after = vt::test::wait_for_table(session, list_name, [](const vt::Record& t) {
    return t.value("rows", 0) == 3 && t.value("focused_row", -1) == 0;
  });
  EXPECT_EQ(vt::test::table_cell(after, 0, 1), "so cute") << after.dump();
  EXPECT_EQ(after.value("focused_row", -1), 0) << after.dump();
  ASSERT_TRUE(after.contains("focused_cells")) << after.dump();
  EXPECT_EQ(after["focused_cells"][1], "so cute") << after.dump();

  ASSERT_TRUE(session.press(comments_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();
  EXPECT_TRUE(close_from_player(program, session, player_title));
}

// The first page fails: the one row says how to ask again. A comment posted meanwhile stands
// first and that row stays under it; F5 then asks for the page, and the video's comments come
// under the one posted.
TEST_F(CommentsWalk, AfterAFailedFirstPageAPostedCommentStillLetsTheCommentsCome) {
  // Every read of the comments fails until the comment is posted.
  road_.api().route("GET", "commentThreads", {vt::test::insufficient_permissions()});
  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));
  const std::string player_title = play_first(session);
  ASSERT_FALSE(player_title.empty());

  std::size_t mark = speech_.spoken().size();
  const CommentsWindow window = open_comments(session, player_title);
  ASSERT_TRUE(session.ok()) << session.error() << road_.error_log();
  const std::string& comments_title = window.title;
  const std::string& list_name = window.list_name;
  ASSERT_FALSE(list_name.empty()) << vt::test::describe(window.nodes);
  const std::string retry = vt::_("comments_load_failed_retry");
  const vt::Record failed = vt::test::wait_for_table(session, list_name, [&](const vt::Record& t) {
    return t.value("rows", 0) == 1 && vt::test::table_cell(t, 0, 0) == retry;
  });
  EXPECT_EQ(vt::test::table_cell(failed, 0, 0), retry) << failed.dump();
  const auto said = wait_spoken(vt::_("player_comments_failed"), mark);
  EXPECT_TRUE(vt::test::any_line_contains(said, mark, vt::_("player_comments_failed")))
      << vt::test::joined_lines(said);

  // A comment posted now is said and goes first.
  mark = speech_.spoken().size();
  ASSERT_TRUE(open_entry(session, window)) << session.error() << vt::test::describe(window.nodes);
  ASSERT_TRUE(session.press(vt::_("comments_add_comment"), {"h", "i", "Tab", "Return"})) << session.error();
  const auto heard = wait_spoken(vt::_("comments_comment_posted"), mark);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, vt::_("comments_comment_posted")))
      << vt::test::joined_lines(heard) << road_.error_log();
  ASSERT_TRUE(session.wait_until_active(comments_title)) << session.error();
  EXPECT_EQ(account_.comment_texts(video_.id).front(), "hi");
  const vt::Record posted = vt::test::wait_for_table(
      session, list_name,
      [&](const vt::Record& t) { return t.value("rows", 0) == 2 && vt::test::table_cell(t, 1, 0) == retry; },
      {0, 1});
  EXPECT_EQ(vt::test::table_cell(posted, 0, 1), "hi") << posted.dump();
  EXPECT_EQ(vt::test::table_cell(posted, 1, 0), retry) << "the row that asks again stays";

  // The comments can be read again: F5, as the row says, asks for the first page, and the
  // video's comment comes under the one posted, which the page lists once.
  road_.api().route("GET", "commentThreads", {});
  ASSERT_TRUE(session.press(comments_title, {"F5"})) << session.error();
  const vt::Record loaded =
      vt::test::wait_for_table(session, list_name,
                               [](const vt::Record& t) {
                                 return t.value("rows", 0) == 2 && vt::test::table_cell(t, 1, 0) == "@heron";
                               },
                               {0, 1});
  EXPECT_EQ(vt::test::table_cell(loaded, 0, 1), "hi") << loaded.dump();
  EXPECT_EQ(vt::test::table_cell(loaded, 1, 1), "The otters steal the show") << loaded.dump();
  const auto pages = road_.api().requests_to("GET", "commentThreads");
  ASSERT_FALSE(pages.empty());
  EXPECT_FALSE(pages.back().params.count("pageToken")) << "the first page";

  ASSERT_TRUE(session.press(comments_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();
  EXPECT_TRUE(close_from_player(program, session, player_title));
}

}  // namespace
