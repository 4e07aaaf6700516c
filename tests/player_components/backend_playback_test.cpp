// SPDX-License-Identifier: MIT
// The backend on the real libmpv: headless playback of a generated clip, libmpv's yt-dlp hook
// resolving through a stand-in yt-dlp in the tool folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/threads.h"
#include "player_stand_in.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::player::MpvCommandArg;
using vt::player::MpvValue;
using vt::test::PlayerStandIn;

class BackendPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = dir_.path() / "clip.mp4";
    // A fatal failure here makes gtest skip the test body, so no test runs without its clip.
    ASSERT_TRUE(vt::test::make_test_clip(clip_, 1.0));
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp or an assertion that ended the test early, so there
    // may be no player yet.
    if (player_) {
      // Waiting for the worker ends the core before the fixture's members go, among them the
      // folder it may still be reading the clip from.
      if (auto thread = player_->backend->shutdown_core()) thread->wait();
    }
  }

  // With null video and audio outputs libmpv needs neither a display nor a sound device.
  vt::player::MpvBackendConfig headless(const std::string& vo = "null") {
    vt::player::MpvBackendConfig config = vt::player::default_mpv_backend_config();
    config.audio_output_chain = "null";
    config.extra_creation_options = {{"vo", vo}};
    // The path is worked out when the backend asks for it, through this fixture, so the fixture
    // must outlive the player. A test that needs the tool writes the script to this place before
    // it initializes the backend.
    config.ytdlp_path = [this] { return (dir_.path() / "tools" / "yt-dlp").string(); };
    config.warning = [](std::string_view) {};
    return config;
  }

  // Members are destroyed in reverse order, so player_ goes before the folder it plays from.
  vt::test::TempDir dir_;
  fs::path clip_;
  std::shared_ptr<PlayerStandIn> player_;
};

TEST_F(BackendPlaybackTest, PlaysAGeneratedClipToItsEndThroughThePlayerRoutes) {
  player_ = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), headless());
  player_->backend->initialize();
  ASSERT_NE(player_->state.core(), nullptr);
  EXPECT_EQ(player_->state.core()->get_property("volume-max"), MpvValue(200.0));
  EXPECT_EQ(player_->state.core()->get_property("keep-open"), MpvValue(true));

  // Through the player's own load: the observers follow the new core's first loadfile.
  player_->backend->load_file(clip_.string());
  // With keep-open on, libmpv stays on the last frame instead of unloading the file, so the end
  // shows as the eof-reached property and waiting for end-file would time out.
  ASSERT_TRUE(player_->wait_until([&] { return player_->has_note("eof-reached", true); }))
      << "the clip never ended";
  EXPECT_TRUE(player_->has_call("media_loading_on_start_file"));
  EXPECT_TRUE(player_->has_call("media_loading_on_file_loaded"));
  EXPECT_EQ(player_->count_notes("playback-restart"), 1U);
  // The number of position reports depends on timing, so only a lower bound can be checked.
  EXPECT_GE(player_->count_notes("playback-time"), 2U);
  EXPECT_TRUE(player_->has_note("pause", false));
  // libmpv falls back to the file name when the media carries no title of its own.
  EXPECT_TRUE(player_->has_note("media-title", "clip.mp4"));
  EXPECT_EQ(player_->count_notes("end-file"), 0U) << "keep-open holds the last file open";

  // The player's volume runs above libmpv's default limit of 130.
  player_->state.core()->set_option("volume", std::int64_t{180});
  // The option is set as the integer 180 and read back as a floating-point number.
  EXPECT_EQ(player_->state.core()->get_property("volume"), MpvValue(180.0));
  EXPECT_FALSE(player_->backend->safe_command({std::string("no-such-command")}));
}

TEST_F(BackendPlaybackTest, YtdlHookRunsTheToolFolderYtdlpByItsFullPath) {
  vt::test::HttpFake server;
  // The folder is served under /media, so the clip from SetUp becomes /media/clip.mp4 on the
  // loopback server.
  server.server().set_mount_point("/media", dir_.path().string());
  server.start();
  const fs::path args_file = dir_.path() / "args.txt";
  // The script writes its arguments to args.txt, one per line, then prints the JSON that libmpv's
  // hook expects. The url in it points at the loopback server, so nothing is fetched from outside.
  const fs::path script = dir_.write_file(
      "tools/yt-dlp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_file.string() +
                          "'\ncat <<'JSON'\n"
                          "{\"id\":\"abc123\",\"title\":\"Fake Title\",\"extractor\":\"fake\","
                          "\"webpage_url\":\"https://example.invalid/w?v=abc123\",\"duration\":1,"
                          "\"url\":\"" +
                          server.base_url() +
                          "/media/clip.mp4\",\"ext\":\"mp4\",\"protocol\":\"http\"}\nJSON\n");
  // The hook starts the script as a program, which needs the execute permission.
  fs::permissions(script, fs::perms::owner_all);

  player_ = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), headless());
  player_->backend->initialize();
  player_->backend->load_file("ytdl://abc123");
  // Waiting for either outcome ends the wait soon after a failure; the next check tells which one
  // came.
  ASSERT_TRUE(player_->wait_until(
      [&] { return player_->count_notes("playback-restart") > 0 || player_->count_notes("end-file") > 0; }));
  EXPECT_EQ(player_->count_notes("playback-restart"), 1U) << "the resolved loopback address played";
  EXPECT_TRUE(player_->has_note("media-title", "Fake Title"));
  const std::string args = vt::test::read_file(args_file);
  // The newline ends the argument, so a longer option that merely starts with this text would not
  // match.
  EXPECT_NE(args.find("--ignore-config\n"), std::string::npos) << args;
  EXPECT_NE(args.find("abc123"), std::string::npos);
}

