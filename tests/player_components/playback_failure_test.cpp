// SPDX-License-Identifier: MIT
// Tracks that cannot be played, headless: the marking spoken once and the browser offered once,
// only the video site's own pages ever reaching the browser, and the age-restricted retry's
// paths (saved browser, no browser, unreadable cookies, chooser closed, browser refused) with a
// fake chooser.
#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <map>
#include <utility>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/age_verification_chooser.h"
#include "player_components/event_controller.h"
#include "player_components/mpv/backend_controller.h"
#include "support/recording_shell.h"
#include "utils/gui/modal.h"

namespace {

using vt::player::ControllerSlot;
using vt::player::MpvValue;
using vt::player::PlayerEventController;

// Belongs together with WATCH_URL: several tests set only this id and expect exactly that address
// to be built from it, so the two must be changed together.
constexpr const char* VIDEO_ID = "dQw4w9WgXcQ";
constexpr const char* WATCH_URL = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

/// The main window's settings store, as the player reaches it.
class FailureMainWindow final : public vt::player::PlayerMainWindow {
 public:
  vt::PlayerSettingsValues& player_settings_values() override { return values; }
  void save_player_settings() override {}
  void save_recovery_state_from_player(vt::player::PlayerCore&) override {}
  void clear_playback_recovery_state() override {}
  // A key that was never written reads as an empty string, not as nullopt. That is why tests
  // without a saved browser expect the chooser to start on "".
  std::optional<std::string> read_setting(const std::string& key) override {
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
  }
  bool write_setting(const std::string& key, const std::string& value) override {
    settings[key] = value;
    return true;
  }
  // Kept apart from the settings map, so a test can tell that a chosen browser was also passed on
  // for downloads.
  void update_download_cookie_browser(const std::string& spec) override { download_browser = spec; }

  vt::PlayerSettingsValues values;
  std::map<std::string, std::string> settings;
  std::string download_browser;
};

/// Stands in for the browser chooser: records what it was started on and answers as told.
struct FakeChooser {
  // Installs itself as the process-wide chooser and keeps the one it replaced. The installed
  // function holds this object's address, which is why copying is deleted below.
  FakeChooser()
      : previous(vt::player::set_age_verification_chooser(
            [this](wxWindow*, const std::string& selected, std::function<void()> open_browser) {
              started_on.push_back(selected);
              // Plays the user pressing the open button before the chooser is answered.
              if (press_open && open_browser) open_browser();
              // The callback is taken out before it runs, so a second chooser opened from inside
              // it would not run it again and recurse.
              if (while_open) std::exchange(while_open, nullptr)();
              return answer;
            })) {}
  // Puts the earlier chooser back. Tests that hold two fixtures at once depend on locals being
  // destroyed in reverse order: the second restores the first one's chooser, then the first
  // restores the original.
  ~FakeChooser() { (void)vt::player::set_age_verification_chooser(std::move(previous)); }
  FakeChooser(const FakeChooser&) = delete;
  FakeChooser& operator=(const FakeChooser&) = delete;

  // What was installed before this one, handed back on destruction.
  vt::player::AgeVerificationChooser previous;
  std::string answer;  ///< empty: closed without Retry
  bool press_open = false;
  std::function<void()> while_open;  ///< what arrives while the chooser is first open
  // One entry per opening, holding the browser it was started on; its size therefore counts the
  // choosers shown.
  std::vector<std::string> started_on;
};

// A headless player with the real event controller, surrounded by recorders for everything a
// failed track can reach: settings, opened addresses, the browser chooser and modal questions. The
// main window is declared before the player because the player is given its address, so it is
// built first and destroyed last.
struct FailureFixture {
  FailureMainWindow main;
  vt::test::HeadlessPlayer player{
      {},
      [](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
        return std::unique_ptr<vt::player::PlayerController>(std::make_unique<PlayerEventController>(p));
      },
      &main};
  vt::test::RecordingShell shell;
  FakeChooser chooser;
  int questions = 0;
  int answer = wxID_NO;
  // Answers each modal dialog at once, so nothing blocks, and counts it. The answer is read at
  // that moment, so a test can change it after construction; No is the default.
  vt::ScopedModalAnswerer answerer{[this](wxDialog&) {
    ++questions;
    return answer;
  }};

