// SPDX-License-Identifier: MIT
// What Debian's Orca says where the program used to be silent: a message box's text as it
// opens (the sign-in-required box's title once), the status bar on Orca's "read status bar" command, the
// first-run download step by step (and a failed checksum as a failure), a slow search heard as still running
// and stopped with Escape, and the results-per-page count heard once a key. The real program on a desktop of
// its own, against the loopback fakes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/strings.h"
#include "core/translations.h"
#include "e2e/main_road.h"
#include "e2e/orca_road.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

namespace {

using namespace std::chrono_literals;
using vt::test::joined_lines;
using vt::test::MainRoad;

/// A tool that answers --version like yt-dlp does.
std::string tool_script(const std::string& version) { return "#!/bin/sh\necho " + version + "\n"; }

/// A Deno release archive: a zip holding the executable "deno".
std::string deno_archive(const std::filesystem::path& folder) {
  const auto zip = folder / "deno.zip";
  const std::string command =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
      "z.writestr('deno', '#!/bin/sh\\\\necho deno 2.1.4\\\\n'); z.close()\" '" +
      zip.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return vt::test::read_file(zip);
}

class A11yOrca : public vt::test::OrcaRoadTest {
 protected:
  /// Starts the program and waits for a window titled `title` to become active.
  void start(const std::string& title) {
    mark_ = orca_->spoken().size();
    program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for_window(title, 60s)) << session_->error() << "\n" << road_.error_log();
    ASSERT_TRUE(session_->wait_until_active(title)) << session_->error();
  }

  /// Presses `keys` in `window` once Orca is quiet; the number of lines spoken before.
  std::size_t press_when_quiet(const std::string& window, const std::vector<std::string>& keys) {
    const std::size_t mark = orca_->wait_until_quiet().size();
    EXPECT_TRUE(session_->press(window, keys)) << session_->error();
    return mark;
  }

  /// `text` as Orca hands it to the speech server: it writes an ellipsis as three full stops.
  static std::string as_spoken(std::string text) {
    const std::string ellipsis = "\u2026";
    for (std::size_t at = text.find(ellipsis); at != std::string::npos; at = text.find(ellipsis, at))
      text.replace(at, ellipsis.size(), "...");
    return text;
  }

  /// Whether `text` was spoken after the first `from` lines (waiting for it, bounded).
  bool heard(const std::string& text, std::size_t from, std::chrono::milliseconds timeout = 30s) {
    const std::string spoken = as_spoken(text);
    return vt::test::any_line_contains(orca_->wait_for_speech(spoken, from, timeout), 0, spoken);
  }

  /// The index of the first line after `from` that holds `text`, or npos.
  std::size_t line_of(const std::string& text, std::size_t from) const {
    const auto lines = orca_->spoken();
    const std::string spoken = as_spoken(text);
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].find(spoken) != std::string::npos) return i;
    }
    return std::string::npos;
  }

  std::string spoken_text() const { return joined_lines(orca_->spoken()) + road_.error_log(); }

  void close_main_window() {
    press_when_quiet(title_, {"alt+F4"});
    const auto status = program_->wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, 0) << road_.error_log();
  }

  std::unique_ptr<vt::test::WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
  std::size_t mark_ = 0;
};

