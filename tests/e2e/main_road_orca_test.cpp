// SPDX-License-Identifier: MIT
// The main road of the real program once more, with Debian's Orca listening: what a blind user
// hears at each step. The search box is announced with its name, the first result row with its
// title, channel and duration, the player window as it opens, and the list row again on return.
// Started with "Language" set to Spanish, the same road is heard in Spanish.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "e2e/orca_road.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::any_line_contains;
using vt::test::joined_lines;
using vt::test::MainRoad;

/// The first line spoken from `from` on that holds every one of `parts`, else "".
std::string line_with_all(const std::vector<std::string>& lines, std::size_t from,
                          const std::vector<std::string>& parts) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    bool all = true;
    for (const std::string& part : parts) all = all && lines[i].find(part) != std::string::npos;
    if (all) return lines[i];
  }
  return {};
}

class MainRoadOrca : public vt::test::OrcaRoadTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrcaRoadTest::SetUp());
    start_ = orca_->spoken().size();
    program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for_window(title_)) << session_->error() << "\n" << road_.error_log();
    ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  }

  /// Presses `keys` in the window titled `window` once Orca is quiet; the lines spoken before.
  std::size_t press_when_quiet(const std::string& window, const std::vector<std::string>& keys) {
    const std::size_t mark = orca_->wait_until_quiet().size();
    EXPECT_TRUE(session_->press(window, keys)) << session_->error();
    return mark;
  }

  /// Waits (bounded) for a line spoken from `mark` on that `accept` takes; that line or "".
  std::string heard(std::size_t mark, const std::function<bool(const std::string&)>& accept,
                    std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      const auto lines = orca_->spoken();
      for (std::size_t i = mark; i < lines.size(); ++i) {
        if (accept(lines[i])) return lines[i];
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
  }
  /// Waits (bounded) until every one of `parts` was spoken from `mark` on, each in a line of
  /// its own or together (Orca reads a row's cells one by one); the lines from `mark` on.
  std::vector<std::string> heard_parts(std::size_t mark, const std::vector<std::string>& parts) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<std::string> lines;
    for (;;) {
      const auto all = orca_->spoken();
      lines.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
      bool every = true;
      for (const std::string& part : parts) every = every && any_line_contains(lines, 0, part);
      if (every || std::chrono::steady_clock::now() >= deadline) return lines;
      std::this_thread::sleep_for(100ms);
    }
  }
  /// The same for a line holding every one of `parts`.
  std::string heard_with_all(std::size_t mark, const std::vector<std::string>& parts) {
    return heard(mark,
                 [&parts](const std::string& line) { return !line_with_all({line}, 0, parts).empty(); });
  }

  void close_cleanly() {
    press_when_quiet(title_, {"alt+F4"});
    const auto status = program_->wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, 0) << road_.error_log();
  }

  /// Ctrl+L, the query and Enter: the first row is read whole; Down reads the second.
  void search_and_hear_rows() {
    const auto& videos = MainRoad::videos();
    press_when_quiet(title_, {"ctrl+l"});
    std::vector<std::string> keys;
    for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
    keys.emplace_back("Return");
    std::size_t mark = press_when_quiet(title_, keys);
    const auto lines = heard_parts(mark, {videos[0].title, videos[0].channel, videos[0].duration});
    for (const std::string& part : {videos[0].title, videos[0].channel, videos[0].duration}) {
      ASSERT_TRUE(any_line_contains(lines, 0, part))
          << "the first row with its title, channel and duration: " << part << "\n"
          << joined_lines(orca_->spoken()) << road_.error_log();
    }
    mark = press_when_quiet(title_, {"Down"});
    const std::string line = heard_with_all(mark, {videos[1].title});
    ASSERT_FALSE(line.empty()) << joined_lines(orca_->spoken());
  }

  std::unique_ptr<vt::test::WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
  std::size_t start_ = 0;  ///< lines Orca spoke before the program started
};

