// SPDX-License-Identifier: MIT
// The player's lyrics: the track query guessed from title and channel (a table), the track
// signature, the duration, and the manager over a headless player with a lookup the test
// answers: requests and their speech, one lookup per track, the cache and its bound, results
// dropped after a new track or a shutdown, metadata that completes or improves a query, and
// the two decided faults: a lookup that fails or cannot start hands back nothing found (the
// manager never stays loading), and video ids differing only in letter case stay apart.
#include "player_components/lyrics_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "base/threads.h"
#include "core/translations.h"
#include "headless_player.h"

namespace {

using namespace std::chrono_literals;
using vt::player::guess_artist_and_title;
using vt::player::LyricsAnswer;
using vt::player::LyricsManager;
using vt::player::TrackQuery;

struct GuessCase {
  const char* title;
  const char* channel;
  const char* artist;
  const char* song;
};

TEST(LyricsTrackQuery, GuessesArtistAndTitleFromTheVideo) {
  const std::string unknown = vt::_("unknown_channel");
  const GuessCase cases[] = {
      {"Artist - Song (Official Video)", "Uploader", "Artist", "Song"},
      {"Song (feat. Guest)", "Artist - Topic", "Artist", "Song (feat. Guest)"},
      {"Song", "Artist\u2013topic", "Artist", "Song"},
      {"Song", "Artist -TOPIC ", "Artist", "Song"},
      {"Song", "Artist Topic", "Artist Topic", "Song"},
      {"Song", "Artist - Topics", "Artist - Topics", "Song"},
      {"Live Forever [Remastered]", "Oasis", "Oasis", "Live Forever"},
      {"Song (Alive)", "Band", "Band", "Song"},
      {"Song (HD) [Lyric Video]", "Band", "Band", "Song"},
      {"Song [Live (2019)]", "Band", "Band", "Song"},
      {"Song (2019) [4K]", "Band", "Band", "Song (2019)"},
      {"Song ((Official Audio)", "Band", "Band", "Song"},
      {"Song (Official", "Band", "Band", "Song (Official"},
      {"Part 1: The Beginning", "Narrator", "Part 1", "The Beginning"},
      {": Song", "Artist", "Artist", ": Song"},
      {"A | B - C", "X", "A | B", "C"},
      {"A - B - C", "X", "A", "B - C"},
      {"A \u2014 B", "X", "A", "B"},
      {"Artist\u00a0-\u00a0Song", "X", "Artist", "Song"},
      {"  Rock &amp; Roll  -  Tune  ", "X", "Rock & Roll", "Tune"},
      {"- Song -", "Band", "Band", "Song"},
      {"Only a title", unknown.c_str(), "", "Only a title"},
      {"", "Band", "Band", ""},
      {"Official Video", "Band", "Band", "Official Video"},
  };
  for (const GuessCase& c : cases) {
    const auto [artist, title] = guess_artist_and_title(c.title, c.channel, unknown);
    EXPECT_EQ(artist, c.artist) << c.title << " / " << c.channel;
    EXPECT_EQ(title, c.song) << c.title << " / " << c.channel;
  }
}

TEST(LyricsTrackQuery, ReadinessSignatureAndDuration) {
  EXPECT_TRUE(vt::player::query_is_ready({"A", "B", std::nullopt}));
  EXPECT_FALSE(vt::player::query_is_ready({" ", "B", 200}));
  EXPECT_FALSE(vt::player::query_is_ready({"A", "\t", 200}));

  // The video id keeps its letter case: YouTube ids differing only in case are other videos.
  EXPECT_EQ(vt::player::lyrics_track_signature(std::string(" dQw4w9WgXcQ "), " HTTPS://Example.com/A "),
            "dQw4w9WgXcQ|https://example.com/a");
  EXPECT_NE(vt::player::lyrics_track_signature(std::string("abcDEF"), ""),
            vt::player::lyrics_track_signature(std::string("ABCdef"), ""));
  EXPECT_EQ(vt::player::lyrics_track_signature(std::nullopt, ""), "|");

  using vt::player::whole_duration_seconds;
  EXPECT_EQ(whole_duration_seconds(212.5), 212);
  EXPECT_EQ(whole_duration_seconds(213.5), 214);
  EXPECT_EQ(whole_duration_seconds(0.4), 0);
  EXPECT_EQ(whole_duration_seconds("212.5"), 212);
  EXPECT_EQ(whole_duration_seconds("inf"), std::nullopt);
  EXPECT_EQ(whole_duration_seconds("nan"), std::nullopt);
  EXPECT_EQ(whole_duration_seconds("abc"), std::nullopt);
  EXPECT_EQ(whole_duration_seconds(vt::Record()), std::nullopt);
  EXPECT_EQ(whole_duration_seconds(1e300), std::nullopt);
}

/// The lyrics services as the test answers them: by title, optionally held until released,
/// or throwing.
class FakeLookup {
 public:
  LyricsAnswer operator()(const TrackQuery& query) {
    std::unique_lock lock(mutex_);
    queries_.push_back(query);
    cv_.notify_all();
    cv_.wait(lock, [&] { return !held_; });
    if (throws_) throw std::runtime_error("provider exploded");
    const auto found = lyrics_.find(query.title);
    if (found == lyrics_.end()) return {};
    return {found->second, "LRCLIB"};
  }
  void add(const std::string& title, const std::string& lyrics) {
    std::lock_guard lock(mutex_);
    lyrics_[title] = lyrics;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    cv_.notify_all();
  }
  void set_throws(bool throws) {
    std::lock_guard lock(mutex_);
    throws_ = throws;
  }
  bool wait_for_queries(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return queries_.size() >= count; });
  }
  std::vector<TrackQuery> queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, std::string> lyrics_;
  std::vector<TrackQuery> queries_;
  bool held_ = false;
  bool throws_ = false;
};

