// SPDX-License-Identifier: MIT
// yt-dlp's release lookup, update decision, download and installation, over the HTTPS
// release-site fake.
#include "services/tools/ytdlp_component.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/translations.h"
#include "platform/process_runner.h"
#include "services/component_test_support.h"
#include "services/tools/ytdlp_runtime.h"
#include "support/fake_release_site.h"
#include "support/printed_lines.h"
#include "support/temp_env.h"
#include "support/test_ca.h"
#include "utils/error_logger.h"

namespace fs = std::filesystem;
using namespace vt::services;
using vt::test::FakeReleaseSite;
using vt::test::read_file;
using vt::test::ScopedEnv;
using vt::test::TempAppData;
using vt::test::TestCa;

namespace {

// These paths are joined to the fake site's address in two ways: after "/repos/" for the release
// lookup, and directly after the base address for downloads.
const std::string STABLE = "yt-dlp/yt-dlp";
const std::string NIGHTLY = "yt-dlp/yt-dlp-nightly-builds";
// Prints the same version that install_old_tool records, so a test can tell the old tool by its
// bytes, by its record or by running it.
const std::string OLD_TOOL = "#!/bin/sh\necho 2024.01.01\n";

// The script exits before it reaches the padding, which is a single comment line, so the padding
// changes only the size. For "2025.01.15" the whole is 20034 bytes, more than two steps of 8192.
std::string tool_script(const std::string& version) {
  // Large enough to arrive in several chunks.
  return "#!/bin/sh\necho " + version + "\nexit 0\n" + std::string(20000, '#') + "\n";
}

// Progress pairs hold the bytes downloaded and the total; completion pairs hold success and
// message. Completions are a list rather than one value so that a second report of the end would
// show as a wrong size.
struct ToolDownload {
  std::vector<std::pair<long long, long long>> progress;
  std::vector<std::pair<bool, std::string>> completions;
};

// Points both the lookup address and the download address at one local HTTPS site, and makes the
// test certificate authority known through the environment. GoogleTest builds a new fixture for
// each test, so no published release or installed tool carries over from one test to the next.
class YtdlpDownload : public testing::Test {
 protected:
  YtdlpDownload()
      : api_("VELLUMTIDE_GITHUB_API_URL", site_.base_url()),
        web_("VELLUMTIDE_GITHUB_URL", site_.base_url()),
        ca_("VELLUMTIDE_TEST_CA_FILE", TestCa::shared().ca_file().string()) {}

  // Puts a complete earlier installation in place: tool, mode, version and channel. Opening the
  // stream truncates the file, so tests that loop call this again to return to the same starting
  // state.
  void install_old_tool() {
    fs::create_directories(ytdlp_runtime::get_ytdlp_dir());
    // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
    // closed before its permissions change and before anything runs it.
    std::ofstream(ytdlp_runtime::get_ytdlp_path()) << OLD_TOOL;
    fs::permissions(ytdlp_runtime::get_ytdlp_path(), fs::perms(0755));
    ytdlp_runtime::save_version("2024.01.01");
    ytdlp_runtime::save_channel("stable");
  }

  // Valid only after install_old_tool, whose values it compares with. Tool, version and channel
  // are checked together because an update that failed halfway could change one and leave the
  // others.
  void expect_old_tool_untouched() {
    EXPECT_EQ(read_file(ytdlp_runtime::get_ytdlp_path()), OLD_TOOL);
    EXPECT_EQ(ytdlp_runtime::get_installed_version(), "2024.01.01");
    EXPECT_EQ(ytdlp_runtime::get_installed_channel(), "stable");
    expect_no_temp_file();
  }

  // The download is written beside the tool under the same name plus ".tmp", and a finished or
  // failed run must not leave that file behind.
  void expect_no_temp_file() { EXPECT_FALSE(fs::exists(ytdlp_runtime::get_ytdlp_path().string() + ".tmp")); }

