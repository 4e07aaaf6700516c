// SPDX-License-Identifier: MIT
#include "core/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/core_types.h"
#include "core/lyrics_endpoints.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using vt::test::ScopedEnv;
using vt::test::TempAppData;
using vt::test::TempDir;

namespace cfg = vt::config;

// Checks where the application keeps its files, which copy of a tool it runs and which environment
// overrides it accepts. The folder tests begin with a temporary environment and lay single
// variables over it, so each path comes from values the test controls. The address tests walk
// through tables in which each value is judged twice, for a test build and for an installed one.
// The constants tests rebuild derived values from their sources and compare.
TEST(AppDataDir, CreatesTheWholeChainUnderAppdata) {
  TempAppData env;
  const fs::path nested = env.root() / "not" / "there" / "yet";
  ScopedEnv appdata("APPDATA", nested.string());
  const std::string dir = cfg::get_app_data_dir();
  EXPECT_EQ(dir, (nested / "orlanvex" / "vellumtide").string());
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST(AppDataDir, TheFolderItselfIsMadeForTheUserAlone) {
  TempAppData env;
  const std::filesystem::path dir = cfg::get_app_data_dir();
  // Masking with `perms::all` leaves out bits such as sticky or set-group-ID. What remains must be
  // 0700: everything for the owner, nothing for group or others.
  EXPECT_EQ((std::filesystem::status(dir).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);
}

TEST(AppDataDir, EmptyAppdataCountsAsUnset) {
  TempAppData env;
  std::string with_empty;
  {
    // An empty text sets the variable to nothing, while `std::nullopt` below removes it. The
    // result is kept outside the block so that the two states can be compared.
    ScopedEnv appdata("APPDATA", std::string());
    with_empty = cfg::get_app_data_dir();
  }
  ScopedEnv appdata("APPDATA", std::nullopt);
  EXPECT_EQ(with_empty, cfg::get_app_data_dir());
  EXPECT_EQ(with_empty, (env.home() / ".local" / "share" / "orlanvex" / "vellumtide").string());
}

TEST(AppDataDir, WithoutXdgDataHomeUsesLocalShareInHome) {
  TempAppData env;
  ScopedEnv appdata("APPDATA", std::nullopt);
  // With both variables removed, the home folder is the only source left for the path.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(cfg::get_app_data_dir(), (env.home() / ".local" / "share" / "orlanvex" / "vellumtide").string());
}

TEST(AppDataDir, RepeatedCallsAgreeAndRecreateARemovedFolder) {
  TempAppData env;
  const std::string first = cfg::get_app_data_dir();
  EXPECT_EQ(first, cfg::get_app_data_dir());
  EXPECT_EQ(first, env.app_data_dir().string());
  // Removing the folder between two calls shows that its existence is ensured on each call; an
  // answer that only remembered the path would fail the folder check below.
  fs::remove_all(first);
  EXPECT_EQ(first, cfg::get_app_data_dir());
  EXPECT_TRUE(fs::is_directory(first));
}

TEST(AppDataDir, AFileInTheWayIsAnError) {
  TempAppData env;
  fs::create_directories(env.appdata());
  TempDir scratch;
  // The file takes the name of the first folder level below APPDATA, so creating the chain runs
  // into it. The caller gets the filesystem error, not a path that can't be used.
  scratch.write_file("orlanvex", "a file, not a folder");
  ScopedEnv appdata("APPDATA", scratch.path().string());
  EXPECT_THROW((void)cfg::get_app_data_dir(), fs::filesystem_error);
}

TEST(DownloadPath, CreatesDownloadsAndTheProductFolder) {
  TempAppData env;
  // Points to a folder that doesn't exist, so no user-dirs setting of the machine can send the
  // downloads elsewhere.
  ScopedEnv dirs("XDG_CONFIG_HOME", (env.root() / "no-config").string());
  // Without this check, a folder that was already there would let the test pass even if the call
  // created nothing.
  ASSERT_FALSE(fs::exists(env.home() / "Downloads"));
  const std::string path = cfg::get_default_download_path();
  EXPECT_EQ(path, (env.home() / "Downloads" / "Vellumtide").string());
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(ToolPath, FollowsTheLayout) {
  TempDir exe;
  TempDir unpack;
  TempDir source;
  // The flag picks the search: true looks beside the executable and then in the unpack folder,
  // false looks in the source tree. The steps below add the files one at a time, so their order
  // matters.
  cfg::ToolLayout packaged{true, exe.path().string(), unpack.path().string(), source.path().string()};

  // Nothing shipped anywhere: the bare name, for the search path.
  EXPECT_EQ(cfg::get_tool_path_in(packaged, "ffmpeg"), "ffmpeg");

  // Only the unpack folder has it.
  unpack.write_file("tools/ffmpeg", "x");
  EXPECT_EQ(cfg::get_tool_path_in(packaged, "ffmpeg"), (unpack.path() / "tools" / "ffmpeg").string());

  // The executable's own copy wins over the unpacked one.
  exe.write_file("tools/ffmpeg", "x");
  EXPECT_EQ(cfg::get_tool_path_in(packaged, "ffmpeg"), (exe.path() / "tools" / "ffmpeg").string());

  // The development layout looks only at the source tree.
  cfg::ToolLayout dev{false, exe.path().string(), unpack.path().string(), source.path().string()};
  // Both the executable's folder and the unpack folder hold a copy by now, so the bare name proves
  // that neither is looked at.
  EXPECT_EQ(cfg::get_tool_path_in(dev, "ffmpeg"), "ffmpeg");
  source.write_file("tools/ffmpeg", "x");
  EXPECT_EQ(cfg::get_tool_path_in(dev, "ffmpeg"), (source.path() / "tools" / "ffmpeg").string());

  // A packaged run without an unpack folder.
  cfg::ToolLayout no_unpack{true, unpack.path().string() + "/missing", std::nullopt, source.path().string()};
  // The source tree holds a copy at this point, yet a packaged run doesn't turn to it.
  EXPECT_EQ(cfg::get_tool_path_in(no_unpack, "ffmpeg"), "ffmpeg");
}

TEST(Constants, DerivedValuesFollowTheirSources) {
  EXPECT_EQ(cfg::DEFAULT_YTDLP_CHANNEL, cfg::YTDLP_CHANNEL_STABLE);
  EXPECT_EQ(cfg::DEFAULT_PLAYBACK_MODE, cfg::PLAYBACK_MODE_QUEUE_THEN_SEARCH);
  EXPECT_EQ(cfg::DEFAULT_PLAYER_REPEAT_MODE, vt::to_string(vt::RepeatMode::OFF));
  EXPECT_EQ(cfg::DEFAULT_DOWNLOAD_FORMAT, vt::to_string(vt::OutputFormat::BEST));
  EXPECT_LE(cfg::MIN_NUM_RESULTS_TO_FETCH, cfg::DEFAULT_NUM_RESULTS_TO_FETCH);
  EXPECT_LE(cfg::DEFAULT_NUM_RESULTS_TO_FETCH, cfg::MAX_NUM_RESULTS_TO_FETCH);
}

TEST(Constants, MakerAddressesShareOneServerAndKeepTheirPaths) {
  // Everything before the product's path segment. If that segment were missing, `find` would give
  // `npos`, `substr` would return the whole address, and the first comparison below would fail.
  const std::string server =
      cfg::CLIENT_SECRET_URL().substr(0, cfg::CLIENT_SECRET_URL().find("/vellumtide/"));
  EXPECT_EQ(cfg::CLIENT_SECRET_URL(), server + "/vellumtide/private/client_secret.json");
  EXPECT_EQ(cfg::APP_UPDATE_INFO_URL(), server + "/vellumtide/info.json");
  EXPECT_EQ(cfg::ANALYTICS_ENDPOINT_URL(), server + "/vellumtide/analytics/collect");
  // Stops the test here on a wrong count, because the next line reads element 0.
  ASSERT_EQ(cfg::APP_UPDATE_ALLOWED_HOSTS().size(), 1u);
  EXPECT_NE(server.find(cfg::APP_UPDATE_ALLOWED_HOSTS()[0]), std::string::npos);
  EXPECT_EQ(cfg::APP_PROGRAM_PAGE_URL(), cfg::APP_URL() + "/projects/vellumtide");
  EXPECT_NE(cfg::APP_URL(), server) << "the web site and the server are two hosts";
  EXPECT_EQ(cfg::YOUTUBE_API_SCOPES[0], "https://www.googleapis.com/auth/youtube.readonly");
  EXPECT_EQ(cfg::YOUTUBE_API_SCOPES[1], "https://www.googleapis.com/auth/youtube.force-ssl");
}

TEST(Constants, TokenFilesLieInTheAppDataFolderOfLoadTime) {
  // The token paths are fixed the first time they are read, whatever APPDATA says later.
  const std::string token = cfg::TOKEN_FILE();
  const std::string legacy = cfg::LEGACY_TOKEN_FILE();
  // The environment moves only after both paths have been read, so the comparison shows that the
  // later value has no effect on them.
  TempAppData env;
  EXPECT_EQ(cfg::TOKEN_FILE(), token);
  EXPECT_EQ(fs::path(token).filename(), "youtube_token.dat");
  EXPECT_EQ(fs::path(legacy).filename(), "youtube_token.json");
  EXPECT_EQ(fs::path(token).parent_path(), fs::path(legacy).parent_path());
  EXPECT_TRUE(fs::is_directory(fs::path(token).parent_path()));
}

TEST(Constants, OnlyADevelopmentBuildLetsTheEnvironmentReplaceTheUpdatePin) {
  // 64 characters, the length of a SHA-256 digest in hex.
  const std::string pin(64, 'a');
  ScopedEnv set("VELLUMTIDE_UPDATE_CERT_PIN_SHA256", pin);
  EXPECT_EQ(cfg::update_cert_pin(false), pin);
  EXPECT_NE(cfg::update_cert_pin(true), pin) << "a packaged build keeps its built-in pin";
  ScopedEnv off("VELLUMTIDE_UPDATE_CERT_PIN_SHA256", std::nullopt);
  // With the variable gone, the flag makes no difference: both kinds of build use the same
  // built-in value.
  EXPECT_EQ(cfg::update_cert_pin(true), cfg::update_cert_pin(false));
}

TEST(Constants, AddressOverridesMustBeHttpsAndPlainHttpOnlyForLoopbackInATestBuild) {
  const struct {
    const char* url;
    bool test_build;
    bool installed;
  } cases[] = {
      {"https://www.googleapis.com/youtube/v3", true, true},
      {"HTTPS://127.0.0.1:8443/token", true, true},
      {"http://127.0.0.1:8080/token", true, false},
      {"http://127.0.0.1", true, false},
      {"http://localhost:8080", false, false},
      {"http://127.0.0.2:8080", false, false},
      {"http://127.0.0.1.evil.example/", false, false},
      {"http://user@127.0.0.1/", false, false},
      {"http://evil.example/#http://127.0.0.1", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"127.0.0.1:80", false, false},
      {"https://", false, false},
  };
  for (const auto& c : cases) {
    // The second argument says whether the build is packaged, so false goes with the `test_build`
    // column.
    EXPECT_EQ(cfg::is_acceptable_address_override(c.url, false), c.test_build) << c.url;
    EXPECT_EQ(cfg::is_acceptable_address_override(c.url, true), c.installed) << c.url << " installed";
  }
  // A refused override leaves the published address in place.
  ScopedEnv plain("VT_TEST_ADDRESS", "http://api.example/youtube/v3");
  EXPECT_EQ(cfg::address_or("VT_TEST_ADDRESS", "https://www.googleapis.com/youtube/v3"),
            "https://www.googleapis.com/youtube/v3");
  // Set over the same name as `plain`, so this later value is the one read from here on.
  ScopedEnv loopback("VT_TEST_ADDRESS", "http://127.0.0.1:1/youtube/v3");
  // `address_or` takes no flag and goes by the running build, so the expected address has to ask
  // `is_packaged` as well.
  EXPECT_EQ(cfg::address_or("VT_TEST_ADDRESS", "https://www.googleapis.com/youtube/v3"),
            cfg::is_packaged() ? "https://www.googleapis.com/youtube/v3" : "http://127.0.0.1:1/youtube/v3");
}

// The lyrics services take the title and artist of what plays: their variables follow the rule
// of every other address, in the installed program too.
TEST(Constants, TheLyricsAddressesFollowTheRuleOfEveryOverride) {
  // The address functions are held as pointers, so each call through the table must pass the flag,
  // although a call by name can leave it out.
  const struct {
    const char* variable;
    std::string (*address)(bool packaged);
    const char* published;
  } services[] = {{"VELLUMTIDE_LRCLIB_URL", &cfg::LRCLIB_BASE_URL, "https://lrclib.net"},
                  {"VELLUMTIDE_LYRICS_OVH_URL", &cfg::LYRICS_OVH_BASE_URL, "https://api.lyrics.ovh"}};
  const struct {
    const char* value;
    const char* test_build;  ///< none: the published address
    const char* installed;
  } cases[] = {
      {"https://lyrics.example/", "https://lyrics.example", "https://lyrics.example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", nullptr},
      {"http://lyrics.example", nullptr, nullptr},
      {"http://localhost:8080", nullptr, nullptr},
      {"file:///etc/passwd", nullptr, nullptr},
      {"lyrics.example", nullptr, nullptr},
  };
  for (const auto& service : services) {
    for (const auto& c : cases) {
      ScopedEnv moved(service.variable, c.value);
      EXPECT_EQ(service.address(false), c.test_build ? c.test_build : service.published) << c.value;
      EXPECT_EQ(service.address(true), c.installed ? c.installed : service.published)
          << c.value << " installed";
    }
    // An empty value counts as unset, so it leads to the published address and not to an empty
    // one.
    ScopedEnv unset(service.variable, std::string());
    EXPECT_EQ(service.address(true), service.published);
  }
  ScopedEnv moved("VELLUMTIDE_LYRICS_OVH_URL", "http://lyrics.example");
  // Called without the flag. Plain http to a host that isn't loopback is refused in either build,
  // so the expected address is the same however the tests were built.
  EXPECT_EQ(cfg::LYRICS_OVH_BASE_URL(), "https://api.lyrics.ovh") << "the build's own rule";
}

TEST(Constants, EnvOrTakesOnlyNonEmptyValues) {
  ScopedEnv set("VT_TEST_ENV_OR", "http://127.0.0.1:1");
  EXPECT_EQ(cfg::env_or("VT_TEST_ENV_OR", "fallback"), "http://127.0.0.1:1");
  // Laid over the first value: the variable now exists but is empty, and the fallback must win.
  ScopedEnv empty("VT_TEST_ENV_OR", std::string());
  EXPECT_EQ(cfg::env_or("VT_TEST_ENV_OR", "fallback"), "fallback");
}
