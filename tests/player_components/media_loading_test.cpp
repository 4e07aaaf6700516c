// SPDX-License-Identifier: MIT
// Starting tracks headless: the address gate, the two entry points, the resume seek, the
// loading deadline's phases on a fake timer and clock, and the information lookup on a real
// thread whose results come back through a drained dispatcher.
#include <gtest/gtest.h>

#include <condition_variable>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/media_loading_controller.h"
#include "player_components/mpv/backend_controller.h"
#include "services/tools/ytdlp_runtime.h"
#include "support/player_main_window.h"
#include "support/refused_threads.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"

namespace {

using vt::Record;
using vt::player::LoadRequest;
using vt::player::MediaLoadingController;
using vt::test::HeadlessPlayer;

/// Answers lookups from a table; counts calls; can hold every lookup until released.
class FakeInfoSource final : public vt::player::MediaInfoSource {
 public:
  // Both kinds of lookup read the same table and the same flags, so a test tells them apart by how
  // the controller applies the result.
  std::optional<Record> get_video_info(const std::string& url) override { return answer(url, false); }
  std::optional<Record> extract_info(const std::string& url) override { return answer(url, true); }
  // Wakes all waiting lookups, since a test may hold two at once. The flag changes under the mutex
  // so that a lookup about to wait can't miss the wake-up.
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
  // Takes the lock because the count is raised on the lookup threads while a test may be reading
  // it.
  int calls() {
    std::lock_guard lock(mutex);
    return calls_;
  }
  // Tests write this table and the two flags below without the lock, which works because they do
  // so only while no lookup thread is running. Keep to that order when adding a test.
  std::map<std::string, Record> answers;
  bool held = false;
  bool fail = false;

