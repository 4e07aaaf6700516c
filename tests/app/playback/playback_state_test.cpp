// SPDX-License-Identifier: MIT
// The playback snapshot: when there is one, what it holds and in which order; the merge of saved
// player preferences; and the check of a snapshot that comes from a file.
#include "app/playback/playback_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/config.h"

namespace {

using vt::Record;
using vt::app::PlayerSnapshotFields;

// Lists the keys in the order items() yields them, so comparing the result with a vector checks
// order as well as presence: a missing, extra or moved key fails the test.
std::vector<std::string> keys_of(const Record& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

// Fills a loaded player; pass nullopt as id with an address for the case without a video id. The
// title holds an encoded ampersand so that decoding shows, and core_position is not set, so the
// position comes from last_known_position.
PlayerSnapshotFields playing(std::optional<std::string> id, std::string url = {}) {
  PlayerSnapshotFields player;
  player.current_video_id = std::move(id);
  player.current_source_url = std::move(url);
  player.current_title = "Rock &amp; Roll";
  player.current_channel = "Band";
  player.current_media_mode = "audio";
  player.last_known_position = 7.6;
  return player;
}

// One queue row, no search results and therefore index -1. Tests compare a built playlist with
// this record as a whole and also feed it to the check, so a change here must keep it acceptable
// to both.
const Record QUEUE_STATE{{"queue", Record::array({Record{{"id", "aaaaaaaaaaa"}}})},
                         {"current_search_results", Record::array()},
                         {"current_search_index", -1},
                         {"current_playback_mode", std::string(vt::config::PLAYBACK_MODE_QUEUE_THEN_SEARCH)},
                         {"current_list_context", Record::object()}};

TEST(PlaybackSnapshot, NoneWithoutACurrentItemOrAListToGoBackTo) {
  const vt::PlayerSettings settings;
  EXPECT_FALSE(vt::app::build_playback_state(nullptr, Record::object(), settings, Record::object()));
  // Null records count as no state, just like the empty objects above.
  EXPECT_FALSE(vt::app::build_playback_state(nullptr, Record(nullptr), settings, Record(nullptr)));
  PlayerSnapshotFields idle;  // a player window with nothing loaded
  EXPECT_FALSE(vt::app::build_playback_state(
      &idle, Record{{"queue", Record::array()}, {"current_search_results", Record::array()}}, settings,
      Record::object()));

  // A queue alone is worth a snapshot, with an empty current item.
  const auto queue_only = vt::app::build_playback_state(nullptr, QUEUE_STATE, settings, Record::object());
  // ASSERT and not EXPECT, because the next lines dereference the optional, which is undefined
  // when it is empty.
  ASSERT_TRUE(queue_only);
  EXPECT_EQ((*queue_only)["current"], Record::object());
  // The list state passes into the snapshot unchanged, which is why the whole record can be
  // compared.
  EXPECT_EQ((*queue_only)["playlist"], QUEUE_STATE);
  // A player with nothing loaded and a queue: its current record has no id and no address.
  const auto idle_queue = vt::app::build_playback_state(&idle, QUEUE_STATE, settings, Record::object());
  ASSERT_TRUE(idle_queue);
  // With an idle player the current record is filled in, with a null id and kind "url"; with no
  // player at all, as above, it is an empty object.
  EXPECT_EQ((*idle_queue)["current"]["id"], nullptr);
  EXPECT_EQ((*idle_queue)["current"]["item_type"], "url");
}

TEST(PlaybackSnapshot, HoldsItsPartsInOrderWithTheirDefaults) {
  vt::PlayerSettingsValues settings;
  settings.volume = 55;
  settings.repeat_mode = "all";
  settings.speed = 1.5;  // a preference of the run, never carried
  const PlayerSnapshotFields player = playing("abcdefghijk");
  // The view arrives incomplete on purpose: the null title must become an empty string, the
  // encoded query must come out as "q <", and the absent keys must get their defaults. No time is
  // passed, so the builder supplies its own.
  const auto snapshot = vt::app::build_playback_state(&player, Record::object(), settings,
                                                      Record{{"title", nullptr}, {"search_query", "q &lt;"}});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(keys_of(*snapshot),
            (std::vector<std::string>{"version", "saved_at", "current", "settings", "playlist", "view"}));
  EXPECT_EQ((*snapshot)["version"], 1);
  const std::string saved_at = (*snapshot)["saved_at"];
  // The time depends on the run, so only its shape is checked: in 2025-03-01T14:05:09, 19
  // characters long, the T stands at index 10. The size test comes first so that a short string is
  // not indexed past its end.
  EXPECT_EQ(saved_at.size() >= 19 ? saved_at[10] : ' ', 'T') << saved_at;
  const Record& current = (*snapshot)["current"];
  EXPECT_EQ(keys_of(current), (std::vector<std::string>{"id", "source_url", "title", "channel", "position",
                                                        "media_mode", "item_type"}));
  EXPECT_EQ(current["title"], "Rock & Roll");
  // 7.6 from the player is cut to 7, not rounded to 8.
  EXPECT_EQ(current["position"], 7);
  EXPECT_EQ(current["media_mode"], "audio");
  EXPECT_EQ(current["item_type"], "video");
  // The exact list also proves that speed is left out, although it was set to 1.5 above.
  EXPECT_EQ(keys_of((*snapshot)["settings"]),
            (std::vector<std::string>{"volume", "autoplay_yt_playlist", "autoplay_queue_search",
                                      "repeat_mode", "seek_step_short", "seek_step_long"}));
  EXPECT_EQ((*snapshot)["settings"]["volume"], 55);
  EXPECT_EQ((*snapshot)["settings"]["repeat_mode"], "all");
  EXPECT_EQ((*snapshot)["playlist"], Record::object());
  EXPECT_EQ((*snapshot)["view"], (Record{{"state", "search_results"},
                                         {"title", ""},
                                         {"search_query", "q <"},
                                         {"search_type", "videos"},
                                         {"next_page_token", nullptr}}));

  // An address without an id; the title the core resolved when the player has none.
  PlayerSnapshotFields stream = playing(std::nullopt, "https://www.youtube.com/watch?v=abcdefghijk");
  // An empty title is what makes the builder turn to mpv_resolved_title; with the helper's title
  // left in place, that one would be used.
  stream.current_title.clear();
  stream.mpv_resolved_title = "Resolved";
  // The last argument fixes the time, and it must appear in saved_at exactly as given.
  const auto by_address = vt::app::build_playback_state(&stream, Record::object(), settings, Record::object(),
                                                        "2025-03-01T14:05:09");
  ASSERT_TRUE(by_address);
  EXPECT_EQ((*by_address)["saved_at"], "2025-03-01T14:05:09");
  EXPECT_EQ((*by_address)["current"]["id"], nullptr);
  EXPECT_EQ((*by_address)["current"]["item_type"], "url");
  EXPECT_EQ((*by_address)["current"]["title"], "Resolved");
}

TEST(PlaybackSnapshot, ThePositionIsWholeSecondsNeverNegative) {
  const struct {
    const char* name;
    // A null entry makes an empty std::function, which stands for a player without a core. That
    // differs from a core that returns nullopt or throws, yet all three fall back to last_known.
    std::function<std::optional<double>()> core;
    std::optional<double> last_known;
    // A core reading wins over last_known: 12.9 gives 12 although 3.0 is there. For -0.4 the
    // result is 0, neither the fallback 3 nor -1 from rounding down. Cutting the fraction alone
    // would also turn -0.4 into 0, so it is the -5.0 row that shows negatives being raised to 0.
    std::int64_t expected;
  } cases[] = {
      {"core 12.9", [] { return 12.9; }, 3.0, 12},
      {"core -0.4", [] { return -0.4; }, 3.0, 0},
      {"core without a position", [] { return std::nullopt; }, 7.6, 7},
      {"no core, no last position", nullptr, std::nullopt, 0},
      {"a core that fails", []() -> std::optional<double> { throw std::runtime_error("gone"); }, 9.2, 9},
      {"a negative last position", nullptr, -5.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerSnapshotFields player;
    player.core_position = c.core;
    player.last_known_position = c.last_known;
    EXPECT_EQ(vt::app::player_position(&player), c.expected);
  }
  EXPECT_EQ(vt::app::player_position(nullptr), 0);
}

TEST(PlaybackSnapshot, SavedPreferencesAreReadAndBoundedAsTheSettingsStoreBoundsThem) {
  vt::PlayerSettingsValues current;
  current.volume = 40;
  current.speed = 1.25;
  current.audio_device = "hdmi";
  current.max_video_height = 1080;
  // An empty record changes nothing: each preference that is absent keeps its value from current.
  EXPECT_EQ(vt::app::restored_player_settings(Record::object(), current), current);

  // Reading is lenient here: "85" becomes 85, 0 becomes false, "yes" becomes true and 3.9 becomes
  // 3. The record keys autoplay_yt_playlist and autoplay_queue_search land in the fields
  // autoplay_next_in_playlist and autoplay_next_from_app_list. The speed entry is ignored, so 1.25
  // stays.
  const auto restored = vt::app::restored_player_settings(Record{{"volume", "85"},
                                                                 {"autoplay_yt_playlist", 0},
                                                                 {"autoplay_queue_search", "yes"},
                                                                 {"repeat_mode", "sideways"},
                                                                 {"seek_step_short", 3.9},
                                                                 {"seek_step_long", 100000},
                                                                 {"speed", 4.0}},
                                                          current);
  EXPECT_EQ(restored.volume, 85);
  EXPECT_FALSE(restored.autoplay_next_in_playlist);
  EXPECT_TRUE(restored.autoplay_next_from_app_list);
  EXPECT_EQ(restored.repeat_mode, current.repeat_mode) << "only a repeat mode is taken";
  EXPECT_EQ(restored.seek_step_short, 3);
  // Only an upper limit below 100000 is asserted, so the store's exact bound can change without
  // touching this test.
  EXPECT_LT(restored.seek_step_long, 100000) << "bounded as the store bounds it";
  EXPECT_EQ(restored.speed, 1.25);
  EXPECT_EQ(restored.audio_device, "hdmi");
  EXPECT_EQ(restored.max_video_height, 1080);

  // A number out of range is moved to the limit, not discarded; compare the unreadable "loud"
  // below, which leaves 40 in place.
  EXPECT_EQ(vt::app::restored_player_settings(Record{{"volume", 500}}, current).volume,
            vt::config::MAX_PLAYER_VOLUME);
  // A value that cannot be read leaves the current one.
  EXPECT_EQ(vt::app::restored_player_settings(Record{{"volume", "loud"}}, current).volume, 40);
}

// The accepted baseline. It returns a new record on each call, so a case can alter its own copy
// without affecting the others. Settings and view are deliberately partial, which the check must
// accept.
Record valid_snapshot() {
  return Record{{"version", 1},
                {"saved_at", "2025-03-01T14:05:09"},
                {"current", Record{{"id", "abcdefghijk"},
                                   {"source_url", ""},
                                   {"title", "Song"},
                                   {"channel", "Band"},
                                   {"position", 12},
                                   {"media_mode", "video"},
                                   {"item_type", "video"}}},
                {"settings", Record{{"volume", 80}, {"repeat_mode", "one"}}},
                {"playlist", QUEUE_STATE},
                {"view", Record{{"state", "search_results"}, {"search_query", "otters"}}}};
}

// A snapshot from a file is restored only when it is one this program could have written.
TEST(PlaybackSnapshotCheck, RefusesWhatThisProgramNeverWrites) {
  // The baseline has to pass first; if it were refused itself, the cases below would succeed
  // without proving anything about their one change.
  const auto checked = vt::app::check_playback_snapshot(valid_snapshot());
  ASSERT_TRUE(checked.snapshot) << checked.problem;
  EXPECT_EQ((*checked.snapshot)["current"]["id"], "abcdefghijk");

  // Replaces one whole top-level value, while the lambda below sets a single key inside a part.
  // The latter also adds a key the baseline lacks, such as autoplay_yt_playlist.
  const auto top = [](const char* key, Record value) {
    Record snapshot = valid_snapshot();
    snapshot[key] = std::move(value);
    return snapshot;
  };
  const auto with = [](const char* part, const char* key, Record value) {
    Record snapshot = valid_snapshot();
    snapshot[part][key] = std::move(value);
    return snapshot;
  };
  const struct {
    const char* name;
    Record snapshot;
  } refused[] = {
      {"no record", Record::array()},
      {"version 2", top("version", 2)},
      {"no version",
       [] {
         // Erasing needs a named copy to work on, so this entry is built by a lambda called on the
         // spot.
         Record s = valid_snapshot();
         s.erase("version");
         return s;
       }()},
      {"current not a record", top("current", "x")},
      {"an id that is no video id", with("current", "id", "../../etc")},
      {"an id of another type", with("current", "id", 5)},
      {"a local file", with("current", "source_url", "file:///etc/passwd")},
      {"another site", with("current", "source_url", "https://example.com/watch?v=abcdefghijk")},
      {"a link with a user", with("current", "source_url", "https://user@www.youtube.com/watch?v=a")},
      {"an unknown kind", with("current", "item_type", "script")},
      {"an unknown mode", with("current", "media_mode", "both")},
      {"a position as text", with("current", "position", "12")},
      {"a volume as text", with("settings", "volume", "80")},
      {"an autoplay flag as a number", with("settings", "autoplay_yt_playlist", 1)},
      {"an unknown repeat mode", with("settings", "repeat_mode", "sideways")},
      {"a queue that is no list", with("playlist", "queue", Record::object())},
      {"an unknown playback mode", with("playlist", "current_playback_mode", "shuffle")},
      {"nothing to restore", Record{{"version", 1}, {"current", Record::object()}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const auto result = vt::app::check_playback_snapshot(c.snapshot);
    // The dump is evaluated only when the expectation fails, that is when a snapshot exists, so
    // the dereference never meets an empty optional.
    EXPECT_FALSE(result.snapshot) << result.snapshot->dump();
    // A refusal must also say why: callers get a problem text whenever the snapshot is absent.
    EXPECT_FALSE(result.problem.empty());
  }
}

// Rows the check drops before the current one move it up by as many; when the current row itself
// is dropped, no row is current; an index past the list stops at its end, as before.
TEST(PlaybackSnapshotCheck, TheCurrentRowStaysTheSameRowWhenRowsAreDropped) {
  const auto row = [](const char* id) { return Record{{"id", id}}; };
  // This id has eleven characters, as many as the good ones, so it is its content and not its
  // length that gets the row dropped.
  const Record bad{{"id", "not a video"}};
  const Record bad_first = Record::array({bad, row("bbbbbbbbbbb"), row("ccccccccccc"), row("ddddddddddd")});
  const Record bad_third = Record::array({row("aaaaaaaaaaa"), row("bbbbbbbbbbb"), bad, row("ddddddddddd")});
  const struct {
    const char* name;
    Record rows;
    std::int64_t index;
    // Example: in bad_first, index 2 is the c row; one row before it is dropped, so it moves to 1.
    // In bad_third, index 1 lies before the dropped row and stays 1. Index 99 becomes 3, the
    // number of rows kept, which is one past the last row.
    std::int64_t expected;
  } cases[] = {
      {"after the dropped row", bad_first, 2, 1},
      {"the last row", bad_first, 3, 2},
      {"the dropped row itself", bad_first, 0, -1},
      {"before the dropped row", bad_third, 1, 1},
      {"the dropped row in the middle", bad_third, 2, -1},
      {"after it", bad_third, 3, 2},
      {"no row", bad_first, -1, -1},
      {"past the end", bad_first, 99, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record snapshot = valid_snapshot();
    snapshot["playlist"]["current_search_results"] = c.rows;
    snapshot["playlist"]["current_search_index"] = c.index;
    const auto checked = vt::app::check_playback_snapshot(snapshot);
    ASSERT_TRUE(checked.snapshot) << checked.problem;
    const Record& playlist = (*checked.snapshot)["playlist"];
    // Both lists hold four rows with one bad, so three remain in every case.
    ASSERT_EQ(playlist["current_search_results"].size(), 3u);
    EXPECT_EQ(playlist["current_search_index"], c.expected);
    // Checks the row itself and not just the number: the c row must now sit at 1. The comparison
    // of rows is needed because a bad_third case uses index 2 as well.
    if (c.index == 2 && c.rows == bad_first)
      EXPECT_EQ(playlist["current_search_results"][1]["id"], "ccccccccccc");
  }
}

TEST(PlaybackSnapshotCheck, KeepsOnlyTheKnownKeysBoundedAndClean) {
  Record snapshot = valid_snapshot();
  snapshot["script"] = "run me";
  // With the id null, the item rests on its address alone, hence the kind "url" set below.
  snapshot["current"]["id"] = nullptr;
  snapshot["current"]["source_url"] = "https://www.youtube.com/watch?v=abcdefghijk&amp;t=5";
  snapshot["current"]["item_type"] = "url";
  snapshot["current"]["title"] = "A &amp; B";
  snapshot["current"]["extra"] = "x";
  // A number that is too large is bounded, whereas a volume given as text refuses the whole
  // snapshot in the test above.
  snapshot["settings"]["volume"] = 9000;
  snapshot["settings"]["speed"] = 16;
  // A bad row costs only that row, not the snapshot. The first row stays because its id is good,
  // but its address is replaced by one made from the id; the second is dropped.
  snapshot["playlist"]["queue"] =
      Record::array({Record{{"id", "abcdefghijk"}, {"url", "file:///x"}}, Record{{"id", "bad"}}});
  // The playlist and the channel stay, the playlist losing its url; the id with a blank and the
  // unknown type are dropped. Two rows remain, so index 99 below ends at 2.
  snapshot["playlist"]["current_search_results"] = Record::array(
      {Record{{"id", "PLabc_-1"}, {"type", "playlist"}, {"url", "javascript:alert(1)"}},
       Record{{"id", "UCxxxxxxxxxxxxxxxxxxxxxx"}, {"type", "channel"}},
       Record{{"id", "x y"}, {"type", "playlist"}}, Record{{"id", "abcdefghijk"}, {"type", "odd"}}});
  snapshot["playlist"]["current_search_index"] = 99;
  // The question mark makes the list id unacceptable, and the context as a whole then becomes an
  // empty object.
  snapshot["playlist"]["current_list_context"] = Record{{"type", "playlist"}, {"id", "PL?x"}};
  // An unusable token becomes null and an unknown search type falls back to "videos"; neither
  // refuses the snapshot.
  snapshot["view"]["next_page_token"] = "token with blanks";
  snapshot["view"]["search_type"] = "everything";

  const auto checked = vt::app::check_playback_snapshot(snapshot);
  ASSERT_TRUE(checked.snapshot) << checked.problem;
  // A reference into checked, which must outlive the expectations below.
  const Record& out = *checked.snapshot;
  EXPECT_EQ(keys_of(out),
            (std::vector<std::string>{"version", "saved_at", "current", "settings", "playlist", "view"}));
  EXPECT_FALSE(out["current"].contains("extra"));
  // An address is kept as written (only display texts are decoded).
  EXPECT_EQ(out["current"]["source_url"], "https://www.youtube.com/watch?v=abcdefghijk&amp;t=5");
  EXPECT_EQ(out["current"]["title"], "A & B");
  EXPECT_EQ(out["settings"]["volume"], vt::config::MAX_PLAYER_VOLUME);
  EXPECT_FALSE(out["settings"].contains("speed"));
  ASSERT_EQ(out["playlist"]["queue"].size(), 1u);
  EXPECT_EQ(out["playlist"]["queue"][0]["url"], "https://www.youtube.com/watch?v=abcdefghijk");
  ASSERT_EQ(out["playlist"]["current_search_results"].size(), 2u);
  EXPECT_FALSE(out["playlist"]["current_search_results"][0].contains("url"));
  EXPECT_EQ(out["playlist"]["current_search_index"], 2);
  EXPECT_EQ(out["playlist"]["current_list_context"], Record::object());
  EXPECT_EQ(out["view"]["next_page_token"], nullptr);
  EXPECT_EQ(out["view"]["search_type"], "videos");

  // What this program builds passes unchanged in substance.
  const PlayerSnapshotFields player = playing("abcdefghijk");
  // Builder and check have to agree: a key or value the builder starts to write must also be
  // accepted by the check, or saved snapshots could not be restored. The comparison covers current
  // and settings.
  const auto built =
      vt::app::build_playback_state(&player, QUEUE_STATE, vt::PlayerSettings{}, Record::object());
  ASSERT_TRUE(built);
  const auto again = vt::app::check_playback_snapshot(*built);
  ASSERT_TRUE(again.snapshot) << again.problem;
  EXPECT_EQ((*again.snapshot)["current"], (*built)["current"]);
  EXPECT_EQ((*again.snapshot)["settings"], (*built)["settings"]);
}

}  // namespace