TEST_F(A11yOrca, AMessageBoxIsHeardWholeAsItOpens) {
  ASSERT_NO_FATAL_FAILURE(start(title_));
  // Enter in the empty search box: the message box says why nothing happens.
  const std::size_t mark = press_when_quiet(title_, {"ctrl+l", "Return"});
  const std::string message = vt::_("search_empty_msg");
  EXPECT_TRUE(heard(message, mark)) << spoken_text();
  ASSERT_TRUE(session_->wait_for_window(vt::_("btn_search"))) << session_->error();
  press_when_quiet(vt::_("btn_search"), {"Return"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(close_main_window());
}

// A search signed out shows the box that says to sign in, and Orca reads it whole as it opens:
// its title, the sentence the program used to speak as well, is heard once.
TEST_F(A11yOrca, TheSignInRequiredBoxIsHeardOnce) {
  ASSERT_TRUE(road_.sign_out_with_own_client());
  ASSERT_NO_FATAL_FAILURE(start(title_));
  ASSERT_TRUE(vt::test::wait_for_signed_out_status(*session_)) << vt::test::describe(session_->tree(title_));
  std::vector<std::string> keys = {"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  const std::size_t mark = press_when_quiet(title_, keys);
  const std::string box = vt::_("login_required");
  ASSERT_TRUE(session_->wait_for_window(box, 30s)) << session_->error();
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("login_required_msg")), mark)) << spoken_text();
  const auto lines = orca_->wait_until_quiet();
  EXPECT_EQ(vt::test::lines_containing(lines, mark, as_spoken(box)), 1u) << spoken_text();
  press_when_quiet(box, {"Return"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(close_main_window());
}

TEST_F(A11yOrca, ReadStatusBarHearsTheSignInState) {
  ASSERT_NO_FATAL_FAILURE(start(title_));
  // The stored sign-in is opened shortly after start; the status bar then says so.
  const std::string signed_in = vt::_("status_logged_in");
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    for (const vt::test::AccessibleNode& node : session_->tree(title_)) {
      shown = shown || (node.role == "label" && node.name == signed_in);
    }
    if (!shown) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(shown) << vt::test::describe(session_->tree(title_)) << road_.error_log();
  // Orca's command: Orca key (Insert) and KP_Enter, twice.
  std::size_t mark = 0;
  bool answered = false;
  for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
    mark = press_when_quiet(title_, {"Insert+KP_Enter", "Insert+KP_Enter"});
    answered = heard(signed_in, mark, 10s);
  }
  EXPECT_TRUE(answered) << spoken_text();
  EXPECT_EQ(line_of("Status bar not found", mark), std::string::npos) << spoken_text();
  EXPECT_TRUE(heard(vt::_("status_queue", {{"count", 0}}), mark, 5s)) << spoken_text();
  ASSERT_NO_FATAL_FAILURE(close_main_window());
}

// The results-per-page count changed with the arrow keys is heard as Orca reads the control:
// the number, once a key from the second on, without "Text unselected" and without the program
// saying it again as "<n> results per page".
TEST_F(A11yOrca, TheResultsPerPageCountIsHeardOnceAKey) {
  ASSERT_NO_FATAL_FAILURE(start(title_));
  press_when_quiet(title_, {"alt+7"});
  std::string key;
  for (int i = 0; i < 100 && key.empty(); ++i) {
    key = vt::test::announced_alt_key(session_->tree(title_), "spin button",
                                      vt::_("settings_results_per_page"));
    if (key.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(key.empty()) << vt::test::describe(session_->tree(title_));
  press_when_quiet(title_, {key});
  // Each key's number is heard once: the first key after the focus came too, which used to be
  // heard twice ("26" "26").
  const std::size_t first = press_when_quiet(title_, {"Up"});
  EXPECT_TRUE(heard("26", first)) << spoken_text();
  const auto after_first = orca_->wait_until_quiet();
  std::vector<std::string> first_lines;
  for (std::size_t i = first; i < after_first.size(); ++i)
    first_lines.emplace_back(vt::trim_ascii(after_first[i]));
  EXPECT_EQ(first_lines, std::vector<std::string>{"26"}) << spoken_text();
  const std::size_t second = press_when_quiet(title_, {"Up"});
  EXPECT_TRUE(heard("27", second)) << spoken_text();
  const auto lines = orca_->wait_until_quiet();
  std::vector<std::string> after_second;
  for (std::size_t i = second; i < lines.size(); ++i) after_second.emplace_back(vt::trim_ascii(lines[i]));
  EXPECT_EQ(after_second, std::vector<std::string>{"27"}) << spoken_text();
  for (std::size_t i = first; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find("results per page"), std::string::npos) << spoken_text();
    EXPECT_EQ(lines[i].find("unselected"), std::string::npos) << spoken_text();
  }
  ASSERT_NO_FATAL_FAILURE(close_main_window());
}

TEST_F(A11yOrca, ASlowSearchIsHeardRunningAndEscapeStopsIt) {
  road_.api().hold("search");
  ASSERT_NO_FATAL_FAILURE(start(title_));
  std::vector<std::string> keys = {"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  const std::size_t mark = press_when_quiet(title_, keys);
  EXPECT_TRUE(heard(vt::_("searching_for", {{"query", MainRoad::QUERY}}), mark)) << spoken_text();
  // The focus is on the search's Cancel button, and the wait is told at a steady pace.
  EXPECT_TRUE(heard(vt::_("btn_cancel_search"), mark)) << spoken_text();
  const std::string still = vt::_("still_searching");
  ASSERT_TRUE(heard(still, mark, 20s)) << spoken_text();
  const std::size_t first = line_of(still, mark);
  ASSERT_TRUE(heard(still, first + 1, 20s)) << "said again\n" << spoken_text();

  const std::size_t escape = press_when_quiet(title_, {"Escape"});
  EXPECT_TRUE(heard(vt::_("search_cancelled"), escape)) << spoken_text();
  // The answer comes late and is dropped: no row is read.
  road_.api().release();
  std::this_thread::sleep_for(2s);
  for (const auto& video : MainRoad::videos()) {
    EXPECT_EQ(line_of(video.title, escape), std::string::npos) << spoken_text();
  }
  ASSERT_NO_FATAL_FAILURE(close_main_window());
}

class A11yOrcaFirstRun : public A11yOrca {
 protected:
  void SetUp() override {
    A11yOrca::SetUp();
    road_.remove_tools();
  }
  const std::string dialog_ = vt::_("dlg_components_title");
  vt::test::TempDir dir_{"vt-first-run"};
};

TEST_F(A11yOrcaFirstRun, TheDownloadIsHeardStartingAndTheRestartQuestionAsItOpens) {
  const std::string archive = deno_archive(dir_.path());
  ASSERT_FALSE(archive.empty()) << "python3 could not make the archive";
  road_.releases().publish_github_release("yt-dlp/yt-dlp", "2025.01.15", "yt-dlp_linux",
                                          tool_script("2025.01.15"));
  road_.releases().publish_deno_release("v2.1.4", "deno-x86_64-unknown-linux-gnu.zip", archive);
  ASSERT_NO_FATAL_FAILURE(start(dialog_));
  // The first step is heard. On loopback the later steps follow within moments, while Orca
  // reads the dialog that has just opened, and Orca's own reading cuts them off; the check
  // after the bytes and a failure are heard in the checksum walk below, where nothing cuts them.
  std::size_t at = mark_;
  const std::string first_step = vt::_("dlg_components_downloading_spoken", {{"name", "yt-dlp"}});
  ASSERT_TRUE(heard(first_step, at)) << spoken_text();
  at = line_of(first_step, at) + 1;
  // The restart question is an alert: its text is read as it opens. No ends the program.
  const std::string question = vt::_("dlg_components_restart_title");
  ASSERT_TRUE(session_->wait_for_window(question, 30s)) << session_->error();
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("dlg_components_restart_prompt")), at)) << spoken_text();
  press_when_quiet(question, {"Escape"});
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(road_.app().app_data_dir()) / "yt-dlp" / "deno"));
}