  FailureFixture() {
    auto& settings = player.hub->player_settings();
    // The browser offer is made only with both kinds of autoplay off, so that is the starting
    // point; the offer test switches them on case by case.
    settings.autoplay_next_from_app_list = false;
    settings.autoplay_next_in_playlist = false;
  }
  vt::player::PlayerRuntimeState& state() { return player.hub->state; }
  PlayerEventController& events() {
    return player.hub->controller<PlayerEventController>(ControllerSlot::EventController);
  }
  // Compares the whole printed command, so a loadfile with another address or with extra arguments
  // is not counted.
  std::size_t count_commands(const std::string& printed) {
    const auto commands = player.commands();
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), printed));
  }
  bool journal_has(const std::string& entry) {
    const auto entries = player.journal->copy();
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  }
  /// A track that is loading when the video site refuses it for the viewer's age.
  void age_refused_while_loading(const std::string& source_url = WATCH_URL) {
    // Only the state is prepared here and no handler runs, so each test picks its own way in: the
    // signal, the retry, the prompt or the end of the file.
    state().current_video_id.set(std::string(VIDEO_ID));
    state().current_source_url.set(source_url);
    state().is_loading = true;
    state().age_restricted_failure = true;
    // Marks the handling as already queued; the signal clears it when it accepts the track.
    state().access_failure_handling_queued = true;
  }
  // Sends the id and address the state holds now, so the signal matches the current track. The
  // test of stale signals calls the handler directly with others.
  void signal() { events().handle_access_failure_signal(VIDEO_ID, state().current_source_url.get()); }
};

// Unplayable tracks and the browser offer

TEST(UnplayableTrack, MarkedTwiceStopsTwiceSpeaksOnceAndOffersOnce) {
  FailureFixture f;
  f.state().current_video_id.set(std::string(VIDEO_ID));
  // Makes the track look under way at 42 seconds, so that the resets checked below are real
  // changes.
  f.state().playback_fully_started = true;
  f.state().last_known_position = 42;
  f.events().handle_unplayable_track("end-file-error", "first");
  f.events().handle_unplayable_track("end-file-error", "second");
  // The stop is repeated for each marking, while the message and the offer are held back after the
  // first.
  EXPECT_EQ(f.count_commands("('stop',)"), 2u);
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{"first"});
  EXPECT_EQ(f.player.interrupts, std::vector<bool>{false});
  EXPECT_TRUE(f.state().paused.load());
  EXPECT_EQ(f.state().last_known_position.load(), 0);
  EXPECT_FALSE(f.state().playback_fully_started.load());
  EXPECT_TRUE(f.state().eof_handled_for_current_track.load());
  // The offer is a posted task: no question is asked until the dispatcher runs.
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.questions, 1) << "one offer per track; answered No";
  EXPECT_TRUE(f.shell.opened_uris().empty());

  // A late end of the stopped track does not advance it.
  f.events().handle_end_file(MpvValue{{"reason", "eof"}});
  f.player.dispatcher->run_pending();
  const auto entries = f.player.journal->copy();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "navigation_controller.play_next_on_eof()"), 0);
}

TEST(UnplayableTrack, SilentMarkingLeavesTheLaterAnnouncementFree) {
  FailureFixture f;
  // With both trailing arguments false the track is marked without speech, and the announced flag
  // stays clear. If it were set here, the later timeout message would be swallowed.
  f.events().handle_unplayable_track("age-verification-cancelled", "quiet", false, false);
  EXPECT_TRUE(f.player.spoken_copy().empty());
  EXPECT_FALSE(f.state().unplayable_announced.load());
  f.events().handle_unplayable_track("timeout", "spoken");
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{"spoken"});
}