  // Runs the service's download directly and collects what it reports. With no arguments the
  // address and channel are left to the service, which takes the stable channel in these tests.
  ToolDownload download(const std::string& url = {}, std::optional<std::string> channel = std::nullopt) {
    ToolDownload run;
    // The callbacks hold references to the local result, so they must all have been called by the
    // time run_download returns.
    ytdlp_component_service().run_download(
        [&](long long downloaded, long long total) { run.progress.emplace_back(downloaded, total); },
        [&](bool success, const std::string& message) { run.completions.emplace_back(success, message); },
        url, channel, ytdlp_runtime::download_collaborators());
    return run;
  }

  // The order of these members matters: they are initialised as declared, and api_ and web_ take
  // their value from site_.base_url(), so site_ has to come before them. Destruction runs the
  // other way, restoring the environment before the site goes.
  TempAppData app_;
  FakeReleaseSite site_;
  ScopedEnv api_;
  ScopedEnv web_;
  ScopedEnv ca_;
};

TEST_F(YtdlpDownload, InstallsTheLatestReleaseCheckedAndRecordsIt) {
  const std::string tool = tool_script("2025.01.15");
  site_.publish_github_release(STABLE, "2025.01.15", "yt-dlp_linux", tool);
  const ToolDownload run = download();
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_TRUE(run.completions[0].first) << run.completions[0].second;
  EXPECT_EQ(run.completions[0].second,
            vt::_("ytdlp_download_success",
                  {{"version", "2025.01.15"}, {"channel", vt::_("settings_ytdlp_channel_stable")}}));
  EXPECT_EQ(read_file(ytdlp_runtime::get_ytdlp_path()), tool);
  struct stat info {};
  ASSERT_EQ(::stat(ytdlp_runtime::get_ytdlp_path().c_str(), &info), 0);
  // The mask keeps the set-user-ID, set-group-ID and sticky bits as well as the permissions, so
  // the mode must be exactly 0755 with none of them set.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(ytdlp_runtime::get_installed_version(), "2025.01.15");
  // Reads the file itself rather than the getter, which pins the stored form: the bare channel
  // name with no newline after it.
  EXPECT_EQ(read_file(ytdlp_runtime::get_channel_file_path()), "stable");
  expect_no_temp_file();
  ASSERT_GE(run.progress.size(), 3u);
  // The last report must say that everything arrived: downloaded and total both equal the size of
  // the script.
  EXPECT_EQ(run.progress.back(), (std::pair<long long, long long>(tool.size(), tool.size())));
  // No two neighbouring reports may lie more than 8192 bytes apart, so a large download cannot
  // appear to jump. The loop starts at 1 because it looks back one entry.
  for (std::size_t i = 1; i < run.progress.size(); ++i) {
    EXPECT_LE(run.progress[i].first - run.progress[i - 1].first, 8192);
  }
  const auto ran =
      vt::platform::run_process({ytdlp_runtime::get_ytdlp_path().string()}, std::chrono::seconds(10));
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ran.output, "2025.01.15\n");
}

TEST_F(YtdlpDownload, TriesTheCandidatesInOrderAndStartsProgressAfresh) {
  const std::string tool = tool_script("2025.02.01");
  site_.publish_github_release(STABLE, "2025.02.01", "yt-dlp_linux", tool);
  const std::string tagged = "/" + STABLE + "/releases/download/2025.02.01/yt-dlp_linux";
  // Only the tagged address fails. The release lookup still succeeds, so the version is known and
  // the service has to move on to the "latest" address by itself.
  site_.fail(tagged, 404);
  const ToolDownload run = download();
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_TRUE(run.completions[0].first) << run.completions[0].second;
  // One hit on each address shows that the failed candidate was not asked again before the next
  // was tried.
  EXPECT_EQ(site_.hits(tagged), 1);
  EXPECT_EQ(site_.hits("/" + STABLE + "/releases/latest/download/yt-dlp_linux"), 1);
  EXPECT_EQ(read_file(ytdlp_runtime::get_ytdlp_path()), tool);
  ASSERT_FALSE(run.progress.empty());
  // The first report has to be a small count from the start of a download, not a sum that includes
  // the candidate before it.
  EXPECT_LE(run.progress.front().first, 8192);
}

