// SPDX-License-Identifier: MIT
// A logout, a `kill` or a service stop (SIGTERM, SIGINT, SIGHUP) and the end of the display, met
// by the real program while it plays: a volume key has just handed the new volume to the settings
// writer, whose rewrite waits for the settings store's lock, and the player's position waits
// for the database's write lock (e2e/held_writes.h: both held as another process holds them).
// The program ends as a quit ends it: once both are let go, the volume and the position are
// stored and the database is closed cleanly, and it ends by the signal it was sent (the display's
// end: with its own status). The two signals the commonest ends send at once (a session's end:
// SIGTERM and SIGHUP; a closing terminal: two SIGHUPs) are one request; only a second Ctrl+C
// well after the first ends it at once. With the database's syncs held as a disk that does not
// answer, every road stores the position the player stood at when the end came, however long
// the database takes within the shutdown's time limit, and a database that never answers ends
// the program at that limit.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/translations.h"
#include "e2e/held_writes.h"
#include "e2e/spoken_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/test_desktop.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::MainRoad;
using vt::test::WindowProgram;

/// The status the program ends with when its display has gone, its data stored.
constexpr int DISPLAY_LOST_STATUS = 4;
/// How long after the first a second Ctrl+C is a person asking again, not the same press passed
/// on twice.
constexpr auto DELIBERATE_REPEAT = 1s;

class OutsideShutdownWalk : public vt::test::SpokenRoadTest {
 protected:
  void SetUp() override {
    SpokenRoadTest::SetUp();
    ASSERT_TRUE(desktop_.ok()) << desktop_.error();
    program_ = std::make_unique<WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
  }

  [[nodiscard]] std::filesystem::path database() const {
    return road_.app().app_data_dir() / std::string(vt::config::APP_DB_FILE);
  }
  [[nodiscard]] static std::int64_t stored_volume() {
    return vt::RegistryConfig(vt::config::APP_NAME).ReadInt("PlayerVolume", -1);
  }

  /// Plays the first result and raises the volume with the settings store held, so that the
  /// key's rewrite waits.
  void play_and_raise_the_volume_held() {
    ASSERT_TRUE(open_ready(*session_));
    player_title_ = play_first(*session_);
    ASSERT_FALSE(player_title_.empty());
    // The player's volume: the stored one, or its default.
    volume_before_ = vt::RegistryConfig(vt::config::APP_NAME).ReadInt("PlayerVolume", 70);
    settings_ = std::make_unique<vt::test::HeldSettingsStore>();
    ASSERT_TRUE(settings_->ok()) << settings_->error();
    ASSERT_TRUE(session_->press(player_title_, {"Up"})) << session_->error();
    ASSERT_TRUE(settings_->wait_for_writer(program_->pid(), 30s))
        << "the volume key's rewrite never reached the settings store\n"
        << road_.error_log();
  }

  /// Holds the database until the player's next write of its position waits for it.
  void hold_the_database() {
    database_ = std::make_unique<vt::test::HeldDatabase>(database());
    ASSERT_TRUE(database_->ok()) << database_->error();
    position_before_ = database_->position_of(video_id());
    // The player stores its position every few seconds as it plays.
    ASSERT_TRUE(database_->wait_for_writer(program_->pid(), 30s))
        << "the player's position never reached the database's writer\n"
        << road_.error_log();
  }

  /// Lets both writes go on.
  void release_writes() {
    if (database_) database_->release();
    if (settings_) settings_->release();
  }

  /// The held volume and position stored, and the database closed as a finished program leaves
  /// it.
  void expect_everything_stored() {
    EXPECT_EQ(stored_volume(), volume_before_ + 5) << road_.error_log();
    EXPECT_GT(vt::test::stored_position(database(), video_id()).value_or(-1), position_before_.value_or(-1))
        << "the player's position waiting for the database was not stored\n"
        << road_.error_log();
    EXPECT_EQ(vt::test::database_left_unclean(database()), "");
  }