 private:
  std::optional<Record> answer(const std::string& url, bool) {
    std::unique_lock lock(mutex);
    // Counted before the wait, so a held lookup is included, and so is one that later throws or
    // finds nothing.
    ++calls_;
    // The wait gives up the mutex while it blocks, so calls() and release() still get through
    // during a hold.
    changed.wait(lock, [this] { return !held; });
    // Thrown on the lookup's own thread, so the controller has to catch it there. An address
    // without an entry is the milder case: it returns no value instead of throwing.
    if (fail) throw vt::Error("yt-dlp: ERROR: unavailable");
    auto found = answers.find(url);
    if (found == answers.end()) return std::nullopt;
    return found->second;
  }
  std::mutex mutex;
  std::condition_variable changed;
  int calls_ = 0;
};

struct LoadingFixture {
  // Must stay above player: members are built in this order, and the factory below reads source
  // while making the controller.
  std::shared_ptr<FakeInfoSource> source = std::make_shared<FakeInfoSource>();
  // The factory captures the fixture's own address, so a fixture has to stay where it was built.
  HeadlessPlayer player{[this](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
    return std::unique_ptr<vt::player::PlayerController>(std::make_unique<MediaLoadingController>(p, source));
  }};
  MediaLoadingController& loading() {
    return player.hub->controller<MediaLoadingController>(vt::player::ControllerSlot::MediaLoadingController);
  }
  // Lookup results wait in the dispatcher until somebody drains it, so this loop does both the
  // draining and the waiting. It gives up with false after 2000 rounds of 5 ms, roughly 10
  // seconds.
  bool drain_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      player.dispatcher->run_pending();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

// Serves both as the address to play and as the key into the source's answers, so a lookup finds
// its record only if the controller passes this text on unchanged.
constexpr const char* WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

TEST(MediaLoading, TheAddressGateLetsOnlyTheSitesWebAddressesThrough) {
  // Two refused rows contain the site's name in full. Before an "@" it is only the user part, and
  // in front of ".evil.example" it is only a subdomain, so the host must be compared, not searched
  // for. An address without a scheme, or with a line break inside, is refused too.
  const std::pair<const char*, bool> cases[] = {
      {WATCH, true},
      {"http://youtube.com/watch?v=dQw4w9WgXcQ", true},
      {"https://youtu.be/dQw4w9WgXcQ", true},
      {"https://www.youtube.com/playlist?list=PL123", true},
      {"file:///etc/passwd", false},
      {"javascript://www.youtube.com/%0aalert(1)", false},
      {"ytdl://dQw4w9WgXcQ", false},
      {"https://evil.example/watch?v=dQw4w9WgXcQ", false},
      {"https://www.youtube.com@evil.example/watch?v=x", false},
      {"https://www.youtube.com.evil.example/watch?v=x", false},
      {"www.youtube.com/watch?v=dQw4w9WgXcQ", false},
      {"", false},
      {"https://www.youtube.com/watch?v=a\nb", false},
  };
  for (const auto& [url, allowed] : cases)
    EXPECT_EQ(vt::player::is_playable_site_address(url), allowed) << url;
}

TEST(MediaLoading, PlayUrlTable) {
  struct Case {
    std::string url;
    LoadRequest request;
    std::vector<std::string> spoken;
    bool loads;
    bool history;
    bool deferred;
  };
  // The hint may be the translated placeholder itself. It counts as no title: the row using it
  // expects the general loading message and a deferred lookup although a channel is given.
  const std::string placeholder = vt::_("streaming_media");
  // A watch address defers a lookup unless both a real title and a channel came with it: "Song"
  // alone defers, "Song" with "Band" does not. The playlist and channel-page rows load but write
  // no history and defer nothing. A playlist with a title is announced twice, first as a playlist
  // and then as a title.
  const std::vector<Case> cases = {
      {WATCH,
       {.title_hint = "Song", .channel_hint = "Band"},
       {vt::_("player_loading_title", {{"title", "Song"}})},
       true,
       true,
       false},
      {WATCH, {}, {vt::_("player_loading_media")}, true, true, true},
      {WATCH, {.title_hint = "Song"}, {vt::_("player_loading_title", {{"title", "Song"}})}, true, true, true},
      {WATCH,
       {.title_hint = placeholder, .channel_hint = "Band"},
       {vt::_("player_loading_media")},
       true,
       true,
       true},
      {"https://www.youtube.com/playlist?list=PL1",
       {.title_hint = "Mix"},
       {vt::_("player_loading_playlist", {{"title", "Mix"}}),
        vt::_("player_loading_title", {{"title", "Mix"}})},
       true,
       false,
       false},
      {"https://www.youtube.com/@someone", {}, {vt::_("player_loading_media")}, true, false, false},
      {"file:///etc/passwd", {}, {vt::_("player_address_refused")}, false, false, false},
      {"https://evil.example/watch?v=dQw4w9WgXcQ",
       {},
       {vt::_("player_address_refused")},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    // A new player for each row, since commands, speech and history pile up in the fixture.
    LoadingFixture f;
    f.loading().play_url(c.url, c.request);
    EXPECT_EQ(f.player.spoken_copy(), c.spoken) << c.url;
    const auto commands = f.player.commands();
    EXPECT_EQ(!commands.empty(), c.loads) << c.url;
    if (c.loads) {
      // Searching backwards from position 0 is a prefix test. Other commands may come earlier, but
      // loadfile has to be the last one sent.
      EXPECT_EQ(commands.back().rfind("('loadfile', ", 0), 0u) << commands.back();
      EXPECT_TRUE(f.player.hub->state.is_loading.load());
      EXPECT_TRUE(f.player.port.loading.running());
      EXPECT_EQ(f.player.port.loading.interval_ms(), 30000);
    } else {
      EXPECT_FALSE(f.player.hub->state.is_loading.load()) << "a refused address changes nothing";
      EXPECT_FALSE(f.player.port.loading.running());
    }
    EXPECT_EQ(!f.player.history->added.empty(), c.history) << c.url;
    EXPECT_EQ(f.loading().deferred_lookup().has_value(), c.deferred) << c.url;
    for (bool interrupt : f.player.interrupts) EXPECT_FALSE(interrupt);
  }
}

// A retry with the browser's cookies lasts one track: the next one is resolved without them,
// unless its video is one already found age-restricted in this run, which starts with them.
TEST(MediaLoading, EachTrackStartsWithoutCookiesUnlessItsVideoIsKnownAgeRestricted) {
  // Built before the player, which receives its address below and so must not outlive it.
  vt::test::PlayerMainWindowStandIn main_window;
  // The load of a known age-restricted video is given no browser name, so it has to take "firefox"
  // from this setting.
  main_window.settings["AgeRestrictedPlaybackBrowser"] = "firefox";
  auto source = std::make_shared<FakeInfoSource>();
  HeadlessPlayer player{[source](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
                          return std::unique_ptr<vt::player::PlayerController>(
                              std::make_unique<MediaLoadingController>(p, source));
                        },
                        {},
                        &main_window};
  auto& loading =
      player.hub->controller<MediaLoadingController>(vt::player::ControllerSlot::MediaLoadingController);
  auto& backend =
      player.hub->controller<vt::player::BackendSlot>(vt::player::ControllerSlot::BackendController)
          .backend();
  // The core keeps each option text it was given, so the last one with this prefix is the value in
  // force. The result is empty if the option was never set.
  const auto raw_options = [&] {
    std::string last;
    for (const std::string& text : player.core->option_texts())
      if (text.rfind("ytdl-raw-options=", 0) == 0) last = text;
    return last;
  };
  // Both forms keep ignore-config: turning cookies on appends to the options and must not replace
  // them.
  const std::string normal = "ytdl-raw-options=ignore-config=";
  const std::string cookies = "ytdl-raw-options=ignore-config=,cookies-from-browser=firefox";
  // With both hints present no lookup is deferred, so the loads below start none of their own.
  const LoadRequest hints{.title_hint = "Song", .channel_hint = "Band"};
  const std::string known = "aaaaaaaaaaa";
  const std::string other = "bbbbbbbbbbb";

  // Leaves the player with cookies on, as a retry would. Without this the next load would show the
  // normal options even if nothing were reset.
  ASSERT_TRUE(backend.enable_authenticated_playback("firefox"));  // the retry of an earlier track
  ASSERT_EQ(raw_options(), cookies);
  loading.load_video_by_id(other, hints);
  EXPECT_EQ(raw_options(), normal);
  EXPECT_FALSE(player.hub->state.age_auth_retry_attempted.load());

  // From here on the id alone decides. The load below asks for no cookies, yet it starts with them
  // and already counts as its one retry, so a failure can't trigger a second.
  backend.remember_age_restricted_video(known);
  loading.load_video_by_id(known, hints);
  EXPECT_EQ(raw_options(), cookies);
  EXPECT_TRUE(player.hub->state.age_auth_retry_attempted.load()) << "its one retry is this load";

  // The same pair through the other entry point. The cookies left by the load above must go again
  // for the unknown video and return for the known one.
  loading.play_url("https://www.youtube.com/watch?v=" + other, hints);
  EXPECT_EQ(raw_options(), normal);
  loading.play_url("https://www.youtube.com/watch?v=" + known, hints);
  EXPECT_EQ(raw_options(), cookies);
}

TEST(MediaLoading, WithoutACoreOnlyTheErrorIsSpoken) {
  LoadingFixture f;
  // Takes the core away from an otherwise complete player. Both entry points must notice before
  // they touch history or the loading state, so each speaks one error and does no more.
  f.player.hub->state.mpv.set(nullptr);
  f.loading().play_url(WATCH, {});
  f.loading().load_video_by_id("dQw4w9WgXcQ", {});
  EXPECT_EQ(f.player.spoken_copy(),
            (std::vector<std::string>{vt::_("player_core_error"), vt::_("player_core_error")}));
  EXPECT_TRUE(f.player.history->added.empty());
  EXPECT_FALSE(f.player.hub->state.is_loading.load());
}

TEST(MediaLoading, LoadVideoByIdRefusesAnEmptyOrMalformedIdBeforeAnyReset) {
  // Blanks count as empty. "abc&list=x" would add a second parameter to the watch address, and the
  // last id contains path characters.
  for (const char* id : {"", "   ", "abc&list=x", "../../etc"}) {
    LoadingFixture f;
    // Stands for a track already playing: its id must survive the refusal, which shows that the
    // check comes before the state is cleared.
    f.player.hub->state.current_video_id.set("previous123");
    f.loading().load_video_by_id(id, {});
    EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_invalid_video_id")}) << id;
    EXPECT_TRUE(f.player.commands().empty());
    EXPECT_TRUE(f.player.history->added.empty());
    EXPECT_EQ(f.player.hub->state.current_video_id.get(), "previous123");
  }
  LoadingFixture f;
  // The fraction of the resume position is dropped, not rounded: 125.9 becomes 125 in the history
  // row and in the pending seek alike.
  f.loading().load_video_by_id("dQw4w9WgXcQ",
                               {.title_hint = "Song", .channel_hint = "Band", .resume_from_seconds = 125.9});
  EXPECT_EQ(f.player.commands().back(), "('loadfile', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ')");
  ASSERT_EQ(f.player.history->added.size(), 1u);
  EXPECT_EQ(f.player.history->added[0].position, 125.0);
  EXPECT_EQ(f.player.hub->state.seek_to_on_load.get(), 125.0);
  EXPECT_FALSE(f.loading().deferred_lookup().has_value());
}

// With a duration of 100 the limit lies between 98, which seeks, and 99, which is too close to the
// end; 150 lies past it. The spoken time is minutes and seconds, so 98 reads 1:38.
TEST(MediaLoading, ResumeSeekAgainstTheDuration) {
  struct Case {
    double pending;
    std::optional<double> duration;
    std::string spoken;
    bool seeks;
  };
  const Case cases[] = {
      {98, 100.0, vt::_("player_resume_at", {{"time", "1:38"}}), true},
      {99, 100.0, vt::_("player_resume_too_close"), false},
      {150, 100.0, vt::_("player_resume_too_close"), false},
      {98, 0.0, vt::_("player_cannot_resume"), false},
      {98, std::nullopt, vt::_("player_cannot_resume"), false},
  };
  for (const Case& c : cases) {
    LoadingFixture f;
    auto& state = f.player.hub->state;
    state.seek_to_on_load.set(c.pending);
    // The row without a duration leaves the property unset. That and a duration of 0 must lead to
    // the same message, because neither can tell whether the position fits.
    if (c.duration) f.player.core->properties["duration"] = *c.duration;
    // Called too early on purpose. Until playback_fully_started is set the call must keep the
    // pending position, or the real attempt below would find nothing to seek to.
    f.loading().attempt_resume_seek();
    EXPECT_TRUE(f.player.spoken_copy().empty()) << "nothing before playback is confirmed";
    EXPECT_EQ(state.seek_to_on_load.get(), c.pending);
    state.playback_fully_started = true;
    f.loading().attempt_resume_seek();
    EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{c.spoken}) << c.pending;
    const auto commands = f.player.commands();
    // The command carries whole seconds, so 98 is written without decimals. For the other rows no
    // such command may be last.
    EXPECT_EQ(!commands.empty() &&
                  commands.back() == "('seek', " + std::to_string(int(c.pending)) + ", 'absolute')",
              c.seeks);
    // The pending position is cleared whether the seek ran or was refused, which is why the third
    // call stays silent.
    EXPECT_EQ(state.seek_to_on_load.get(), std::nullopt);
    f.loading().attempt_resume_seek();
    EXPECT_EQ(f.player.spoken_copy().size(), 1u) << "once per track";
  }
}

TEST(MediaLoading, DeadlinePhasesOnAFakeTimerAndClock) {
  LoadingFixture f;
  auto& timer = f.player.port.loading;
  auto& clock = *f.player.clock;
  auto& loading = f.loading();
  // Before any load the phase already reads "resolution", with no time counted.
  EXPECT_EQ(loading.loading_diagnostics(), std::make_pair(std::string("resolution"), 0.0));

  loading.load_video_by_id("dQw4w9WgXcQ", {.title_hint = "T", .channel_hint = "C"});
  EXPECT_TRUE(timer.running() && timer.one_shot());
  EXPECT_EQ(timer.interval_ms(), 30000);
  // The fake clock moves only here and in the calls below: start-file comes at 3 s, file-loaded at
  // 15 s and the reading at 35 s.
  clock.advance(std::chrono::seconds(3));
  loading.on_start_file();
  EXPECT_EQ(timer.interval_ms(), 30000);
  clock.advance(std::chrono::seconds(12));
  loading.on_file_loaded();
  // The file is open, so the timer starts again with a shorter limit for the stream itself.
  EXPECT_EQ(timer.interval_ms(), 20000);
  clock.advance(std::chrono::seconds(20));
  // The time runs from start-file and not from file-loaded: 35 - 3 = 32, where file-loaded would
  // give 20.
  EXPECT_EQ(loading.loading_diagnostics(), std::make_pair(std::string("stream-start"), 32.0));

  // The retry with browser cookies: 60 s, also after the reloaded file's start-file; 20 s
  // after its file-loaded; the next track has 30 s again.
  loading.restart_authenticated_loading_deadline();
  // The restart also puts the phase back to "resolution" and the count back to zero, although the
  // clock has not moved.
  EXPECT_EQ(timer.interval_ms(), 60000);
  EXPECT_EQ(loading.loading_diagnostics(), std::make_pair(std::string("resolution"), 0.0));
  loading.on_start_file();
  EXPECT_EQ(timer.interval_ms(), 60000);
  loading.on_file_loaded();
  EXPECT_EQ(timer.interval_ms(), 20000);
  // A second start-file, now after a file-loaded, belongs to another track, so the 60 s no longer
  // apply.
  loading.on_start_file();
  EXPECT_EQ(timer.interval_ms(), 30000);

  // A file-loaded after playback was confirmed, or while closing, changes nothing.
  const int starts = timer.starts;
  f.player.hub->state.is_loading = false;
  loading.on_file_loaded();
  EXPECT_EQ(timer.starts, starts);
  EXPECT_EQ(loading.loading_diagnostics().first, "resolution");
}

TEST(MediaLoading, LookupSignaturesGenerationsAndDeferral) {
  LoadingFixture f;
  auto& loading = f.loading();
  // Keeps the first lookup in flight while the next two are requested, otherwise it might finish
  // before the repeat is asked for.
  f.source->held = true;
  f.source->answers[WATCH] = Record{{"title", "Fresh title"}, {"channel", "Fresh channel"}};
  f.player.hub->state.current_source_url.set(WATCH);
  const auto before = loading.lookup_generation();
  loading.start_info_lookup(WATCH, std::nullopt, false);
  loading.start_info_lookup(WATCH, std::nullopt, false);
  EXPECT_EQ(loading.lookup_generation(), before + 1) << "the same lookup in flight starts nothing";
  // The playlist flag is part of what makes a lookup the same, so this one starts beside the held
  // one and takes the newest generation.
  loading.start_info_lookup(WATCH, std::nullopt, true);
  EXPECT_EQ(loading.lookup_generation(), before + 2);
  f.source->release();
  // The threads must finish before the dispatcher is drained, since they are what fills it.
  // Draining first could find it empty and leave the results unapplied.
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  f.player.dispatcher->run_pending();
  // The outdated lookup is not cancelled: it runs to its end, and only its result is thrown away.
  EXPECT_EQ(f.source->calls(), 2);
  EXPECT_EQ(f.player.hub->state.current_title.get(), "Fresh title")
      << "only the newer (playlist) result applied";
  EXPECT_EQ(f.player.hub->state.current_channel.get(), "") << "a playlist result sets no channel";
  EXPECT_FALSE(loading.active_lookup_signature().has_value());

  // A result that arrives after an invalidation is dropped and leaves the signature alone.
  f.source->held = true;
  loading.start_info_lookup(WATCH, std::nullopt, false);
  loading.invalidate_pending_lookup();
  // The source has no entry for this address and answers with no value, so it can't change the
  // title either.
  loading.start_info_lookup("https://www.youtube.com/watch?v=other123456", std::nullopt, false);
  f.source->release();
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.player.hub->state.current_title.get(), "Fresh title");