// When the lookup fails but the "latest" download works, the tool is installed without a known
// version. The old number must then be cleared, since keeping 2024.01.01 would describe a tool
// that has been replaced.
TEST_F(YtdlpDownload, AnUnknownVersionIsRecordedAsUnknownWithTheNewChannel) {
  install_old_tool();
  site_.fail("/repos/" + NIGHTLY + "/releases/latest", 503);
  const std::string tool = tool_script("nightly");
  const std::string latest = "/" + NIGHTLY + "/releases/latest/download/";
  site_.serve(latest + "yt-dlp_linux", tool);
  // A checksum line is the hex digest, two spaces and the asset's name. The file sits in the same
  // directory as the asset, which is where the service looks for it.
  site_.serve(latest + "SHA2-256SUMS", FakeReleaseSite::sha256_hex(tool) + "  yt-dlp_linux\n");
  vt::test::capture_printed_lines();
  const ToolDownload run = download({}, "nightly");
  const std::string out = vt::test::take_printed_lines();
  EXPECT_NE(out.find("Error checking for yt-dlp updates: "), std::string::npos);
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_TRUE(run.completions[0].first) << run.completions[0].second;
  EXPECT_EQ(run.completions[0].second,
            vt::_("ytdlp_download_success_latest", {{"channel", vt::_("settings_ytdlp_channel_nightly")}}));
  // This one download asks the lookup address twice when it answers 503, so a change in the number
  // of attempts will show here.
  EXPECT_EQ(site_.hits("/repos/" + NIGHTLY + "/releases/latest"), 2);
  EXPECT_EQ(ytdlp_runtime::get_installed_version(), "");
  EXPECT_EQ(ytdlp_runtime::get_installed_channel(), "nightly");
}