  /// Sends `signal` and lets the held writes go at once: a program that the signal ends where it
  /// stands has ended by the time kill() returns, and loses them. The status it ended with.
  std::optional<int> signal_and_release(int signal) {
    send(signal);
    release_writes();
    return ended(60s);
  }

  [[nodiscard]] static std::string video_id() { return MainRoad::videos()[0].id; }

  /// The status the program ended with, waiting up to `timeout`; none while it runs. Kept, as
  /// the program is reaped once.
  std::optional<int> ended(std::chrono::milliseconds timeout) {
    if (!status_) status_ = program_->wait_for_exit(timeout);
    return status_;
  }
  /// Sends `signal` to the program, which must still run (a reaped program has no process id,
  /// and kill() of -1 reaches every process the test may signal).
  void send(int signal) {
    ASSERT_FALSE(status_) << "the program has ended already";
    ASSERT_GT(program_->pid(), 0);
    ASSERT_EQ(::kill(program_->pid(), signal), 0);
  }
  /// Waits until the error log holds `text` or the program has ended (bounded); true when the
  /// log holds it.
  bool wait_logged(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      if (road_.error_log().find(text) != std::string::npos) return true;
      if (ended(50ms) || std::chrono::steady_clock::now() >= deadline)
        return road_.error_log().find(text) != std::string::npos;
    }
  }

  vt::test::TestDesktop desktop_;
  std::unique_ptr<WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  std::unique_ptr<vt::test::HeldSettingsStore> settings_;
  std::unique_ptr<vt::test::HeldDatabase> database_;
  std::string player_title_;
  std::int64_t volume_before_ = 0;
  std::optional<std::int64_t> position_before_;
  std::optional<int> status_;
};

class SignalShutdownWalk : public OutsideShutdownWalk, public ::testing::WithParamInterface<int> {};

TEST_P(SignalShutdownWalk, StoresTheHeldSettingAndWritesClosesTheDatabaseAndEndsByTheSignal) {
  const int signal = GetParam();
  play_and_raise_the_volume_held();
  if (HasFatalFailure()) return;
  hold_the_database();
  if (HasFatalFailure()) return;
  const auto status = signal_and_release(signal);
  ASSERT_TRUE(status) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 128 + signal) << road_.error_log();
  expect_everything_stored();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalShutdownWalk, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// A dialog's loop runs under the code that opened it, whose windows must stay: the data alone is
// stored, and the program ends by the signal all the same.
TEST_F(OutsideShutdownWalk, ASignalInADialogStoresTheHeldSettingAndWritesAndEndsByTheSignal) {
  play_and_raise_the_volume_held();
  if (HasFatalFailure()) return;
  // B: the label prompt of a new bookmark, a modal dialog over the player, which plays on.
  ASSERT_TRUE(session_->press(player_title_, {"b"})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(vt::_("bookmark_add_title"))) << session_->error();
  hold_the_database();
  if (HasFatalFailure()) return;
  const auto status = signal_and_release(SIGTERM);
  ASSERT_TRUE(status) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 128 + SIGTERM) << road_.error_log();
  expect_everything_stored();
}

TEST_F(OutsideShutdownWalk, TheDisplaysEndStoresTheHeldSettingAndWritesAndClosesTheDatabase) {
  play_and_raise_the_volume_held();
  if (HasFatalFailure()) return;
  hold_the_database();
  if (HasFatalFailure()) return;
  desktop_.end_display();
  // Let go only once the program has met the loss: a program that ends where it meets it must
  // not have the writes finish meanwhile.
  const std::string loss = "The connection to the display was lost";
  const auto met = [&] { return road_.error_log().find(loss) != std::string::npos; };
  std::optional<int> status;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!met() && !(status = ended(100ms)) && std::chrono::steady_clock::now() < deadline) {
  }
  release_writes();
  if (!status) status = ended(60s);
  ASSERT_TRUE(status) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, DISPLAY_LOST_STATUS) << road_.error_log();
  expect_everything_stored();
}