  // Deferral: two before playback, only the second starts, once.
  loading.defer_info_lookup("https://www.youtube.com/watch?v=aaaaaaaaaaa", std::nullopt);
  // There is one place for a deferred request, and the later one replaces the earlier.
  loading.defer_info_lookup(WATCH, std::nullopt);
  // Read after both deferrals, so the count below covers only what starting them adds. The second
  // start finds the place empty and adds nothing.
  const int calls = f.source->calls();
  loading.start_deferred_info_lookup();
  loading.start_deferred_info_lookup();
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  EXPECT_EQ(f.source->calls(), calls + 1);
  // A window that is closing starts none and forgets the request.
  loading.defer_info_lookup(WATCH, std::nullopt);
  // Set after the deferral, so a request is really waiting when the closing window drops it.
  f.player.hub->state.is_closing = true;
  loading.start_deferred_info_lookup();
  EXPECT_FALSE(loading.deferred_lookup().has_value());
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  EXPECT_EQ(f.source->calls(), calls + 1);
}

TEST(MediaLoading, AResumedVideoKeepsItsStoredPositionAfterItsLookup) {
  LoadingFixture f;
  auto& loading = f.loading();
  auto& state = f.player.hub->state;
  f.source->answers[WATCH] = Record{{"title", "Real title"}, {"channel", "Real channel"}};
  // Long enough that 120 s is far from the end, so the resume seek is accepted.
  f.player.core->properties["duration"] = 300.0;
  // No title or channel is given, so the lookup is deferred. This call also writes the first of
  // the two history rows counted below.
  loading.play_url(WATCH, {.resume_from_seconds = 120.0});
  ASSERT_TRUE(loading.deferred_lookup().has_value());
  // Playback is confirmed: the resume seek runs, then the deferred lookup.
  state.is_loading = false;
  state.playback_fully_started = true;
  // Runs before the lookup, as in real playback. It uses up the pending position, so the row
  // written afterwards has to take its position from somewhere else.
  loading.attempt_resume_seek();
  // One second past the resume point, as the player would report it shortly after the seek.
  state.last_known_position = 121;
  loading.start_deferred_info_lookup();
  ASSERT_TRUE(f.drain_until([&] { return state.current_title.get() == "Real title"; }));
  // The second row comes from the lookup. Had it been written with a position of 0 or none, the
  // viewer's place would be lost, which the checks below rule out.
  ASSERT_EQ(f.player.history->added.size(), 2u);
  const auto& row = f.player.history->added.back();
  EXPECT_EQ(row.title, "Real title");
  EXPECT_EQ(row.channel, "Real channel");
  ASSERT_TRUE(row.position.has_value());
  EXPECT_GE(*row.position, 120.0) << "the lookup's record keeps the resumed position";
  const auto journal = f.player.journal->copy();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "lyrics_manager.on_metadata_updated()"), journal.end());
}

