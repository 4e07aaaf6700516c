// SPDX-License-Identifier: MIT
// The program's own update against a loopback release site over HTTPS (test CA): the version
// rule, the manifest's channel checks (allow-list, every redirect hop, certificate pin) and its
// answers, the offer read from it, and the archive's download with its SHA-256 check.
#include "services/program/app_update.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/app_errors.h"
#include "services/http_client.h"
#include "support/fake_release_site.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::Record;
using vt::services::AppUpdateManager;
using vt::services::AppUpdateOptions;
using vt::services::UpdateInfo;
using vt::test::FakeReleaseSite;

TEST(AppUpdateVersions, PreReleasesAreOlderAndNumbersCompareAsNumbers) {
  // Parts compare as numbers and missing ones count as zero, so 2.10 is above 2.3.0 and 2.3 equals
  // 2.3.0. A suffix is split off even without a hyphen: 2.3.1rc2 is a pre-release of 2.3.1 and
  // lies below 2.3.10, whereas read as 2.3.12 it would pass it. Within pre-releases, rc10 is above
  // rc2 and beta is below rc1. A latest version that is empty or has no number, such as abc, is no
  // update.
  const struct {
    const char* current;
    const char* latest;
    bool newer;
  } cases[] = {
      {"2.3.0", "v2.4.0", true},
      {"2.3.0", "2.3.1", true},
      {"2.3.0", "2.10", true},
      {"2.3.0", "2.3.0.1", true},
      {"2.3.0", "2.3.0", false},
      {"2.3.0", "v2.3.0", false},
      {"2.3.0", "2.3", false},
      {"2.3.0", "2.2.9", false},
      {"2.3.0", "abc", false},
      {"2.3.0", "0", false},
      {"2.3", "2.10", true},
      {"2.10", "2.3", false},
      {"1.02", "1.2", false},
      {"1.2", "1.02", false},
      // A pre-release is older than its release, newer than the release before it.
      {"2.3.0", "2.3.0-rc1", false},
      {"2.3.0", "2.3.0-beta", false},
      {"2.3.0-rc1", "2.3.0", true},
      {"2.2.9", "2.3.0-rc1", true},
      {"2.3.0-rc1", "2.3.0-rc2", true},
      {"2.3.0-rc2", "2.3.0-rc10", true},
      {"2.3.0-beta", "2.3.0-rc1", true},
      {"2.3.0-rc1", "2.3.0-beta", false},
      {"2.3.10", "2.3.1rc2", false},
      {"2.3.1rc2", "2.3.1", true},
      {"", "0.0.1", true},
      {"2.3.0", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vt::services::is_newer_version(c.current, c.latest), c.newer)
        << c.current << " -> " << c.latest;
  }
}

TEST(AppUpdateFileNames, OnlyABareNameIsSafe) {
  // 255 characters is the longest name accepted; 256, in the list below, is refused.
  for (const std::string name :
       {std::string("Vellumtide-2.4.0.tar.gz"), std::string("a"), std::string(255, 'x')})
    EXPECT_TRUE(vt::services::is_safe_file_name(name)) << name;
  // Either kind of slash is refused, as are control characters and the two names that stand for
  // folders.
  for (const std::string name :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("..\\x"),
        std::string("/etc/passwd"), std::string("a\nb"), std::string("tab\t"), std::string(256, 'x')})
    EXPECT_FALSE(vt::services::is_safe_file_name(name)) << name;
}

/// The server certificate of the test CA as SHA-256 of its DER form.
std::string server_cert_sha256(const vt::test::TestCa& ca) {
  const std::string pem = vt::test::read_file(ca.server_cert_file());
  // The memory BIO reads pem's own buffer without copying it, so pem must live until BIO_free.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char* der = nullptr;
  const int size = i2d_X509(cert, &der);
  // Built with an explicit length because DER may contain zero bytes, and copied before the buffer
  // is freed.
  const std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  X509_free(cert);
  return FakeReleaseSite::sha256_hex(bytes);
}

