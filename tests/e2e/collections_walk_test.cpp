// SPDX-License-Identifier: MIT
// A channel found by a search opens as a collection in the real program, with keys alone: the
// search answers one channel row, Enter on it loads the channel's latest videos into the same
// list (its title spoken, its rows read over AT-SPI), and BackSpace returns to the search row.
// Against a hostile server too: titles full of controls read clean, and a channel whose pages
// never end shows what was read and says so.
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "services/youtube/read.h"
#include "support/atspi_session.h"
#include "support/fake_read_service.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::test::AtspiSession;
using vt::test::FakeReadService;
using vt::test::FakeResponse;
using vt::test::MainRoad;
using vt::test::wait_for_table;

/// The channel of the canned channels.list answer.
constexpr const char* CHANNEL_ID = "UCuAXFkgsw1L7xaCfnd5JJOw";
constexpr const char* CHANNEL_TITLE = "Rick Astley";

/// The channel's own listing (a search by channel): the walk's three videos.
Record channel_uploads() {
  Record uploads = Record::array();
  for (const vt::test::RoadVideo& video : MainRoad::videos()) {
    uploads.push_back(FakeReadService::search_result("video", video.id, video.title));
    uploads.back()["snippet"]["channelId"] = CHANNEL_ID;
  }
  return uploads;
}

TEST(CollectionsWalk, EnterOnAChannelRowOpensItAndBackReturns) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());

  // The search finds the channel; the channel's own listing (a search by channel) finds the
  // walk's three videos.
  Record channel_row = FakeReadService::search_result("channel", CHANNEL_ID, CHANNEL_TITLE);
  road.api().route(
      "GET", "search",
      {FakeResponse(200, FakeReadService::list_response("search", Record::array({channel_row})).dump()),
       FakeResponse(200, FakeReadService::list_response("search", channel_uploads()).dump())});

  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error() << "\n" << road.error_log();

  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  Record table = wait_for_table(
      session, "Search results",
      [](const Record& t) { return t.value("rows", 0) == 1 && t.value("focused_row", -1) == 0; }, {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << "\n" << road.error_log();
  EXPECT_NE(table.dump().find(CHANNEL_TITLE), std::string::npos) << table.dump();

  // Enter on the channel row: the channel's videos replace the row, and its title is spoken.
  std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  table = wait_for_table(session, "Search results", [](const Record& t) { return t.value("rows", 0) == 3; },
                         {0, 1, 2});
  ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << "\n"
                                       << vt::test::joined_lines(speech.spoken()) << road.error_log();
  const std::string cells = table.dump();
  for (const vt::test::RoadVideo& video : MainRoad::videos())
    EXPECT_NE(cells.find(video.title), std::string::npos) << cells;
  auto heard = vt::test::wait_for_line([&] { return speech.spoken(); }, CHANNEL_TITLE, mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, CHANNEL_TITLE)) << vt::test::joined_lines(heard);
  bool asked_channel = false;
  for (const vt::test::RecordedRequest& request : road.api().requests())
    asked_channel = asked_channel || request.param("channelId") == CHANNEL_ID;
  EXPECT_TRUE(asked_channel) << "the channel's videos were asked for";

  // BackSpace in the list: the search row again.
  mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"BackSpace"})) << session.error();
  table =
      wait_for_table(session, "Search results", [](const Record& t) { return t.value("rows", 0) == 1; }, {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump();
  EXPECT_NE(table.dump().find(CHANNEL_TITLE), std::string::npos) << table.dump();
  heard = vt::test::wait_for_line([&] { return speech.spoken(); }, "Back", mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "Back")) << vt::test::joined_lines(heard);

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  EXPECT_EQ(program.wait_for_exit(30s), 0) << road.error_log();
}