TEST(MediaLoading, AFailedOrUnstartedLookupChangesNothingAndIsAskedAgain) {
  LoadingFixture f;
  // The exception is raised on the lookup thread. It has to end as a finished lookup: hints kept,
  // signature cleared.
  f.source->fail = true;
  f.player.hub->state.current_title.set("Hint");
  f.loading().start_info_lookup(WATCH, std::nullopt, false);
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.player.hub->state.current_title.get(), "Hint");
  EXPECT_FALSE(f.loading().active_lookup_signature().has_value());

  // A lookup whose thread cannot start keeps no signature either: the same lookup starts again.
  f.source->fail = false;
  f.source->answers[WATCH] = Record{{"title", "Real title"}};
  f.player.hub->state.current_source_url.set(WATCH);
  {
    // The inner scope limits the refusal to this one call, so the next lookup can start its
    // thread.
    vt::test::RefusedThreadStarts refused;
    f.loading().start_info_lookup(WATCH, std::nullopt, false);
  }
  EXPECT_FALSE(f.loading().active_lookup_signature().has_value());
  // Same arguments as the refused call. A signature left behind would make this look like a lookup
  // already in flight, and the title would never arrive.
  f.loading().start_info_lookup(WATCH, std::nullopt, false);
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.player.hub->state.current_title.get(), "Real title");
}

