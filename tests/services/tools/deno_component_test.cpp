// SPDX-License-Identifier: MIT
// Deno's release lookup, download and installation over the HTTPS release-site fake, with
// archives built by libzip (component_test_support.h).
#include "services/tools/deno_component.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/translations.h"
#include "services/component_test_support.h"
#include "services/tools/deno_runtime.h"
#include "support/fake_release_site.h"
#include "support/printed_lines.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace fs = std::filesystem;
using namespace vt::services;
using vt::test::FakeReleaseSite;
using vt::test::make_zip;
using vt::test::read_file;
using vt::test::ScopedEnv;
using vt::test::TempAppData;
using vt::test::TestCa;

namespace {

// The two scripts differ in content and length, so comparing the file with either tells which one
// is installed.
const std::string DENO = "#!/bin/sh\necho deno 2.1.4\n" + std::string(30000, '#') + "\n";
const std::string OLD_DENO = "#!/bin/sh\necho deno 1.0.0\n";

// Completions are collected in a list so that a second call would be noticed; the tests ask for
// exactly one.
struct DenoDownloadRun {
  std::vector<std::pair<long long, long long>> progress;
  std::vector<std::pair<bool, std::string>> completions;
};

// Points the download address and the CA at the local site, so lookup, download and checksum all
// run over real HTTPS against files the test controls.
class DenoDownload : public testing::Test {
 protected:
  DenoDownload()
      : deno_("VELLUMTIDE_DENO_DOWNLOAD_URL", site_.base_url()),
        ca_("VELLUMTIDE_TEST_CA_FILE", TestCa::shared().ca_file().string()) {}

  // Calls run_download directly instead of deno_runtime::download, so no thread is involved and
  // the lists are complete on return.
  DenoDownloadRun download() {
    DenoDownloadRun run;
    deno_component_service().run_download(
        [&](long long d, long long t) { run.progress.emplace_back(d, t); },
        [&](bool success, const std::string& message) { run.completions.emplace_back(success, message); },
        deno_runtime::download_collaborators());
    return run;
  }

  // Sets up both halves of an installation, the file and its recorded version, so a failed
  // download can be shown to have changed neither.
  void install_old() {
    fs::create_directories(component_directory());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(deno_runtime::get_path()) << OLD_DENO;
    deno_runtime::save_version("v1.0.0");
  }
  void expect_old_untouched() {
    EXPECT_EQ(read_file(deno_runtime::get_path()), OLD_DENO);
    EXPECT_EQ(deno_runtime::get_installed_version(), "v1.0.0");
    // An unfinished file must not stay behind under this name either.
    EXPECT_FALSE(fs::exists(deno_runtime::get_path().string() + ".tmp"));
  }