TEST(CollectionsWalk, AHostileChannelReadsCleanAndItsEndlessPagesStop) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());

  // The channel row's title rings a bell, clears the screen and turns the text around; the
  // channel's listing names a fresh next page on every answer, and only the first holds a video.
  Record channel_row =
      FakeReadService::search_result("channel", CHANNEL_ID, "Rick\x07 Astley\x1b[2J\u202E\u2066 live");
  std::vector<FakeResponse> answers{
      FakeResponse(200, FakeReadService::list_response("search", Record::array({channel_row})).dump())};
  const vt::test::RoadVideo& video = MainRoad::videos().front();
  for (int page = 0; page <= vt::services::MAX_READ_PAGES; ++page) {
    Record items = Record::array();
    if (page == 0) items.push_back(FakeReadService::search_result("video", video.id, video.title));
    answers.emplace_back(
        200, FakeReadService::list_response("search", items, "endless" + std::to_string(page)).dump());
  }
  road.api().route("GET", "search", answers);

  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error() << "\n" << road.error_log();

  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  Record table = wait_for_table(
      session, "Search results",
      [](const Record& t) { return t.value("rows", 0) == 1 && t.value("focused_row", -1) == 0; }, {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << "\n" << road.error_log();
  const std::string row = table.dump();
  EXPECT_NE(row.find("Rick Astley live"), std::string::npos) << row;
  for (const std::string hidden : {"\\u0007", "\\u001b", "[2J", "\u202E", "\u2066"})
    EXPECT_EQ(row.find(hidden), std::string::npos) << row;

  // Enter: the one video read is shown, the reading stops, and the user hears why.
  std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  table =
      wait_for_table(session, "Search results",
                     [&](const Record& t) { return t.dump().find(video.title) != std::string::npos; }, {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << "\n"
                                       << vt::test::joined_lines(speech.spoken()) << road.error_log();
  auto heard = vt::test::wait_for_line([&] { return speech.spoken(); }, "kept offering more pages", mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "kept offering more pages"))
      << vt::test::joined_lines(heard);
  EXPECT_EQ(road.api().requests_to("GET", "search").size(),
            static_cast<std::size_t>(1 + vt::services::MAX_READ_PAGES));

  // BackSpace: the search row again.
  ASSERT_TRUE(session.press(title, {"BackSpace"})) << session.error();
  table = wait_for_table(
      session, "Search results",
      [](const Record& t) { return t.dump().find("Rick Astley live") != std::string::npos; }, {0});
  EXPECT_NE(table.dump().find("Rick Astley live"), std::string::npos) << table.dump();

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  EXPECT_EQ(program.wait_for_exit(30s), 0) << road.error_log();
}

/// Types `link` over whatever the search box holds, presses Enter, and answers the link
/// question, which must ask `question`, with the button named `answer`.
void answer_link_question(AtspiSession& session, MainRoad& road, const std::string& link,
                          const std::string& question, const std::string& answer) {
  const std::string title = MainRoad::main_title();
  const std::string dialog = vt::_("search_link_title");
  std::vector<std::string> keys{"ctrl+l", "ctrl+a"};
  for (const std::string& key : vt::test::keys_for(link)) keys.push_back(key);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  const auto nodes = session.open_window(dialog);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road.error_log();
  EXPECT_NE(vt::test::describe(nodes).find(question), std::string::npos) << vt::test::describe(nodes);
  const std::string key = vt::test::announced_alt_key(nodes, "push button", answer);
  ASSERT_FALSE(key.empty()) << answer << "\n" << vt::test::describe(nodes);
  ASSERT_TRUE(session.press(dialog, {key})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();
}

/// Waits (bounded) until the stand-in yt-dlp of the road was run with `address` as an argument.
bool ytdlp_ran_with(const MainRoad& road, const std::string& address) {
  for (int i = 0; i < 200; ++i) {
    for (const std::string& call : road.ytdlp_calls()) {
      if (call.find(" " + address) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

/// The download of `title` was said queued or finished from line `from` on (a download that ends
/// at once cuts its queued line off).
bool said_download_of(const std::vector<std::string>& lines, std::size_t from, const std::string& title) {
  return vt::test::any_line_contains(lines, from, vt::_("dl_added_queue", {{"title", title}})) ||
         vt::test::any_line_contains(lines, from, vt::_("dl_complete_title", {{"title", title}}));
}

/// Waits (bounded) until `said_download_of` holds; the lines by then.
std::vector<std::string> wait_for_download_of(const vt::test::SpeechdSandbox& speech,
                                              const std::string& title, std::size_t from) {
  std::vector<std::string> lines = speech.spoken();
  for (int i = 0; i < 200 && !said_download_of(lines, from, title); ++i) {
    std::this_thread::sleep_for(100ms);
    lines = speech.spoken();
  }
  return lines;
}

/// The query parameters the channels.list requests asked from request `from` on, one text each
/// ("forHandle=Name").
std::vector<std::string> channel_lookups_since(MainRoad& road, std::size_t from) {
  std::vector<std::string> asked;
  const auto requests = road.api().requests_to("GET", "channels");
  for (std::size_t i = from; i < requests.size(); ++i) {
    for (const char* parameter : {"forHandle", "forUsername", "id"}) {
      if (!requests[i].param(parameter).empty())
        asked.push_back(parameter + ("=" + requests[i].param(parameter)));
    }
  }
  return asked;
}

// A channel link pasted into the search box, of each kind a browser copies (a /c/ name, a
// /user/ name, one that would pass for a channel id, a handle): the question names a channel,
// Open channel is said as loading the channel the link names, loads the channel the Data API
// finds for the name (a /user/ name asked for by its user name first, the others by their
// handle first), and its videos are the list's rows. Show search results for a /user/ link
// shared with its "?si=" searches and keeps the link without it, lists the channel, and Ctrl+D
// on that row downloads the channel by its address.
TEST(CollectionsWalk, APastedChannelLinkOfEachKindOpensItsChannel) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());

  // Every channels.list answers the canned channel (by handle, by user name, by id); the
  // channel's listing finds the walk's three videos.
  road.api().route("GET", "search",
                   {FakeResponse(200, FakeReadService::list_response("search", channel_uploads()).dump())});

  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error() << "\n" << road.error_log();
  const std::string question = vt::_("search_link_message_channel");

  const struct {
    const char* link;
    const char* first_lookup;  ///< what the channel is looked up by first
    const char* name;          ///< the name the link gives the channel
  } links[] = {
      {"https://www.youtube.com/c/RickAstleyVEVO", "forHandle", "RickAstleyVEVO"},
      {"https://youtube.com/user/RickAstleyYT", "forUsername", "RickAstleyYT"},
      {"https://www.youtube.com/user/UCBerkeley", "forUsername", "UCBerkeley"},
      {"https://www.youtube.com/@mapleriver", "forHandle", "mapleriver"},
  };
  for (const auto& pasted : links) {
    SCOPED_TRACE(pasted.link);
    const std::size_t mark = speech.spoken().size();
    const std::size_t asked_before = road.api().requests_to("GET", "channels").size();
    // Held while the channel is looked up, so that what is said while it loads is heard whole
    // ("Loading channel: mapleriver", never "Loading channel: Channel").
    road.api().hold("channels");
    ASSERT_NO_FATAL_FAILURE(
        answer_link_question(session, road, pasted.link, question, vt::_("menu_open_channel")));
    const auto loading = [](const std::string& name) {
      return vt::_("fetching_collection", {{"type", vt::_("type_name_channel")}, {"title", name}});
    };
    const auto said = vt::test::wait_for_line([&] { return speech.spoken(); }, loading(pasted.name), mark);
    road.api().release();
    EXPECT_TRUE(vt::test::any_line_contains(said, mark, loading(pasted.name)))
        << vt::test::joined_lines(said);
    EXPECT_FALSE(vt::test::any_line_contains(said, mark, loading(vt::_("type_channel"))))
        << vt::test::joined_lines(said);
    const Record table =
        wait_for_table(session, "Search results",
                       [&](const Record& t) {
                         return t.value("rows", 0) == 3 &&
                                t.dump().find(MainRoad::videos().back().title) != std::string::npos;
                       },
                       {0, 1, 2});
    ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << "\n"
                                         << vt::test::joined_lines(speech.spoken()) << road.error_log();
    for (const vt::test::RoadVideo& video : MainRoad::videos())
      EXPECT_NE(table.dump().find(video.title), std::string::npos) << table.dump();
    const std::vector<std::string> lookups = channel_lookups_since(road, asked_before);
    ASSERT_FALSE(lookups.empty());
    EXPECT_EQ(lookups.front(), pasted.first_lookup + ("=" + std::string(pasted.name)))
        << vt::test::joined_lines(lookups);
    // Said as the channel's rows replace the list (the same rows each time: the channel is
    // one, and its package is kept a while).
    const auto heard = vt::test::wait_for_line([&] { return speech.spoken(); }, CHANNEL_TITLE, mark);
    EXPECT_TRUE(vt::test::any_line_contains(heard, mark, CHANNEL_TITLE)) << vt::test::joined_lines(heard);
    EXPECT_FALSE(vt::test::any_line_contains(heard, mark, vt::_("link_not_recognized")))
        << vt::test::joined_lines(heard);
  }

  bool listed = false;
  for (const vt::test::RecordedRequest& request : road.api().requests_to("GET", "search"))
    listed = listed || request.param("channelId") == CHANNEL_ID;
  EXPECT_TRUE(listed) << "the channel's videos were asked for";

  // Show search results: the link is searched (and kept) without what its share button added,
  // and the channel is its row.
  const std::string pasted = "https://youtube.com/user/RickAstleyYT?si=Share_1";
  const std::string kept = "https://www.youtube.com/user/RickAstleyYT";
  const std::size_t asked_before = road.api().requests_to("GET", "channels").size();
  ASSERT_NO_FATAL_FAILURE(
      answer_link_question(session, road, pasted, question, vt::_("search_link_show_results")));
  const Record table = wait_for_table(session, "Search results",
                                      [](const Record& t) {
                                        return t.value("rows", 0) == 1 && t.value("focused_row", -1) == 0 &&
                                               t.dump().find(CHANNEL_TITLE) != std::string::npos;
                                      },
                                      {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << "\n"
                                       << vt::test::joined_lines(speech.spoken()) << road.error_log();
  const std::vector<std::string> lookups = channel_lookups_since(road, asked_before);
  ASSERT_FALSE(lookups.empty());
  EXPECT_EQ(lookups.front(), "forUsername=RickAstleyYT") << vt::test::joined_lines(lookups);
  std::vector<std::string> searches;
  for (int i = 0; i < 100 && (searches.empty() || searches.front() != kept); ++i) {
    std::this_thread::sleep_for(100ms);
    searches = road.stored_searches();
  }
  EXPECT_EQ(searches, std::vector<std::string>{kept}) << "the search history keeps the link without ?si=";

  // Ctrl+D on the channel's row: the channel is downloaded by its whole address.
  const std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"ctrl+d"})) << session.error();
  const auto heard = wait_for_download_of(speech, CHANNEL_TITLE, mark);
  EXPECT_TRUE(said_download_of(heard, mark, CHANNEL_TITLE)) << vt::test::joined_lines(heard);
  EXPECT_FALSE(vt::test::any_line_contains(heard, mark, vt::_("dl_invalid_address")))
      << vt::test::joined_lines(heard);
  EXPECT_TRUE(ytdlp_ran_with(road, std::string("https://www.youtube.com/channel/") + CHANNEL_ID))
      << vt::test::joined_lines(road.ytdlp_calls());

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  EXPECT_EQ(program.wait_for_exit(30s), 0) << road.error_log();
}

// A playlist link shared with its "?si=": Show search results lists the playlist, and Ctrl+D on
// its row queues the playlist's download under its whole address, as a search row's would be.
TEST(CollectionsWalk, APastedPlaylistLinksRowDownloadsThePlaylist) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());

  const std::string playlist_id = "PLroadWalk0001";
  const std::string playlist_title = "Walk Mixtape";
  Record playlist{{"kind", "youtube#playlist"},
                  {"id", playlist_id},
                  {"snippet", FakeReadService::snippet(playlist_title, CHANNEL_TITLE, CHANNEL_ID)},
                  {"contentDetails", {{"itemCount", 3}}}};
  road.api().route(
      "GET", "playlists",
      {FakeResponse(200, FakeReadService::list_response("playlists", Record::array({playlist})).dump())});

  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error() << "\n" << road.error_log();

  ASSERT_NO_FATAL_FAILURE(
      answer_link_question(session, road, "youtube.com/playlist?list=" + playlist_id + "&si=Share_1",
                           vt::_("search_link_message_playlist"), vt::_("search_link_show_results")));
  const Record table = wait_for_table(session, "Search results",
                                      [&](const Record& t) {
                                        return t.value("rows", 0) == 1 && t.value("focused_row", -1) == 0 &&
                                               t.dump().find(playlist_title) != std::string::npos;
                                      },
                                      {0});
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << "\n"
                                       << vt::test::joined_lines(speech.spoken()) << road.error_log();

  const std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"ctrl+d"})) << session.error();
  const auto heard = wait_for_download_of(speech, playlist_title, mark);
  EXPECT_TRUE(said_download_of(heard, mark, playlist_title)) << vt::test::joined_lines(heard);
  EXPECT_FALSE(vt::test::any_line_contains(heard, mark, vt::_("dl_invalid_address")))
      << vt::test::joined_lines(heard);
  EXPECT_TRUE(ytdlp_ran_with(road, "https://www.youtube.com/playlist?list=" + playlist_id))
      << vt::test::joined_lines(road.ytdlp_calls());

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  EXPECT_EQ(program.wait_for_exit(30s), 0) << road.error_log();
}

}  // namespace