struct Shown {
  std::string title, lyrics, hint;
};

class LyricsManagerTest : public ::testing::Test {
 protected:
  LyricsManagerTest() {
    previous_opener_ = vt::player::set_lyrics_dialog_opener(
        [this](wxWindow*, const std::string& title, const std::string& lyrics, const std::string& hint) {
          shown_.push_back({title, lyrics, hint});
          events_.push_back("dialog");
        });
  }
  ~LyricsManagerTest() override {
    lookup_->release();
    player_.reset();
    (void)vt::player::set_lyrics_dialog_opener(std::move(previous_opener_));
  }

  /// A player playing `video_id` with a title and channel, and its real lyrics manager.
  void play(const std::string& video_id, const std::string& title, const std::string& channel) {
    auto& state = player_->hub->state;
    state.is_loading = false;
    state.current_video_id.set(video_id.empty() ? std::nullopt : std::optional<std::string>(video_id));
    state.current_source_url.set(video_id.empty() ? "" : "https://www.youtube.com/watch?v=" + video_id);
    state.current_title.set(title);
    state.current_channel.set(channel);
  }
  LyricsManager& manager() {
    return player_->hub->controller<LyricsManager>(vt::player::ControllerSlot::LyricsManager);
  }
  /// Lets every started lookup end and runs their hand-backs.
  void settle() {
    // A hand-back may start a further lookup (better metadata): settle that one too.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(vt::wait_for_spawned_threads(10s));
      player_->dispatcher->run_pending();
    }
  }
  std::vector<std::string> spoken() { return player_->spoken_copy(); }

  std::shared_ptr<FakeLookup> lookup_ = std::make_shared<FakeLookup>();
  int threads_started_ = 0;
  bool threads_fail_ = false;
  std::vector<Shown> shown_;
  std::vector<std::string> events_;
  vt::player::LyricsDialogOpener previous_opener_;
  std::unique_ptr<vt::test::HeadlessPlayer> player_ = std::make_unique<vt::test::HeadlessPlayer>(
      vt::player::ControllerFactory{}, vt::player::ControllerFactory{}, nullptr,
      [this](vt::player::PlayerDependencies&, vt::player::ControllerFactories& factories) {
        factories[static_cast<std::size_t>(vt::player::ControllerSlot::LyricsManager)] =
            [this](vt::player::PlayerCore& player, const std::shared_ptr<vt::player::MpvLayer>&) {
              return std::make_unique<LyricsManager>(
                  player, [lookup = lookup_](const TrackQuery& query) { return (*lookup)(query); },
                  [this](const std::string& name, std::function<void()> work) {
                    if (threads_fail_)
                      throw std::system_error(
                          std::make_error_code(std::errc::resource_unavailable_try_again));
                    ++threads_started_;
                    EXPECT_EQ(name, "LyricsFetch");
                    (void)vt::spawn(name, std::move(work));
                  });
            };
      });
};

TEST_F(LyricsManagerTest, AFreshManagerAndItsResets) {
  LyricsManager& lyrics = manager();
  EXPECT_TRUE(lyrics.current_lyrics.empty());
  EXPECT_TRUE(lyrics.current_signature().empty());
  EXPECT_FALSE(lyrics.loading());
  EXPECT_EQ(lyrics.request_generation(), 0u);
  EXPECT_TRUE(lyrics.cached_signatures().empty());
  lyrics.reset();
  lyrics.reset();
  EXPECT_EQ(lyrics.request_generation(), 2u);
  EXPECT_EQ(lyrics.get_status_text(), vt::_("lyrics_status_unavailable"));
  lyrics.on_playback_time(12.0);
  EXPECT_EQ(lyrics.request_generation(), 2u);
}