class AppUpdateTest : public ::testing::Test {
 protected:
  AppUpdateOptions options(std::vector<std::string> hosts = {"127.0.0.1"}) const {
    AppUpdateOptions o;
    o.info_url = site.base_url() + FakeReleaseSite::APP_MANIFEST_PATH;
    o.allowed_hosts = std::move(hosts);
    o.timeout = std::chrono::seconds(10);
    o.temp_folder = app.app_data_dir() / "updates";
    return o;
  }
  std::optional<UpdateInfo> check(const AppUpdateOptions& o) const {
    // A new manager for each call, so no state from an earlier check carries over. The running
    // version is fixed at 2.3.0, which makes 2.4.0 an update and 1.0 none.
    return AppUpdateManager(o).check_for_update("2.3.0");
  }
  /// The message key a check fails with, or "" when it does not fail.
  std::string failure_of(const AppUpdateOptions& o) const {
    try {
      (void)check(o);
    } catch (const vt::AppFriendlyError& error) {
      // A security error is told apart by its type, so a case can state the kind of refusal as
      // well as its key. Exceptions outside AppFriendlyError pass through and fail the test.
      return (dynamic_cast<const vt::AppSecurityError*>(&error) != nullptr ? "security:" : "update:") +
             error.user_message_key();
    }
    // Empty both for an offer and for no offer; a test that must tell them apart calls check()
    // too.
    return "";
  }
  void serve_manifest(const Record& manifest) {
    site.serve(FakeReleaseSite::APP_MANIFEST_PATH, manifest.dump(), "application/json");
  }

  vt::test::TempAppData app;
  // Initialises both trust and site, so it has to stay declared before them.
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  vt::test::ScopedEnv trust{"VELLUMTIDE_TEST_CA_FILE", ca.ca_file().string()};
  FakeReleaseSite site{ca};
};