// yt-dlp prints null for what it lacks: such a record, or one with values of another kind,
// keeps the hints and still writes the history row.
TEST(MediaLoading, NullAndMistypedFieldsOfYtdlpKeepTheHints) {
  const struct {
    const char* name;
    const char* json;
    const char* title;
    const char* channel;
  } cases[] = {
      {"both texts", R"({"title":"T","channel":"C"})", "T", "C"},
      {"null title", R"({"title":null,"channel":"C"})", "Hint", "C"},
      {"null channel", R"({"title":"T","channel":null})", "T", "Band"},
      {"numbers where text is expected", R"({"title":42,"channel":1.5})", "Hint", "Band"},
      {"a list and a record", R"({"title":["x"],"channel":{"name":"C"}})", "Hint", "Band"},
      {"missing keys", R"({"id":"abc"})", "Hint", "Band"},
  };
  // The fake source hands over the raw record, so the controller itself must cope with null and
  // mistyped fields; the cleaning in the JSON parser plays no part here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadingFixture f;
    auto& state = f.player.hub->state;
    f.source->answers[WATCH] = *vt::parse_record(c.json);
    state.current_source_url.set(WATCH);
    state.current_video_id.set(std::string("dQw4w9WgXcQ"));
    // This and the channel below are the hints to fall back on. They are judged separately: a null
    // title keeps "Hint" while a valid channel still replaces "Band".
    state.current_title.set("Hint");
    state.current_channel.set("Band");
    f.loading().start_info_lookup(WATCH, std::nullopt, false);
    ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
    f.player.dispatcher->run_pending();
    EXPECT_EQ(state.current_title.get(), c.title);
    EXPECT_EQ(state.current_channel.get(), c.channel);
    // Nothing was played in this fixture, so the single row can only come from the lookup.
    ASSERT_EQ(f.player.history->added.size(), 1u) << "the history row is kept";
    EXPECT_EQ(f.player.history->added.back().title, c.title);
    EXPECT_EQ(f.player.history->added.back().channel, c.channel);
  }
  // A playlist whose entries are null keeps the entries it had.
  LoadingFixture f;
  auto& state = f.player.hub->state;
  // One known entry, so that a null list overwriting it would show as a difference.
  const Record before = Record::array({Record{{"id", "a"}}});
  state.current_youtube_playlist_entries.set(before);
  f.source->answers[WATCH] = *vt::parse_record(R"({"title":null,"entries":null})");
  state.current_source_url.set(WATCH);
  f.loading().start_info_lookup(WATCH, std::nullopt, true);
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  f.player.dispatcher->run_pending();
  EXPECT_EQ(state.current_youtube_playlist_entries.get(), before);
}