TEST_F(YtdlpDownload, AnInstallThatCannotBeVerifiedLeavesTheOldToolByteForByte) {
  // Each case takes a release that would install and damages only its checksum file.
  struct Case {
    const char* name;
    std::function<void(FakeReleaseSite&)> spoil;
  };
  const std::string tag_dir = "/" + STABLE + "/releases/download/2025.03.01/";
  const std::string latest_dir = "/" + STABLE + "/releases/latest/download/";
  const Case cases[] = {
      {"wrong checksum",
       [&](FakeReleaseSite& site) {
         // Both directories are changed because the service may fetch from either; a good checksum
         // file left in one could let the install succeed.
         for (const auto& dir : {tag_dir, latest_dir}) {
           site.serve(dir + "SHA2-256SUMS", FakeReleaseSite::sha256_hex("tampered") + "  yt-dlp_linux\n");
         }
       }},
      {"missing checksum file",
       [&](FakeReleaseSite& site) {
         site.remove(tag_dir + "SHA2-256SUMS");
         site.remove(latest_dir + "SHA2-256SUMS");
       }},
      {"asset not listed",
       [&](FakeReleaseSite& site) {
         for (const auto& dir : {tag_dir, latest_dir}) {
           // The file is well formed but lists another asset, so there is no digest to compare
           // with. That must count as a failure, not as nothing to check.
           site.serve(dir + "SHA2-256SUMS", FakeReleaseSite::sha256_hex("x") + "  yt-dlp.exe\n");
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_old_tool();
    // Publishing comes before the spoiling: it provides a complete release again, which the case
    // then damages. The other way round, it could undo the damage.
    site_.publish_github_release(STABLE, "2025.03.01", "yt-dlp_linux", tool_script("2025.03.01"));
    c.spoil(site_);
    const ToolDownload run = download();
    ASSERT_EQ(run.completions.size(), 1u);
    EXPECT_FALSE(run.completions[0].first);
    // A search that may only match at position 0 is a "starts with" test. Translating the message
    // with an empty error gives its fixed opening, so the detail that follows is left open.
    EXPECT_EQ(run.completions[0].second.rfind(vt::_("ytdlp_verify_failed", {{"error", ""}}), 0), 0u)
        << run.completions[0].second;
    expect_old_tool_untouched();
  }
}

TEST_F(YtdlpDownload, AFailedRenameLeavesTheOldTool) {
  install_old_tool();
  site_.publish_github_release(STABLE, "2025.04.01", "yt-dlp_linux", tool_script("2025.04.01"));
  // The hook answers false for the rename alone, which makes that step fail after the earlier ones
  // have gone through.
  const auto previous = set_install_fault_hook([](InstallStep step) { return step != InstallStep::Rename; });
  const ToolDownload run = download();
  // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave the
  // hook in place for later tests.
  set_install_fault_hook(previous);
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_FALSE(run.completions[0].first);
  expect_old_tool_untouched();
}

TEST_F(YtdlpDownload, WhenEveryCandidateFailsNothingChanges) {
  install_old_tool();
  // Nothing has been published on the site, and the lookup fails too, so no version is known and
  // no address has a tool to give.
  site_.fail("/repos/" + STABLE + "/releases/latest", 500);
  vt::test::capture_printed_lines();
  const ToolDownload run = download();
  (void)vt::test::take_printed_lines();
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_FALSE(run.completions[0].first);
  const std::string prefix = vt::_("ytdlp_download_failed", {{"error", ""}});
  EXPECT_EQ(run.completions[0].second.rfind(prefix, 0), 0u) << run.completions[0].second;
  // The failure detail may add at most 100 bytes to the fixed text, so a long error cannot flood
  // the message shown to the user.
  EXPECT_LE(run.completions[0].second.size(), prefix.size() + 100);
  expect_old_tool_untouched();
}

// The Settings page's update and the first-run dialog wait for the download's end: on a
// machine with no thread left it ends at once as a failed download, and nothing is touched.
TEST_F(YtdlpDownload, ADownloadWhoseThreadCannotStartEndsAsFailedAndChangesNothing) {
  install_old_tool();
  // Goes through download_ytdlp, which needs a thread, instead of the fixture's download(), which
  // calls run_download itself.
  const vt::test::DownloadReports run =
      vt::test::download_with_threads_refused([](ProgressCallback progress, CompletionCallback completion) {
        return ytdlp_runtime::download_ytdlp(progress, completion);
      });
  // The reason is said in the language; the thread's own words go to the log.
  vt::test::expect_failed_at_once(
      run, vt::_("ytdlp_download_failed", {{"error", vt::_("component_failure_other")}}));
  expect_old_tool_untouched();
}

TEST_F(YtdlpDownload, AFailureSaysItsReasonInTheLanguageAndLeavesTheDetailToTheLog) {
  // Offline at the first start, the user hears why in the language and none of the HTTP
  // client's English; the log keeps the whole failure.
  struct Reset {
    Reset() { vt::ErrorLogger::reset_for_testing(); }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so later tests get
    // English back. It runs before the fixture's members are destroyed.
    ~Reset() {
      (void)vt::set_language("en");
      vt::ErrorLogger::reset_for_testing();
    }
  } reset;
  FakeReleaseSite closed;  // stopped, its port refuses connections
  const std::string closed_url = closed.base_url();
  closed.http().stop();
  const std::string api = "/repos/" + STABLE + "/releases/latest";
  const std::string latest = "/" + STABLE + "/releases/latest/download/";
  // The key names the outer message and the reason names the text put into it; both are
  // translated. The last field is a piece of the untranslated detail that must appear in the log.
  struct Case {
    const char* name;
    std::string site;
    std::function<void()> arrange;
    const char* key;
    const char* reason;
    std::string logged;
  };
  const Case cases[] = {
      {"nothing listens", closed_url, [] {}, "ytdlp_download_failed", "component_failure_cannot_connect",
       "GET " + closed_url + latest + "yt-dlp_linux"},
      {"the site stops answering", site_.base_url(),
       [&] {
         // With the lookup failing there is no version, so the "latest" address is the one that
         // gets used, and that is where the stalled answer is placed.
         site_.fail(api, 500);
         FakeReleaseSite::Answer stalled;
         stalled.body = tool_script("2025.06.01");
         // The delay must stay above the one-second limit set on the opener below, or the answer
         // would arrive in time and the case would not time out.
         stalled.delay = std::chrono::seconds(4);
         site_.set(latest + "yt-dlp_linux", stalled);
       },
       "ytdlp_download_failed", "component_failure_timed_out",
       "GET " + site_.base_url() + latest + "yt-dlp_linux"},
      {"a checksum that differs", site_.base_url(),
       [&] {
         site_.publish_github_release(STABLE, "2025.06.01", "yt-dlp_linux", tool_script("2025.06.01"));
         for (const std::string& dir : {"/" + STABLE + "/releases/download/2025.06.01/", latest})
           site_.serve(dir + "SHA2-256SUMS", FakeReleaseSite::sha256_hex("tampered") + "  yt-dlp_linux\n");
       },
       "ytdlp_verify_failed", "component_failure_checksum", "ChecksumMismatch"},
      {"no release at all", site_.base_url(),
       [&] {
         // The site keeps its state between cases, so the tagged files from the checksum case are
         // still served. Failing the lookup hides the tag, and without it the tagged address
         // cannot be built.
         site_.fail(api, 404);
         site_.fail(latest + "yt-dlp_linux", 404);
       },
       "ytdlp_download_failed", "component_failure_other", "returned 404"},
  };
  YtdlpDownloadCollaborators collaborators = ytdlp_runtime::download_collaborators();
  // A stalled answer fails after a second rather than the five minutes the program waits.
  collaborators.open_url = [](const ComponentRequest& request, std::chrono::seconds timeout) {
    // Takes the smaller of the two limits, so a request that asks for less than a second keeps its
    // own.
    return open_component_url(request, std::min(timeout, std::chrono::seconds(1)));
  };
  vt::test::capture_printed_lines();
  for (const char* language : {"fr", "ar"}) {
    ASSERT_TRUE(vt::set_language(language));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + ": " + c.name);
      install_old_tool();
      // These cover the fixture's values for one pass of the loop only and give them back at its
      // end. The first case needs them to reach the closed port.
      ScopedEnv api_site("VELLUMTIDE_GITHUB_API_URL", c.site);
      ScopedEnv web_site("VELLUMTIDE_GITHUB_URL", c.site);
      c.arrange();
      const auto log = vt::ErrorLogger::active_log_path();
      ASSERT_TRUE(log.has_value());
      // The log grows from case to case. Searching only the text added after this size stops a
      // line from the French pass from satisfying the Arabic one.
      const std::size_t logged_before = read_file(*log).size();
      std::vector<std::pair<bool, std::string>> completions;
      // Called directly because download() passes the standard collaborators, and this test needs
      // the shortened timeout. It also runs without a progress callback.
      ytdlp_component_service().run_download(
          nullptr,
          [&](bool success, const std::string& message) { completions.emplace_back(success, message); }, {},
          std::nullopt, collaborators);
      ASSERT_EQ(completions.size(), 1u);
      EXPECT_FALSE(completions[0].first);
      // Compares the whole message, so any English detail added to the translated text would fail
      // the test.
      EXPECT_EQ(completions[0].second, vt::_(c.key, {{"error", vt::_(c.reason)}}));
      const std::string logged = read_file(*log).substr(logged_before);
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
      expect_old_tool_untouched();
    }
  }
  (void)vt::test::take_printed_lines();
}

TEST_F(YtdlpDownload, ACrashBetweenWriteAndRenameLeavesARunnableTool) {
  install_old_tool();
  site_.publish_github_release(STABLE, "2025.05.01", "yt-dlp_linux", tool_script("2025.05.01"));
  // Forked, so the child shares this test's folder and release site.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child writes to the same folder on disk, so the parent sees what the crash left there. The
  // hook is set only in the child's memory and the parent has none to restore.
  EXPECT_EXIT(
      {
        set_install_fault_hook([](InstallStep step) {
          // SIGKILL cannot be caught and runs no destructors, so nothing tidies up after the
          // write. If the hook were never reached, the child would exit with 0 and the expectation
          // would fail.
          if (step == InstallStep::Rename) ::raise(SIGKILL);
          return true;
        });
        (void)download();
        std::exit(0);
      },
      testing::KilledBySignal(SIGKILL), "");
  const auto ran =
      vt::platform::run_process({ytdlp_runtime::get_ytdlp_path().string()}, std::chrono::seconds(10));
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ran.output, "2024.01.01\n");
  // The next run overwrites the leftover temporary file and installs.
  const ToolDownload run = download();
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_TRUE(run.completions[0].first) << run.completions[0].second;
  expect_no_temp_file();
}