TEST_F(MainRoadOrca, TheSearchBoxIsAnnouncedWithItsName) {
  EXPECT_FALSE(
      heard(start_, [](const std::string& l) { return l.find("Vellumtide is ready.") != std::string::npos; })
          .empty())
      << joined_lines(orca_->spoken());
  // The program starts in the search box; Tab leaves it and Ctrl+L comes back to it.
  press_when_quiet(title_, {"Tab"});
  const std::size_t mark = press_when_quiet(title_, {"ctrl+l"});
  const std::string line = heard(mark, [](const std::string& l) {
    return l.find("Search") != std::string::npos &&
           (l.find("entry") != std::string::npos || l.find("text") != std::string::npos ||
            l.find("edit") != std::string::npos);
  });
  EXPECT_FALSE(line.empty()) << joined_lines(orca_->spoken());
  close_cleanly();
}

TEST_F(MainRoadOrca, TheResultRowsAreReadWhole) {
  ASSERT_NO_FATAL_FAILURE(search_and_hear_rows());
  close_cleanly();
}

TEST_F(MainRoadOrca, ThePlayerAndTheReturnToTheRowAreAnnounced) {
  const auto& videos = MainRoad::videos();
  ASSERT_NO_FATAL_FAILURE(search_and_hear_rows());

  // Enter: the player window is announced as it opens.
  std::size_t mark = press_when_quiet(title_, {"Return"});
  std::string why;
  const std::string player_title = vt::test::wait_for_window_titled(*session_, videos[1].title, title_, &why);
  ASSERT_FALSE(player_title.empty()) << "no player window: " << why << "\n" << road_.error_log();
  std::string line = heard_with_all(mark, {"Playing " + videos[1].title});
  EXPECT_FALSE(line.empty()) << "playback started\n" << joined_lines(orca_->spoken());
  // Orca names the window once it has taken its activation, which may come after the status
  // line, so the announcement is waited for as every other line is.
  const std::string announced = heard(mark, [&](const std::string& l) {
    const bool names_window =
        l.find(player_title) != std::string::npos || l.find("Player") != std::string::npos;
    return names_window && l.find(videos[1].title) != std::string::npos &&
           l.find("Playing") == std::string::npos && l.find("Loading") == std::string::npos;
  });
  EXPECT_FALSE(announced.empty()) << "Orca announces the player window by its title\n"
                                  << joined_lines(orca_->spoken());
  // And what holds the keyboard there: the named video panel.
  EXPECT_FALSE(heard_with_all(mark, {"Video", "panel"}).empty()) << joined_lines(orca_->spoken());

  // Escape: the row it left is announced again.
  mark = press_when_quiet(player_title, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  line = heard_with_all(mark, {videos[1].title});
  EXPECT_FALSE(line.empty()) << "the list row on return\n" << joined_lines(orca_->spoken());
  EXPECT_FALSE(any_line_contains(orca_->spoken(), mark, videos[0].title)) << "not the first row";

  close_cleanly();
}

// The program ended by the system while it plays (killed: no close of its own runs). The next
// start asks whether to resume, and the question is heard whole, its text before its Yes
// button; only then does the program say it is ready, and Yes gives the player the keyboard.
TEST_F(MainRoadOrca, TheRecoveryQuestionAfterAKillWhilePlayingIsHeardBeforeItsYes) {
  const auto& video = MainRoad::videos()[1];
  ASSERT_NO_FATAL_FAILURE(search_and_hear_rows());
  std::size_t mark = press_when_quiet(title_, {"Return"});
  std::string why;
  std::string player = vt::test::wait_for_window_titled(*session_, video.title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window: " << why << "\n" << road_.error_log();
  ASSERT_FALSE(heard_with_all(mark, {"Playing " + video.title}).empty()) << joined_lines(orca_->spoken());
  session_.reset();
  ASSERT_EQ(::kill(program_->pid(), SIGKILL), 0);
  ASSERT_TRUE(program_->wait_for_exit(30s).has_value());

  mark = orca_->wait_until_quiet().size();
  program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
  session_ = std::make_unique<vt::test::AtspiSession>(*program_);
  ASSERT_TRUE(session_->ok()) << session_->error();
  const std::string question = vt::_("recovery_prompt_title");
  ASSERT_TRUE(session_->wait_for_window(question, 60s)) << session_->error() << "\n" << road_.error_log();
  // Orca reads the question as it opens: its text, then the button that has the focus.
  const std::string text =
      vt::test::first_sentence(vt::_("recovery_prompt_message", {{"title", video.title}}));
  const std::string yes =
      heard(mark, [](const std::string& l) { return l.find("Yes") != std::string::npos; });
  ASSERT_FALSE(yes.empty()) << joined_lines(orca_->spoken());
  const std::vector<std::string> lines = orca_->wait_until_quiet();
  const auto first = [&](const std::string& part) {
    for (std::size_t i = mark; i < lines.size(); ++i) {
      if (lines[i].find(part) != std::string::npos) return i;
    }
    return lines.size();
  };
  const std::string ready = "Vellumtide is ready.";
  EXPECT_LT(first(text), first("Yes")) << "the question's text before its Yes\n" << joined_lines(lines);
  EXPECT_EQ(first(ready), lines.size()) << "said while the question waits\n" << joined_lines(lines);

  // Yes, the default: the ready sentence comes now, and the player has the keyboard.
  mark = press_when_quiet(question, {"Return"});
  player = vt::test::wait_for_window_titled(*session_, video.title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window after the question: " << why << "\n" << road_.error_log();
  EXPECT_FALSE(heard(mark, [&](const std::string& l) { return l.find(ready) != std::string::npos; }).empty())
      << joined_lines(orca_->spoken());
  EXPECT_FALSE(heard_with_all(mark, {"Playing " + video.title}).empty()) << joined_lines(orca_->spoken());
  ASSERT_TRUE(session_->wait_until_active(player)) << session_->error();
  const auto focus =
      session_->wait_for_focus([](const vt::test::AccessibleNode& n) { return n.name == "Video"; });
  EXPECT_TRUE(focus.has_value() && focus->name == "Video")
      << (focus ? vt::test::describe(*focus) : "nothing focused") << "\n"
      << joined_lines(orca_->spoken());
  press_when_quiet(player, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  close_cleanly();
}

/// The same road with "Language" stored as Spanish before the program starts.
class MainRoadOrcaInSpanish : public MainRoadOrca {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spanish_.load_language("es"));
    vt::RegistryConfig stored("Vellumtide");
    ASSERT_TRUE(stored.Write("Language", "es"));
    stored.Flush();
    ASSERT_NO_FATAL_FAILURE(MainRoadOrca::SetUp());
  }
  vt::Translator spanish_{vt::Translator::default_layout()};
};

TEST_F(MainRoadOrcaInSpanish, TheSearchPageIsHeardInSpanish) {
  const std::string ready = spanish_.get("app_ready", {{"app_name", "Vellumtide"}});
  EXPECT_FALSE(
      heard(start_, [&](const std::string& l) { return l.find(ready) != std::string::npos; }).empty())
      << joined_lines(orca_->spoken());
  // The search box by its Spanish name, as Orca announces it on Ctrl+L.
  press_when_quiet(title_, {"Tab"});
  std::size_t mark = press_when_quiet(title_, {"ctrl+l"});
  const std::string name = spanish_.get("lbl_search_term");
  const std::string line = heard(mark, [&](const std::string& l) {
    return l.find(name) != std::string::npos &&
           (l.find("entry") != std::string::npos || l.find("text") != std::string::npos ||
            l.find("edit") != std::string::npos);
  });
  EXPECT_FALSE(line.empty()) << joined_lines(orca_->spoken());
  EXPECT_FALSE(any_line_contains(orca_->spoken(), start_, "Search results")) << joined_lines(orca_->spoken());

  // A search: said in Spanish, and the rows read whole.
  mark = orca_->spoken().size();
  ASSERT_NO_FATAL_FAILURE(search_and_hear_rows());
  const std::string searching =
      vt::test::as_spoken(spanish_.get("searching_for", {{"query", MainRoad::QUERY}}));
  EXPECT_FALSE(
      heard(mark, [&](const std::string& l) { return l.find(searching) != std::string::npos; }).empty())
      << joined_lines(orca_->spoken());
  close_cleanly();
}

}  // namespace
