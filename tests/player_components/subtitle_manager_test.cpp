// SPDX-License-Identifier: MIT
// The subtitle manager on a fake core, built by the factory the program's player uses: the
// reading preference, the options each core gets, switching reading on and off (T), stepping
// (Shift+T) and choosing tracks, the timed retries, the session's phases and generations, the
// status sentence, a caption that fails to load as libmpv's log reports it, and the lines of the
// active track read aloud.
#include "player_components/subtitle_manager.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <thread>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/mpv/backend_controller.h"
#include "support/gui_support.h"
#include "support/player_main_window.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::player::ControllerSlot;
using vt::player::SubtitleManager;
using vt::player::SubtitlePhase;

// Builds a subtitle entry as libmpv's "track-list" holds it. The language goes into the external
// address as well, because the log tests match a failure line to the selected track by it:
// track(2, "en-US") ends in "&lang=en-US", the address that FAILURE names.
Record track(int id, const std::string& lang, const std::string& title = "", bool is_default = false) {
  return Record{{"type", "sub"},
                {"id", id},
                {"lang", lang},
                {"title", title},
                {"default", is_default},
                {"external", true},
                {"external-filename", "https://www.youtube.com/api/timedtext?v=abc&lang=" + lang}};
}

// The video and audio entries come first and both have id 1, as libmpv numbers each type on its
// own. A lookup that did not filter by type would confuse them with subtitle track 1, and the
// chooser would offer five rows instead of three.
Record tracks(std::vector<Record> subs) {
  Record list = Record::array({Record{{"type", "video"}, {"id", 1}}, Record{{"type", "audio"}, {"id", 1}}});
  for (auto& entry : subs) list.push_back(std::move(entry));
  return list;
}

/// A view whose video panel is a real window, so that the real backend can build cores.
class PanelView final : public vt::player::ViewBuilderApi {
 public:
  explicit PanelView(vt::player::PlayerCore& player)
      : ViewBuilderApi(player),
        frame_(new wxFrame(nullptr, wxID_ANY, "Video")),
        panel_(new wxPanel(frame_)) {}
  // Destroying the frame also destroys panel_, its child window, so the panel is not deleted here.
  // wxWidgets wants top-level windows to go through Destroy() rather than delete, as events may
  // still be queued for them.
  ~PanelView() override { frame_->Destroy(); }
  void build() override {}
  void build_menus() override {}
  void add_menu_item(wxMenu*, const std::string&, std::function<void()>) override {}
  void update_title() override {}
  std::string get_display_title() override { return player.state.current_title.get(); }
  void toggle_fullscreen() override {}
  wxWindow* video_panel() override { return panel_; }

 private:
  // The frame must be declared before the panel: members are initialised in this order, and the
  // panel's constructor takes the frame as its parent.
  wxFrame* frame_;
  wxPanel* panel_;
};

// Each test gets a headless player with the real subtitle manager on a fake core that offers
// German (1), English (2) and French (3, the default). Tests change the settings or the track
// list, call the manager, then read the outcome from the core's properties, the spoken messages
// and the session. Retries and posted work wait until a test drives the player's dispatcher.
class SubtitleManagerTest : public ::testing::Test {
 protected:
  // The settings have to be in place before the player is built, because a stored reading
  // preference decides the phase of the very first session. With video_panel true, the factory
  // lambda replaces the view builder's slot as well.
  explicit SubtitleManagerTest(std::map<std::string, std::string> settings = {}, bool video_panel = false) {
    main_window_.settings = std::move(settings);
    player_ = std::make_unique<vt::test::HeadlessPlayer>(
        vt::player::ControllerFactory{}, vt::player::ControllerFactory{}, &main_window_,
        [video_panel](vt::player::PlayerDependencies&, vt::player::ControllerFactories& f) {
          // The program's own factory for the slot, not a test's.
          const auto slot = static_cast<std::size_t>(ControllerSlot::SubtitleManager);
          f[slot] = vt::player::default_player_controller_factories({})[slot];
          if (video_panel)
            f[static_cast<std::size_t>(ControllerSlot::ViewBuilder)] =
                [](vt::player::PlayerCore& player, const std::shared_ptr<vt::player::MpvLayer>&) {
                  return std::unique_ptr<vt::player::PlayerController>(std::make_unique<PanelView>(player));
                };
        });
    core().options_are_properties = true;
    set_tracks(tracks({track(1, "de", "Deutsch"), track(2, "en-US", "English"), track(3, "fr", "", true)}));
    // False marks a core on which no track was ever chosen. Switching reading off writes 0
    // instead, so a test can tell "never written" from "switched off".
    core().properties["sid"] = false;
  }