TEST_F(A11yOrcaFirstRun, AFailedChecksumIsHeardAsAFailureInFull) {
  road_.releases().publish_github_release("yt-dlp/yt-dlp", "2025.01.15", "yt-dlp_linux",
                                          tool_script("2025.01.15"));
  // Checksums that name the asset with another digest.
  const std::string sums = vt::test::FakeReleaseSite::sha256_hex("not the tool") + "  yt-dlp_linux\n";
  for (const char* folder :
       {"/yt-dlp/yt-dlp/releases/download/2025.01.15/", "/yt-dlp/yt-dlp/releases/latest/download/"})
    road_.releases().serve(std::string(folder) + "SHA2-256SUMS", sums, "text/plain");
  ASSERT_NO_FATAL_FAILURE(start(dialog_));
  ASSERT_TRUE(heard(vt::_("dlg_components_checking", {{"name", "yt-dlp"}}), mark_)) << spoken_text();
  // The whole reason is heard, though the status line shows its first 50 characters.
  const std::string reason = vt::_("component_failure_checksum");
  const std::string failed = vt::_("dlg_components_failed", {{"message", ""}});
  ASSERT_TRUE(heard(reason, mark_)) << spoken_text();
  EXPECT_NE(line_of(failed, mark_), std::string::npos) << spoken_text();
  EXPECT_EQ(line_of(vt::_("dlg_components_downloading_spoken", {{"name", "Deno"}}), mark_),
            std::string::npos);
  EXPECT_EQ(line_of(vt::_("dlg_components_complete"), mark_), std::string::npos);

  // Close: the "Components required" box is read as it opens, then the program ends.
  const std::size_t close = press_when_quiet(dialog_, {"Escape"});
  const std::string required = vt::_("dlg_components_required_title");
  ASSERT_TRUE(session_->wait_for_window(required, 30s)) << session_->error();
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("dlg_components_required")), close)) << spoken_text();
  press_when_quiet(required, {"Return"});
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_NE(*status, 0);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(road_.app().app_data_dir()) / "yt-dlp" / "yt-dlp"));
}

}  // namespace