TEST(UnplayableTrack, TheOfferIsMadeOnlyForTheSitesPagesWithoutAutoplay) {
  struct Case {
    const char* name;
    bool autoplay_app_list, autoplay_playlist;
    const char* source_url;
    bool offered;
  };
  // Each refusing case changes one thing against the first: one of the two autoplay settings, or
  // an address outside the video site. An empty address is no obstacle, because the id is enough
  // to build the watch page.
  const Case cases[] = {
      {"the video's own address", false, false, WATCH_URL, true},
      {"a bare video id: its watch page", false, false, "", true},
      {"autoplay from the app's list", true, false, WATCH_URL, false},
      {"autoplay in the playlist", false, true, WATCH_URL, false},
      {"a direct media file", false, false, "http://127.0.0.1:8765/clip.mp4", false},
  };
  for (const Case& c : cases) {
    FailureFixture f;
    // Every question is answered Yes, so an offer made by mistake would also show up as an opened
    // address.
    f.answer = wxID_YES;
    f.player.hub->player_settings().autoplay_next_from_app_list = c.autoplay_app_list;
    f.player.hub->player_settings().autoplay_next_in_playlist = c.autoplay_playlist;
    f.state().current_video_id.set(std::string(VIDEO_ID));
    f.state().current_source_url.set(c.source_url);
    f.events().handle_end_file(MpvValue{{"reason", "error"}});
    // Checked before the dispatcher runs: the decision to offer is taken while the end is handled,
    // and the dialog comes later.
    EXPECT_EQ(f.state().external_playback_prompted.load(), c.offered) << c.name;
    f.player.dispatcher->run_pending();
    EXPECT_EQ(f.questions, c.offered ? 1 : 0) << c.name;
    EXPECT_EQ(f.shell.opened_uris(),
              c.offered ? std::vector<std::string>{WATCH_URL} : std::vector<std::string>{})
        << c.name;
    // The error is spoken in every case, whether or not an offer follows.
    EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_playback_error")}) << c.name;
  }
}

TEST(UnplayableTrack, AnOfferWhoseWindowWentIsNotShown) {
  FailureFixture f;
  f.state().current_video_id.set(std::string(VIDEO_ID));
  f.events().handle_unplayable_track("end-file-error", "gone");
  // The window goes after the offer was posted but before it runs, so the check has to happen when
  // the task runs and not only when it is queued.
  f.player.hub->set_window_alive(false);
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.questions, 0);
}

TEST(OpenOnYoutube, AHostileAddressNeverReachesTheBrowser) {
  // Each address fails in its own way: a script or file scheme in front of the site's host, also
  // in mixed case; the site's name as the user part before another host; a foreign host; a second
  // address after a line break; and no scheme at all. A test of the host name alone would let
  // several through.
  const char* const refused[] = {
      "javascript://www.youtube.com/%0aalert(1)",
      "file://www.youtube.com/etc/passwd",
      "JavaScript://youtube.com/watch?v=dQw4w9WgXcQ",
      "https://www.youtube.com@evil.example/watch?v=dQw4w9WgXcQ",
      "https://evil.example/watch?v=dQw4w9WgXcQ",
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ\nfile:///etc/passwd",
      "www.youtube.com/watch?v=dQw4w9WgXcQ",
  };
  for (const char* address : refused) {
    FailureFixture f;
    f.events().open_current_video_on_youtube(std::string(address));
    EXPECT_TRUE(f.shell.opened_uris().empty()) << address;
    // One text is spoken for each refusal; which one is left open here.
    ASSERT_EQ(f.player.spoken_copy().size(), 1u) << address;

    // The same text as the playing address, offered and answered Yes, is refused as well.
    FailureFixture g;
    g.answer = wxID_YES;
    // No video id is set, so this address is all the player has for the offer and for the direct
    // call below, which passes none of its own.
    g.state().current_source_url.set(address);
    g.events().handle_unplayable_track("end-file-error", "failed");
    g.player.dispatcher->run_pending();
    g.events().open_current_video_on_youtube(std::nullopt);
    EXPECT_TRUE(g.shell.opened_uris().empty()) << address;
  }
}