  SubtitleManager& manager() {
    return player_->hub->controller<SubtitleManager>(ControllerSlot::SubtitleManager);
  }
  vt::test::FakeMpvCore& core() { return *player_->core; }
  // Replaces the whole list under the core's lock. Nothing here notifies the manager, so a new
  // track is noticed when the manager next reads the list, for instance at a retry.
  void set_tracks(Record list) {
    std::lock_guard lock(core().mutex);
    core().properties["track-list"] = std::move(list);
  }
  Record sid() {
    std::lock_guard lock(core().mutex);
    return core().properties["sid"];
  }
  std::vector<std::string> spoken() { return player_->spoken_copy(); }
  // Gives an empty string when nothing was spoken, since back() on an empty vector is undefined.
  std::string last_spoken() {
    const auto all = spoken();
    return all.empty() ? std::string() : all.back();
  }
  // Keeps "never stored" (no value) apart from "0", which the manager stores when the user
  // switches reading off.
  std::optional<std::string> stored_reading() {
    const auto found = main_window_.settings.find("SubtitleReading");
    return found == main_window_.settings.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  void log(const std::string& message) { player_->hub->subtitle_handle_mpv_log("error", "ffmpeg", message); }

  // Declared before the player, which receives its address: members are destroyed in reverse
  // order, so the window outlives the player that uses it.
  vt::test::PlayerMainWindowStandIn main_window_;
  std::unique_ptr<vt::test::HeadlessPlayer> player_;
};

class SubtitleReadingOn : public SubtitleManagerTest {
 protected:
  // The capitals are deliberate test data: "EN" has to match the track language "en-US", so both
  // the letter case and the region part must be disregarded. French is the default track, so a
  // selection of 2 shows that the language decided.
  SubtitleReadingOn() : SubtitleManagerTest({{"SubtitleReading", "1"}, {"SubtitleLanguage", "EN"}}) {}
};

TEST_F(SubtitleManagerTest, TheProgramsPlayerHasTheRealManagerAndEachCoreGetsTheSubtitleOptions) {
  EXPECT_FALSE(manager().subtitle_reading_enabled()) << "nothing stored: reading is off";
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Disabled);
  EXPECT_EQ(manager().session().generation, 0u);

  vt::test::FakeMpvCore fresh;
  // The refused option is the middle one of three, so the expected list shows that setting goes on
  // after the refusal.
  fresh.rejected_options = {"sid"};
  player_->hub->configure_subtitles(fresh);
  EXPECT_EQ(fresh.option_texts(), (std::vector<std::string>{"sub-auto=no", "sub-visibility=yes"}))
      << "a refused option does not keep the others from being set";
  vt::test::FakeMpvCore accepting;
  player_->hub->configure_subtitles(accepting);
  EXPECT_EQ(accepting.option_texts(),
            (std::vector<std::string>{"sub-auto=no", "sid=0", "sub-visibility=yes"}));
}

TEST_F(SubtitleReadingOn, AStoredPreferenceStartsTheFirstSessionDiscovering) {
  EXPECT_TRUE(manager().subtitle_reading_enabled());
  // Three tracks are on offer already, yet none is selected: a stored preference only puts the
  // session in the discovering phase, and the selection waits for on_playback_started().
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Discovering);
  EXPECT_EQ(manager().session().generation, 0u);
  EXPECT_EQ(manager().get_status_text(), vt::_("subtitle_status_on_no_track"));
}

TEST_F(SubtitleManagerTest, TSwitchesReadingOnWithThePreferredTrackAndOffAgain) {
  // Set after the player was built, and still honoured by the toggle below. The language is thus
  // looked up when a track is needed, not kept from construction.
  main_window_.settings["SubtitleLanguage"] = "EN";
  manager().toggle_reading();
  EXPECT_EQ(sid(), 2) << "EN matches en-US";
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading);
  // Both directions of the toggle open a new session: the generation goes from 0 to 1 here and to
  // 2 when reading is switched off. Work posted for an earlier session can be recognised as
  // outdated by that.
  EXPECT_EQ(manager().session().generation, 1u);
  EXPECT_EQ(last_spoken(), vt::_("subtitle_reading_on"));
  EXPECT_EQ(stored_reading(), "1");
  EXPECT_EQ(manager().get_status_text(), vt::_("subtitle_status_on", {{"track", "English"}}));
  EXPECT_FALSE(player_->interrupts.back()) << "subtitle messages never cut speech off";

  manager().toggle_reading();
  EXPECT_EQ(sid(), 0);
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Disabled);
  EXPECT_EQ(manager().session().generation, 2u);
  EXPECT_EQ(last_spoken(), vt::_("subtitle_reading_off"));
  EXPECT_EQ(stored_reading(), "0");
  EXPECT_EQ(manager().get_status_text(), vt::_("subtitle_status_off"));
}

TEST_F(SubtitleManagerTest, WithoutALanguageTheDefaultTrackIsActivated) {
  main_window_.settings["SubtitleLanguage"] = "";
  // The default is placed second, so the expected id 2 cannot come from simply taking the first
  // track.
  set_tracks(tracks({track(1, "de"), track(2, "fr", "", true)}));
  manager().toggle_reading();
  EXPECT_EQ(sid(), 2);
}