  TempAppData app_;
  // Must be declared before deno_, whose initializer asks the site for its address: members are
  // built in declaration order, whatever the constructor's list says.
  FakeReleaseSite site_;
  ScopedEnv deno_;
  ScopedEnv ca_;
};

TEST_F(DenoDownload, InstallsTheExecutableEntryOfACheckedArchive) {
  install_old();
  // Only the entry named exactly "deno" may be written. The others are there to be ignored, among
  // them one whose path climbs out of the folder.
  const std::string archive = make_zip({{"deno", DENO}, {"../../evil", "x"}, {"README", "r"}});
  site_.publish_deno_release("v2.1.4", std::string(DENO_ARCHIVE_NAME), archive);
  const DenoDownloadRun run = download();
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_TRUE(run.completions[0].first) << run.completions[0].second;
  EXPECT_EQ(run.completions[0].second, vt::_("deno_download_success", {{"version", "v2.1.4"}}));
  EXPECT_EQ(read_file(deno_runtime::get_path()), DENO);
  struct stat info {};
  ASSERT_EQ(::stat(deno_runtime::get_path().c_str(), &info), 0);
  // The mask keeps the setuid, setgid and sticky bits as well, so the mode must be exactly 0755
  // with none of them set.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(deno_runtime::get_installed_version(), "v2.1.4");
  EXPECT_FALSE(fs::exists(deno_runtime::get_path().string() + ".tmp"));
  EXPECT_FALSE(fs::exists(app_.root() / "evil"));
  ASSERT_FALSE(run.progress.empty());
  // Progress counts the bytes of the archive, not of the unpacked program, and ends with both
  // numbers equal.
  EXPECT_EQ(run.progress.back(), (std::pair<long long, long long>(archive.size(), archive.size())));
}

// Whatever goes wrong, the outcome has the same shape: one completion with success false and the
// right message, and the old installation left as it was.
TEST_F(DenoDownload, RefusesWhatItCannotTrustOrUse) {
  const std::string good = make_zip({{"deno", DENO}});
  const std::string path = "/release/v2.1.4/" + std::string(DENO_ARCHIVE_NAME);
  // The archive is published first and spoil then alters the site; it may be null when the archive
  // itself is at fault. Both key and reason are translation keys.
  struct Case {
    const char* name;
    std::string archive;
    std::function<void(FakeReleaseSite&)> spoil;
    std::string key;
    std::string reason = {};  ///< the reason the message gives, for a message that gives one
  };
  const Case cases[] = {
      {"tampered archive", good,
       [&](FakeReleaseSite& site) {
         std::string tampered = good;
         // Flips one bit in the middle. The length stays the same and the published checksum still
         // belongs to the unaltered archive, so only the checksum can tell them apart.
         tampered[tampered.size() / 2] ^= 0x20;
         site.serve(path, tampered);
       },
       "deno_verify_failed", "component_failure_checksum"},
      {"no checksum", good, [&](FakeReleaseSite& site) { site.remove(path + ".sha256sum"); },
       "deno_verify_failed", "component_failure_other"},
      {"member in a folder", make_zip({{"bin/deno", DENO}}), nullptr, "deno_exe_not_in_zip"},
      {"member in other case", make_zip({{"Deno", DENO}}), nullptr, "deno_exe_not_in_zip"},
      {"not an archive", "<html>not a zip</html>", nullptr, "deno_download_failed",
       "component_failure_other"},
      {"server error", good, [&](FakeReleaseSite& site) { site.fail(path, 500); }, "deno_download_failed",
       "component_failure_other"},
      {"no version", good, [&](FakeReleaseSite& site) { site.serve("/release-latest.txt", ""); },
       "deno_download_version_failed"},
      {"unsafe version", good, [&](FakeReleaseSite& site) { site.serve("/release-latest.txt", "../x"); },
       "deno_download_version_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeated for each row, so that no row depends on what an earlier one left in the folder.
    install_old();
    // Has to come before spoil: publishing afterwards would put the good files back over the
    // altered ones.
    site_.publish_deno_release("v2.1.4", std::string(DENO_ARCHIVE_NAME), c.archive);
    if (c.spoil) c.spoil(site_);
    const DenoDownloadRun run = download();
    ASSERT_EQ(run.completions.size(), 1u);
    EXPECT_FALSE(run.completions[0].first);
    // The reason is translated by itself and then put into the message, so the user reads no raw
    // exception text.
    EXPECT_EQ(run.completions[0].second, vt::_(c.key, {{"error", c.reason.empty() ? "" : vt::_(c.reason)}}));
    expect_old_untouched();
  }
}

TEST_F(DenoDownload, AFailingFailureReceiverIsLoggedNotFatal) {
  // Without a version the run fails early and goes straight to reporting, which is where the
  // receiver throws.
  site_.serve("/release-latest.txt", "");
  int calls = 0;
  EXPECT_NO_THROW(deno_component_service().run_download(
      nullptr,
      [&](bool, const std::string&) {
        ++calls;
        throw std::runtime_error("receiver broke");
      },
      deno_runtime::download_collaborators()));
  // One call shows that the receiver's own exception is not reported back to it as another
  // failure.
  EXPECT_EQ(calls, 1);
}

// As yt-dlp's: without a thread the download ends at once as a failed one.
TEST_F(DenoDownload, ADownloadWhoseThreadCannotStartEndsAsFailedAndChangesNothing) {
  install_old();
  // Goes through deno_runtime::download, the entry that starts a thread, unlike the fixture's
  // download().
  const vt::test::DownloadReports run =
      vt::test::download_with_threads_refused([](ProgressCallback progress, CompletionCallback completion) {
        return deno_runtime::download(progress, completion);
      });
  // The reason is said in the language; the thread's own words go to the log.
  vt::test::expect_failed_at_once(
      run, vt::_("deno_download_failed", {{"error", vt::_("component_failure_other")}}));
  expect_old_untouched();
}

TEST_F(DenoDownload, LooksUpTheLatestVersion) {
  // The line break at the end of the file is not part of the version.
  site_.serve("/release-latest.txt", "v2.1.4\n");
  EXPECT_EQ(deno_runtime::get_latest_version(), "v2.1.4");
  EXPECT_EQ(site_.http().requests().back().header("User-Agent"), "Vellumtide/2.3.0");
  // An answer that arrives but holds nothing gives an empty string, while the failures below give
  // nullopt, so callers can tell the two apart.
  site_.serve("/release-latest.txt", "");
  EXPECT_EQ(deno_runtime::get_latest_version(), "");
  // The byte 0xFF cannot occur in UTF-8, so this answer is not text and counts as a failed lookup,
  // like the server error that follows.
  site_.serve("/release-latest.txt", "\xFF");
  EXPECT_EQ(deno_runtime::get_latest_version(), std::nullopt);
  site_.fail("/release-latest.txt", 500);
  EXPECT_EQ(deno_runtime::get_latest_version(), std::nullopt);
  // The site still answers with 500 here: a failed lookup reads as no update and no version, and
  // does not throw.
  EXPECT_EQ(deno_runtime::check_for_update(),
            (std::pair<bool, std::optional<std::string>>{false, std::nullopt}));
}

TEST(DenoUpdates, DecidesByVersionAndPresence) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt installed, latest;
    bool exists;
    bool expected;
  };
  // Without a latest version there is no update. A missing file or an unknown installed version
  // asks for one even if the numbers match. Otherwise parts are compared as numbers from the left:
  // "2.1" equals "2.1.0", a leading "v" is ignored, 1.46.3 is older than 2.0.0, and 2.2.0 is not
  // taken back to 2.1.9.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, false},
      {"", "", false, false},
      {"2.1.4", "2.1.4", false, true},
      {"", "2.1.4", true, true},
      {"2.1", "2.1.0", true, false},
      {"v2.1.0", "2.1.0", true, false},
      {"1.46.3", "2.0.0", true, true},
      {"2.2.0", "2.1.9", true, false},
  };
  for (const Case& c : cases) {
    const auto [has_update, latest] = DenoComponentService::check_for_update(c.installed, c.latest, c.exists);
    EXPECT_EQ(has_update, c.expected) << c.installed.value_or("-") << " / " << c.latest.value_or("-");
    // The latest version is handed back even when there is no update; an empty one becomes
    // nullopt.
    EXPECT_EQ(latest, c.latest && !c.latest->empty() ? c.latest : std::nullopt);
  }
  // The fourth argument, true, turns on the debug lines, which are printed even though both
  // versions are unknown.
  vt::test::capture_printed_lines();
  (void)DenoComponentService::check_for_update(std::nullopt, std::nullopt, false, true);
  const std::string out = vt::test::take_printed_lines();
  EXPECT_NE(out.find("[DEBUG] Installed Deno version: "), std::string::npos);
  EXPECT_NE(out.find("[DEBUG] Latest Deno version: "), std::string::npos);
}

TEST(DenoRuntimeInstall, EnsureInstalledReportsAtOnceWhenPresent) {
  TempAppData app;
  fs::create_directories(component_directory());
  // A single byte will do, since the presence of the file is what counts and not what it holds.
  std::ofstream(deno_runtime::get_path()) << "x";
  std::optional<std::pair<bool, std::string>> seen;
  // The completion runs before the return, and the null result tells the caller that no download
  // was started.
  EXPECT_EQ(
      deno_runtime::ensure_installed(nullptr, [&](bool ok, const std::string& m) { seen.emplace(ok, m); }),
      nullptr);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->first);
  EXPECT_EQ(seen->second, vt::_("deno_already_installed"));
}

}  // namespace