TEST(OpenOnYoutube, TheWatchPageOpensAndEachFailureIsSpoken) {
  FailureFixture f;
  // With neither an address nor an id there is nothing to open, and that is spoken.
  f.events().open_current_video_on_youtube(std::nullopt);
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_no_youtube_url")});
  f.state().current_video_id.set(std::string(VIDEO_ID));
  f.events().open_current_video_on_youtube(std::nullopt);
  EXPECT_EQ(f.shell.opened_uris(), std::vector<std::string>{WATCH_URL});
  // From here the shell reports failure, which must be spoken and not ignored.
  f.shell.set_result(false);
  f.events().open_current_video_on_youtube(std::nullopt);
  // The first message is still in the list, so only the last one is compared.
  EXPECT_EQ(f.player.spoken_copy().back(), vt::_("player_open_youtube_failed"));
  // A playlist's page opens as it is.
  f.shell.set_result(true);
  f.events().open_current_video_on_youtube(std::string("https://www.youtube.com/playlist?list=PL123"));
  EXPECT_EQ(f.shell.opened_uris().back(), "https://www.youtube.com/playlist?list=PL123");
}

// The age-restricted retry

TEST(AgeRestrictedRetry, ASavedBrowserReloadsOnceThenASecondRefusalOpensTheChooser) {
  FailureFixture f;
  // A saved browser makes the first retry automatic; the chooser stays closed.
  f.main.settings[std::string(vt::player::AGE_RESTRICTED_BROWSER_KEY)] = "firefox";
  f.age_refused_while_loading();
  f.signal();
  EXPECT_TRUE(f.chooser.started_on.empty());
  EXPECT_FALSE(f.state().access_failure_handling_queued.load());
  // These flags carry the flow: the attempt is remembered so that it happens once, and the refusal
  // is cleared so that a new one can be told apart. Loading stays on because the reload is now
  // running.
  EXPECT_TRUE(f.state().age_auth_retry_attempted.load());
  EXPECT_FALSE(f.state().age_restricted_failure.load());
  EXPECT_TRUE(f.state().is_loading.load());
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_age_verification_retry")});
  EXPECT_TRUE(f.journal_has("media_loading_controller.restart_authenticated_loading_deadline()"));
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 1u);
  const auto options = f.player.core->option_texts();
  // Looks for the browser inside the option text, so other raw options may stand beside it.
  EXPECT_TRUE(std::any_of(options.begin(), options.end(), [](const std::string& option) {
    return option.find("ytdl-raw-options=") == 0 &&
           option.find("cookies-from-browser=firefox") != std::string::npos;
  }));

  // Refused again: the retry is used, so the end with an error opens the chooser on the saved
  // browser, and the track is neither marked unplayable nor advanced.
  f.state().age_restricted_failure = true;
  // The user confirms the same browser, which leads to the second loadfile counted below.
  f.chooser.answer = "firefox";
  f.events().handle_end_file(MpvValue{{"reason", "error"}});
  EXPECT_EQ(f.chooser.started_on, std::vector<std::string>{"firefox"});
  EXPECT_FALSE(f.state().unplayable_current_track.load());
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 2u);
}

TEST(AgeRestrictedRetry, WithoutABrowserTheChooserStartsOnTheDefaultAndItsChoiceIsSaved) {
  FailureFixture f;
  f.age_refused_while_loading();
  f.chooser.answer = "chrome:Profile 1";
  f.chooser.press_open = true;
  // Goes in directly, without the signal; true means the retry has taken charge of the track.
  EXPECT_TRUE(f.events().retry_age_restricted_track());
  EXPECT_EQ(f.chooser.started_on, std::vector<std::string>{""});
  EXPECT_EQ(f.shell.opened_uris(), std::vector<std::string>{WATCH_URL}) << "the chooser's open button";
  // The choice, profile included, is stored for the next refusal and also passed on for downloads.
  EXPECT_EQ(f.main.settings[std::string(vt::player::AGE_RESTRICTED_BROWSER_KEY)], "chrome:Profile 1");
  EXPECT_EQ(f.main.download_browser, "chrome:Profile 1");
  EXPECT_TRUE(f.state().age_auth_retry_attempted.load());
  EXPECT_TRUE(f.state().is_loading.load());
  EXPECT_FALSE(f.state().paused.load());
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 1u);
}