TEST(MediaInfoSource, ThePlayersLookupsRunTheExtractionServiceOnTheToolFoldersYtdlp) {
  vt::test::TempAppData appdata;
  vt::test::YtdlpStandIn ytdlp(vt::services::ytdlp_runtime::get_ytdlp_path());
  auto source = vt::player::extraction_media_info_source();
  const auto video = source->get_video_info("https://www.youtube.com/watch?v=vidNormal01");
  ASSERT_TRUE(video.has_value());
  // The HTML entity in the title is still undecoded at this stage, so whoever shows the text has
  // to deal with it.
  EXPECT_EQ(video->value("title", std::string()), "Stand-in &amp; Video")
      << "the record as yt-dlp printed it";
  EXPECT_EQ(video->value("channel", std::string()), "Stand-in Channel");
  // Read before the playlist lookup, which is another run with arguments of its own.
  const auto arguments = ytdlp.last_arguments();
  ASSERT_GE(arguments.size(), 3u);
  EXPECT_EQ(arguments.front(), "--ignore-config");
  // The double dash ends the options, so the address after it can't be taken for one even if it
  // begins with a dash.
  EXPECT_EQ(arguments[arguments.size() - 2], "--");

  const auto playlist = source->extract_info("https://www.youtube.com/playlist?list=PLstandIn");
  ASSERT_TRUE(playlist.has_value());
  EXPECT_EQ(playlist->value("title", std::string()), "Stand-in Playlist");
  EXPECT_EQ(playlist->at("entries").size(), 50u);

  // An address off the video site never reaches yt-dlp.
  const auto runs = ytdlp.runs().size();
  EXPECT_FALSE(source->get_video_info("-o/tmp/x").has_value());
  EXPECT_FALSE(source->get_video_info("http://127.0.0.1:9/clip.mp4").has_value());
  EXPECT_EQ(ytdlp.runs().size(), runs);
}

}  // namespace