TEST_F(BackendPlaybackTest, AWebAddressGoesToYtdlpWithoutLibmpvFetchingThePageItself) {
  // The site's page is no media: libmpv fetching it first (over the network, for a real site)
  // only delays the hand-over to yt-dlp.
  vt::test::HttpFake server;
  server.server().set_mount_point("/media", dir_.path().string());
  server.start();
  // Both the page and the clip are on the fake server, so a fetch of /watch by libmpv itself would
  // show up in its recorded requests.
  const fs::path script = dir_.write_file(
      "tools/yt-dlp",
      "#!/bin/sh\ncat <<'JSON'\n"
      "{\"id\":\"abc123\",\"title\":\"Fake Title\",\"extractor\":\"fake\","
      "\"webpage_url\":\"" +
          server.base_url() +
          "/watch?v=abc123\",\"duration\":1,"
          "\"url\":\"" +
          server.base_url() + "/media/clip.mp4\",\"ext\":\"mp4\",\"protocol\":\"http\"}\nJSON\n");
  fs::permissions(script, fs::perms::owner_all);

  player_ = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), headless());
  player_->backend->initialize();
  player_->backend->load_file(server.base_url() + "/watch?v=abc123");
  ASSERT_TRUE(player_->wait_until(
      [&] { return player_->count_notes("playback-restart") > 0 || player_->count_notes("end-file") > 0; }));
  EXPECT_EQ(player_->count_notes("playback-restart"), 1U) << "the address resolved through yt-dlp played";
  // Playing the clip may take several requests, so the path of each is checked and not their
  // number.
  for (const vt::test::RecordedRequest& request : server.requests())
    EXPECT_EQ(request.path, "/media/clip.mp4") << "libmpv fetched " << request.target << " itself";
}

TEST_F(BackendPlaybackTest, AFailingYtdlpEndsTheFileWithAnError) {
  const fs::path script = dir_.write_file(
      "tools/yt-dlp", "#!/bin/sh\necho 'ERROR: [fake] abc123: Video unavailable' >&2\nexit 1\n");
  fs::permissions(script, fs::perms::owner_all);
  player_ = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), headless());
  player_->backend->initialize();
  player_->backend->load_file("ytdl://abc123");
  ASSERT_TRUE(player_->wait_until([&] { return player_->count_notes("end-file") > 0; }));
  const auto notes = player_->notes_copy();
  for (const auto& [name, value] : notes) {
    if (name == "end-file") {
      // A missing reason reads as an empty string and fails the check. The wait above ended on an
      // end-file note, so at least one is compared here.
      EXPECT_EQ(value.value("reason", ""), "error");
    }
  }
  EXPECT_EQ(player_->count_notes("playback-restart"), 0U);
}

TEST_F(BackendPlaybackTest, AStandInYtdlpAskingForAgeVerificationSignalsTheAgePathOnce) {
  const fs::path script = dir_.write_file(
      "tools/yt-dlp",
      "#!/bin/sh\necho 'ERROR: [youtube] abc123: Sign in to confirm your age. This video may be "
      "inappropriate for some users.' >&2\nexit 1\n");
  fs::permissions(script, fs::perms::owner_all);
  std::vector<std::string> warnings;
  auto config = headless();
  config.warning = [&](std::string_view message) { warnings.emplace_back(message); };
  player_ = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), config);
  player_->route_log_to_backend = true;
  player_->backend->initialize();
  // The access failure signal names both the video id and the source, so both are set before the
  // load.
  player_->state.current_video_id.set(std::string("abc123"));
  player_->state.current_source_url.set(std::string("ytdl://abc123"));
  player_->backend->load_file("ytdl://abc123");
  ASSERT_TRUE(player_->wait_until([&] { return player_->count_notes("end-file") > 0; }));
  // Runs what is still queued, so a signal posted close to the end of the file is counted too.
  player_->run_posted();
  EXPECT_EQ(player_->count_calls("access failure: abc123 | ytdl://abc123"), 1U);
  EXPECT_TRUE(player_->state.age_restricted_failure.load());
  EXPECT_TRUE(player_->backend->is_known_age_restricted("abc123"));
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.front().find("MPV yt-dlp: "), std::string::npos);
  EXPECT_NE(warnings.front().find("Sign in to confirm your age"), std::string::npos);
}

TEST_F(BackendPlaybackTest, ACookieSpecReachesLibmpvAsOneValueOfItsOptionMap) {
  player_ = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), headless());
  player_->backend->initialize();
  // Commas and equals signs separate entries when such a map is written as one string. Passed that
  // way, this spec would break into cookies-from-browser=firefox and exec=x/Default as options of
  // their own.
  const std::string spec = "chrome:/home/a,cookies-from-browser=firefox,exec=x/Default";
  ASSERT_TRUE(player_->backend->enable_authenticated_playback(spec));
  const MpvValue options = player_->state.core()->get_property("ytdl-raw-options");
  EXPECT_EQ(options, (MpvValue{{"ignore-config", ""}, {"cookies-from-browser", spec}}))
      << "one key, its value whole: " << options.dump();
  player_->backend->disable_authenticated_playback();
  // Turning the cookies off removes their key and keeps ignore-config, so the map is back to its
  // normal form.
  EXPECT_EQ(player_->state.core()->get_property("ytdl-raw-options"), (MpvValue{{"ignore-config", ""}}));
}

}  // namespace