TEST(AgeRestrictedRetry, TheRefusedLoadEndingWhileTheChooserIsOpenLeavesTheRetryToIt) {
  // libmpv reports the refused load's end after the refusal itself: here while the chooser is
  // open. Taken as the track's end it would open a second chooser or stop the retry.
  FailureFixture f;
  f.age_refused_while_loading();
  f.chooser.answer = "chrome:/home/a,b=c/.config/google-chrome/Default";
  // Runs while the chooser call is still on the stack, so the end event arrives in the middle of
  // the retry.
  f.chooser.while_open = [&f] { f.events().handle_end_file(MpvValue{{"reason", "error"}}); };
  EXPECT_TRUE(f.events().retry_age_restricted_track());
  EXPECT_EQ(f.chooser.started_on.size(), 1u) << "one chooser";
  EXPECT_FALSE(f.state().unplayable_current_track.load());
  EXPECT_TRUE(f.state().is_loading.load());
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 1u);
  // Anything the end event might have posted gets its chance to run before the loads are counted
  // again.
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 1u) << "nothing advanced";
}

TEST(AgeRestrictedRetry, UnreadableCookiesAreSpokenAndTheChooserStartsOnTheDefaultBrowser) {
  FailureFixture f;
  f.main.settings[std::string(vt::player::AGE_RESTRICTED_BROWSER_KEY)] = "firefox";
  f.age_refused_while_loading();
  // Turns the prepared age refusal into a cookie failure: the automatic retry has been used, and
  // it failed on reading the browser's cookies.
  f.state().age_restricted_failure = false;
  f.state().age_auth_retry_attempted = true;
  f.state().browser_cookie_failure = true;
  f.signal();
  EXPECT_FALSE(f.state().browser_cookie_failure.load());
  // Starting on "firefox" again would suggest the browser whose cookies could not be read.
  EXPECT_EQ(f.chooser.started_on, std::vector<std::string>{""}) << "not the saved browser";
  // Closed: marked unplayable without a further message and without the browser offer.
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_age_verification_failed")});
  EXPECT_TRUE(f.state().unplayable_current_track.load());
  EXPECT_FALSE(f.state().external_playback_prompted.load());
}

TEST(AgeRestrictedRetry, ClosingTheChooserMarksTheTrackSilently) {
  FailureFixture f;
  f.age_refused_while_loading();
  // The result is true although nothing is reloaded: the track has been dealt with, and the caller
  // has nothing left to do for it.
  EXPECT_TRUE(f.events().retry_age_restricted_track()) << "the retry took charge";
  EXPECT_TRUE(f.player.spoken_copy().empty());
  EXPECT_TRUE(f.state().unplayable_current_track.load());
  // The track comes to rest: no longer loading, paused and marked, without the offer to open it
  // elsewhere.
  EXPECT_FALSE(f.state().is_loading.load());
  EXPECT_TRUE(f.state().paused.load());
  EXPECT_FALSE(f.state().external_playback_prompted.load());
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.questions, 0);
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 0u);
  // Without any chooser in place the same happens.
  FailureFixture g;
  (void)vt::player::set_age_verification_chooser({});
  g.age_refused_while_loading();
  // The prompt itself returns false when no browser was chosen, whereas the retry above reports
  // that it took charge.
  EXPECT_FALSE(g.events().prompt_age_verification());
  EXPECT_TRUE(g.state().unplayable_current_track.load());
}

