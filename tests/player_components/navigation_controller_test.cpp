// SPDX-License-Identifier: MIT
// What plays after a track, headless: the end-of-track situations, the list's next page asked
// for and answered either way, Next and Previous at both ends of both kinds of list, and the
// repeat and autoplay switches.
#include "player_components/navigation_controller.h"

#include <gtest/gtest.h>

#include "navigation_fixture.h"
#include "player_components/player_debug.h"

namespace {

using vt::Record;
using vt::test::NavigationPlayer;
using vt::test::texts;

// Commands are compared in their printed form, a parenthesised tuple with a trailing comma when
// there is a single element.
const std::string STOP = "('stop',)";
const std::string PLAY_FIRST = "('playlist-play-index', 0)";

// One end-of-track situation and all its visible effects. The defaults mean that nothing happens,
// so a case giving only a name and a setup asserts silence, no command, no load and no request for
// rows.
struct EndCase {
  const char* name;
  std::function<void(NavigationPlayer&)> setup;
  std::vector<std::string> spoken = {};
  std::vector<std::string> commands = {};
  std::vector<std::string> loads = {};
  // True when the playlist entries must be gone afterwards, which also requires the playlist index
  // to be back at -1.
  bool entries_emptied = false;
  // Number of times the list source is asked for more rows; a request it does not take up is
  // counted too.
  int requests = 0;
};

// The cases together fix the order of the decision: a closed window, a running load or repeat one
// stops everything first, then an unfinished playlist, then the autoplay switch, the queue and the
// list. Only when those give nothing are more rows requested, and only after that request is
// turned down does repeat all start the list again.
TEST(PlayerNavigation, EndOfTrackSituations) {
  const auto list = [](NavigationPlayer& f, const char* playing) { f.show_list({"a", "b", "c"}, playing); };
  const EndCase cases[] = {
      {"window unavailable",
       [&](NavigationPlayer& f) {
         list(f, "a");
         // Row "b" could follow here, so the empty expectations show that the window check comes
         // before the search for a next item.
         f.player.hub->set_window_alive(false);
       }},
      {"track loading",
       [&](NavigationPlayer& f) {
         list(f, "a");
         f.state().is_loading = true;
       }},
      {"repeat one",
       [&](NavigationPlayer& f) {
         list(f, "a");
         // The queued item must not be taken while one track repeats. Neither "q" nor "b" is
         // loaded, and no command is sent, since mpv loops the file itself through loop-file.
         f.manager.add_to_queue("q", "Queued");
         f.state().current_repeat_mode.set("one");
       }},
      {"playlist, another entry follows, autoplay in playlists on",
       [](NavigationPlayer& f) { f.youtube_playlist(5, 2); }},
      {"playlist, another entry follows, autoplay in playlists off",
       [](NavigationPlayer& f) {
         // The second argument is a position counted from zero: with 5 entries and position 2,
         // entry 3 follows. mpv would advance to it unaided, so switching autoplay off needs an
         // explicit stop, whereas the case with autoplay on sends nothing.
         f.youtube_playlist(5, 2);
         f.settings().autoplay_next_in_playlist = false;
       },
       texts({"player_end_video_no_autoplay"}),
       {STOP}},
      {"playlist position unknown counts as before the first entry",
       [](NavigationPlayer& f) { f.youtube_playlist(3, std::nullopt); }},
      {"playlist ended, repeat all",
       [](NavigationPlayer& f) {
         // Position 4 is the last of 5 entries, so the playlist has ended. The restart goes to mpv
         // as a jump to index 0, and the entries held in the state are dropped.
         f.youtube_playlist(5, 4);
         f.state().current_repeat_mode.set("all");
       },
       texts({"player_end_playlist", "player_repeating_playlist"}),
       {PLAY_FIRST},
       {},
       true},
      {"playlist ended, list autoplay off",
       [](NavigationPlayer& f) {
         f.youtube_playlist(5, 4);
         f.settings().autoplay_next_from_app_list = false;
       },
       texts({"player_end_playlist", "player_playback_ended"}),
       {STOP},
       {},
       true},
      {"playlist ended, list autoplay on: the list follows",
       [&](NavigationPlayer& f) {
         // The list still has "a" as its playing row, so once the playlist has ended the search
         // carries on from there and loads "b" without a message of its own.
         list(f, "a");
         f.youtube_playlist(5, 4);
       },
       texts({"player_end_playlist"}),
       {},
       {"b"},
       true},
      {"playlist count unknown: the playlist has ended",
       [](NavigationPlayer& f) {
         // With no count there is nothing to show that another entry follows, so even position 1
         // is treated as the end.
         f.youtube_playlist(std::nullopt, 1);
         f.settings().autoplay_next_from_app_list = false;
       },
       texts({"player_end_playlist", "player_playback_ended"}),
       {STOP},
       {},
       true},
      {"playlist entries, but the list is a playlist collection",
       [](NavigationPlayer& f) {
         // The list's source is itself a playlist, so the list decides what comes next. The load
         // is "b", although position 2 of 5 would otherwise leave the advance to mpv.
         f.show_list({"a", "b"}, "a", Record{{"type", "playlist"}, {"id", "PL1"}});
         f.youtube_playlist(5, 2);
       },
       {},
       {},
       {"b"}},
      {"list autoplay off, repeat off: the queue keeps its items",
       [&](NavigationPlayer& f) {
         // Unlike the playlist case with its autoplay off, this one speaks but sends no stop
         // command. The queued item is not loaded either.
         list(f, "a");
         f.manager.add_to_queue("q", "Queued");
         f.settings().autoplay_next_from_app_list = false;
       },
       texts({"player_end_video_no_autoplay"})},
      {"list autoplay off, repeat all: the queue comes first",
       [&](NavigationPlayer& f) {
         list(f, "a");
         f.manager.add_to_queue("q", "Queued");
         f.settings().autoplay_next_from_app_list = false;
         // Repeat all overrides the switched-off list autoplay, and the queue is still served
         // before the list: "q" is loaded, not "b".
         f.state().current_repeat_mode.set("all");
       },
       {},
       {},
       {"q"}},
      {"a next video in the list", [&](NavigationPlayer& f) { list(f, "b"); }, {}, {}, {"c"}},
      {"rows appended on screen are followed",
       [&](NavigationPlayer& f) {
         list(f, "c");
         // The row is added to the shown list alone, without telling the manager. Loading "d"
         // therefore requires the navigation to consult the shown rows again instead of relying on
         // what it read earlier.
         f.shown->rows.push_back(vt::test::video("d"));
       },
       {},
       {},
       {"d"}},
      {"list end, the main window fetches more rows",
       [&](NavigationPlayer& f) {
         list(f, "c");
         // The source accepts the request, so the decision is postponed until its answer: nothing
         // is spoken, stopped or loaded yet, and repeat all must not restart the list in the
         // meantime.
         f.list_source->sends = true;
         f.state().current_repeat_mode.set("all");
       },
       {},
       {},
       {},
       false,
       1},
      {"list end, repeat all: the list starts again",
       [&](NavigationPlayer& f) {
         list(f, "c");
         // The source does not take the request here, so the one request is counted and the list
         // starts again from "a".
         f.state().current_repeat_mode.set("all");
       },
       texts({"player_repeating_list"}),
       {},
       {"a"},
       false,
       1},
      {"queue only, repeat all, empty queue: no restart",
       [&](NavigationPlayer& f) {
         list(f, "c");
         // Two toggles lead from the initial playback mode to queue only. Repeat all then has no
         // list to restart, and the empty queue ends playback.
         f.manager.toggle_playback_mode();
         f.manager.toggle_playback_mode();
         f.state().current_repeat_mode.set("all");
       },
       texts({"player_playback_ended_no_more"}),
       {STOP},
       {},
       false,
       1},
      {"repeat all, nothing playable from the start",
       [](NavigationPlayer& f) {
         // The only row is a playlist, not a video. The restart is announced before the search, so
         // the user hears both messages and the player stops.
         f.manager.load_search_results({Record{{"id", "PL9"}, {"type", "playlist"}}});
         f.state().current_repeat_mode.set("all");
       },
       texts({"player_repeating_list", "player_playback_ended_no_more"}),
       {STOP},
       {},
       false,
       1},
      {"an item without an id is not loaded; more rows are asked for",
       [](NavigationPlayer& f) {
         // A row without an id cannot be loaded and is passed over, after which the end of the
         // list is handled as usual by asking for more rows.
         f.manager.load_search_results({Record{{"title", "No id"}}});
         f.list_source->sends = true;
       },
       {},
       {},
       {},
       false,
       1},
      {"list end",
       [&](NavigationPlayer& f) { list(f, "c"); },
       texts({"player_playback_ended_no_more"}),
       {STOP},
       {},
       false,
       1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case, so that neither the recorded calls nor the state carry over to
    // the next one.
    NavigationPlayer f;
    c.setup(f);
    // Read before the call, because the call may empty the entries. A case that began without
    // entries must be expected to end without them, even though its entries_emptied is false.
    const bool had_entries = !f.state().current_youtube_playlist_entries.get().empty();
    f.navigation().play_next_on_eof();
    EXPECT_EQ(f.player.spoken_copy(), c.spoken);
    EXPECT_EQ(f.player.commands(), c.commands);
    EXPECT_EQ(f.loaded_ids(), c.loads);
    EXPECT_EQ(f.state().current_youtube_playlist_entries.get().empty(), c.entries_emptied || !had_entries);
    if (c.entries_emptied) {
      EXPECT_EQ(f.state().current_youtube_playlist_index.load(), -1);
    }
    EXPECT_EQ(f.list_source->requests, c.requests);
  }
}

// The title and channel of the row travel with the load together with the media mode in use, and
// no resume position is given. The empty interrupts list shows that nothing was spoken on the way.
TEST(PlayerNavigation, StartedItemsKeepTheirHintsAndTheMediaMode) {
  NavigationPlayer f;
  f.show_list({"a", "b"}, "a");
  f.state().current_media_mode.set("audio");
  f.navigation().play_next_on_eof();
  ASSERT_EQ(f.loads->size(), 1u);
  const auto& load = f.loads->front();
  EXPECT_EQ(load.id, "b");
  EXPECT_EQ(load.title, "Title b");
  EXPECT_EQ(load.channel, "Channel b");
  EXPECT_EQ(load.mode, "audio");
  EXPECT_FALSE(load.resume.has_value());
  EXPECT_TRUE(f.player.interrupts.empty());
}

// The request for a page and its answer are two separate steps. What happens after a fruitless
// answer depends on who asked: at the end of a track the player announces the end and stops, while
// a Next key press only says there is no next item and lets the current track go on.
TEST(PlayerNavigation, ContinuationAfterTheNextPage) {
  struct Case {
    bool manual;
    // What the answer claims, as opposed to page_has_rows, which decides whether a row really
    // arrives. The two differ in one case to show that the claim alone is not enough to count as
    // success.
    bool loaded_any;
    bool page_has_rows;
    std::vector<std::string> spoken;
    std::vector<std::string> commands;
    std::vector<std::string> loads;
  };
  const Case cases[] = {
      {false, true, true, {}, {}, {"d"}},
      {false, false, false, texts({"player_playback_ended_no_more"}), {STOP}, {}},
      // Rows were said to be appended, but none of them plays.
      {false, true, false, texts({"player_playback_ended_no_more"}), {STOP}, {}},
      {true, true, true, {}, {}, {"d"}},
      {true, false, false, texts({"player_no_next"}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manual ? "manual" : "end of track") + (c.loaded_any ? ", rows" : ", no rows"));
    NavigationPlayer f;
    f.show_list({"a", "b", "c"}, "c");
    f.state().current_repeat_mode.set("all");  // never restarts the list from here
    f.list_source->sends = true;
    if (c.manual) {
      f.navigation().play_next_manual();
    } else {
      f.navigation().play_next_on_eof();
    }
    // While the answer is outstanding the user hears nothing, for a key press as well as at the
    // end of a track.
    EXPECT_TRUE(f.player.spoken_copy().empty());
    // Fatal on failure, because the answer below needs a stored continuation to call.
    ASSERT_TRUE(f.list_source->pending);
    // The main window appends the page and brings the manager's list up to date first.
    if (c.page_has_rows) f.shown->rows.push_back(vt::test::video("d"));
    // The id of the playing row is passed along so that the position stays on "c" and the new row
    // "d" is the one after it.
    f.manager.refresh_from_active_source("c");
    f.list_source->answer(c.loaded_any);
    EXPECT_EQ(f.player.spoken_copy(), c.spoken);
    EXPECT_EQ(f.player.commands(), c.commands);
    EXPECT_EQ(f.loaded_ids(), c.loads);
  }
}

// The window closes between the request and its answer. The late answer reports no rows, which
// would otherwise speak the end message and send a stop.
TEST(PlayerNavigation, AContinuationAfterTheWindowClosedDoesNothing) {
  NavigationPlayer f;
  f.show_list({"a"}, "a");
  f.list_source->sends = true;
  f.navigation().play_next_on_eof();
  f.state().is_closing = true;
  f.list_source->answer(false);
  EXPECT_TRUE(f.player.spoken_copy().empty());
  EXPECT_TRUE(f.player.commands().empty());

  // Without a main window no rows are asked for.
  NavigationPlayer g(true, false);
  g.show_list({"a"}, "a");
  g.list_source->sends = true;
  g.navigation().play_next_on_eof();
  EXPECT_EQ(g.list_source->requests, 0);
  EXPECT_EQ(g.player.spoken_copy(), texts({"player_playback_ended_no_more"}));
}

// The two directions treat a playlist differently: Next compares the position with the last entry
// and speaks there, while Previous sends its command even at the first entry. With an unknown
// position Next also leaves the outcome to mpv.
TEST(PlayerNavigation, NextAndPreviousAtBothEnds) {
  struct Case {
    const char* name;
    std::function<void(NavigationPlayer&)> setup;
    bool next;
    std::vector<std::string> spoken = {};
    std::vector<std::string> commands = {};
    std::vector<std::string> loads = {};
  };
  const Case cases[] = {
      {"next while loading", [](NavigationPlayer& f) { f.state().is_loading = true; }, true,
       texts({"player_loading"})},
      {"previous while loading", [](NavigationPlayer& f) { f.state().is_loading = true; }, false,
       texts({"player_loading"})},
      {"next inside a playlist",
       [](NavigationPlayer& f) { f.youtube_playlist(5, 2); },
       true,
       {},
       {"('playlist-next',)"}},
      // At the playlist's last entry the key says so instead of seeming dead.
      {"next at the playlist's last entry", [](NavigationPlayer& f) { f.youtube_playlist(5, 4); }, true,
       texts({"player_no_next"})},
      {"next with the playlist's position unknown",
       [](NavigationPlayer& f) { f.youtube_playlist(5, std::nullopt); },
       true,
       {},
       {"('playlist-next',)"}},
      {"previous at the playlist's first entry",
       [](NavigationPlayer& f) { f.youtube_playlist(5, 0); },
       false,
       {},
       {"('playlist-prev',)"}},
      {"next with playlist entries but no core",
       [](NavigationPlayer& f) {
         f.show_list({"a", "b"}, "a");
         f.youtube_playlist(5, 2);
         // Without a core there is nothing to receive a playlist command, so Next falls through to
         // the list and loads "b".
         f.state().mpv.set(nullptr);
       },
       true,
       {},
       {},
       {"b"}},
      {"next in a playlist collection",
       [](NavigationPlayer& f) {
         // A channel as the list's source has the same effect as a playlist source: the rows on
         // screen decide, not the entries held for mpv.
         f.show_list({"a", "b"}, "a", Record{{"type", "channel"}, {"id", "UC1"}});
         f.youtube_playlist(5, 2);
       },
       true,
       {},
       {},
       {"b"}},
      {"next in the list",
       [](NavigationPlayer& f) {
         f.show_list({"a", "b"}, "a");
       },
       true,
       {},
       {},
       {"b"}},
      {"next takes the queue first",
       [](NavigationPlayer& f) {
         f.show_list({"a", "b"}, "a");
         f.manager.add_to_queue("q", "Queued");
         // Repeat one and a disabled list autoplay hold back automatic continuation only. A key
         // press goes past both and takes the queued item before "b".
         f.state().current_repeat_mode.set("one");
         f.settings().autoplay_next_from_app_list = false;
       },
       true,
       {},
       {},
       {"q"}},
      {"next at the list's last row",
       [](NavigationPlayer& f) {
         f.show_list({"a", "b"}, "b");
       },
       true, texts({"player_no_next"})},
      {"next without a queue", [](NavigationPlayer&) {}, true, texts({"player_no_next"})},
      {"previous in the list",
       [](NavigationPlayer& f) {
         f.show_list({"a", "b"}, "b");
       },
       false,
       {},
       {},
       {"a"}},
      {"previous at the list's first row",
       [](NavigationPlayer& f) {
         f.show_list({"a", "b"}, "a");
       },
       false, texts({"player_no_previous"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationPlayer f;
    c.setup(f);
    if (c.next) {
      f.navigation().play_next_manual();
    } else {
      f.navigation().play_previous_manual();
    }
    EXPECT_EQ(f.player.spoken_copy(), c.spoken);
    EXPECT_EQ(f.player.commands(), c.commands);
    EXPECT_EQ(f.loaded_ids(), c.loads);
  }

  // The first argument leaves out the queue manager. Both keys must then still give their spoken
  // answer and not fall silent or fail.
  NavigationPlayer no_manager(false);
  no_manager.navigation().play_previous_manual();
  no_manager.navigation().play_next_manual();
  EXPECT_EQ(no_manager.player.spoken_copy(), texts({"player_no_previous", "player_no_next"}));
}

TEST(PlayerNavigation, TheWindowsOperationsReachTheNavigation) {
  NavigationPlayer f;
  f.show_list({"a", "b", "c"}, "b");
  f.player.hub->play_next_manual();
  f.player.hub->play_previous_manual();
  f.player.hub->play_next_on_eof();
  // Each load moves the playing position, so the calls build on one another: from "b" Next gives
  // "c", Previous returns to "b", and the end of that track leads to "c" again.
  EXPECT_EQ(f.loaded_ids(), (std::vector<std::string>{"c", "b", "c"}));
  f.player.hub->toggle_repeat_mode();
  f.player.hub->toggle_autoplay_app_list();
  // The loads above spoke nothing, so these are the only messages. The first toggle turns repeat
  // one on and autoplay off, and the second reverses both.
  EXPECT_EQ(f.player.spoken_copy(), texts({"repeat_one_autoplay_off", "autoplay_on_repeat_off"}));
}

// The cycle is off, one, all, off, and a value outside it goes to off. Autoplay is changed only on
// entering repeat one, and the spoken text mentions it only if it was on before: off with autoplay
// gives repeat_one_autoplay_off, without it plain repeat_one.
TEST(RepeatAndAutoplay, RepeatToggleTable) {
  struct Case {
    std::string before;
    bool autoplay_before;
    std::string after;
    bool autoplay_after;
    const char* spoken;
    const char* loop_file;
  };
  const Case cases[] = {
      {"off", true, "one", false, "repeat_one_autoplay_off", "inf"},
      {"off", false, "one", false, "repeat_one", "inf"},
      {"one", false, "all", false, "repeat_all", "no"},
      {"all", true, "off", true, "repeat_off", "no"},
      {"all", false, "off", false, "repeat_off", "no"},
      {"", true, "off", true, "repeat_off", "no"},
      {"sometimes", false, "off", false, "repeat_off", "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from '" + c.before + "'");
    NavigationPlayer f;
    f.state().current_repeat_mode.set(c.before);
    f.settings().autoplay_next_from_app_list = c.autoplay_before;
    // Set away from its default of true, so that a toggle touching the wrong autoplay switch would
    // show up in the check below.
    f.settings().autoplay_next_in_playlist = false;
    f.navigation().toggle_repeat_mode();
    EXPECT_EQ(f.state().current_repeat_mode.get(), c.after);
    EXPECT_EQ(f.settings().autoplay_next_from_app_list, c.autoplay_after);
    EXPECT_FALSE(f.settings().autoplay_next_in_playlist);
    EXPECT_EQ(f.player.spoken_copy(), texts({c.spoken}));
    // Exactly one message, spoken without interrupting what is being said.
    EXPECT_EQ(f.player.interrupts, std::vector<bool>{false});
    // Both loop options are sent on each toggle. loop-playlist stays "no" even for repeat all,
    // because the navigation restarts the playlist or list itself; mpv looping as well would keep
    // the end-of-playlist handling from being reached.
    EXPECT_EQ(f.loop_options(),
              (std::vector<std::string>{std::string("loop-file=") + c.loop_file, "loop-playlist=no"}));
    // Repeat mode and autoplay are stored in a single save, so the pair on disk cannot reflect
    // only half of a combined change.
    EXPECT_EQ(f.main.saves, 1);
    EXPECT_EQ(f.main.values.repeat_mode, c.after);
    EXPECT_EQ(f.main.values.autoplay_next_from_app_list, c.autoplay_after);
  }

  // Three toggles go round the modes.
  NavigationPlayer f;
  for (int i = 0; i < 3; ++i) f.navigation().toggle_repeat_mode();
  // The first toggle has already turned autoplay off, so the later messages speak of repeat alone.
  EXPECT_EQ(f.player.spoken_copy(), texts({"repeat_one_autoplay_off", "repeat_all", "repeat_off"}));
  EXPECT_EQ(f.state().current_repeat_mode.get(), "off");
}

// Turning autoplay on ends any repeat mode, but turning it off leaves repeat as it was: {true,
// "all"} keeps "all".
TEST(RepeatAndAutoplay, AutoplayToggleTable) {
  struct Case {
    bool before;
    std::string repeat_before;
    std::string repeat_after;
    // True when the loop options must be sent to mpv again, which happens only if the repeat mode
    // actually changed.
    bool reapplied;
    const char* spoken;
  };
  const Case cases[] = {
      {false, "all", "off", true, "autoplay_on_repeat_off"},
      {false, "one", "off", true, "autoplay_on_repeat_off"},
      {false, "off", "off", false, "autoplay_on"},
      {true, "off", "off", false, "autoplay_off"},
      {true, "all", "all", false, "autoplay_off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? "on" : "off") + ", repeat " + c.repeat_before);
    NavigationPlayer f;
    f.settings().autoplay_next_from_app_list = c.before;
    f.state().current_repeat_mode.set(c.repeat_before);
    f.navigation().toggle_autoplay();
    EXPECT_EQ(f.settings().autoplay_next_from_app_list, !c.before);
    // The switch for autoplay inside playlists is separate and keeps its default here.
    EXPECT_TRUE(f.settings().autoplay_next_in_playlist);
    EXPECT_EQ(f.state().current_repeat_mode.get(), c.repeat_after);
    EXPECT_EQ(f.player.spoken_copy(), texts({c.spoken}));
    const std::vector<std::string> reapplied = {"loop-file=no", "loop-playlist=no"};
    EXPECT_EQ(f.loop_options(), c.reapplied ? reapplied : std::vector<std::string>{});
    EXPECT_EQ(f.main.saves, 1);
    EXPECT_EQ(f.main.values.autoplay_next_from_app_list, !c.before);
    EXPECT_EQ(f.main.values.repeat_mode, c.repeat_after);
  }

  // Without a core or a main window the switches still change and speak.
  NavigationPlayer g(true, false);
  g.state().mpv.set(nullptr);
  g.settings().autoplay_next_from_app_list = false;
  g.state().current_repeat_mode.set("one");
  g.navigation().toggle_autoplay();
  EXPECT_EQ(g.state().current_repeat_mode.get(), "off");
  EXPECT_EQ(g.player.spoken_copy(), texts({"autoplay_on_repeat_off"}));
}

TEST(RepeatAndAutoplay, DiagnosticLines) {
  std::vector<std::string> lines;
  // The sink holds a reference to the local lines and is installed globally, so it has to be
  // removed before this function returns.
  vt::player::set_debug_sink_for_testing([&](std::string_view line) { lines.emplace_back(line); });
  vt::player::set_debug_player_for_testing(true);
  {
    // The inner scope destroys the player while the sink is still in place, so nothing from its
    // lifetime is written after the sink is removed.
    NavigationPlayer f;
    f.state().current_repeat_mode.set("all");
    f.settings().autoplay_next_from_app_list = false;
    f.navigation().toggle_autoplay();
    f.navigation().toggle_repeat_mode();
  }
  vt::player::set_debug_player_for_testing(false);
  vt::player::set_debug_sink_for_testing({});
  // Autoplay goes on first, and the line about the ended repeat mode precedes the one about
  // autoplay. The later step to repeat one turns autoplay off again, yet adds only the repeat
  // line.
  const std::vector<std::string> expected = {"Disabled repeat mode (all) due to autoplay activation",
                                             "Autoplay changed: False -> True",
                                             "Repeat mode changed: off -> one"};
  std::vector<std::string> ours;
  for (const auto& line : lines) {
    // Other diagnostics may reach the same sink, so only lines beginning with one of these texts
    // are compared, in the order they arrived.
    for (const char* start : {"Disabled repeat", "Autoplay changed", "Repeat mode changed"})
      if (line.rfind(start, 0) == 0) ours.push_back(line);
  }
  EXPECT_EQ(ours, expected);
}

}  // namespace
