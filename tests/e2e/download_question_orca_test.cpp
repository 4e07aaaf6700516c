// SPDX-License-Identifier: MIT
// What Debian's Orca says of the "already downloaded" question when another download finishes
// while Orca reads it: the question whole, its focused button included, and the finish. The
// speech server holds each line as long as a voice would take to say it, so the question's
// later lines still wait behind its title when the finish comes; the finishing download waits
// at a gate of the test's until Orca has begun the question. The real program on a desktop of
// its own, against the loopback fakes, with the tool folder's yt-dlp as the download stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"
#include "support/ytdlp_stand_in.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vt::test::joined_lines;
using vt::test::MainRoad;

/// How long the speech server takes over each line, as a voice would.
constexpr auto LINE_SPOKEN_IN = 1500ms;

class DownloadQuestionOrca : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(desktop_.ok()) << desktop_.error();
    orca_ = std::make_unique<vt::test::OrcaSession>(desktop_, speech_);
    ASSERT_TRUE(orca_->ok()) << orca_->error();
  }

  /// Whether a line from index `from` on holds `text` (waiting for it, bounded).
  bool heard(const std::string& text, std::size_t from, std::chrono::milliseconds timeout = 60s) {
    const std::string spoken = vt::test::as_spoken(text);
    return vt::test::any_line_contains(orca_->wait_for_speech(spoken, from, timeout), 0, spoken);
  }

  /// The index of the first line from `from` on that holds `text`, or npos.
  std::size_t line_of(const std::string& text, std::size_t from) const {
    const auto lines = orca_->spoken();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].find(vt::test::as_spoken(text)) != std::string::npos) return i;
    }
    return std::string::npos;
  }

  std::string spoken_text() const { return joined_lines(orca_->spoken()) + road_.error_log(); }

  MainRoad road_;
  vt::test::TestDesktop desktop_;
  vt::test::SpeechdSandbox speech_{LINE_SPOKEN_IN};
  std::unique_ptr<vt::test::OrcaSession> orca_;
};

TEST_F(DownloadQuestionOrca, TheQuestionsFocusedButtonIsHeardWhenADownloadFinishesAsItIsRead) {
  const vt::test::RoadVideo& first = MainRoad::videos()[0];
  // The first row's title is a file of the download folder already: its download asks.
  const fs::path folder = road_.app().home() / "Downloads" / "Vellumtide";
  fs::create_directories(folder);
  std::ofstream(folder / (first.title + ".mp4")) << "downloaded before";
  // The tool folder's yt-dlp waits, when it downloads, until the gate is there.
  const fs::path gate = road_.app().root() / "finish-the-download";
  vt::test::YtdlpStandIn stand_in(road_.app().root() / "stand-in" / "yt-dlp");
  {
    std::ofstream wrapper(road_.ytdlp_path(), std::ios::trunc);
    wrapper << "#!/bin/sh\n"
               "for arg in \"$@\"; do\n"
               "  if [ \"$arg\" = -o ]; then\n"
               "    while [ ! -e '"
            << gate.string()
            << "' ]; do sleep 0.02; done\n"
               "    break\n"
               "  fi\n"
               "done\n"
               "exec '"
            << stand_in.path().string() << "' \"$@\"\n";
  }
  fs::permissions(road_.ytdlp_path(), fs::perms::owner_all);

  const std::string title = MainRoad::main_title();
  vt::test::WindowProgram program(desktop_, MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(title, 60s)) << session.error() << road_.error_log();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();
  ASSERT_TRUE(heard(vt::test::READY, 0)) << spoken_text();

  // The search's rows, the first focused; Ctrl+D on the second queues a download that waits at
  // the gate, and Ctrl+D on the first asks the question.
  std::vector<std::string> keys{"ctrl+l"};
  for (const std::string& key : vt::test::keys_for(MainRoad::QUERY)) keys.push_back(key);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  const std::string results = vt::_("accessible_search_results");
  ASSERT_TRUE(
      vt::test::search_rows_listed(vt::test::wait_for_table(session, results, vt::test::search_rows_listed)))
      << road_.error_log();
  ASSERT_TRUE(session.press(title, {"Down"})) << session.error();
  ASSERT_EQ(vt::test::wait_for_table(session, results,
                                     [](const vt::Record& t) { return t.value("focused_row", -1) == 1; })
                .value("focused_row", -1),
            1);
  std::size_t mark = orca_->spoken().size();
  ASSERT_TRUE(session.press(title, {"ctrl+d"})) << session.error();
  ASSERT_TRUE(heard(vt::_("dl_added_queue", {{"title", MainRoad::videos()[1].title}}), mark))
      << spoken_text();
  ASSERT_TRUE(session.press(title, {"Up"})) << session.error();
  ASSERT_EQ(vt::test::wait_for_table(session, results,
                                     [](const vt::Record& t) { return t.value("focused_row", -1) == 0; })
                .value("focused_row", -1),
            0);
  (void)orca_->wait_until_quiet(LINE_SPOKEN_IN + 1s, 60s);
  mark = orca_->spoken().size();
  ASSERT_TRUE(session.press(title, {"ctrl+d"})) << session.error();
  const std::string question = vt::_("dl_duplicate_confirm_title");
  ASSERT_TRUE(session.wait_for_window(question, 30s)) << session.error() << road_.error_log();

  // Orca begins the question: its title is said, the rest waits behind it. Now the other
  // download finishes.
  ASSERT_TRUE(heard(question, mark)) << spoken_text();
  std::ofstream(gate) << "go";
  const std::string finished = vt::_("dl_complete_title", {{"title", MainRoad::videos()[1].title}});
  ASSERT_TRUE(heard(finished, mark)) << spoken_text();
  const auto lines = orca_->wait_until_quiet(LINE_SPOKEN_IN + 1s, 60s);
  // The question whole: its text and the button that has the focus, No.
  const std::size_t asked = line_of(question, mark);
  EXPECT_TRUE(vt::test::any_line_contains(lines, asked,
                                          vt::test::first_sentence(vt::_("dl_duplicate_confirm_message"))))
      << joined_lines(lines);
  EXPECT_TRUE(vt::test::any_line_contains(lines, asked, "No push button"))
      << "the focused button was not heard\n"
      << joined_lines(lines);
  EXPECT_EQ(vt::test::lines_containing(lines, mark, finished), 1u) << joined_lines(lines);

  // No, the default: nothing is downloaded twice; the program ends cleanly.
  ASSERT_TRUE(session.press(question, {"Return"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();
  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
}

}  // namespace
