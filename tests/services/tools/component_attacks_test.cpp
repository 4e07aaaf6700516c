// SPDX-License-Identifier: MIT
// The tool downloads against hostile files and a hostile release site: links planted at the
// temporary names, and downloads without end or announcing gigabytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "services/component_test_support.h"
#include "services/tools/deno_component.h"
#include "services/tools/deno_runtime.h"
#include "services/tools/ytdlp_component.h"
#include "services/tools/ytdlp_runtime.h"
#include "support/fake_release_site.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace fs = std::filesystem;
using namespace vt::services;
using vt::test::FakeReleaseSite;
using vt::test::read_file;
using vt::test::ScopedEnv;

namespace {

// Used both to publish the release and to build the asset's address, so the two cannot drift
// apart.
const std::string ATTACK_STABLE = "yt-dlp/yt-dlp";
// A script that really runs and prints the version under which it is published. The long last line
// is a shell comment, so it adds size without changing the output.
const std::string TOOL = "#!/bin/sh\necho 2025.01.15\n" + std::string(20000, '#') + "\n";
const std::string ATTACK_DENO = "#!/bin/sh\necho deno 2.1.4\n" + std::string(30000, '#') + "\n";
const std::string VICTIM = "the user's own file\n";

/// A ZIP archive holding "deno".
std::string deno_zip() { return vt::test::make_zip({{"deno", ATTACK_DENO}}); }

/// The most memory the process has held so far, in bytes.
long long peak_memory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in units of 1024 bytes. The value is a high-water mark that never
  // falls, so only the difference between two readings says something about the work in between.
  return usage.ru_maxrss * 1024LL;
}

// Members are initialised in the order of their declaration, so the site must stay above the
// variables that take its address. Destruction runs the other way round, and the environment is
// put back before the site goes away.
class ComponentAttacks : public testing::Test {
 protected:
  ComponentAttacks()
      : api_("VELLUMTIDE_GITHUB_API_URL", site_.base_url()),
        web_("VELLUMTIDE_GITHUB_URL", site_.base_url()),
        deno_("VELLUMTIDE_DENO_DOWNLOAD_URL", site_.base_url()),
        ca_("VELLUMTIDE_TEST_CA_FILE", vt::test::TestCa::shared().ca_file().string()) {
    // The tests plant links and files in the tool folder before any download runs, so it has to
    // exist by then.
    fs::create_directories(component_directory());
  }

  /// (success, message) of a yt-dlp download.
  std::pair<bool, std::string> download_ytdlp() {
    // Starts as a failure with no message. The callback writes to this local by reference, so it
    // must have been called by the time run_download returns.
    std::pair<bool, std::string> outcome;
    ytdlp_component_service().run_download(
        nullptr,
        [&](bool success, const std::string& message) {
          outcome = {success, message};
        },
        {}, "stable", ytdlp_runtime::download_collaborators());
    return outcome;
  }
  std::pair<bool, std::string> download_deno() {
    std::pair<bool, std::string> outcome;
    deno_component_service().run_download(
        nullptr,
        [&](bool success, const std::string& message) {
          outcome = {success, message};
        },
        deno_runtime::download_collaborators());
    return outcome;
  }

  /// A link at `at` to a file of the user's elsewhere.
  fs::path plant_link(const fs::path& at) {
    // The victim's name comes from the link's, for instance "victim-deno.zip.tmp", so that two
    // links planted in one test get separate victims.
    const fs::path victim = elsewhere_.write_file("victim-" + at.filename().string(), VICTIM);
    // Sets a known mode without execute permission, so that making the target executable through
    // the link shows in expect_untouched.
    fs::permissions(victim, fs::perms(0644));
    fs::create_symlink(victim, at);
    return victim;
  }
  static void expect_untouched(const fs::path& victim) {
    EXPECT_EQ(read_file(victim), VICTIM);
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0644)) << "the link's target was made executable";
  }
  static void expect_regular_tool(const fs::path& tool, const std::string& content) {
    // symlink_status looks at the name itself, while status would follow a link and report the
    // regular file behind it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tool))) << "a link was installed as the tool";
    EXPECT_EQ(read_file(tool), content);
  }

  vt::test::TempAppData app_;
  vt::test::TempDir elsewhere_{"vt-victim"};
  FakeReleaseSite site_;
  ScopedEnv api_;
  ScopedEnv web_;
  ScopedEnv deno_;
  ScopedEnv ca_;
};