TEST_F(LyricsManagerTest, ALookupSpeaksOpensOnceAndIsThenAnsweredFromTheCache) {
  lookup_->add("Bohemian Rhapsody", "Is this the real life?");
  play("vid1", "Queen - Bohemian Rhapsody (Official Video)", "Queen Official");
  player_->core->properties["duration"] = 354.5;
  lookup_->hold();
  manager().show_lyrics_dialog();
  manager().show_lyrics_dialog();  // the same track while its lookup runs: no second lookup
  ASSERT_TRUE(lookup_->wait_for_queries(1));
  EXPECT_EQ(manager().get_status_text(), vt::_("lyrics_status_loading"));
  lookup_->release();
  settle();
  EXPECT_EQ(threads_started_, 1);
  ASSERT_EQ(lookup_->queries().size(), 1u);
  EXPECT_EQ(lookup_->queries()[0].artist, "Queen");
  EXPECT_EQ(lookup_->queries()[0].title, "Bohemian Rhapsody");
  EXPECT_EQ(lookup_->queries()[0].duration_seconds, 354);
  EXPECT_EQ(spoken(), (std::vector<std::string>{vt::_("lyrics_loading"), vt::_("lyrics_loading"),
                                                vt::_("lyrics_found")}));
  EXPECT_TRUE(std::all_of(player_->interrupts.begin(), player_->interrupts.end(), [](bool i) { return !i; }))
      << "queued behind the speech in progress";
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].lyrics, "Is this the real life?");
  EXPECT_EQ(manager().current_source, "LRCLIB");
  EXPECT_EQ(manager().get_status_text(), vt::_("lyrics_status_available"));

  // A new track and back: the cache answers without speech and without a lookup.
  manager().reset();
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(threads_started_, 1);
  EXPECT_EQ(spoken().size(), 3u);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].lyrics, "Is this the real life?");
}

TEST_F(LyricsManagerTest, LoadingOrNothingLoadedAnswersWithoutALookup) {
  play("vid1", "Artist - Song", "");
  player_->hub->state.is_loading = true;
  manager().show_lyrics_dialog();
  play("", "", "Channel");
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(spoken(), (std::vector<std::string>{vt::_("player_loading"), vt::_("player_no_video_loaded")}));
  EXPECT_EQ(threads_started_, 0);
}

// Decided fault: a lookup that throws, or whose thread cannot start, hands back nothing found,
// so the track is not left "loading" and the next request asks again.
TEST_F(LyricsManagerTest, AFailedOrUnstartableLookupHandsBackNothingFound) {
  play("vid1", "Artist - Song", "");
  lookup_->set_throws(true);
  manager().show_lyrics_dialog();
  settle();
  EXPECT_FALSE(manager().loading());
  EXPECT_EQ(manager().get_status_text(), vt::_("lyrics_status_unavailable"));
  EXPECT_EQ(spoken(), (std::vector<std::string>{vt::_("lyrics_loading"), vt::_("lyrics_not_found")}));

  threads_fail_ = true;
  manager().show_lyrics_dialog();
  settle();
  EXPECT_FALSE(manager().loading());
  EXPECT_TRUE(manager().active_fetch_signature().empty());
  EXPECT_EQ(spoken().back(), vt::_("lyrics_not_found"));
  EXPECT_EQ(spoken().size(), 4u);

  threads_fail_ = false;
  lookup_->set_throws(false);
  lookup_->add("Song", "la la");
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(threads_started_, 2) << "each request after a failure asks again";
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].lyrics, "la la");
  EXPECT_EQ(manager().cached_signatures().size(), 1u);
}

TEST_F(LyricsManagerTest, NothingFoundIsSpokenOnceAndNotCached) {
  play("vid1", "Artist - Unknown Song", "");
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(spoken(), (std::vector<std::string>{vt::_("lyrics_loading"), vt::_("lyrics_not_found")}));
  EXPECT_TRUE(manager().cached_signatures().empty());
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(threads_started_, 2);
  EXPECT_TRUE(shown_.empty());
}

// Decided fault: ids differing only in letter case are different videos; one's lyrics never
// answer for the other.
TEST_F(LyricsManagerTest, VideoIdsDifferingInCaseKeepTheirOwnLyrics) {
  lookup_->add("First", "first words");
  lookup_->add("Second", "second words");
  play("abcDEF12345", "A - First", "");
  manager().show_lyrics_dialog();
  settle();
  manager().reset();
  play("ABCdef12345", "B - Second", "");
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(threads_started_, 2);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].lyrics, "second words");
  EXPECT_EQ(manager().cached_signatures().size(), 2u);
}