// The decided fault: with reading on, T must always switch it off, also where the item has no
// subtitle track (or the player no core), where the rule it mends left reading on.
TEST_F(SubtitleReadingOn, TAlwaysSwitchesReadingOffAlsoOnAnItemWithoutTracks) {
  set_tracks(tracks({}));
  manager().toggle_reading();
  EXPECT_FALSE(manager().subtitle_reading_enabled());
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Disabled);
  EXPECT_EQ(last_spoken(), vt::_("subtitle_reading_off"));
  EXPECT_EQ(stored_reading(), "0");

  // The same key is now refused, because switching on needs a track while switching off does not.
  // The generation stays at the 1 that the first toggle reached, and the stored preference stays
  // "0".
  manager().toggle_reading();
  EXPECT_FALSE(manager().subtitle_reading_enabled()) << "switching on needs a track";
  EXPECT_EQ(last_spoken(), vt::_("subtitle_no_tracks"));
  EXPECT_EQ(manager().session().generation, 1u) << "nothing else changed";
  EXPECT_EQ(stored_reading(), "0");
}

TEST_F(SubtitleReadingOn, WithoutACoreTSwitchesOffAndTheOtherCommandsSaySo) {
  // Takes the core away while reading is on. The first toggle only has to switch off, so it
  // succeeds; the second would have to switch on, so it reports the missing player.
  player_->hub->state.mpv.set(nullptr);
  manager().toggle_reading();
  EXPECT_FALSE(manager().subtitle_reading_enabled());
  manager().toggle_reading();
  EXPECT_EQ(last_spoken(), vt::_("player_not_available"));
  manager().cycle_track();
  EXPECT_EQ(last_spoken(), vt::_("player_not_available"));
  // Counting the messages, not comparing the last one, is what proves silence here: the last
  // message would look the same if it were spoken once more.
  const auto heard = spoken().size();
  manager().select_track_by_id(1);
  EXPECT_EQ(spoken().size(), heard) << "choosing without a core says nothing";
  EXPECT_TRUE(manager().get_tracks_for_dialog().empty());
}

TEST_F(SubtitleManagerTest, ActivationIsRetriedAt400And1000MsThenWaits) {
  // No track is Italian at first. The French default is not taken in its place: once a language is
  // set and nothing matches, the session stays discovering and relies on the retries.
  main_window_.settings["SubtitleLanguage"] = "it";
  manager().toggle_reading();
  EXPECT_EQ(last_spoken(), vt::_("subtitle_reading_on")) << "announced without a track";
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Discovering);
  EXPECT_TRUE(manager().retry_pending());

  // The two steps of 399 and 1 ms pin the delay exactly: nothing may happen before 400 ms. The
  // second delay counts from the first retry, so the Italian track is selected 400 + 1000 = 1400
  // ms after the toggle.
  player_->dispatcher->advance(399ms);
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Discovering);
  player_->dispatcher->advance(1ms);  // first retry: still no Italian track
  EXPECT_TRUE(manager().retry_pending()) << "the second retry is scheduled";
  // The track appears between the retries. Nothing happens at once, since the manager looks at the
  // list again only when the second retry is due.
  set_tracks(tracks({track(1, "de"), track(4, "it", "Italiano")}));
  player_->dispatcher->advance(999ms);
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Discovering);
  player_->dispatcher->advance(1ms);
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading) << "the track libmpv reported meanwhile";
  EXPECT_EQ(sid(), 4);
  EXPECT_FALSE(manager().retry_pending());
}

TEST_F(SubtitleManagerTest, RetriesEndAfterTwoAndANewSessionDropsAPendingOne) {
  main_window_.settings["SubtitleLanguage"] = "it";
  manager().toggle_reading();
  // Uses up both retries without a match. Reading stays on and the session keeps discovering, but
  // no timer is left, so a later track needs another trigger.
  player_->dispatcher->advance(400ms);
  player_->dispatcher->advance(1000ms);
  EXPECT_FALSE(manager().retry_pending()) << "two retries, then the session waits";
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Discovering);
  EXPECT_EQ(manager().get_status_text(), vt::_("subtitle_status_on_no_track"));

  manager().reset();  // the next item
  // The toggle made generation 1, this reset makes 2 and the shutdown below makes 3. Closing
  // counts as a change of session too, which is what makes the pending retry outdated.
  EXPECT_EQ(manager().session().generation, 2u);
  manager().on_playback_started();
  EXPECT_TRUE(manager().retry_pending()) << "a new session retries again";
  manager().shutdown();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Closed);
  EXPECT_EQ(manager().session().generation, 3u);
  // A matching track is offered on purpose: a retry that still acted would now select 4. Advancing
  // 2000 ms passes the 400 ms at which it was due, and the untouched value false shows that it did
  // nothing.
  set_tracks(tracks({track(4, "it")}));
  player_->dispatcher->advance(2000ms);
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Closed) << "a retry of a closed manager does nothing";
  EXPECT_EQ(sid(), false);
}

