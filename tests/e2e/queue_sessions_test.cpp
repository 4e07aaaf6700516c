// SPDX-License-Identifier: MIT
// The Queue and Sessions pages of the real program, walked with keys alone: Ctrl+Q on two result
// rows queues them, Alt+4 shows the Queue page whose list reads them in order, and Enter there
// plays the first; the queue is saved as a named session from the Sessions page (Alt+5), which
// then reads the session, and once the queue is cleared (Ctrl+C), restoring it puts it back. Each step checks
// what was spoken and what a screen reader reads.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

using vt::test::READY;
constexpr const char* RESULTS = "Search results";
constexpr const char* QUEUE_LIST = "Queue";
constexpr const char* SESSIONS_LIST = "Saved sessions";

using vt::test::in_search_box;

class QueueSessionsWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(screen_reader_.ok()) << "the screen reader's stand-in did not start";
  }

  std::vector<std::string> wait_spoken(const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout = 20s) const {
    return vt::test::wait_for_line([this] { return speech_.spoken(); }, text, from, timeout);
  }
  std::size_t mark() const { return speech_.spoken().size(); }
  /// Expects `text` to be spoken after `from`.
  void expect_spoken(const std::string& text, std::size_t from) {
    const auto heard = wait_spoken(text, from);
    EXPECT_TRUE(vt::test::any_line_contains(heard, from, text))
        << "not said: " << text << "\n"
        << vt::test::joined_lines(heard) << road_.error_log();
  }
  /// Reads the table `name` until `accept` takes it (bounded); the last answer.
  template <typename Accept>
  vt::Record wait_for_table(const std::string& name, Accept accept, const std::vector<int>& rows = {}) {
    vt::Record table;
    for (int i = 0; i < 300; ++i) {
      table = session_->table(name, rows);
      if (accept(table)) break;
      std::this_thread::sleep_for(50ms);
    }
    return table;
  }
  /// The name a page's list `name` is read by, which says the Alt key of the page's title
  /// (bounded wait; `name` itself when no list says one).
  std::string keyed_list(const char* name) {
    for (int i = 0; i < 200; ++i) {
      const auto nodes = session_->tree(title_);
      if (const AccessibleNode* list = vt::test::find_node_with_key(nodes, "table", name)) return list->name;
      std::this_thread::sleep_for(50ms);
    }
    return name;
  }
  /// The Alt key a screen reader announces for the push button `name`.
  std::string button_key(const std::string& name) {
    const auto nodes = session_->tree(title_);
    const AccessibleNode* button = vt::test::find_node(nodes, "push button", name);
    if (button == nullptr || button->key_binding.rfind("<Alt>", 0) != 0) return {};
    return button->key_binding.substr(5);
  }

  /// The program starts signed in; the query is searched and its rows read.
  void start_and_search() {
    program_ = std::make_unique<WindowProgram>(MainRoad::program_path());
    session_ = std::make_unique<AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    (void)session_->open_window(title_);
    ASSERT_TRUE(session_->ok()) << session_->error() << "\n" << road_.error_log();
    expect_spoken(READY, 0);
    ASSERT_TRUE(session_->wait_for_focus(in_search_box).has_value());
    std::vector<std::string> keys;
    for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
    keys.emplace_back("Return");
    ASSERT_TRUE(session_->press(title_, keys)) << session_->error();
    const vt::Record table = wait_for_table(RESULTS, [](const vt::Record& t) {
      return t.value("rows", 0) == 3 && t.value("focused_row", -1) == 0;
    });
    ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << road_.error_log();
  }

  /// Ctrl+Q on the first and the second row.
  void queue_two_rows() {
    std::size_t from = mark();
    ASSERT_TRUE(session_->press(title_, {"ctrl+q"})) << session_->error();
    // Speech reads a message sentence by sentence.
    expect_spoken("Added to queue: " + videos_[0].title + ".", from);
    expect_spoken("1 in the queue.", from);
    from = mark();
    ASSERT_TRUE(session_->press(title_, {"Down", "ctrl+q"})) << session_->error();
    expect_spoken("Added to queue: " + videos_[1].title + ".", from);
    expect_spoken("2 in the queue.", from);
  }

  /// Alt+4: the Queue page's list reads the two videos in order, numbered.
  void read_queue() {
    ASSERT_TRUE(session_->press(title_, {"alt+4"})) << session_->error();
    const vt::Record table = wait_for_table(
        keyed_list(QUEUE_LIST), [](const vt::Record& t) { return t.value("rows", 0) == 2; }, {0, 1});
    ASSERT_EQ(table.value("rows", 0), 2) << table.dump() << road_.error_log();
    EXPECT_EQ(table["cells"]["0"][0], "1");
    EXPECT_EQ(table["cells"]["0"][1], videos_[0].title);
    // The queue shows the duration as the result row stored it ("04:13" for "4:13").
    const std::string duration = table["cells"]["0"][3].get<std::string>();
    EXPECT_TRUE(duration.ends_with(videos_[0].duration)) << duration;
    EXPECT_EQ(table["cells"]["1"][1], videos_[1].title);
  }

  /// Into the queue's list (from the tab strip, Tab enters the page at its list).
  void focus_queue_list() {
    // A cell of the queue's own rows: right after the change of page the focus may still be
    // reported on a cell of the page left (the Sessions list), where a key would go astray.
    const auto in_list = [this](const AccessibleNode& n) {
      if (n.role == "table") return n.name.rfind(std::string(QUEUE_LIST) + " Alt+", 0) == 0;
      return n.role == "table cell" &&
             (n.name == "1" || n.name == "2" || n.name == videos_[0].title || n.name == videos_[1].title);
    };
    auto focus = session_->wait_for_focus(in_list, 3s);
    if (!focus || !in_list(*focus)) {
      ASSERT_TRUE(session_->press(title_, {"Tab"})) << session_->error();
      focus = session_->wait_for_focus(in_list);
    }
    ASSERT_TRUE(focus.has_value() && in_list(*focus))
        << "the focus is not in the queue: " << (focus ? vt::test::describe(*focus) : "nothing");
  }

  void close_cleanly() {
    ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
    const auto status = program_->wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, 0) << road_.error_log();
  }

  MainRoad road_;
  vt::test::SpeechdSandbox speech_;
  vt::test::ScreenReaderStandIn screen_reader_;
  std::unique_ptr<WindowProgram> program_;
  std::unique_ptr<AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
  const std::vector<vt::test::RoadVideo>& videos_ = MainRoad::videos();
};