TEST_F(LyricsManagerTest, ANewTrackOrAShutdownDropsALateResult) {
  lookup_->add("Song", "old words");
  play("vid1", "Artist - Song", "");
  lookup_->hold();
  manager().show_lyrics_dialog();
  ASSERT_TRUE(lookup_->wait_for_queries(1));
  manager().reset();  // a new video loads
  play("vid2", "Artist - Other", "");
  lookup_->release();
  settle();
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(manager().cached_signatures().empty());
  EXPECT_EQ(spoken(), std::vector<std::string>{vt::_("lyrics_loading")});

  // A track change without a reset drops the result as well.
  lookup_->hold();
  manager().show_lyrics_dialog();
  ASSERT_TRUE(lookup_->wait_for_queries(2));
  play("vid3", "Artist - Song", "");
  lookup_->release();
  settle();
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(manager().loading());
  EXPECT_TRUE(manager().open_when_ready_signature().empty());

  // The window closes during a lookup: nothing opens and the cache is empty.
  manager().remember_lyrics("other|", "x", "");
  lookup_->hold();
  manager().show_lyrics_dialog();
  ASSERT_TRUE(lookup_->wait_for_queries(3));
  manager().shutdown();
  lookup_->release();
  settle();
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(manager().cached_signatures().empty());
}

TEST_F(LyricsManagerTest, AQueryWaitsForMetadataAndBetterMetadataRestartsTheLookup) {
  lookup_->add("Song", "words");
  play("vid1", "Song", vt::_("unknown_channel"));  // no artist yet
  manager().on_metadata_updated();
  manager().show_lyrics_dialog();
  settle();
  EXPECT_EQ(threads_started_, 0);
  EXPECT_EQ(spoken(), std::vector<std::string>{vt::_("lyrics_loading")});
  EXPECT_EQ(manager().get_status_text(), vt::_("lyrics_status_unavailable"));

  // The information lookup brings the channel: the waiting request is looked up.
  player_->hub->state.current_channel.set("Band");
  lookup_->hold();
  manager().on_metadata_updated();
  manager().on_metadata_updated();  // no second lookup while one runs
  ASSERT_TRUE(lookup_->wait_for_queries(1));
  EXPECT_EQ(threads_started_, 1);

  // The title improves while the lookup runs: its result is discarded, a second lookup runs
  // and still opens the dialog. A new duration alone would not restart.
  player_->hub->state.current_title.set("Real Artist - Song");
  player_->core->properties["duration"] = 99.0;
  lookup_->release();
  settle();
  ASSERT_EQ(threads_started_, 2);
  ASSERT_EQ(lookup_->queries().size(), 2u);
  EXPECT_EQ(lookup_->queries()[0].artist, "Band");
  EXPECT_EQ(lookup_->queries()[1].artist, "Real Artist");
  EXPECT_EQ(lookup_->queries()[1].duration_seconds, 99);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(spoken().back(), vt::_("lyrics_found"));

  // Metadata without a waiting request starts nothing.
  manager().reset();
  manager().on_metadata_updated();
  settle();
  EXPECT_EQ(threads_started_, 2);
}

TEST_F(LyricsManagerTest, PlaybackStartKeepsOrForgetsTheTracksLyrics) {
  lookup_->add("Song", "words");
  play("vid1", "Artist - Song", "");
  manager().show_lyrics_dialog();
  settle();
  manager().on_playback_started();
  EXPECT_EQ(manager().current_lyrics, "words");
  play("vid2", "Artist - Song", "");
  manager().on_playback_started();
  EXPECT_TRUE(manager().current_lyrics.empty());
  EXPECT_EQ(manager().current_signature(), manager().build_signature());
  EXPECT_EQ(manager().cached_signatures().size(), 1u) << "the cache is not touched";
}

TEST_F(LyricsManagerTest, TheCacheKeepsTheMostRecentlyUsedWithinItsBound) {
  LyricsManager& lyrics = manager();
  for (int i = 0; i < 21; ++i) lyrics.remember_lyrics("v" + std::to_string(i) + "|", "w", "s");
  auto keys = lyrics.cached_signatures();
  ASSERT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys.front(), "v1|") << "the first stored went";

  // A read (a request for a cached track) makes it the most recent: the next store drops v2.
  play("v1", "t", "");
  player_->hub->state.current_source_url.set("");
  lyrics.show_lyrics_dialog();
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(spoken().empty());
  lyrics.remember_lyrics("v21|", "w", "s");
  keys = lyrics.cached_signatures();
  EXPECT_EQ(keys.front(), "v3|");
  EXPECT_EQ(keys[keys.size() - 2], "v1|");

  // Storing a cached signature again replaces it and makes it the most recent.
  lyrics.remember_lyrics("v5|", "new", "s");
  keys = lyrics.cached_signatures();
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys.back(), "v5|");

  lyrics.cache_bound = 0;
  lyrics.remember_lyrics("v22|", "w", "s");
  EXPECT_TRUE(lyrics.cached_signatures().empty());
  EXPECT_EQ(threads_started_, 0);
}

}  // namespace