TEST_F(SubtitleReadingOn, PlaybackStartActivatesOnceAndLeavesAChosenOrFailedSessionAlone) {
  manager().on_playback_started();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading);
  EXPECT_EQ(manager().session().generation, 0u) << "the same session";
  EXPECT_EQ(sid(), 2);
  // No track has id 9, so it serves as a marker: had the second playback start selected again, the
  // property would be back at 2.
  core().properties["sid"] = 9;
  manager().on_playback_started();
  EXPECT_EQ(sid(), 9) << "a selected track is not selected again";
  EXPECT_TRUE(spoken().empty()) << "playback start speaks nothing";

  manager().reset();
  // Reading is still on after a reset, so the new session begins by discovering, not disabled, and
  // it forgets the previous selection.
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Discovering);
  EXPECT_TRUE(manager().session().selected_track_id.is_null());
}

/// Every core the real backend builds offers the same tracks, as the same item does again.
class SubtitlesOverARebuiltCore : public SubtitleManagerTest {
 protected:
  SubtitlesOverARebuiltCore()
      : SubtitleManagerTest({{"SubtitleReading", "1"}, {"SubtitleLanguage", "EN"}}, true) {
    // Runs on each core the layer makes from here on. A rebuilt core would otherwise offer no
    // tracks, and the selection could not be restored on it.
    player_->layer->configure = [](vt::test::FakeMpvCore& fresh) {
      fresh.options_are_properties = true;
      fresh.properties["track-list"] =
          tracks({track(1, "de", "Deutsch"), track(2, "en-US", "English"), track(3, "fr", "", true)});
    };
    player_->hub->state.current_source_url.set(std::string("https://www.youtube.com/watch?v=vid00000001"));
  }
  /// Rebuilds the core as an audio recovery or a stalled core does; the new core's playback
  /// then starts. Returns the new core.
  std::shared_ptr<vt::test::FakeMpvCore> rebuild() {
    auto& state = player_->hub->state;
    const auto old = state.core();
    auto& backend =
        player_->hub->controller<vt::player::BackendSlot>(ControllerSlot::BackendController).backend();
    EXPECT_TRUE(backend.recover_current_media_async());
    // The recovery is asynchronous and depends on two queues, so the wait pumps the wx event loop
    // and the fake dispatcher together. It ends only when a core is there, it is not the old one
    // and the recovery flag is cleared; a core seen earlier might still be in the middle of its
    // setup.
    EXPECT_TRUE(vt::test::run_event_loop_until([&] {
      player_->dispatcher->run_pending();
      return state.core() != nullptr && state.core() != old && !state.mpv_recovery_in_progress.load();
    }));
    manager().on_playback_started();
    return player_->layer->core;
  }
  // Takes the core as an argument because core() and sid() still refer to the old one at this
  // point.
  static Record sid_of(vt::test::FakeMpvCore& fresh) {
    std::lock_guard lock(fresh.mutex);
    return fresh.properties["sid"];
  }

  vt::test::TempAppData appdata_;  // the backend looks for its tools there
};

// The new core starts with subtitles off: the track the session had is selected on it again, so
// reading goes on and the status says what is read. A track the user chose stays chosen.
TEST_F(SubtitlesOverARebuiltCore, TheSelectedTrackIsSelectedAgainOnTheNewCore) {
  struct Case {
    std::optional<int> chosen;
    int selected;
    const char* label;
  };
  // The first case leaves the choice to the language setting, which gives track 2. The second
  // chooses track 1 by hand, against that setting, so a restore that merely applied the preference
  // again would select 2 and fail.
  for (const Case c : {Case{std::nullopt, 2, "English"}, Case{1, 1, "Deutsch"}}) {
    SCOPED_TRACE(c.label);
    // Clears the selection left by the previous case; otherwise on_playback_started() would leave
    // the session alone.
    manager().reset();
    if (c.chosen) {
      manager().select_track_by_id(*c.chosen);
    } else {
      manager().on_playback_started();
    }
    ASSERT_EQ(sid(), c.selected);
    // Taken after the selection, because choosing a track by hand may speak. Only messages from
    // the rebuild itself would raise the count.
    const std::size_t said = spoken().size();

    const auto fresh = rebuild();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(sid_of(*fresh), c.selected) << "the rebuilt core reads the track again";
    EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading);
    EXPECT_EQ(manager().session().selected_track_id, c.selected);
    EXPECT_EQ(manager().get_status_text(), vt::_("subtitle_status_on", {{"track", c.label}}));
    EXPECT_EQ(spoken().size(), said) << "the rebuild says nothing of subtitles";
    // Points core() and sid() at the rebuilt core. Without this, the next round would check the
    // selection on the core that was just replaced.
    player_->core = fresh;
  }
}

