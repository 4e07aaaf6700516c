// SPDX-License-Identifier: MIT
// The comments of a playing video in the real program, with keys alone: after a search, Enter
// plays the first result; C in the player opens the comments window, whose list a screen
// reader reads by its heading with each comment whole under a header of its own, the first
// comment on the cursor as the rows come. Enter opens a comment's details with its replies,
// Escape comes back; Add comment takes a text from its labelled field and posts it to the
// loopback Data API, which stores it, and the new comment is read first, on the cursor. Escape
// closes the window back to the player. After a failed first page, a posted comment still lets
// the video's comments come. Then, in English and Spanish with Orca listening, each window of the
// comments (the list, Add comment, a comment's details, Reply) gets the walk every window gets,
// and each list's and text's own key, pressed twice from a button, is heard with its name and
// its key and lands there.
#include <gtest/gtest.h>

#include <iostream>

#include "core/translations.h"
#include "e2e/orca_road.h"
#include "e2e/spoken_road.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/fake_google.h"
#include "support/fake_youtube_account.h"
#include "support/speechd_sandbox.h"
#include "utils/registry_config.h"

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

class CommentsOrcaWalk : public vt::test::OrcaRoadTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    orca_language_ = GetParam();
    ASSERT_NO_FATAL_FAILURE(OrcaRoadTest::SetUp());
    vt::RegistryConfig stored("Vellumtide");
    ASSERT_TRUE(stored.Write("Language", GetParam()));
    stored.Flush();
    // The program's texts, as this test reads them, are those of the language walked.
    ASSERT_TRUE(vt::set_language(GetParam()));
    account_.add_video(vt::test::FakeVideo{video_.id, video_.title});
    (void)account_.add_comment_thread(video_.id, "heron", "The otters steal the show", {"They really do"});
  }
  void TearDown() override {
    (void)vt::set_language("en");
    OrcaRoadTest::TearDown();
  }

  /// What Orca says after `key` pressed in `window` from the button Tab leaves the focus on, once
  /// the focus is on the view named `view` and Orca is quiet.
  std::vector<std::string> heard_after_key(AtspiSession& session, const std::string& window,
                                           const std::string& key, const std::string& view) {
    for (int i = 0; i < 6; ++i) {
      const auto now = session.focused();
      if (now && now->role == "push button") break;
      const std::string was = now ? now->path : std::string();
      if (!session.press(window, {"Tab"})) break;
      (void)session.wait_for_focus([&](const AccessibleNode& n) { return n.path != was; }, 5s);
    }
    const auto on_button = session.focused();
    EXPECT_TRUE(on_button && on_button->role == "push button") << "no button after Tab in " << window;
    const std::size_t from = orca_->wait_until_quiet().size();
    EXPECT_TRUE(session.press(window, {key})) << session.error();
    const auto landed = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == view; }, 10s);
    EXPECT_TRUE(landed && landed->name == view)
        << key << " in " << window << " left the focus on "
        << (landed ? vt::test::describe(*landed) : std::string("nothing"));
    (void)orca_->wait_for_speech(view, from);
    const std::vector<std::string> all = orca_->wait_until_quiet();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                    all.end());
  }

  /// Presses the key `view` ("<heading> Alt+<key>") says, twice, each from a button: each time
  /// Orca says the view by that name, key included, once, never the heading twice, and then
  /// `then` (a row's text, a field's) when given.
  void hear_key_twice(AtspiSession& session, const std::string& window, const std::string& view,
                      const std::string& then) {
    ASSERT_NE(view.rfind(" Alt+"), std::string::npos) << view;
    const std::string key = "alt+" + view.substr(view.rfind('+') + 1);
    const std::string heading = view.substr(0, view.rfind(" Alt+"));
    for (int press = 1; press <= 2; ++press) {
      const std::vector<std::string> heard = heard_after_key(session, window, key, view);
      const std::string said = vt::test::joined_lines(heard);
      EXPECT_EQ(vt::test::lines_containing(heard, 0, view), 1u) << view << ", press " << press << "\n"
                                                                << said;
      EXPECT_EQ(vt::test::lines_containing(heard, 0, heading + " " + heading), 0u)
          << "the heading said twice, press " << press << "\n"
          << said;
      if (!then.empty()) {
        EXPECT_TRUE(vt::test::any_line_contains(heard, 0, then)) << press << "\n" << said;
      }
      // What a user hears, for the record of the run.
      std::cout << "[ orca " << GetParam() << " ] " << window << ", " << key << " from a button (" << press
                << "):\n"
                << said;
    }
  }

  /// Presses the Alt key the button `button` of the window `from` announces and waits for the
  /// window titled `title` it opens, which gets the walk every window gets; its tree then.
  std::vector<AccessibleNode> open_and_walk(AtspiSession& session, const std::string& from,
                                            const std::string& button, const std::string& title) {
    const std::string key = vt::test::announced_alt_key(session.tree(from), "push button", button);
    EXPECT_FALSE(key.empty()) << button << "\n" << vt::test::describe(session.tree(from));
    if (key.empty() || !session.press(from, {key})) return {};
    std::vector<AccessibleNode> nodes = session.open_window(title);
    EXPECT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{})
        << vt::test::describe(session.tree(title));
    return nodes;
  }

  /// The name of the view of `nodes` with `role` named after `heading` with its key; "".
  static std::string view_named(const std::vector<AccessibleNode>& nodes, const std::string& role,
                                const std::string& heading) {
    const AccessibleNode* node = vt::test::find_node_with_key(nodes, role, heading);
    return node != nullptr ? node->name : std::string();
  }

  vt::test::FakeYoutubeAccount& account_ = road_.api().serve_account();
  const vt::test::RoadVideo& video_ = MainRoad::videos()[0];
};