TEST_F(ComponentAttacks, ALinkAtTheTemporaryNamesIsNeverFollowed) {
  site_.publish_github_release(ATTACK_STABLE, "2025.01.15", "yt-dlp_linux", TOOL);
  const fs::path tool = ytdlp_runtime::get_ytdlp_path();
  const fs::path victim = plant_link(tool.string() + ".tmp");
  const auto installed = download_ytdlp();
  EXPECT_TRUE(installed.first) << installed.second;
  expect_untouched(victim);
  expect_regular_tool(tool, TOOL);

  site_.publish_deno_release("v2.1.4", std::string(DENO_ARCHIVE_NAME), deno_zip());
  const fs::path deno = deno_runtime::get_path();
  const fs::path deno_victim = plant_link(deno.string() + ".tmp");
  // Deno arrives as an archive, so it has two temporary names, one for the archive and one for the
  // unpacked program, and both are tested.
  const fs::path archive_victim = plant_link(deno.string() + ".zip.tmp");
  const auto deno_installed = download_deno();
  EXPECT_TRUE(deno_installed.first) << deno_installed.second;
  expect_untouched(deno_victim);
  expect_untouched(archive_victim);
  expect_regular_tool(deno, ATTACK_DENO);
}

// Calls the installing step directly, without a download to clear the temporary name first. When
// the source is a link or a folder it must throw and leave the old tool in place.
TEST_F(ComponentAttacks, OnlyARegularFileIsInstalled) {
  const fs::path tool = ytdlp_runtime::get_ytdlp_path();
  std::ofstream(tool) << "old";
  const fs::path temp = tool.string() + ".tmp";
  const fs::path victim = plant_link(temp);
  EXPECT_THROW(install_executable(temp, tool), vt::Error);
  expect_untouched(victim);
  EXPECT_EQ(read_file(tool), "old");
  // Removes the link and not its target, which frees the name for the folder tried next.
  fs::remove(temp);
  fs::create_directory(temp);
  EXPECT_THROW(install_executable(temp, tool), vt::Error);
  EXPECT_EQ(read_file(tool), "old");
}

TEST_F(ComponentAttacks, ADownloadAnnouncingGigabytesIsRefusedAtOnce) {
  site_.publish_github_release(ATTACK_STABLE, "2025.01.15", "yt-dlp_linux", TOOL);
  FakeReleaseSite::Answer huge;
  huge.body = std::string(64 * 1024, 'x');
  huge.content_length_override = "3221225472";  // 3 GiB
  const std::string asset = "/" + ATTACK_STABLE + "/releases/download/2025.01.15/yt-dlp_linux";
  // The file is reachable by its tag and by the "latest" address. Both give the huge answer, so a
  // second attempt at the other address cannot succeed either.
  site_.set(asset, huge);
  site_.set("/" + ATTACK_STABLE + "/releases/latest/download/yt-dlp_linux", huge);
  const auto outcome = download_ytdlp();
  EXPECT_FALSE(outcome.first);
  EXPECT_FALSE(fs::exists(ytdlp_runtime::get_ytdlp_path()));
  EXPECT_FALSE(fs::exists(ytdlp_runtime::get_ytdlp_path().string() + ".tmp"));
}

TEST_F(ComponentAttacks, EndlessDownloadsStopAtTheCapAndNeverSitInMemory) {
  FakeReleaseSite::Answer endless;
  endless.endless = true;
  site_.publish_deno_release("v2.1.4", std::string(DENO_ARCHIVE_NAME), deno_zip());
  // Only the archive's address gets the endless answer; the rest of the release stays as
  // published, so the download gets as far as fetching the archive.
  site_.set("/release/v2.1.4/" + std::string(DENO_ARCHIVE_NAME), endless);
  // Taken after the release is built, so that the memory used for making the archive is not
  // counted against the download.
  const long long before = peak_memory();
  const auto deno = download_deno();
  EXPECT_FALSE(deno.first);
  EXPECT_LT(peak_memory() - before, 128LL * 1024 * 1024) << "the archive was held in memory";
  EXPECT_FALSE(fs::exists(deno_runtime::get_path()));
  // A download cut off at the cap must also clear away what it had written so far, under both
  // temporary names.
  for (const char* suffix : {".tmp", ".zip.tmp"}) {
    EXPECT_FALSE(fs::exists(deno_runtime::get_path().string() + suffix)) << suffix;
  }
}

}  // namespace
