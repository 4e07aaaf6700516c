// SPDX-License-Identifier: MIT
// The property callbacks, the playback-ready confirmation and the position saving, on a
// recording stand-in for the window and a recording mpv core.
#include "player_components/property_controller.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/translations.h"
#include "fake_mpv.h"

namespace {

using vt::player::MpvValue;
using vt::test::FakeMpvCore;

// Plays the window's part for a real MpvPropertyController. What the controller asks for lands in
// calls as flat strings in arrival order, so a test can compare a whole sequence, while work for
// the GUI thread waits in posted.
class PropertyHost final : public vt::player::PropertyControllerHost {
 public:
  // A factory and not a constructor, because the controller takes a shared_ptr to the host and
  // that exists only once the host does. The state is initialised before the controller is built,
  // and the fake core goes in last.
  static std::shared_ptr<PropertyHost> make() {
    auto host = std::make_shared<PropertyHost>();
    vt::player::initialize_player_runtime_state(host->state, host->settings);
    host->controller = std::make_unique<vt::player::MpvPropertyController>(host);
    host->core = std::make_shared<FakeMpvCore>();
    host->state.mpv.set(host->core);
    return host;
  }
  vt::player::PlayerRuntimeState& runtime_state() override { return state; }
  vt::PlayerSettings& player_settings() override { return settings; }
  bool is_window_available() override { return available; }
  // Only queues the task. Nothing runs until run_posted(), so a test can look at the state between
  // a callback and the GUI thread's turn.
  void post_to_gui(std::function<void()> task) override { posted.push_back(std::move(task)); }
  // Clears the resume position as well as recording the call; the threshold test relies on this to
  // show that later time updates post nothing more.
  void attempt_resume_seek() override {
    calls.push_back("resume_seek");
    state.seek_to_on_load.set(std::nullopt);
  }
  void update_display_title() override { calls.push_back("title"); }
  std::string get_display_title() override { return state.current_title.get(); }
  // The suffix is added only for a playlist lookup, so an exact match without it also checks that
  // the flag was false.
  void start_info_lookup_async(const std::string& url, const std::string& id, bool playlist) override {
    calls.push_back("lookup " + url + " " + id + (playlist ? " playlist" : ""));
  }
  void save_recovery_state() override { calls.push_back("snapshot"); }
  void speak(const std::string& text, bool interrupt) override {
    calls.push_back("speak " + text + (interrupt ? " !" : ""));
  }
  void stop_loading_timeout_timer() override { calls.push_back("stop_timer"); }
  void start_deferred_info_lookup() override { calls.push_back("deferred_lookup"); }
  void lyrics_on_metadata_updated() override { calls.push_back("lyrics metadata"); }
  // The time is stored before the throw, so a test sees that the call arrived even when
  // lyrics_fail makes it fail.
  void lyrics_on_playback_time(double seconds) override {
    lyric_times.push_back(seconds);
    if (lyrics_fail) throw std::runtime_error("lyrics broke");
  }
  void lyrics_on_playback_started() override { calls.push_back("lyrics start"); }
  void subtitles_on_playback_started() override { calls.push_back("subtitles start"); }
  void audio_on_pause_changed(bool paused) override {
    calls.push_back(paused ? "audio paused" : "audio playing");
  }
  // With has_audio left false there is no audio to wait for, and the confirmation follows in the
  // same task.
  bool audio_begin_readiness_check() override {
    calls.push_back("readiness");
    return has_audio;
  }
  // The cast to int cuts the position to whole seconds, here and in update_playback_position():
  // 12.7 is written as 12.
  void add_playback_item(const std::string& id, const std::string& title, const std::string& channel,
                         double position) override {
    calls.push_back("history " + id + " | " + title + " | " + channel + " | " +
                    std::to_string(static_cast<int>(position)));
  }
  void update_playback_position(const std::string& id, double position) override {
    calls.push_back("position " + id + " " + std::to_string(static_cast<int>(position)));
  }

  // Runs tasks oldest first until none is left, including those a running task posts, and returns
  // how many ran. Each task is moved out and popped before it is called, so it can post more
  // without disturbing the one being run.
  std::size_t run_posted() {
    std::size_t ran = 0;
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.pop_front();
      task();
      ++ran;
    }
    return ran;
  }
  // Compares the whole string, so "speak" alone finds nothing; tests that look for speech with
  // whatever text use a prefix check instead.
  std::size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

  vt::player::PlayerRuntimeState state;
  vt::PlayerSettings settings;
  std::unique_ptr<vt::player::MpvPropertyController> controller;
  std::shared_ptr<FakeMpvCore> core;
  std::deque<std::function<void()>> posted;
  std::vector<std::string> calls;
  std::vector<double> lyric_times;
  bool available = true;
  bool has_audio = false;
  bool lyrics_fail = false;
};

