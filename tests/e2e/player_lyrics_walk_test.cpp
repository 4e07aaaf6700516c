// SPDX-License-Identifier: MIT
// The lyrics of a playing video in the real program, with keys alone: after a search, Enter
// plays the first result; L in the player says it is looking up the lyrics, asks the loopback
// LRCLIB fake with the row's channel as artist and its title, says they were found, and opens
// the lyrics dialog, which a screen reader reads with the focus in the named lyrics text.
// Escape closes the dialog back to the player; L again opens it at once, asking nothing.
#include <gtest/gtest.h>

#include <memory>

#include "core/translations.h"
#include "e2e/spoken_road.h"
#include "support/atspi_session.h"
#include "support/fake_lyrics.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

constexpr const char* LYRICS = "Holding paws across the river";

class PlayerLyricsWalk : public vt::test::SpokenRoadTest {
 protected:
  void SetUp() override {
    SpokenRoadTest::SetUp();
    lrclib_.set_records(vt::Record::array({vt::test::FakeLrclib::record(
        video_.channel, video_.title, 30, std::string(LYRICS) + "\nSecond line of the song")}));
  }

  vt::test::FakeLrclib lrclib_;
  vt::test::FakeLyricsOvh ovh_;
  // The program reaches the lyrics services where the fakes listen.
  vt::test::ScopedEnv lrclib_url_{"VELLUMTIDE_LRCLIB_URL", lrclib_.base_url()};
  vt::test::ScopedEnv ovh_url_{"VELLUMTIDE_LYRICS_OVH_URL", ovh_.base_url()};
  const vt::test::RoadVideo& video_ = MainRoad::videos()[0];
};

TEST_F(PlayerLyricsWalk, LInThePlayerSpeaksAndShowsTheLyricsOfThePlayingVideo) {
  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));

  // Search and play the first result.
  const std::string player_title = play_first(session);
  ASSERT_FALSE(player_title.empty());

  // L: looked up, found, shown.
  std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(player_title, {"l"})) << session.error();
  auto heard = wait_spoken(vt::_("lyrics_found"), mark);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, vt::_("lyrics_found")))
      << vt::test::joined_lines(heard) << road_.error_log();
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, vt::_("lyrics_loading")))
      << vt::test::joined_lines(heard);
  ASSERT_EQ(lrclib_.request_count(), 1u);
  const vt::test::RecordedRequest request = lrclib_.requests()[0];
  EXPECT_EQ(request.path, "/api/search");
  const auto param = [&](const std::string& name) {
    const auto found = request.params.find(name);
    return found == request.params.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(param("track_name"), video_.title);
  EXPECT_EQ(param("artist_name"), video_.channel);

  const std::string dialog_title = vt::_("lyrics_dialog_title_with_track", {{"title", video_.title}});
  ASSERT_TRUE(session.wait_until_active(dialog_title)) << session.error() << road_.error_log();
  const auto focus = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(focus.has_value()) << "nothing focused in the lyrics dialog";
  EXPECT_EQ(focus->name, vt::_("accessible_lyrics_text") + " Alt+l") << vt::test::describe(*focus);
  EXPECT_NE(focus->text.find(LYRICS), std::string::npos) << vt::test::describe(*focus);
  EXPECT_FALSE(focus->has_state("editable")) << vt::test::describe(*focus);

  // Escape closes it back to the player; L again opens it from the player's cache.
  ASSERT_TRUE(session.press(dialog_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();
  ASSERT_TRUE(session.press(player_title, {"l"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(dialog_title)) << session.error();
  EXPECT_EQ(lrclib_.request_count(), 1u) << "known lyrics are not asked for again";
  ASSERT_TRUE(session.press(dialog_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();

  EXPECT_TRUE(close_from_player(program, session, player_title));
}

}  // namespace
