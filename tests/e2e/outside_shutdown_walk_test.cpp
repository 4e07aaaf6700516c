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
// answer, the program ends at the shutdown's time limit, its last drain included.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/translations.h"
#include "e2e/held_writes.h"
#include "e2e/spoken_road.h"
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

// The database's syncs held, as on a disk that does not answer.

/// The status the program ends with when its shutdown outlasted its time limit.
constexpr int SHUTDOWN_TIMED_OUT_STATUS = 3;

class HeldSyncsWalk : public OutsideShutdownWalk {
 protected:
  vt::test::HeldDatabaseSyncs syncs_{database(), road_.app().root()};
};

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