TEST_F(QueueSessionsWalk, CtrlQueuesTwoRowsTheQueuePageReadsThemAndEnterPlaysTheFirst) {
  ASSERT_NO_FATAL_FAILURE(start_and_search());
  ASSERT_NO_FATAL_FAILURE(queue_two_rows());
  ASSERT_NO_FATAL_FAILURE(read_queue());
  ASSERT_NO_FATAL_FAILURE(focus_queue_list());

  const std::size_t from = mark();
  ASSERT_TRUE(session_->press(title_, {"Home", "Return"})) << session_->error();
  std::string why;
  const std::string player_title =
      vt::test::wait_for_window_titled(*session_, videos_[0].title, title_, &why);
  ASSERT_FALSE(player_title.empty()) << "no player window: " << why << "\n" << road_.error_log();
  expect_spoken("Playing " + videos_[0].title, from);
  const auto calls = road_.ytdlp_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls.front().find(videos_[0].id), std::string::npos) << calls.front();

  ASSERT_TRUE(session_->press(player_title, {"Escape"})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(close_cleanly());
  EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();
}

TEST_F(QueueSessionsWalk, TheQueueIsSavedAsASessionAndRestoredFromTheSessionsPage) {
  ASSERT_NO_FATAL_FAILURE(start_and_search());
  ASSERT_NO_FATAL_FAILURE(queue_two_rows());

  // Alt+5: no session yet. The save button asks for a name and proposes a dated one.
  ASSERT_TRUE(session_->press(title_, {"alt+5"})) << session_->error();
  const vt::Record empty =
      wait_for_table(keyed_list(SESSIONS_LIST), [](const vt::Record& t) { return t.contains("rows"); });
  ASSERT_EQ(empty.value("rows", -1), 0) << empty.dump();
  const std::string save_key = button_key("Save current");
  ASSERT_FALSE(save_key.empty()) << vt::test::describe(session_->tree(title_));
  ASSERT_TRUE(session_->press(title_, {"alt+" + save_key})) << session_->error();
  ASSERT_TRUE(session_->wait_for_window("Save session")) << session_->error();
  const auto field = session_->wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(field->text.rfind("Session ", 0), 0u) << vt::test::describe(*field);
  std::size_t from = mark();
  ASSERT_TRUE(session_->press("Save session", {"W", "a", "l", "k", "Return"})) << session_->error();
  expect_spoken("Session saved: Walk", from);
  const vt::Record saved = wait_for_table(keyed_list(SESSIONS_LIST),
                                          [](const vt::Record& t) { return t.value("rows", 0) == 1; }, {0});
  ASSERT_EQ(saved.value("rows", 0), 1) << saved.dump();
  EXPECT_EQ(saved["cells"]["0"][0], "Walk");
  // The status bar counts the rows of the page's list, sessions as well as videos.
  const std::string one_session =
      vt::counted(vt::tr_key("status_showing_items"), vt::tr_key("status_showing_items_one"), 1,
                  {{"title", vt::_("tab_sessions")}, {"nav_count", 0}});
  // Up to the Back history's count, which the walk does not follow.
  const std::string rows_said = one_session.substr(0, one_session.find(". ") + 1);
  bool counted = false;
  for (int i = 0; i < 100 && !counted; ++i) {
    for (const AccessibleNode& node : session_->tree(title_))
      counted = counted || (node.role == "label" && node.name.rfind(rows_said, 0) == 0);
    if (!counted) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(counted) << rows_said << "\n" << vt::test::describe(session_->tree(title_));

  // Ctrl+C in the queue's list empties it, once the question is answered Yes.
  ASSERT_NO_FATAL_FAILURE(read_queue());
  ASSERT_NO_FATAL_FAILURE(focus_queue_list());
  ASSERT_TRUE(session_->press(title_, {"ctrl+c"})) << session_->error();
  ASSERT_TRUE(session_->wait_for_window("Clear the queue")) << session_->error();
  const auto question = session_->tree("Clear the queue");
  const AccessibleNode* yes = vt::test::find_node(question, "push button", "Yes");
  ASSERT_TRUE(yes != nullptr && yes->key_binding.rfind("<Alt>", 0) == 0) << vt::test::describe(question);
  from = mark();
  ASSERT_TRUE(session_->press("Clear the queue", {"alt+" + yes->key_binding.substr(5)})) << session_->error();
  expect_spoken("The queue is cleared.", from);
  const vt::Record cleared =
      wait_for_table(keyed_list(QUEUE_LIST), [](const vt::Record& t) { return t.value("rows", -1) == 0; });
  ASSERT_EQ(cleared.value("rows", -1), 0) << cleared.dump();

  // Restore on the Sessions page: the session's queue comes back, and the Queue page shows it.
  ASSERT_TRUE(session_->press(title_, {"alt+5"})) << session_->error();
  const std::string restore_key = button_key("Restore");
  ASSERT_FALSE(restore_key.empty());
  from = mark();
  ASSERT_TRUE(session_->press(title_, {"alt+" + restore_key})) << session_->error();
  expect_spoken("Session restored: Walk", from);
  ASSERT_NO_FATAL_FAILURE(read_queue());
  ASSERT_NO_FATAL_FAILURE(close_cleanly());
  EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();
}

}  // namespace