TEST_F(YtdlpDownload, FindsTheLatestReleaseAndItsAddress) {
  const std::string api = "/repos/" + STABLE + "/releases/latest";
  const ComponentOpener opener = open_component_url;
  // An absent version means that no usable tag was found, while the address is expected in every
  // case, even when the lookup failed.
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::optional<std::string> version;
    std::string url;
  };
  const std::string base = site_.base_url();
  const std::string fallback = base + "/" + STABLE + "/releases/latest/download/yt-dlp_linux";
  // The address comes from the first asset whose name matches exactly, else it is built from the
  // tag, else it is the "latest" fallback. Version and address are settled separately: with an
  // empty tag and a matching asset, the version is absent but the asset's address is still used.
  const Case cases[] = {
      {"first matching asset",
       R"({"tag_name":"2025.01.15","assets":[{"name":"yt-dlp_linux","browser_download_url":"https://127.0.0.1/a"},)"
       R"({"name":"yt-dlp_linux","browser_download_url":"https://127.0.0.1/b"}]})",
       200, "2025.01.15", "https://127.0.0.1/a"},
      {"case-sensitive name",
       R"({"tag_name":"2025.01.15","assets":[{"name":"YT-DLP_LINUX","browser_download_url":"https://127.0.0.1/a"}]})",
       200, "2025.01.15", base + "/" + STABLE + "/releases/download/2025.01.15/yt-dlp_linux"},
      {"no assets", R"({"tag_name":"2025.01.15"})", 200, "2025.01.15",
       base + "/" + STABLE + "/releases/download/2025.01.15/yt-dlp_linux"},
      {"empty tag",
       R"({"tag_name":"","assets":[{"name":"yt-dlp_linux","browser_download_url":"https://127.0.0.1/a"}]})",
       200, std::nullopt, "https://127.0.0.1/a"},
      {"unsafe tag", R"({"tag_name":"../../x y"})", 200, std::nullopt, fallback},
      {"nothing", R"({})", 200, std::nullopt, fallback},
      {"error status", "{}", 403, std::nullopt, fallback},
      {"not JSON", "<html>", 200, std::nullopt, fallback},
      {"a list", "[1,2]", 200, std::nullopt, fallback},
      // Null and mistyped fields read as absent; deep nesting is refused before it is parsed.
      {"null tag", R"({"tag_name":null,"assets":null})", 200, std::nullopt, fallback},
      {"a number for the tag", R"({"tag_name":2025})", 200, std::nullopt, fallback},
      {"a number for the address",
       R"({"tag_name":"2025.01.15","assets":[{"name":"yt-dlp_linux","browser_download_url":7}]})", 200,
       "2025.01.15", base + "/" + STABLE + "/releases/download/2025.01.15/yt-dlp_linux"},
      {"deep", "{\"assets\":" + std::string(80'000, '[') + std::string(80'000, ']') + "}", 200, std::nullopt,
       fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseSite::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    answer.content_type = "application/json";
    site_.set(api, answer);
    vt::test::capture_printed_lines();
    const auto latest = ytdlp_component_service().fetch_latest(std::string("stable"), opener);
    const std::string out = vt::test::take_printed_lines();
    EXPECT_EQ(latest.version, c.version);
    EXPECT_EQ(latest.download_url, c.url);
    // A lookup fails on a status other than 200 or a body that is not a usable JSON object. The
    // size test picks out the deep case, whose body is 160011 characters. An object with a missing
    // or unusable tag is not a failure; it just gives no version.
    const bool failed = c.status != 200 || c.body == "<html>" || c.body == "[1,2]" || c.body.size() > 100'000;
    EXPECT_EQ(latest.lookup_failed, failed);
    // The comparison works in both directions: a failed lookup must open its output with this
    // line, and one that did not fail must not.
    EXPECT_EQ(out.find("Error checking for yt-dlp updates: ") == 0, failed) << out;
  }
  const auto request = site_.http().requests().back();
  EXPECT_EQ(request.header("User-Agent"), "Vellumtide/2.3.0");
  EXPECT_EQ(request.header("Accept"), "application/vnd.github+json");
}

TEST_F(YtdlpDownload, ChecksReportCouldNotCheckWhenTheQueryFails) {
  install_old_tool();
  site_.fail("/repos/" + STABLE + "/releases/latest", 500);
  vt::test::capture_printed_lines();
  // Channel names are case-sensitive, so "Nightly" falls back to stable, and the query goes to the
  // stable address that was just made to fail.
  const auto failed = ytdlp_runtime::check_for_update_with_channel(std::string("Nightly"));
  const std::string out = vt::test::take_printed_lines();
  EXPECT_NE(out.find("Invalid channel 'Nightly', defaulting to stable"), std::string::npos);
  EXPECT_EQ(failed.checked_channel, "stable");
  // A failed query must not pass for an update, even though a fallback address exists.
  // evaluate_update on its own reports an update when it gets an address without a version.
  EXPECT_TRUE(failed.evaluation.could_not_check);
  EXPECT_FALSE(failed.evaluation.has_update);

  // A one-byte asset is enough because a check only compares versions and downloads nothing.
  site_.publish_github_release(NIGHTLY, "2025.01.15.232708", "yt-dlp_linux", "x");
  const auto nightly = ytdlp_runtime::check_for_update_with_channel(std::string("nightly"));
  EXPECT_EQ(nightly.checked_channel, "nightly");
  EXPECT_TRUE(nightly.evaluation.has_update);
  EXPECT_EQ(nightly.evaluation.latest, "2025.01.15.232708");
  EXPECT_FALSE(nightly.evaluation.could_not_check);
}

TEST_F(YtdlpDownload, SwitchChannelRefusesWhatItNeedNotDo) {
  const auto invalid = ytdlp_runtime::switch_channel("beta");
  EXPECT_FALSE(invalid.success);
  EXPECT_EQ(invalid.message, vt::_("ytdlp_invalid_channel", {{"channel", "beta"}}));
  // No tool is installed yet, and the channel still counts as stable, so switching to stable is
  // refused.
  const auto same = ytdlp_runtime::switch_channel("stable");
  EXPECT_FALSE(same.success);
  EXPECT_EQ(same.message,
            vt::_("ytdlp_already_on_channel", {{"channel", vt::_("settings_ytdlp_channel_stable")}}));
  // Both refusals have to be decided before any request is sent.
  EXPECT_EQ(site_.http().request_count(), 0u);

  install_old_tool();
  site_.publish_github_release(NIGHTLY, "2025.06.01.101010", "yt-dlp_linux", tool_script("n"));
  const auto switched = ytdlp_runtime::switch_channel("nightly");
  EXPECT_TRUE(switched.success) << switched.message;
  EXPECT_EQ(ytdlp_runtime::get_installed_channel(), "nightly");
  // The switch has finished by the time it returns: version and channel can be read straight away,
  // without waiting.
  EXPECT_EQ(ytdlp_runtime::get_installed_version(), "2025.06.01.101010");
}

TEST(YtdlpUpdates, EvaluatesTheUpdateTable) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt installed, latest, url;
    bool has_update;
    Opt result_latest, result_url;
    const char* last_line;
  };
  // Without a version but with an address, an update is offered under the name "latest"; without
  // either, there is nothing to offer. Otherwise the versions are compared: 2025.01.01 against
  // 2025.01.15 gives -1 and an update, while 2025.02.01 against the same gives 1 and none, so an
  // older release is never offered.
  const Case cases[] = {
      {"2025.01.01", std::nullopt, "u", true, "latest", "u", "using fallback direct download URL"},
      {"2025.01.01", "", "", false, std::nullopt, std::nullopt, "Could not retrieve latest version"},
      {std::nullopt, "2025.01.15", "u", true, "2025.01.15", "u", "No version installed"},
      {"2025.01.15", "2025.01.15", "u", false, "2025.01.15", "u", "Comparison result: 0 (up to date)"},
      {"2025.01.01", "2025.01.15", "u", true, "2025.01.15", "u", "Comparison result: -1 (update available)"},
      {"2025.02.01", "2025.01.15", "u", false, "2025.01.15", "u",
       "Comparison result: 1 (installed is newer)"},
  };
  for (const Case& c : cases) {
    vt::test::capture_printed_lines();
    // The last argument turns on the printed explanation, which the table checks as well as the
    // result.
    const auto result = YtdlpComponentService::evaluate_update(c.installed, c.latest, c.url, true);
    const std::string out = vt::test::take_printed_lines();
    EXPECT_EQ(result.has_update, c.has_update) << c.last_line;
    EXPECT_EQ(result.latest, c.result_latest) << c.last_line;
    EXPECT_EQ(result.download_url, c.result_url) << c.last_line;
    EXPECT_NE(out.find(c.last_line), std::string::npos) << out;
  }
  // With that argument false, the same kind of evaluation must print nothing at all.
  vt::test::capture_printed_lines();
  (void)YtdlpComponentService::evaluate_update("2025.01.01", "2025.01.15", "u", false);
  EXPECT_EQ(vt::test::take_printed_lines(), "");
}