// A session's end (SIGTERM and at once SIGHUP) and a closing terminal (two SIGHUPs) send their two
// signals within a millisecond: one request, whose shutdown stores what a quit stores.
struct SignalPair {
  const char* name;
  int first;
  int second;
};

void PrintTo(const SignalPair& pair, std::ostream* out) { *out << pair.name; }

class SignalPairWalk : public OutsideShutdownWalk, public ::testing::WithParamInterface<SignalPair> {};

TEST_P(SignalPairWalk, TwoSignalsAtOnceAreOneRequestThatStoresWhatAQuitStores) {
  const SignalPair pair = GetParam();
  play_and_raise_the_volume_held();
  if (HasFatalFailure()) return;
  hold_the_database();
  if (HasFatalFailure()) return;
  send(pair.first);
  send(pair.second);
  release_writes();
  const auto status = ended(60s);
  ASSERT_TRUE(status) << "the program did not end\n" << road_.error_log();
  // Ended by one of the two, once its data was stored.
  EXPECT_TRUE(*status == 128 + pair.first || *status == 128 + pair.second) << "status " << *status << "\n"
                                                                           << road_.error_log();
  expect_everything_stored();
}

INSTANTIATE_TEST_SUITE_P(Ends, SignalPairWalk,
                         ::testing::Values(SignalPair{"SessionEnd", SIGTERM, SIGHUP},
                                           SignalPair{"ClosedTerminal", SIGHUP, SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalPair>& info) {
                           return std::string(info.param.name);
                         });

// A user who presses Ctrl+C again once the first has plainly not ended the program asks for the
// end at once: the held rewrite is never made.
TEST_F(OutsideShutdownWalk, ASecondCtrlCWellAfterTheFirstEndsTheProgramAtOnce) {
  play_and_raise_the_volume_held();
  if (HasFatalFailure()) return;
  send(SIGINT);
  // Taken: the program says so once it has read it, and the shutdown it started waits for the
  // settings store, which stays held.
  const std::string taken = "The program received SIGINT; it shuts down as a quit does.";
  ASSERT_TRUE(wait_logged(taken)) << road_.error_log();
  // Well after the first, as a person presses again (the read above came after its delivery).
  std::this_thread::sleep_for(DELIBERATE_REPEAT);
  ASSERT_FALSE(ended(0ms)) << "the first signal ended the program";
  send(SIGINT);
  const auto status = ended(60s);
  ASSERT_TRUE(status) << "the second Ctrl+C did not end the program\n" << road_.error_log();
  // Ended by the signal while the shutdown still waited: not by the shutdown's time limit, which
  // ends with a status of its own, and with the held rewrite never made.
  EXPECT_EQ(*status, 128 + SIGINT) << road_.error_log();
  EXPECT_NE(stored_volume(), volume_before_ + 5);
}

// The database's syncs held, as on a disk that does not answer: the position the end stores is
// the one the player stood at when it came, paused there after a jump, so that no position the
// player stores as it plays can pass for it.

/// The status the program ends with when its shutdown outlasted its time limit.
constexpr int SHUTDOWN_TIMED_OUT_STATUS = 3;
/// Longer than a drain of the database's queue bounded short of the shutdown's time limit.
constexpr auto HELD_PAST_A_SHORT_DRAIN = 3s;

class HeldSyncsWalk : public OutsideShutdownWalk {
 protected:
  /// The position the player's status names (S), asked until it is not `other`; none when it
  /// never named one.
  std::optional<std::int64_t> status_position(std::optional<std::int64_t> other = std::nullopt) {
    const std::regex position("Position ([0-9]+):([0-9]{2})");
    // A jump is made on libmpv's thread: the status is asked again until it names the new place.
    for (int attempt = 0; attempt < 50; ++attempt) {
      const std::size_t asked = speech_.spoken().size();
      if (!session_->press(player_title_, {"s"})) return std::nullopt;
      const auto lines = wait_spoken("Position", asked);
      for (std::size_t i = asked; i < lines.size(); ++i) {
        std::smatch found;
        if (!std::regex_search(lines[i], found, position)) continue;
        const std::int64_t seconds = std::stoll(found[1]) * 60 + std::stoll(found[2]);
        if (seconds != other) return seconds;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  /// In the player: pauses, jumps to 60 % (libmpv's seek lands on the key frame before it) and
  /// reads the position the status names: while it is paused the player stores no position as
  /// it plays. 0 when it was not read.
  std::int64_t pause_at_a_jump() {
    const std::size_t before = speech_.spoken().size();
    EXPECT_TRUE(session_->press(player_title_, {"space"})) << session_->error();
    EXPECT_TRUE(vt::test::any_line_contains(wait_spoken(vt::_("player_paused"), before), before,
                                            vt::_("player_paused")));
    const auto paused_at = status_position();
    EXPECT_TRUE(session_->press(player_title_, {"6"})) << session_->error();
    if (const auto jumped = paused_at ? status_position(paused_at) : std::nullopt) return *jumped;
    std::string heard;
    const auto lines = speech_.spoken();
    for (std::size_t i = before; i < lines.size(); ++i) heard += lines[i] + "\n";
    ADD_FAILURE() << "the status never named the jump's position; heard:\n" << heard << road_.error_log();
    return 0;
  }

  /// Opens the main window, plays the first result and pauses it at a jump (pause_at_a_jump):
  /// the position it stands at.
  void play_paused_at_a_jump(std::int64_t& position) {
    ASSERT_TRUE(syncs_.ok()) << syncs_.error();
    ASSERT_TRUE(open_ready(*session_));
    player_title_ = play_first(*session_);
    ASSERT_FALSE(player_title_.empty());
    position = pause_at_a_jump();
    ASSERT_GT(position, 0);
  }

  /// With the player paused at a jump and the syncs held, `open_dialog` opens a dialog, in which
  /// SIGTERM comes; the end stores the position the player stood at (`in_snapshot`: in the
  /// snapshot to resume too).
  void signal_inside_a_dialog(const std::function<void()>& open_dialog, bool in_snapshot) {
    std::int64_t position = 0;
    ASSERT_NO_FATAL_FAILURE(play_paused_at_a_jump(position));
    ASSERT_TRUE(syncs_.hold()) << syncs_.error();
    ASSERT_NO_FATAL_FAILURE(open_dialog());
    send(SIGTERM);
    const auto status = hold_past_a_short_drain_then_release("The program received SIGTERM inside a dialog");
    expect_ended_with_position_stored(status, 128 + SIGTERM, position, in_snapshot);
  }

  /// Holds the syncs for HELD_PAST_A_SHORT_DRAIN once the program has logged `met` and its writer
  /// waits in a sync, then lets them go; the status it ended with.
  std::optional<int> hold_past_a_short_drain_then_release(const std::string& met) {
    EXPECT_TRUE(wait_logged(met)) << road_.error_log();
    EXPECT_TRUE(syncs_.wait_for_writer(program_->pid(), 30s))
        << "the position's write never reached the disk\n"
        << road_.error_log();
    const auto until = std::chrono::steady_clock::now() + HELD_PAST_A_SHORT_DRAIN;
    while (!ended(100ms) && std::chrono::steady_clock::now() < until) {
    }
    syncs_.release();
    return ended(60s);
  }

  /// The program ended with `expected`; the position stored in the playback history, and with
  /// `in_snapshot` in the snapshot the next start offers to resume, is `position`; the database
  /// is closed cleanly.
  void expect_ended_with_position_stored(const std::optional<int>& status, int expected,
                                         std::int64_t position, bool in_snapshot) {
    ASSERT_TRUE(status) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, expected) << road_.error_log();
    EXPECT_EQ(vt::test::stored_position(database(), video_id()), position)
        << "not the position the player stood at when the end came\n"
        << road_.error_log();
    EXPECT_EQ(vt::test::database_left_unclean(database()), "");
    if (!in_snapshot) return;
    vt::persistence::DataManager data;
    const auto row = data.get_recovery_state();
    ASSERT_TRUE(row) << "no snapshot to resume from";
    const vt::Record& current = row->at("payload").at("current");
    EXPECT_EQ(current.value("id", ""), video_id());
    EXPECT_EQ(current.value("position", std::int64_t{-1}), position) << "the next start resumes elsewhere";
    (void)data.shutdown();
  }

  vt::test::HeldDatabaseSyncs syncs_{database(), road_.app().root()};
};

TEST_F(HeldSyncsWalk, ASignalWithTheBookmarkPromptOverThePlayerStoresThePositionAtTheEnd) {
  signal_inside_a_dialog(
      [this] {
        // B: the label prompt of a new bookmark, a modal dialog over the player.
        ASSERT_TRUE(session_->press(player_title_, {"b"})) << session_->error();
        ASSERT_TRUE(session_->wait_until_active(vt::_("bookmark_add_title"))) << session_->error();
      },
      true);
}

TEST_F(HeldSyncsWalk, ASignalWithAQuestionOpenAfterThePlayerClosedStoresThePositionItClosedAt) {
  signal_inside_a_dialog(
      [this] {
        // Escape: the player stores where it stood as it closes, and the write waits for the disk.
        ASSERT_TRUE(session_->press(player_title_, {"Escape"})) << session_->error();
        ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
        ASSERT_TRUE(syncs_.wait_for_writer(program_->pid(), 30s)) << road_.error_log();
        // The History page's Clear button asks first.
        ASSERT_TRUE(session_->press(title_, {"alt+3"})) << session_->error();
        ASSERT_TRUE(session_->wait_for_page(title_, 3)) << session_->error();
        std::string clear;
        for (int i = 0; i < 100 && clear.empty(); ++i) {
          clear = vt::test::announced_alt_key(session_->tree(title_), "push button",
                                              vt::_("hist_clear_search_button"));
          if (clear.empty()) std::this_thread::sleep_for(50ms);
        }
        ASSERT_FALSE(clear.empty()) << vt::test::describe(session_->tree(title_));
        ASSERT_TRUE(session_->press(title_, {clear})) << session_->error();
        ASSERT_TRUE(session_->wait_for_window(vt::_("hist_clear_title"))) << session_->error();
      },
      // The player closed by Escape cleared its snapshot, as it does: nothing is offered.
      false);
}

TEST_F(HeldSyncsWalk, TheDisplaysEndStoresThePositionAtTheEnd) {
  std::int64_t position = 0;
  ASSERT_NO_FATAL_FAILURE(play_paused_at_a_jump(position));
  ASSERT_TRUE(syncs_.hold()) << syncs_.error();
  desktop_.end_display();
  const auto status = hold_past_a_short_drain_then_release("The connection to the display was lost");
  expect_ended_with_position_stored(status, DISPLAY_LOST_STATUS, position, true);
}

// A database that never answers holds the program no longer than the shutdown's time limit: the
// last drain of its queue, after the main window has gone, is inside the limit too.
TEST_F(HeldSyncsWalk, ADatabaseThatNeverAnswersEndsTheProgramAtTheShutdownsTimeLimit) {
  ASSERT_TRUE(syncs_.ok()) << syncs_.error();
  ASSERT_TRUE(open_ready(*session_));
  player_title_ = play_first(*session_);
  ASSERT_FALSE(player_title_.empty());
  ASSERT_TRUE(syncs_.hold()) << syncs_.error();
  send(SIGTERM);
  ASSERT_TRUE(wait_logged("The program received SIGTERM; it shuts down as a quit does."))
      << road_.error_log();
  const auto status = ended(60s);
  syncs_.release();
  ASSERT_TRUE(status) << "the program was still waiting for its database a minute after SIGTERM\n"
                      << road_.error_log();
  EXPECT_EQ(*status, SHUTDOWN_TIMED_OUT_STATUS) << road_.error_log();
}

}  // namespace