TEST_F(SubtitleManagerTest, ShiftTStepsThroughTheTracksAndSwitchesReadingOn) {
  manager().cycle_track();
  EXPECT_EQ(sid(), 1) << "nothing selected: the first";
  EXPECT_TRUE(manager().subtitle_reading_enabled());
  EXPECT_EQ(stored_reading(), "1");
  EXPECT_EQ(last_spoken(), vt::_("subtitle_track_selected", {{"track", "Deutsch"}}));
  EXPECT_EQ(manager().session().selection_origin, vt::player::SubtitleSelectionOrigin::Manual);
  // From track 1 these two steps go to 2 and then 3. Track 3 has an empty title, so its name is
  // made from the language code "fr".
  manager().cycle_track();
  manager().cycle_track();
  EXPECT_EQ(sid(), 3);
  EXPECT_EQ(last_spoken(), vt::_("subtitle_track_selected", {{"track", "French"}}))
      << "no title: the language, by its name";
  manager().cycle_track();
  EXPECT_EQ(sid(), 1) << "round to the first";
  EXPECT_EQ(manager().session().generation, 4u) << "each choice is a new session";

  manager().reset();
  // The reset has cleared the session's own selection, so the starting point is the core's value:
  // 2 leads to 3. Starting from the beginning would have given 1.
  core().properties["sid"] = 2;
  manager().cycle_track();
  EXPECT_EQ(sid(), 3) << "from libmpv's current track when the session selected none";

  // The entry has neither title nor language, so the id is all that is left to name it by. The
  // selected track 3 is no longer listed either, and stepping lands on the one track there is.
  set_tracks(tracks({Record{{"type", "sub"}, {"id", 5}}}));
  manager().cycle_track();
  EXPECT_EQ(last_spoken(), vt::_("subtitle_track_selected", {{"track", "Track 5"}}));
}

TEST_F(SubtitleManagerTest, ChoosingAnUnknownIdChangesNothing) {
  // An id that is not in the list is dropped before anything is changed: reading stays off and
  // nothing is spoken. The known id 3 then works without reading having been switched on first.
  manager().select_track_by_id(7);
  EXPECT_FALSE(manager().subtitle_reading_enabled());
  EXPECT_TRUE(spoken().empty());
  manager().select_track_by_id(3);
  EXPECT_EQ(sid(), 3);
  EXPECT_EQ(manager().get_tracks_for_dialog().size(), 3u);
}

TEST_F(SubtitleManagerTest, TheChooserOffersTheTracksAndItsChoiceIsSelected) {
  std::vector<Record> offered;
  std::optional<Record> answer = Record(2);
  // The chooser stands in for the dialog and returns whatever answer holds, a track id or nothing.
  // It is a global hook and the lambda refers to locals of this test, so the previous chooser is
  // kept and put back at the end.
  auto previous = vt::player::set_subtitle_track_chooser([&](wxWindow*, const std::vector<Record>& rows) {
    offered = rows;
    return answer;
  });
  manager().show_track_selector();
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[1]["title"], "English");
  EXPECT_EQ(sid(), 2);
  answer.reset();
  const auto heard = spoken().size();
  manager().show_track_selector();
  EXPECT_EQ(spoken().size(), heard) << "a closed chooser changes nothing";

  // While the item is loading the command stops at a message, before any chooser is opened.
  player_->hub->state.is_loading = true;
  manager().show_track_selector();
  EXPECT_EQ(last_spoken(), vt::_("player_loading"));
  player_->hub->state.is_loading = false;
  set_tracks(tracks({}));
  // Emptied first, so that it can only stay empty if the chooser was not called for an item
  // without tracks.
  offered.clear();
  manager().show_track_selector();
  EXPECT_EQ(last_spoken(), vt::_("subtitle_no_tracks"));
  EXPECT_TRUE(offered.empty());
  (void)vt::player::set_subtitle_track_chooser(std::move(previous));
}

// Has the three things a reported failure needs: a caption address, the language of the selected
// track (en-US, track 2) and a failure marker. The lines in the test of ignored messages each lack
// one of them.
const std::string FAILURE =
    "Opening https://www.youtube.com/api/timedtext?v=abc&lang=en-US failed: Server returned 429 "
    "(ERROR 429)";

TEST_F(SubtitleReadingOn, ABurstOfFailureLinesFailsTheSelectedTrackOnce) {
  manager().on_playback_started();
  ASSERT_EQ(manager().session().phase, SubtitlePhase::Loading);
  // The first line posts the handling and the other four find it already posted. The phase and the
  // selection change only when the dispatcher runs, which is why the checks follow run_pending().
  for (int i = 0; i < 5; ++i) log(FAILURE);
  EXPECT_EQ(player_->dispatcher->pending(), 1u) << "one post for the burst";
  player_->dispatcher->run_pending();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Failed);
  EXPECT_TRUE(manager().session().selected_track_id.is_null());
  // The failed track is also deselected on the core, and the session forgets it. Its phase becomes
  // Failed, not Discovering, so a later playback start does not pick a track again.
  EXPECT_EQ(sid(), 0);
  const auto all = spoken();
  EXPECT_EQ(std::count(all.begin(), all.end(), vt::_("subtitle_track_load_failed")), 1);
  EXPECT_EQ(manager().get_status_text(), vt::_("subtitle_track_load_failed"));

  manager().on_playback_started();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Failed) << "no other track is tried";
  manager().cycle_track();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading) << "the user recovers by choosing";
}