TEST_P(CommentsOrcaWalk, EachWindowOfTheCommentsGetsTheWalkAndEachViewsKeyIsHeardWhereItLands) {
  WindowProgram program(desktop_, MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string main_title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(main_title, 60s)) << session.error() << "\n" << road_.error_log();
  ASSERT_TRUE(session.wait_until_active(main_title)) << session.error();
  std::string why;
  const std::string player = vt::test::play_first_search_result(
      session, [this] { return orca_->spoken(); }, why);
  ASSERT_FALSE(player.empty()) << why << "\n" << road_.error_log();
  // Paused, the video does not end into the next one while its comments are walked.
  ASSERT_TRUE(session.press(player, {"space"})) << session.error();

  // The comments (C in the player), the comment on the cursor.
  ASSERT_TRUE(session.press(player, {"c"})) << session.error();
  const std::string comments = vt::_("dlg_comments_title", {{"title", video_.title}});
  const auto nodes = session.open_window(comments);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string list = view_named(nodes, "table", comments);
  ASSERT_FALSE(list.empty()) << vt::test::describe(nodes);
  (void)vt::test::wait_for_table(session, list,
                                 [](const vt::Record& t) { return t.value("focused_row", -1) == 0; });
  EXPECT_EQ(vt::test::window_walk_faults(session, comments), std::vector<std::string>{})
      << vt::test::describe(session.tree(comments));
  hear_key_twice(session, comments, list, "The otters steal the show");

  // Add comment: its field says its label's key and answers it.
  const std::string entry = vt::_("comments_add_comment");
  const auto entry_nodes = open_and_walk(session, comments, vt::_("comments_add_comment"), entry);
  hear_key_twice(session, entry, view_named(entry_nodes, "text", vt::_("comments_text_label")), "");
  ASSERT_TRUE(session.press(entry, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(comments)) << session.error();

  // The comment's details, by Enter on it: its replies and its text, each by its key.
  ASSERT_TRUE(session.focus_on(comments, [&](const AccessibleNode& n) { return n.name == list; }))
      << session.error();
  ASSERT_TRUE(session.press(comments, {"Return"})) << session.error();
  const std::string details = vt::_("comments_details_title");
  const auto details_nodes = session.open_window(details);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string replies = view_named(details_nodes, "table", vt::_("comments_replies_label"));
  ASSERT_FALSE(replies.empty()) << vt::test::describe(details_nodes);
  (void)vt::test::wait_for_table(session, replies,
                                 [](const vt::Record& t) { return t.value("rows", 0) == 1; });
  EXPECT_EQ(vt::test::window_walk_faults(session, details), std::vector<std::string>{})
      << vt::test::describe(session.tree(details));
  hear_key_twice(session, details, replies, "They really do");
  hear_key_twice(session, details, view_named(details_nodes, "text", vt::_("comments_content_label")),
                 "The otters steal the show");

  // Reply, by its button's key: its field as Add comment's.
  const std::string reply_title = vt::_("comments_reply");
  const auto reply_nodes = open_and_walk(session, details, vt::_("comments_reply"), reply_title);
  hear_key_twice(session, reply_title, view_named(reply_nodes, "text", vt::_("comments_text_label")), "");

  // Escape, window by window, back to the main window; the program ends cleanly.
  for (const auto& [window, under] : {std::pair{reply_title, details}, std::pair{details, comments},
                                      std::pair{comments, player}, std::pair{player, main_title}}) {
    ASSERT_TRUE(session.press(window, {"Escape"})) << session.error();
    ASSERT_TRUE(session.wait_until_active(under)) << window << ": " << session.error();
  }
  ASSERT_TRUE(session.press(main_title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
}

INSTANTIATE_TEST_SUITE_P(EnglishAndSpanish, CommentsOrcaWalk, ::testing::Values("en", "es"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