class PropertyControllerTest : public ::testing::Test {
 protected:
  // The table tests also call this by hand for each row: it replaces host_, so state, recorded
  // calls and queued tasks of one row cannot reach the next.
  void SetUp() override {
    host_ = PropertyHost::make();
    auto& state = host_->state;
    state.current_video_id.set(std::string("dQw4w9WgXcQ"));
    state.current_title.set(std::string("Known title"));
    state.current_channel.set(std::string("Known channel"));
  }
  vt::player::MpvPropertyController& controller() { return *host_->controller; }
  // Sets the two flags directly and not through confirm_playback_ready(), so calls stays empty and
  // a test counts only what it causes itself.
  void loaded_and_playing() {
    host_->state.is_loading = false;
    host_->state.playback_fully_started = true;
  }
  std::shared_ptr<PropertyHost> host_;
};

TEST_F(PropertyControllerTest, MetadataChainTable) {
  struct Case {
    MpvValue metadata;
    std::string resolved;
    std::string title;
    std::string channel;
    // True in just the rows where the title or the channel ends up different from what SetUp()
    // stored.
    bool lyrics;
  };
  // In the second row the bell, the ESC [2J sequence and the U+202E mark go while the ordinary
  // space stays, which leaves "Song back".
  const Case cases[] = {
      {{{"title", "Song &amp; dance"}, {"artist", "Band"}}, "", "Song & dance", "Band", true},
      // A file's tags carry no control, terminal sequence or direction mark into the title.
      {{{"title", "Song\x07\x1b[2J \u202Eback"}, {"artist", "\u2066Band\u2069"}},
       "",
       "Song back",
       "Band",
       true},
      // An empty artist wins over album_artist: the channel stays.
      {{{"artist", ""}, {"album_artist", "Other"}}, "", "Known title", "Known channel", false},
      {{{"album_artist", "Album band"}}, "", "Known title", "Album band", true},
      // No title: libmpv's resolved title is taken.
      {{{"genre", "x"}}, "Resolved title", "Resolved title", "Known channel", true},
      // Keys differing in case are ignored.
      {{{"Title", "Upper"}, {"ARTIST", "Upper band"}}, "", "Known title", "Known channel", false},
      {MpvValue::object(), "", "Known title", "Known channel", false},
      {MpvValue("not a map"), "", "Known title", "Known channel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata.dump());
    SetUp();
    host_->state.mpv_resolved_title.set(c.resolved);
    controller().handle_metadata("metadata", c.metadata);
    EXPECT_EQ(host_->state.current_title.get(), c.title);
    EXPECT_EQ(host_->state.current_channel.get(), c.channel);
    EXPECT_EQ(host_->count("lyrics metadata"), c.lyrics ? 1U : 0U);
    EXPECT_TRUE(host_->posted.empty()) << "not confirmed: no refresh";
  }
  // While loading nothing changes; once confirmed a refresh is posted even without a change.
  SetUp();
  host_->state.is_loading = true;
  controller().handle_metadata("metadata", {{"title", "New"}});
  EXPECT_EQ(host_->state.current_title.get(), "Known title");
  EXPECT_TRUE(host_->posted.empty());
  loaded_and_playing();
  controller().handle_metadata("metadata", {{"title", "Known title"}});
  EXPECT_EQ(host_->run_posted(), 1U);
  EXPECT_EQ(host_->count("title"), 1U);
}

TEST_F(PropertyControllerTest, MediaTitlePauseAndPlaybackTime) {
  loaded_and_playing();
  controller().handle_media_title("media-title", "Clip &lt;1&gt;");
  EXPECT_EQ(host_->state.mpv_resolved_title.get(), "Clip <1>");
  controller().handle_media_title("media-title", "");
  EXPECT_EQ(host_->state.mpv_resolved_title.get(), "Clip <1>") << "an empty title keeps the last";
  // The second of these tasks comes from the empty title: it leaves the stored title alone but
  // still posts a refresh.
  EXPECT_EQ(host_->run_posted(), 2U) << "a refresh each time";

  // A null value carries no pause state, so no task may be posted for it.
  controller().handle_pause_change("pause", MpvValue());
  EXPECT_TRUE(host_->posted.empty());
  // The paused flag changes at once on the calling thread, but the audio side hears of it only
  // when the posted task runs, hence the count before and after run_posted().
  controller().handle_pause_change("pause", true);
  EXPECT_TRUE(host_->state.paused.load());
  EXPECT_EQ(host_->count("audio paused"), 0U) << "only on the GUI thread";
  host_->run_posted();
  EXPECT_EQ(host_->count("audio paused"), 1U);

  host_->lyrics_fail = true;
  // The stored position is truncated, not rounded: 12.9 becomes 12. The lyrics call is made
  // directly, as no run_posted() comes before the check.
  controller().handle_playback_time("playback-time", 12.9);
  EXPECT_EQ(host_->state.last_known_position.load(), 12);
  EXPECT_EQ(host_->lyric_times, std::vector<double>{12.9}) << "fractional, and its failure is swallowed";
}

TEST_F(PropertyControllerTest, ResumeSeekThresholdAndOneDispatchInFlight) {
  loaded_and_playing();
  host_->state.seek_to_on_load.set(95.0);
  // The position must be above 0.2 to trigger the resume: 0.2 itself posts nothing, 0.21 below
  // does. A duration of 0 does not count either.
  controller().handle_playback_time("playback-time", 0.2);
  controller().handle_duration_change("duration", 0.0);
  EXPECT_TRUE(host_->posted.empty());
  controller().handle_playback_time("playback-time", 0.21);
  // A task is already waiting, so neither 0.5 nor the duration of 200 adds a second. Without that
  // limit a run of time updates could queue several seeks before the GUI reached the first.
  controller().handle_playback_time("playback-time", 0.5);
  controller().handle_duration_change("duration", 200.0);
  EXPECT_EQ(host_->posted.size(), 1U);
  host_->run_posted();
  EXPECT_EQ(host_->count("resume_seek"), 1U);
  controller().handle_playback_time("playback-time", 95.2);
  EXPECT_TRUE(host_->posted.empty()) << "the seek cleared the resume position";
}

TEST_F(PropertyControllerTest, TenRestartsBeforeTheGuiRunsGiveOneStart) {
  host_->state.is_loading = true;
  // All ten calls come before any task runs, so they have to share one queued task.
  for (int i = 0; i < 10; ++i) controller().schedule_playback_started();
  EXPECT_EQ(host_->run_posted(), 1U);
  EXPECT_EQ(host_->count("readiness"), 1U);
  EXPECT_EQ(host_->count("stop_timer"), 1U) << "no audio track: confirmed at once";
  // A seek after confirmation: nothing happens again.
  controller().schedule_playback_started();
  // The number of tasks is left open here; what counts is that no second readiness check starts.
  host_->run_posted();
  EXPECT_EQ(host_->count("readiness"), 1U);
  // A window that went: the dispatch frees its flag and does nothing.
  host_->available = false;
  controller().schedule_playback_started();
  EXPECT_TRUE(host_->posted.empty());
}

TEST_F(PropertyControllerTest, ConfirmationRecordsHistoryAnnouncesOnceAndResumes) {
  auto& state = host_->state;
  state.is_loading = true;
  // This 3 is the position expected in the history entry below, although a resume to 40 is
  // pending.
  state.last_known_position = 3;
  state.seek_to_on_load.set(40.0);
  host_->core->properties["path"] = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
  // The path and the filename are two spellings of the same video id, so the track keeps its
  // identity and with it the known title and channel.
  host_->core->properties["playlist"] = MpvValue::array({{{"filename", "https://youtu.be/dQw4w9WgXcQ"}}});
  controller().confirm_playback_ready();
  EXPECT_FALSE(state.is_loading.load());
  EXPECT_TRUE(state.playback_fully_started.load());
  // The value lies so far from a real position that the first one after a start, even 0, differs
  // enough to be saved.
  EXPECT_EQ(state.last_saved_pos.load(), -100.0);
  // The order is part of the check: the loading timer stops first, history is written before the
  // announcement, and the resume seek precedes subtitles and lyrics. The spoken text goes through
  // the same translation call, so the test does not depend on the language in use.
  const std::vector<std::string> expected = {"stop_timer",
                                             "deferred_lookup",
                                             "history dQw4w9WgXcQ | Known title | Known channel | 3",
                                             "title",
                                             "speak " + vt::_("playing", {{"title", "Known title"}}),
                                             "resume_seek",
                                             "subtitles start",
                                             "lyrics start"};
  EXPECT_EQ(host_->calls, expected);
  controller().confirm_playback_ready();
  EXPECT_EQ(host_->calls.size(), expected.size()) << "a second call for the same start does nothing";

  // A new start of the same track is confirmed again but not announced again.
  state.is_loading = true;
  host_->calls.clear();
  // Only is_loading was set back; the track still counts as announced, so the title is updated
  // again without speech.
  controller().confirm_playback_ready();
  EXPECT_EQ(host_->count("title"), 1U);
  EXPECT_EQ(std::count_if(host_->calls.begin(), host_->calls.end(),
                          [](const std::string& call) { return call.rfind("speak", 0) == 0; }),
            0);
}

TEST_F(PropertyControllerTest, LibmpvPlaylistMovingOnMakesANewCurrentTrack) {
  struct Case {
    MpvValue playlist;
    MpvValue position;    // none: unavailable
    std::string history;  // empty: nothing recorded
  };
  // The second entry has an empty title, and the first row expects just that in the history, not
  // the title of the old track.
  const MpvValue two = MpvValue::array({{{"filename", "https://youtu.be/dQw4w9WgXcQ"}},
                                        {{"filename", "https://youtu.be/9bZkp7q19f0"}, {"title", ""}}});
  // Positions -1 and 2 lie outside the two-entry list and record nothing. In the row without a
  // position the current track stays, although the path names the other video.
  const Case cases[] = {
      {two, 1, "history 9bZkp7q19f0 |  | " + vt::_("unknown_channel") + " | 0"},
      {MpvValue::array({{{"filename", "https://youtu.be/dQw4w9WgXcQ"}}}), MpvValue(),
       "history dQw4w9WgXcQ | Known title | Known channel | 0"},
      {two, -1, ""},
      {two, 2, ""},
      // No filename: the current path gives the id.
      {MpvValue::array({{{"title", "T"}}}), 0,
       "history 9bZkp7q19f0 | T | " + vt::_("unknown_channel") + " | 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist.dump() + " @ " + c.position.dump());
    SetUp();
    host_->state.is_loading = true;
    // Marks the old track as announced, so speech in a row can come only from a change of
    // identity.
    host_->state.announced_current_track = true;
    host_->core->properties["path"] = "https://www.youtube.com/watch?v=9bZkp7q19f0";
    host_->core->properties["playlist"] = c.playlist;
    // For a null position the property is left out of the core altogether, not set to null.
    if (!c.position.is_null()) host_->core->properties["playlist-pos"] = c.position;
    controller().confirm_playback_ready();
    const bool recorded = !c.history.empty();
    EXPECT_EQ(host_->count(c.history), recorded ? 1U : 0U);
    // A row has moved when its expected history names the second video. Such a row also needs one
    // lookup with the long watch address and one announcement; the others expect neither.
    const bool moved = recorded && c.history.find("9bZkp7q19f0") != std::string::npos;
    EXPECT_EQ(host_->count("lookup https://www.youtube.com/watch?v=9bZkp7q19f0 9bZkp7q19f0"),
              moved ? 1U : 0U);
    // A new identity is announced even though the last one was.
    EXPECT_EQ(std::count_if(host_->calls.begin(), host_->calls.end(),
                            [](const std::string& call) { return call.rfind("speak", 0) == 0; }),
              moved ? 1 : 0);
    // A position outside the list costs the history entry, but the start itself still goes
    // through.
    EXPECT_EQ(host_->count("subtitles start"), 1U);
  }
}

TEST_F(PropertyControllerTest, PositionSavingThresholds) {
  auto& state = host_->state;
  // Confirming first sets last_saved_pos to -100, the base for the first tick. The calls this
  // causes are cleared, so the list below holds only position saving.
  state.is_loading = true;
  controller().confirm_playback_ready();
  host_->calls.clear();
  // update_position() takes no argument and reads time-pos from the core, so each tick sets that
  // property first.
  const auto tick = [&](double position) {
    host_->core->properties["time-pos"] = position;
    controller().update_position();
  };
  tick(0.0);  // difference 100 from -100
  tick(5.0);  // exactly 5: not stored
  tick(6.0);
  tick(100.0);
  tick(90.0);  // a seek back
  tick(12.7);
  // The distance to the last saved position must exceed 5: from 0, 5 is skipped and 6 is stored.
  // It counts in both directions, as 100 to 90 shows. A recovery snapshot follows each save.
  EXPECT_EQ(host_->calls, (std::vector<std::string>{
                              "position dQw4w9WgXcQ 0", "snapshot", "position dQw4w9WgXcQ 6", "snapshot",
                              "position dQw4w9WgXcQ 100", "snapshot", "position dQw4w9WgXcQ 90", "snapshot",
                              "position dQw4w9WgXcQ 12", "snapshot"}));
  host_->calls.clear();
  state.paused = true;
  // 500 is far from the last saved 12.7, so only the flag under test can hold the saving back.
  tick(500.0);
  state.paused = false;
  state.is_loading = true;
  tick(500.0);
  state.is_loading = false;
  // Both flags are clear again by now, which leaves the missing property as the only reason to
  // store nothing.
  host_->core->properties.erase("time-pos");
  controller().update_position();
  EXPECT_TRUE(host_->calls.empty()) << "paused, loading or no position: nothing stored";
}

TEST_F(PropertyControllerTest, ConfirmationIsIgnoredDuringACoreRebuild) {
  host_->state.is_loading = true;
  host_->state.mpv_recovery_in_progress = true;
  // Both ways in are tried. That is_loading stays true shows the start was not used up and remains
  // open for a later confirmation.
  controller().on_playback_started();
  controller().confirm_playback_ready();
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_TRUE(host_->state.is_loading.load());
}

}  // namespace