TEST_F(SubtitleReadingOn, LinesThatAreNotTheSelectedTracksFailureAreIgnored) {
  manager().on_playback_started();
  // Each line misses a single condition. In the last one "lang" is en and en-US stands only in
  // "tlang", so the selected language must be compared with the right parameter and not merely
  // searched for in the line.
  const std::vector<std::string> ignored = {
      "Opening https://x/watch failed: error 404",  // not a caption
      "timedtext?lang=en-US loaded",                // no failure marker
      "Opening https://www.youtube.com/api/timedtext?v=abc&lang=de failed: HTTP error 403",  // another track
      "Opening https://www.youtube.com/api/timedtext?v=abc&lang=en&tlang=en-US failed to open",  // translation
  };
  for (const auto& line : ignored) log(line);
  player_->hub->subtitle_handle_mpv_log("error", "", "");
  EXPECT_EQ(player_->dispatcher->pending(), 0u);
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading);

  log("timedtext?lang=en-US: the Server returned 403 Forbidden");
  EXPECT_EQ(player_->dispatcher->pending(), 1u) << "the marker matched in any case";
  // The report is already queued for track 2 when track 1 is chosen. The handling has to compare
  // the session it was posted for with the current one; otherwise it would fail the new track.
  manager().select_track_by_id(1);  // the user moves on before the report arrives
  player_->dispatcher->run_pending();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Loading);
  EXPECT_EQ(sid(), 1) << "the report of a replaced selection is dropped";

  manager().toggle_reading();
  log(FAILURE);
  EXPECT_EQ(player_->dispatcher->pending(), 0u) << "reading off: the log is not watched";
}

TEST(SubtitleText, LinesAreCleanedForSpeech) {
  // Speech text is limited to 500 characters. This line has 480 + 1 + 200 = 681, so it is cut back
  // to the blank at 480 and gets "...". The next, 600 long without a blank, is cut hard at 500,
  // and the one of exactly 500 passes unchanged.
  const std::string long_line = std::string(480, 'a') + " " + std::string(200, 'b');
  const std::string no_blank(600, 'c');
  const std::string exact(500, 'd');
  struct Case {
    std::string raw, spoken;
  };
  // Line breaks, tabs and wide blanks become single spaces, while other control characters vanish
  // without one, so "bell" and "and" join. The "bell" literal is split in two because a \x escape
  // takes all hex digits that follow, and the "a" of "and" would be one of them.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"<b></b>", ""},
      {"<i>Hello</i>\nworld", "Hello world"},
      {"first\r\nsecond", "first second"},
      {"a <not a tag> b", "a b"},
      {"a <> b", "a <> b"},
      {"{\\an8}Top {plain} line", "Top {plain} line"},
      {"two\twords", "two words"},  // a TAB separates words
      {"bell\x07"
       "and\x0b\x7fnull",
       "bellandnull"},
      {"no\u00a0break\u3000space", "no break space"},
      {long_line, std::string(480, 'a') + "..."},
      {no_blank, std::string(500, 'c') + "..."},
      {exact, exact},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubtitleManager::sanitize_subtitle_text(c.raw), c.spoken) << c.raw.substr(0, 40);
}

TEST_F(SubtitleReadingOn, TheActiveTracksLinesAreSpokenOnceTheNewestOfABurst) {
  manager().setup_observers(core());
  // Lines count only once a track has been selected, so this one leaves no current text behind.
  core().fire_property("sub-text", "ignored while discovering");
  EXPECT_EQ(manager().current_sub_text(), "");
  manager().on_playback_started();
  ASSERT_EQ(manager().session().phase, SubtitlePhase::Loading);

  // Fires the lines from another thread, as libmpv's events reach the player. Joining it before
  // the checks ensures that all three lines have arrived and that the count of posted work is
  // stable.
  std::thread event_thread([&] {
    for (const char* line : {"<i>One</i>", "Two", "Three"}) core().fire_property("sub-text", line);
  });
  event_thread.join();
  EXPECT_EQ(manager().session().phase, SubtitlePhase::Active);
  // One flush for the burst; and each line's hold on the player is let go on the GUI thread.
  EXPECT_EQ(player_->dispatcher->pending(), 1u + 3u);
  player_->dispatcher->run_pending();
  EXPECT_EQ(spoken(), (std::vector<std::string>{"Three"}));
  EXPECT_FALSE(player_->interrupts.back()) << "a line never cuts off the speech in progress";

  // A null value, sent when a caption leaves the screen, clears the current text but not the
  // memory of what was last spoken. The same "Three" coming back therefore stays silent.
  core().fire_property("sub-text", vt::Record());
  EXPECT_EQ(manager().current_sub_text(), "");
  core().fire_property("sub-text", "Three");
  player_->dispatcher->run_pending();
  EXPECT_EQ(spoken().size(), 1u) << "a repeat is not spoken again";

  // The flush for "Four" is queued first and the session is replaced after it. cycle_track()
  // speaks a message of its own, so the test counts the line itself and not the number of
  // messages.
  core().fire_property("sub-text", "Four");
  manager().cycle_track();  // a new session before the flush runs
  player_->dispatcher->run_pending();
  auto all = spoken();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Four"), 0) << "a line of a replaced session";

  core().fire_property("sub-text", "Five");
  manager().shutdown();
  player_->dispatcher->run_pending();
  all = spoken();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Five"), 0) << "nothing after the close";
}

}  // namespace