TEST(YtdlpUpdates, NormalisesChannelsAndBuildsAddresses) {
  ScopedEnv web("VELLUMTIDE_GITHUB_URL", std::string("https://example.test"));
  EXPECT_EQ(YtdlpComponentService::normalize_channel(std::string("nightly")), "nightly");
  // An absent channel, an empty one and one in the wrong case all become stable; none of them is
  // an error.
  for (const std::optional<std::string>& other :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("Nightly")}) {
    EXPECT_EQ(YtdlpComponentService::normalize_channel(other), "stable");
  }
  // The address builder normalises the channel itself, so "Nightly" leads to the stable repository
  // and not to the nightly one.
  EXPECT_EQ(YtdlpComponentService::tag_url("Nightly", "2025.01.15"),
            "https://example.test/yt-dlp/yt-dlp/releases/download/2025.01.15/yt-dlp_linux");
  EXPECT_EQ(YtdlpComponentService::fallback_url("nightly"),
            "https://example.test/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/yt-dlp_linux");
  // Only the last part of the path is replaced and the query is dropped, so the checksums come
  // from the same release directory as the asset.
  EXPECT_EQ(YtdlpComponentService::checksums_url_for("https://h/r/releases/download/t/yt-dlp_linux?x=1"),
            "https://h/r/releases/download/t/SHA2-256SUMS");
}

}  // namespace