TEST(AgeRestrictedRetry, ABrowserThatCannotBeEnabledIsStillSavedAndTheFailureSpoken) {
  FailureFixture f;
  f.age_refused_while_loading();
  // The core refuses the option that carries the browser's cookies, so choosing a browser cannot
  // take effect.
  f.player.core->rejected_options.insert("ytdl-raw-options");
  f.chooser.answer = "brave";
  EXPECT_FALSE(f.events().prompt_age_verification());
  // The choice is kept even though it could not be enabled, so it is there for a later track.
  EXPECT_EQ(f.main.settings[std::string(vt::player::AGE_RESTRICTED_BROWSER_KEY)], "brave");
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_age_verification_failed")});
  EXPECT_TRUE(f.state().unplayable_current_track.load());
  EXPECT_FALSE(f.state().external_playback_prompted.load());
  // Without the option a reload would meet the same refusal, so none is sent.
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 0u);

  // A saved browser the core refuses sends the automatic retry to the chooser instead.
  FailureFixture g;
  g.main.settings[std::string(vt::player::AGE_RESTRICTED_BROWSER_KEY)] = "firefox";
  g.age_refused_while_loading();
  g.player.core->rejected_options.insert("ytdl-raw-options");
  EXPECT_TRUE(g.events().retry_age_restricted_track());
  // Unlike after a cookie failure, the chooser starts on the saved browser. The answer is empty
  // here, so it is closed at once, and the retry still returns true.
  EXPECT_EQ(g.chooser.started_on, std::vector<std::string>{"firefox"});
}

TEST(AgeRestrictedRetry, StaleSignalsAndTracksWithoutAnAgeRefusalAreLeftAlone) {
  FailureFixture f;
  f.age_refused_while_loading();
  // Three signals that must be ignored: another id, another address, and the right track when it
  // is no longer loading.
  f.events().handle_access_failure_signal("otherVideo1", WATCH_URL);
  f.events().handle_access_failure_signal(VIDEO_ID, "https://www.youtube.com/watch?v=otherVideo1");
  f.state().is_loading = false;
  f.signal();
  EXPECT_TRUE(f.state().access_failure_handling_queued.load()) << "left set for the track it belongs to";
  EXPECT_TRUE(f.chooser.started_on.empty());

  FailureFixture g;
  // Without a recorded age refusal both entry points return false and leave playback untouched,
  // not even sending a stop.
  EXPECT_FALSE(g.events().retry_age_restricted_track());
  EXPECT_FALSE(g.events().prompt_age_verification());
  EXPECT_TRUE(g.player.commands().empty()) << "no stop";
  EXPECT_TRUE(g.chooser.started_on.empty());
  // The message depends on two things: without an age refusal the given text comes back; with one,
  // it says verification is required, or that it failed if a browser is already saved.
  EXPECT_EQ(g.events().age_restriction_message("default"), "default");
  g.state().age_restricted_failure = true;
  EXPECT_EQ(g.events().age_restriction_message("default"), vt::_("player_age_verification_required"));
  g.main.settings[std::string(vt::player::AGE_RESTRICTED_BROWSER_KEY)] = "edge";
  EXPECT_EQ(g.events().age_restriction_message("default"), vt::_("player_age_verification_failed"));
}

TEST(AgeRestrictedRetry, ATrackFromABareIdReloadsFromItsWatchPage) {
  FailureFixture f;
  f.age_refused_while_loading("");
  // The address is empty, so the reload has to build the watch page from the id.
  EXPECT_TRUE(f.events().reload_age_restricted_track());
  EXPECT_EQ(f.count_commands(std::string("('loadfile', '") + WATCH_URL + "')"), 1u);
  FailureFixture g;
  // A new fixture has neither, so there is nothing to load and the result is false.
  EXPECT_FALSE(g.events().reload_age_restricted_track()) << "neither address nor id";
}

TEST(AgeRestrictedRetry, TheHooksRefusalReachesTheChooserThroughTheWindow) {
  FailureFixture f;
  f.age_refused_while_loading();
  // Takes back the two flags the helper set, so that the log message alone has to raise the
  // refusal.
  f.state().age_restricted_failure = false;
  f.state().access_failure_handling_queued = false;
  f.player.hub->on_mpv_log_message("error", "ytdl_hook", "ERROR: Sign in to confirm your age");
  // The flag is set as soon as the message is read; the chooser follows only when the posted task
  // runs.
  EXPECT_TRUE(f.state().age_restricted_failure.load());
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.chooser.started_on, std::vector<std::string>{""});
}

}  // namespace