namespace {

/// libmpv's yt-dlp hook result around `captions` (the metadata's "automatic_captions").
Record hook_result(const Record& captions) {
  // The metadata sits in "stdout" as JSON text, not as a nested record, so the manager has to
  // parse it again. That is why text that is no JSON, or that holds a list, appears among the
  // cases.
  return Record{{"stdout", Record{{"id", "abc"}, {"automatic_captions", captions}}.dump()}};
}

// A missing name is left out of the entry altogether, which lets the cases check that the
// caption's key is used as its title instead.
Record format(const std::string& ext, const std::string& url, const Record& name = Record()) {
  Record entry{{"ext", ext}, {"url", url}};
  if (!name.is_null()) entry["name"] = name;
  return entry;
}

const std::string GOOD = "https://www.youtube.com/api/timedtext?v=abc&lang=de";

TEST(OriginalCaption, TheFirstOrigKeyWithTheBestFormatAtASafeAddressIsChosen) {
  using Caption = SubtitleManager::OriginalCaption;
  struct Case {
    const char* what;
    Record result;
    std::optional<Caption> chosen;
  };
  // The order of preference beats the order in the list, so vtt wins over an earlier srt, but
  // "VTT" is not recognised and ttml is taken. The key suffix is matched in any case, and
  // "de-ORIG" sorts before "fr-orig". When the best format has an http address, the whole language
  // is passed over, even though its srt address would do.
  const Case cases[] = {
      {"no result", Record(), std::nullopt},
      {"not a map", Record::array(), std::nullopt},
      {"no stdout", Record::object(), std::nullopt},
      {"stdout not JSON", Record{{"stdout", "{not json"}}, std::nullopt},
      {"metadata a list", Record{{"stdout", "[1, 2]"}}, std::nullopt},
      {"no captions", Record{{"stdout", Record{{"id", "abc"}}.dump()}}, std::nullopt},
      {"captions not a map", hook_result(Record::array()), std::nullopt},
      {"no -orig key", hook_result(Record{{"de", Record::array({format("vtt", GOOD)})}}), std::nullopt},
      {"vtt beats an earlier srt",
       hook_result(Record{{"de-orig", Record::array({format("srt", GOOD + "&fmt=srt", "Deutsch"),
                                                     format("vtt", GOOD, "Deutsch (Original)")})}}),
       Caption{GOOD, "Deutsch (Original)", "de-orig"}},
      {"capital extension does not count",
       hook_result(
           Record{{"de-orig", Record::array({format("VTT", GOOD), format("ttml", GOOD + "&fmt=ttml")})}}),
       Caption{GOOD + "&fmt=ttml", "de-orig", "de-orig"}},
      {"first key in code-point order, suffix in capitals kept",
       hook_result(Record{{"fr-orig", Record::array({format("vtt", GOOD + "&fr")})},
                          {"de-ORIG", Record::array({format("vtt", GOOD, "Deutsch")})}}),
       Caption{GOOD, "Deutsch", "de-ORIG"}},
      {"an unsafe best format skips the language",
       hook_result(Record{
           {"de-orig", Record::array({format("vtt", "http://www.youtube.com/x"), format("srt", GOOD)})},
           {"en-orig", Record::array({format("vtt", GOOD + "&en", "English &amp; more")})}}),
       Caption{GOOD + "&en", "English & more", "en-orig"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubtitleManager::original_caption_from_ytdl_result(c.result), c.chosen) << c.what;
}

// The caption's name (or its key, when it has none) is yt-dlp's, read from the site: it is
// shown and spoken without the characters that hide in it.
TEST(OriginalCaption, ItsNameLosesItsHiddenControls) {
  using Caption = SubtitleManager::OriginalCaption;
  // The terminal sequence has to go as a whole: dropping only the escape character would leave
  // "[2J" in the name. The second character removed is the right-to-left override, which reverses
  // how the text after it is shown.
  const auto chosen = SubtitleManager::original_caption_from_ytdl_result(hook_result(
      Record{{"de-orig", Record::array({format("vtt", GOOD, "Deutsch\x1b[2J\u202E (Original)")})}}));
  EXPECT_EQ(chosen, (Caption{GOOD, "Deutsch (Original)", "de-orig"}));
  // The hidden character sits inside the key, just before the suffix. The key still counts as an
  // original caption, and its cleaned form becomes the title.
  const auto unnamed = SubtitleManager::original_caption_from_ytdl_result(
      hook_result(Record{{"de\u202E-orig", Record::array({format("vtt", GOOD)})}}));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->title, "de-orig");
}

TEST(OriginalCaption, OnlyHttpsAddressesOnTheVideoSitesDomainAreSafe) {
  // The host is compared after user name and port are taken off, and in any letter case. It must
  // be the domain itself or end in a dot plus the domain, which is why "notyoutube.com" fails, as
  // does a host that merely begins with the domain.
  const std::pair<const char*, bool> cases[] = {
      {"https://www.youtube.com/api/timedtext", true},
      {"https://youtube.com/api/timedtext", true},
      {"HTTPS://WWW.YOUTUBE.COM/api", true},
      {"https://user@www.youtube.com:443/api", true},
      {"http://www.youtube.com/api", false},
      {"https://notyoutube.com/api", false},
      {"https://youtube.com.evil.test/api", false},
      {"", false},
      {"not a link", false},
  };
  for (const auto& [url, safe] : cases) EXPECT_EQ(SubtitleManager::safe_caption_url(url), safe) << url;
}

// Starts with reading off and no subtitle track at all, but with a German original caption in the
// metadata of the item. The caption is therefore the only thing the manager can turn to.
class OriginalCaptionAdd : public SubtitleManagerTest {
 protected:
  OriginalCaptionAdd() {
    std::lock_guard lock(core().mutex);
    core().properties["user-data/mpv/ytdl/json-subprocess-result"] =
        hook_result(Record{{"de-orig", Record::array({format("vtt", GOOD, "Deutsch")})}});
    core().properties["track-list"] = tracks({});
  }
  std::vector<std::string> async_commands() {
    std::lock_guard lock(core().mutex);
    return core().async_commands;
  }
  /// Completes the add as libmpv would, on its thread, and runs the posted handling.
  void complete(std::size_t index, std::optional<vt::player::MpvError> error = std::nullopt) {
    // The completion is fetched under the core's lock but called after its release, so whatever it
    // runs can lock the core again without a deadlock. It only posts its result, hence the
    // run_pending() that follows.
    vt::player::MpvCommandCompletion completion;
    {
      std::lock_guard lock(core().mutex);
      completion = core().completions.at(index);
    }
    completion(error, Record());
    player_->dispatcher->run_pending();
  }
};

TEST_F(OriginalCaptionAdd, TWithNoTracksAddsTheOriginalCaptionAndSwitchesReadingOnWhenItArrives) {
  // The command does not fail for want of tracks here: it asks for the caption and announces
  // loading. Reading is switched on later, by the completion.
  manager().toggle_reading();
  EXPECT_EQ(last_spoken(), vt::_("player_loading"));
  ASSERT_EQ(async_commands().size(), 1u);
  EXPECT_EQ(async_commands()[0], "('sub-add', '" + GOOD + "', 'auto', 'Deutsch', 'de-orig')");
  EXPECT_TRUE(manager().source_caption_queued());
  // Asked again while it is on its way: nothing more is sent.
  manager().on_playback_started();
  EXPECT_EQ(async_commands().size(), 1u);

  // The track has to be in the list before the completion runs, because the handling looks it up
  // there to select it.
  set_tracks(tracks({track(7, "de", "Deutsch")}));
  complete(0);
  EXPECT_FALSE(manager().source_caption_queued());
  EXPECT_TRUE(manager().subtitle_reading_enabled());
  EXPECT_EQ(stored_reading(), "1");
  EXPECT_NE(std::find(spoken().begin(), spoken().end(), vt::_("subtitle_reading_on")), spoken().end());
}

TEST_F(OriginalCaptionAdd, AFailedOrLateAddLeavesReadingAsItWasAndAResetAbortsTheAddInFlight) {
  // A failure: reading stays off, a later request tries again.
  manager().toggle_reading();
  complete(0, vt::player::MpvError(-12, "loading failed"));
  EXPECT_FALSE(manager().source_caption_queued());
  EXPECT_FALSE(manager().subtitle_reading_enabled());
  // Playback start requests the caption even with reading off, and the earlier failure does not
  // block it. This is the second command sent.
  manager().on_playback_started();
  ASSERT_EQ(async_commands().size(), 2u);

  // A new item while the add runs: the add is aborted and its late completion changes nothing.
  manager().reset();
  {
    std::lock_guard lock(core().mutex);
    EXPECT_EQ(core().aborted, (std::vector<std::uint64_t>{2}));
  }
  EXPECT_FALSE(manager().source_caption_queued());
  // Index 1 is the second add, the one aborted above as request 2, since requests count from 1. It
  // completes without an error and is still ignored, because the reset ended the session that
  // asked for it.
  complete(1);
  EXPECT_FALSE(manager().subtitle_reading_enabled());
}

}  // namespace