TEST_F(AppUpdateTest, TheAllowListRefusesEveryAddressOffItAndAnEmptyListRefusesAll) {
  site.publish_app_release("2.4.0", "Vellumtide-2.4.0.tar.gz", "archive");
  // Proves that the address works with the right list, so the refusals below come from the list
  // alone.
  EXPECT_TRUE(check(options()).has_value());
  const int asked = site.hits(FakeReleaseSite::APP_MANIFEST_PATH);
  const struct {
    const char* name;
    AppUpdateOptions options;
    const char* failure;
  } cases[] = {
      {"empty list", options({}), "security:update_host_not_allowed"},
      {"another host", options({"updates.example"}), "security:update_host_not_allowed"},
      {"a near miss", options({"127.0.0.10"}), "security:update_host_not_allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.options), c.failure) << c.name;
  AppUpdateOptions plain = options();
  // The host is on the list but the scheme is not allowed: the security key, not a fetch failure,
  // shows that the refusal comes before any connection.
  plain.info_url = "http://127.0.0.1:1/vellumtide/info.json";
  EXPECT_EQ(failure_of(plain), "security:update_secure_channel_required");
  EXPECT_EQ(site.hits(FakeReleaseSite::APP_MANIFEST_PATH), asked) << "a refused address is never asked";

  // The scheme and the host are compared without regard to case; the port does not count.
  AppUpdateOptions upper = options();
  upper.info_url = "HTTPS://127.0.0.1:" + site.base_url().substr(site.base_url().rfind(':') + 1) +
                   FakeReleaseSite::APP_MANIFEST_PATH;
  EXPECT_TRUE(check(upper).has_value());
}

TEST_F(AppUpdateTest, EveryRedirectHopIsCheckedBeforeItIsFollowed) {
  const std::string port = site.base_url().substr(site.base_url().rfind(':') + 1);
  // The last two rows break one rule each: plain http keeps the listed host, and localhost keeps
  // https. localhost leads to the same machine, so it is refused by name and not by where it
  // points.
  const struct {
    const char* name;
    std::string location;
    const char* failure;
  } cases[] = {
      {"same host", site.base_url() + "/moved/info.json", ""},
      {"plain http", "http://127.0.0.1:" + port + "/moved/info.json",
       "security:update_secure_channel_required"},
      {"another host", "https://localhost:" + port + "/moved/info.json", "security:update_host_not_allowed"},
  };
  // A complete newer offer, so the followed hop ends without a failure; the short hash is enough
  // because the digest is compared at the download.
  site.serve("/moved/info.json", R"({"version":"2.4.0","url":")" + site.base_url() + R"(/x","sha256":"ab"})",
             "application/json");
  int followed = 0;
  for (const auto& c : cases) {
    site.redirect(FakeReleaseSite::APP_MANIFEST_PATH, c.location);
    EXPECT_EQ(failure_of(options()), c.failure) << c.name;
    if (*c.failure == '\0') ++followed;
    EXPECT_EQ(site.hits("/moved/info.json"), followed) << c.name << ": a refused hop is never asked";
  }
  // Redirects without end stop.
  site.redirect("/loop", site.base_url() + "/loop");
  AppUpdateOptions loop = options();
  loop.info_url = site.base_url() + "/loop";
  // Each hop here passes the host and scheme checks, so it is the number of hops that ends it, as
  // an ordinary fetch failure.
  EXPECT_EQ(failure_of(loop), "update:update_manifest_fetch_failed");
}

TEST_F(AppUpdateTest, APinnedCertificateMustMatch) {
  site.publish_app_release("2.4.0", "Vellumtide-2.4.0.tar.gz", "archive");
  AppUpdateOptions pinned = options();
  pinned.pinned_cert_sha256 = "  " + server_cert_sha256(ca) + " ";
  EXPECT_TRUE(check(pinned).has_value()) << "the pin is trimmed";
  // The first is well formed but wrong, the second is no digest at all. Both are refused, so a
  // malformed pin does not switch the check off, and a certificate the CA vouches for is not
  // enough once a pin is set.
  for (const std::string pin : {std::string(64, 'a'), std::string("not a digest")}) {
    pinned.pinned_cert_sha256 = pin;
    EXPECT_EQ(failure_of(pinned), "security:update_tls_pin_mismatch") << pin;
  }
}

TEST_F(AppUpdateTest, ManifestAnswersTable) {
  const std::string nested = std::string(100, '[') + std::string(100, ']');
  const struct {
    const char* name;
    int status;
    std::string body;
    const char* failure;
    bool offer;
  } cases[] = {
      {"404 is no update", 404, "gone", "", false},
      {"500", 500, "oops", "update:update_manifest_fetch_failed", false},
      {"403", 403, "no", "update:update_manifest_fetch_failed", false},
      {"not JSON", 200, "<html>", "update:update_manifest_invalid", false},
      {"nested too deeply", 200, nested, "update:update_manifest_invalid", false},
      {"larger than 1 MiB", 200, "{\"version\":\"" + std::string(1100000, '1') + "\"}",
       "update:update_manifest_invalid", false},
      {"null", 200, "null", "", false},
      {"false", 200, "false", "", false},
      {"zero", 200, "0", "", false},
      {"empty text", 200, "\"\"", "", false},
      {"empty list", 200, "[]", "", false},
      {"empty object", 200, "{}", "", false},
      {"a list", 200, "[1]", "update:update_manifest_invalid", false},
      {"blank version", 200, R"({"version":"   "})", "update:update_manifest_invalid", false},
      {"older, no installer", 200, R"({"version":"1.0"})", "", false},
      {"newer, no installer", 200, R"({"version":"2.4.0","sha256":"ab"})", "update:update_manifest_invalid",
       false},
      {"newer, no hash", 200, R"({"version":"2.4.0","url":"https://127.0.0.1/a"})",
       "update:update_manifest_invalid", false},
      {"installer of white space", 200,
       R"({"version":"2.4.0","installer_url":"   ","download_url":"https://127.0.0.1/a","sha256":"ab"})",
       "update:update_manifest_invalid", false},
      {"installer off the list", 200, R"({"version":"2.4.0","url":"https://evil.example/a","sha256":"ab"})",
       "security:update_host_not_allowed", false},
      {"installer over http", 200, R"({"version":"2.4.0","url":"http://127.0.0.1/a","sha256":"ab"})",
       "security:update_secure_channel_required", false},
      // A bracketed host is no host of the list: refused for its host, not its scheme.
      {"installer at an IPv6 address", 200, R"({"version":"2.4.0","url":"https://[::1]/x","sha256":"ab"})",
       "security:update_host_not_allowed", false},
      {"installer at an IPv6 address over http", 200,
       R"({"version":"2.4.0","url":"http://[::1]/x","sha256":"ab"})",
       "security:update_secure_channel_required", false},
      {"a version with a separator", 200,
       R"({"version":"2.4/../../x","url":"https://127.0.0.1/a","sha256":"ab"})",
       "update:update_manifest_invalid", false},
      {"a version over 64 characters", 200,
       R"({"version":"2.4.)" + std::string(70, '1') + R"(","url":"https://127.0.0.1/a","sha256":"ab"})",
       "update:update_manifest_invalid", false},
      {"a good offer", 200, R"({"version":"2.4.0","url":"https://127.0.0.1/a","sha256":"AB"})", "", true},
  };
  for (const auto& c : cases) {
    FakeReleaseSite::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    answer.content_type = "application/json";
    site.set(FakeReleaseSite::APP_MANIFEST_PATH, answer);
    EXPECT_EQ(failure_of(options()), c.failure) << c.name;
    // Asked only when no failure is expected, since check() would otherwise throw out of the loop.
    if (*c.failure == '\0') EXPECT_EQ(check(options()).has_value(), c.offer) << c.name;
  }
}

TEST_F(AppUpdateTest, TheOfferTakesTheFallbacksAndASafeFileName) {
  const std::string base = site.base_url();
  // The expected values stand in the order version, notes, address, digest, file name. An empty
  // installer_url falls through to download_url, unlike one of white space, which the table above
  // shows to be invalid. Blanks around the version and the notes are dropped and the digest is put
  // in lower case. A file name that is not a bare name is replaced by the default, not reported as
  // an error.
  const struct {
    const char* name;
    Record manifest;
    UpdateInfo expected;
  } cases[] = {
      {"fallback address and upper-case hash",
       Record{{"version", " 2.4.0 "},
              {"installer_url", ""},
              {"download_url", base + "/d"},
              {"sha256", "ABCD"},
              {"release_notes", " new "}},
       {"2.4.0", "new", base + "/d", "abcd", "Vellumtide-2.4.0.tar.gz"}},
      {"a v stays in the default name",
       Record{{"version", "v2.4.0"}, {"url", base + "/u"}, {"sha256", "ab"}},
       {"v2.4.0", "", base + "/u", "ab", "Vellumtide-v2.4.0.tar.gz"}},
      {"a file name of its own",
       Record{{"version", "2.4.0"}, {"url", base + "/u"}, {"sha256", "ab"}, {"file_name", "vt.tar.gz"}},
       {"2.4.0", "", base + "/u", "ab", "vt.tar.gz"}},
      {"a file name with a folder is replaced",
       Record{{"version", "2.4.0"}, {"url", base + "/u"}, {"sha256", "ab"}, {"file_name", "../../.bashrc"}},
       {"2.4.0", "", base + "/u", "ab", "Vellumtide-2.4.0.tar.gz"}},
      {"\"..\" is replaced",
       Record{{"version", "2.4.0"}, {"url", base + "/u"}, {"sha256", "ab"}, {"file_name", ".."}},
       {"2.4.0", "", base + "/u", "ab", "Vellumtide-2.4.0.tar.gz"}},
  };
  for (const auto& c : cases) {
    serve_manifest(c.manifest);
    const auto offer = check(options());
    ASSERT_TRUE(offer.has_value()) << c.name;
    EXPECT_EQ(*offer, c.expected) << c.name;
  }
}

TEST_F(AppUpdateTest, TheArchiveIsStreamedCheckedAndMovedIntoPlace) {
  // 716,800 bytes, enough to arrive in more than one piece, which the check for at least two
  // reports relies on.
  const std::string archive(700 * 1024, 'a');
  const Record manifest = site.publish_app_release("2.4.0", "Vellumtide-2.4.0.tar.gz", archive);
  AppUpdateManager manager(options());
  const auto offer = manager.check_for_update("2.3.0");
  ASSERT_TRUE(offer.has_value());
  // Also creates the folder: its permissions are read below before anything is downloaded.
  const fs::path target = manager.build_temp_destination(*offer);
  EXPECT_EQ(target.parent_path(), app.app_data_dir() / "updates");
  // The mask drops the set-id and sticky bits; what is left must be owner_all, 0700, so that no
  // other ordinary user can enter the folder.
  EXPECT_EQ((fs::status(target.parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);

  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  EXPECT_EQ(manager.download_update(
                *offer, target,
                [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); }),
            target);
  EXPECT_EQ(vt::test::read_file(target), archive);
  EXPECT_FALSE(fs::exists(target.string() + ".download"));
  ASSERT_GE(reports.size(), 2u);
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
  const std::pair<std::uint64_t, std::uint64_t> whole{archive.size(), archive.size()};
  EXPECT_EQ(reports.back(), whole);

  // Without an announced size every report carries a total of 0.
  FakeReleaseSite::Answer chunked;
  chunked.body = archive;
  chunked.without_content_length = true;
  // Replaces the answer under the same address, so the earlier offer still fits; the archive and
  // its digest are unchanged. The target already exists, so this download also replaces a file.
  site.set(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-2.4.0.tar.gz", chunked);
  reports.clear();
  (void)manager.download_update(
      *offer, target, [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
  ASSERT_FALSE(reports.empty());
  for (const auto& report : reports) EXPECT_EQ(report.second, 0u);
}

TEST_F(AppUpdateTest, AFailedDownloadLeavesNoPartialFileAndTheTargetAsItWas) {
  site.publish_app_release("2.4.0", "Vellumtide-2.4.0.tar.gz", "the real archive");
  AppUpdateManager manager(options());
  auto offer = *manager.check_for_update("2.3.0");
  const fs::path target = app.root() / "chosen" / "Vellumtide-2.4.0.tar.gz";
  fs::create_directories(target.parent_path());
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // download begins.
  std::ofstream(target) << "what was there";
  const fs::path partial = target.string() + ".download";

  // A digest mismatch: the error says so; neither file is changed or left.
  UpdateInfo wrong = offer;
  wrong.installer_sha256 = std::string(64, '0');
  try {
    (void)manager.download_update(wrong, target);
    ADD_FAILURE() << "a mismatch was accepted";
  } catch (const vt::AppSecurityError& error) {
    EXPECT_EQ(error.user_message_key(), "update_hash_mismatch");
  }
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(vt::test::read_file(target), "what was there");

  // A blank around the digest never matches; an upper-case digest does.
  wrong.installer_sha256 = offer.installer_sha256 + " ";
  // Unlike the certificate pin, this digest is compared without trimming.
  EXPECT_THROW((void)manager.download_update(wrong, target), vt::AppSecurityError);
  UpdateInfo upper = offer;
  // std::toupper is undefined for a negative value other than EOF, hence the step through unsigned
  // char.
  for (char& c : upper.installer_sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NO_THROW((void)manager.download_update(upper, target));
  EXPECT_EQ(vt::test::read_file(target), "the real archive");

  // An error answer, and a partial file left by an earlier run that is a link: the link is
  // removed, its target untouched.
  std::ofstream(target) << "what was there";
  const fs::path victim = app.root() / "victim";
  std::ofstream(victim) << "victim";
  // The link stands where the download writes its partial file; opening it as it is would write
  // through it into victim. create_symlink throws if the name is taken, so the earlier downloads
  // must have left no partial.
  fs::create_symlink(victim, partial);
  site.fail(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-2.4.0.tar.gz", 500);
  EXPECT_THROW((void)manager.download_update(offer, target), vt::services::HttpError);
  // symlink_status looks at the link itself, so one left behind is found whatever it points to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
  EXPECT_EQ(vt::test::read_file(victim), "victim");
  EXPECT_EQ(vt::test::read_file(target), "what was there");

  // An empty destination is refused before anything is asked.
  const int hits = site.hits(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-2.4.0.tar.gz");
  try {
    (void)manager.download_update(offer, fs::path());
    ADD_FAILURE();
  } catch (const vt::AppUpdateError& error) {
    // The site still answers 500 for the archive, so a request made first would end in that error
    // and not in this key.
    EXPECT_EQ(error.user_message_key(), "update_destination_invalid");
  }
  EXPECT_EQ(site.hits(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-2.4.0.tar.gz"), hits);
}

}  // namespace
