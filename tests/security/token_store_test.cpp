// SPDX-License-Identifier: MIT
#include "security/token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/temp_env.h"
#include "utils/error_logger.h"

using vt::security::CredentialsFields;
using vt::security::EncryptedCredentialStore;
using vt::security::OAuthCredentials;
using vt::security::UtcTime;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Each secret holds recognisable text, so a search of the log or of the token file's bytes finds
// it if it leaks.
constexpr const char* SECRET_ACCESS = "ya29.access-SECRET-1";
constexpr const char* SECRET_REFRESH = "1//refresh-SECRET-2";
constexpr const char* SECRET_CLIENT = "GOCSPX-client-SECRET-3";
const std::vector<std::string> STORE_SCOPES = {"https://www.googleapis.com/auth/youtube.readonly",
                                               "https://www.googleapis.com/auth/youtube.force-ssl"};

// Builds a UTC time from calendar parts, with the microseconds apart so that tests can show what
// happens to a fraction of a second.
UtcTime at(int y, unsigned m, unsigned d, int h, int mi, int s, int micros = 0) {
  return UtcTime{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
         microseconds{micros};
}

// A complete record with the fixture's scopes. Its expiry carries 120000 microseconds, which the
// JSON writes out and loading drops.
CredentialsFields full_fields(const std::string& token = SECRET_ACCESS) {
  CredentialsFields f;
  f.token = token;
  f.refresh_token = SECRET_REFRESH;
  f.token_uri = "https://oauth2.googleapis.com/token";
  f.client_id = "123-abc.apps.googleusercontent.com";
  f.client_secret = SECRET_CLIENT;
  f.scopes = STORE_SCOPES;
  f.expiry = at(2026, 12, 17, 3, 4, 5, 120000);
  return f;
}

std::shared_ptr<OAuthCredentials> credentials(CredentialsFields f = full_fields()) {
  return std::make_shared<OAuthCredentials>(std::move(f));
}

class TokenStoreTest : public ::testing::Test {
 protected:
  // The logger is reset on both sides of a test so that no state passes between tests. `app_`
  // exists during both calls, since fixture members are built before SetUp and destroyed after
  // TearDown.
  void SetUp() override { vt::ErrorLogger::reset_for_testing(); }
  void TearDown() override { vt::ErrorLogger::reset_for_testing(); }

  // Stores made here share one sealer and the same paths, so a token saved through one store can
  // be loaded by another. The hook is asked before a write step, and returning false makes that
  // step fail.
  [[nodiscard]] EncryptedCredentialStore make_store(vt::platform::WriteFaultHook hook = {}) const {
    EncryptedCredentialStore::Options options;
    options.sealer = sealer_;
    options.token_uri = "https://oauth.fake/token";
    options.fault_hook = std::move(hook);
    return EncryptedCredentialStore(token_file_.string(), legacy_file_.string(), STORE_SCOPES, options);
  }
  [[nodiscard]] std::string log() const { return vt::test::read_file(app_.app_data_dir() / "errors.log"); }
  [[nodiscard]] static int count(const std::string& text, const std::string& part) {
    int n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
  }
  [[nodiscard]] std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception. The names are sorted afterwards because directory order is unspecified.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void expect_no_secret_in_log() const {
    const std::string text = log();
    // The two short prefixes also catch a secret that was cut before it was logged.
    for (const char* secret : {SECRET_ACCESS, SECRET_REFRESH, SECRET_CLIENT, "ya29.", "1//"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
  }
  /// Seals a token JSON text of our own into the token file.
  void write_token_json(const fs::path& path, const std::string& json) const {
    // Goes round the store's own save, so contents that it would not write can be tested. The
    // folder must exist already, because ofstream does not create one.
    std::ofstream(path, std::ios::binary) << sealer_->encrypt_token_payload(json);
  }

  // Declared first because the paths and the key file below are built from its root. Keep the
  // order: members are initialised as declared.
  vt::test::TempAppData app_;
  fs::path folder_ = app_.root() / "data" / "nested";
  fs::path token_file_ = folder_ / "youtube_token.dat";
  fs::path backup_file_ = folder_ / "youtube_token.dat.bak";
  fs::path legacy_file_ = folder_ / "youtube_token.json";
  std::shared_ptr<vt::security::TokenSealer> sealer_ = std::make_shared<vt::security::TokenSealer>(
      vt::platform::DataProtection(app_.root() / "key" / "data_protection.key"), [] {
        return vt::security::MachineFacts{"machine", "", "x86_64", "1"};
      });
};

TEST_F(TokenStoreTest, Paths) {
  const auto store = make_store();
  // The order matters to callers: the token file, its backup, then the legacy file.
  EXPECT_EQ(store.token_paths(),
            (std::vector<std::string>{token_file_.string(), backup_file_.string(), legacy_file_.string()}));
}

// The new token is written to a file of a random name made for this save alone: a file or a
// link planted under a name known beforehand is neither written through nor put in place.
TEST_F(TokenStoreTest, TheTemporaryFileHasARandomNameAndIsMadeNew) {
  // The folder is made by hand here, since the link has to be in it before the first save.
  fs::create_directories(folder_);
  const fs::path victim = folder_.parent_path() / "victim.txt";
  std::ofstream(victim) << "not the token's";
  // The name an earlier release wrote through for a save on this thread.
  const fs::path planted =
      token_file_.string() + "." + std::to_string(::getpid()) + "." + std::to_string(::gettid()) + ".tmp";
  fs::create_symlink(victim, planted);

  std::vector<std::string> temporary;
  // Just before the rename the new file is written but still has its temporary name, so this is
  // the moment to see it. The other steps pass through untouched.
  auto store = make_store([&](vt::platform::WriteStep step) {
    if (step != vt::platform::WriteStep::Rename) return true;
    for (const std::string& name : folder_names()) {
      if (name.rfind("youtube_token.dat.tmp-", 0) == 0) temporary.push_back(name);
    }
    return true;
  });
  ASSERT_TRUE(store.save(credentials()));
  ASSERT_TRUE(store.save(credentials(full_fields("second"))));
  ASSERT_EQ(temporary.size(), 2u) << "one temporary file of its own for each save";
  EXPECT_NE(temporary[0], temporary[1]);
  // Had the save written through the planted link, this file would now hold token bytes.
  EXPECT_EQ(vt::test::read_file(victim), "not the token's");
  EXPECT_TRUE(fs::is_symlink(planted)) << "left as it was";
  auto [loaded, path] = store.load_encrypted();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->access_token(), std::optional<std::string>("second"));
  // The token path must be a regular file of its own, not the planted link moved into place.
  EXPECT_FALSE(fs::is_symlink(token_file_));
}

TEST_F(TokenStoreTest, SavingNothingTouchesNothing) {
  auto store = make_store();
  EXPECT_FALSE(store.save(nullptr));
  // The null check comes before the folder is created, so a refused save leaves nothing on disk.
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(TokenStoreTest, FirstSaveMakesFolderAndOwnerOnlyTokenFileWithoutBackup) {
  auto store = make_store();
  ASSERT_TRUE(store.save(credentials()));
  // There was no earlier token to keep, so no backup appears, and the temporary file is gone after
  // the rename.
  EXPECT_EQ(folder_names(), std::vector<std::string>{"youtube_token.dat"});
  struct stat info {};
  ASSERT_EQ(::stat(token_file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string bytes = vt::test::read_file(token_file_);
  for (const char* secret : {SECRET_ACCESS, SECRET_REFRESH, SECRET_CLIENT}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "a secret in the clear";
  }
}

TEST_F(TokenStoreTest, TokenJsonHasTheFixedShape) {
  CredentialsFields f = full_fields("tok\xC3\xA9\"n");
  f.account = "";
  EXPECT_EQ(
      OAuthCredentials(f).to_json(),
      R"({"token": "tok\u00e9\"n", "refresh_token": "1//refresh-SECRET-2", )"
      R"("token_uri": "https://oauth2.googleapis.com/token", )"
      R"("client_id": "123-abc.apps.googleusercontent.com", "client_secret": "GOCSPX-client-SECRET-3", )"
      R"("scopes": ["https://www.googleapis.com/auth/youtube.readonly", )"
      R"("https://www.googleapis.com/auth/youtube.force-ssl"], "universe_domain": "googleapis.com", )"
      R"("account": "", "expiry": "2026-12-17T03:04:05.120000Z"})");
  // Unset optional fields are left out, not written as null, while the account and the universe
  // domain appear with their defaults. An expiry on a whole second has no fraction part.
  CredentialsFields bare;
  bare.refresh_token = "r";
  bare.expiry = at(2026, 1, 2, 3, 4, 5);
  EXPECT_EQ(OAuthCredentials(bare).to_json(),
            R"({"refresh_token": "r", "universe_domain": "googleapis.com", "account": "", )"
            R"("expiry": "2026-01-02T03:04:05Z"})");
}

TEST_F(TokenStoreTest, SaveThenLoadRoundTripsWithTheStoreScopesAndAddress) {
  auto store = make_store();
  CredentialsFields f = full_fields();
  // Saved on purpose with scopes and an address that differ from the store's. Loading takes both
  // from the store and ignores those in the file.
  f.scopes = std::vector<std::string>{"other-scope"};
  f.rapt_token = "rapt";
  f.account = "someone@example.com";
  f.account_name = "Otter Keeper \u00e9";
  ASSERT_TRUE(store.save(credentials(f)));
  const auto [loaded, path] = store.load_encrypted();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(path, token_file_.string());
  const CredentialsFields got = loaded->fields();
  EXPECT_EQ(got.token, f.token);
  EXPECT_EQ(got.refresh_token, f.refresh_token);
  EXPECT_EQ(got.client_secret, f.client_secret);
  EXPECT_EQ(got.rapt_token, "rapt");
  EXPECT_EQ(got.account, "someone@example.com");
  EXPECT_EQ(got.account_name, "Otter Keeper \u00e9") << "the account's name is kept with the token";
  EXPECT_EQ(got.scopes, STORE_SCOPES);
  EXPECT_EQ(got.token_uri, "https://oauth.fake/token");
  EXPECT_EQ(got.expiry, at(2026, 12, 17, 3, 4, 5)) << "the fraction of a second is dropped";
  EXPECT_EQ(log(), "");
}

TEST_F(TokenStoreTest, RebuildRules) {
  const auto now = at(2026, 6, 1, 12, 0, 0);
  // `now` is fixed at 12:00:00, so the expiry given to a token without one can be compared
  // exactly.
  const auto rebuild = [&](const char* json) {
    return OAuthCredentials::from_json(vt::Record::parse(json), STORE_SCOPES, "u", now);
  };
  // The three keys a record must have, without the outer braces, so that `with` can append more
  // keys before closing the object.
  const char* base = R"("refresh_token": "r", "client_id": "c", "client_secret": "s")";
  auto with = [&](const std::string& extra) { return "{" + std::string(base) + extra + "}"; };

  // A missing or empty expiry becomes now minus 3:45, here 11:56:15. The record then counts as
  // expired at once instead of being taken as valid for ever.
  EXPECT_EQ(rebuild(with("").c_str())->fields().expiry, now - minutes(3) - seconds(45));
  EXPECT_TRUE(rebuild(with("").c_str())->expired(now));
  EXPECT_EQ(rebuild(with(R"(, "expiry": "")").c_str())->fields().expiry, now - minutes(3) - seconds(45));
  // Trailing Z letters are stripped, however many there are, and the fraction is cut, not rounded:
  // 30.999999 seconds becomes 30.
  EXPECT_EQ(rebuild(with(R"(, "expiry": "2026-07-01T10:20:30.999999ZZ")").c_str())->fields().expiry,
            at(2026, 7, 1, 10, 20, 30));
  EXPECT_EQ(rebuild(with(R"(, "universe_domain": null, "account": null)").c_str())->fields().universe_domain,
            "googleapis.com");
  // The three keys have to be present, but their values may be null. Leaving one out is what
  // throws, as the cases further down show.
  EXPECT_TRUE(rebuild(R"({"refresh_token": null, "client_id": null, "client_secret": null})"));
  // The account's name only names the sign-in: one that is no text is left out, the sign-in holds.
  EXPECT_EQ(rebuild(with(R"(, "account_name": "Otter")").c_str())->account_name(), "Otter");
  for (const char* odd :
       {R"(, "account_name": 7)", R"(, "account_name": null)", R"(, "account_name": ["x"])"})
    EXPECT_EQ(rebuild(with(odd).c_str())->account_name(), std::nullopt) << odd;
  // Each of the first three objects lacks one required key. The last text is valid JSON but not an
  // object.
  for (const char* bad :
       {R"({"client_id": "c", "client_secret": "s"})", R"({"refresh_token": "r", "client_secret": "s"})",
        R"({"refresh_token": "r", "client_id": "c"})", R"([1, 2])"}) {
    EXPECT_THROW(rebuild(bad), vt::Error) << bad;
  }
  // A month 13, a 30 February, a word, and a space where the T belongs. An expiry that is present
  // but unreadable is an error and does not fall back to the default.
  for (const char* expiry :
       {"2026-13-01T00:00:00", "2026-02-30T00:00:00", "tomorrow", "2026-01-01 00:00:00"}) {
    EXPECT_THROW(rebuild(with(std::string(R"(, "expiry": ")") + expiry + "\"").c_str()), vt::Error) << expiry;
  }
}

TEST_F(TokenStoreTest, ValidityFollowsTokenAndSkewedExpiry) {
  CredentialsFields f = full_fields();
  // Expiry counts 3:45 early: 12:00:00 minus 3:45 is 11:56:15. A second before that the record is
  // valid, and at that very second it is expired.
  f.expiry = at(2026, 1, 1, 12, 0, 0);
  const OAuthCredentials record(f);
  EXPECT_TRUE(record.valid(at(2026, 1, 1, 11, 56, 14)));
  EXPECT_FALSE(record.valid(at(2026, 1, 1, 11, 56, 15)));
  EXPECT_TRUE(record.expired(at(2026, 1, 1, 11, 56, 15)));
  f.expiry.reset();
  EXPECT_TRUE(OAuthCredentials(f).valid(at(2999, 1, 1, 0, 0, 0))) << "no expiry never expires";
  // A record without an access token is not valid, even though this one has no expiry either.
  f.token.reset();
  EXPECT_FALSE(OAuthCredentials(f).valid());
}

TEST_F(TokenStoreTest, SecondSaveKeepsFirstTokenFileAsOwnerOnlyBackupWithItsTimes) {
  auto store = make_store();
  ASSERT_TRUE(store.save(credentials(full_fields("first"))));
  // The raw bytes are kept because sealing the same credentials again would give different ones.
  // An equal backup therefore shows that the old file itself was kept.
  const std::string first = vt::test::read_file(token_file_);
  const auto first_time = fs::last_write_time(token_file_);
  ASSERT_TRUE(store.save(credentials(full_fields("second"))));
  EXPECT_EQ(vt::test::read_file(backup_file_), first);
  // The backup keeps the first file's modification time, so it shows when that token was written
  // and not when it was replaced.
  EXPECT_EQ(fs::last_write_time(backup_file_), first_time);
  struct stat info {};
  ASSERT_EQ(::stat(backup_file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(store.load_encrypted().first->access_token(), "second");
  EXPECT_EQ(store.load_encrypted_from_path(backup_file_.string())->access_token(), "first");
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"youtube_token.dat", "youtube_token.dat.bak"}));
}

TEST_F(TokenStoreTest, DamagedTokenFileFallsBackToBackupAndNeverReplacesIt) {
  auto store = make_store();
  // After these two saves the backup holds "good" and the token file holds "newer". Damaging the
  // token file then loses "newer", and loading returns "good".
  ASSERT_TRUE(store.save(credentials(full_fields("good"))));
  ASSERT_TRUE(store.save(credentials(full_fields("newer"))));
  const std::string good_backup = vt::test::read_file(backup_file_);
  std::ofstream(token_file_, std::ios::binary | std::ios::trunc) << "damaged";

  const auto [loaded, path] = store.load_encrypted();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->access_token(), "good");
  // The returned path tells the caller which file the credentials came from, here the backup.
  EXPECT_EQ(path, backup_file_.string());
  EXPECT_EQ(count(log(), "Encrypted token decryption failed: " + token_file_.string()), 1);

  // Saving the backup's credentials again rewrites the token file and keeps the good backup.
  ASSERT_TRUE(store.save(loaded));
  // A save normally moves the current token file into the backup's place. Here that file cannot be
  // opened, and keeping it would destroy the one good copy, so the backup stays as it is.
  EXPECT_EQ(vt::test::read_file(backup_file_), good_backup);
  EXPECT_EQ(store.load_encrypted_from_path(token_file_.string())->access_token(), "good");
  EXPECT_EQ(count(log(), "backup is kept"), 1);
  expect_no_secret_in_log();
}

TEST_F(TokenStoreTest, BackupAloneLoadsSilentlyAndNothingGivesNothing) {
  auto store = make_store();
  // With no file at all the result is a null pointer and no path.
  EXPECT_EQ(store.load_encrypted(),
            (std::pair<std::shared_ptr<OAuthCredentials>, std::optional<std::string>>{}));
  ASSERT_TRUE(store.save(credentials(full_fields("one"))));
  // Leaves a backup and no token file. A missing token file is not logged, unlike a damaged one,
  // so the log stays empty.
  fs::rename(token_file_, backup_file_);
  const auto [loaded, path] = store.load_encrypted();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(path, backup_file_.string());
  EXPECT_EQ(log(), "");
}

TEST_F(TokenStoreTest, UnloadableContentsAreLoggedByPathWithoutSecrets) {
  auto store = make_store();
  CredentialsFields no_refresh = full_fields();
  // Saving accepts a record without a refresh token, but loading refuses it, because the key is
  // then absent from the JSON.
  no_refresh.refresh_token.reset();
  ASSERT_TRUE(store.save(credentials(no_refresh)));
  EXPECT_EQ(vt::test::read_file(token_file_).find("refresh_token"), std::string::npos);
  EXPECT_FALSE(store.load_encrypted_from_path(token_file_.string()));

  const fs::path other = folder_ / "other.dat";
  // Seals and opens correctly but is broken JSON with a secret in it: a parse error that quoted
  // its input would put the secret in the log.
  write_token_json(other, std::string(R"({"token": ")") + SECRET_ACCESS + R"(", broken)");
  EXPECT_FALSE(store.load_encrypted_from_path(other.string()));
  // This text parses and has the required keys, so it is the unreadable expiry that stops it.
  write_token_json(
      other, std::string(R"({"token": ")") + SECRET_ACCESS +
                 R"(", "refresh_token": "r", "client_id": "c", "client_secret": "s", "expiry": "soon"})");
  EXPECT_FALSE(store.load_encrypted_from_path(other.string()));
  // Asking for one path directly does log a missing file, while load_encrypted passes over it
  // silently.
  EXPECT_FALSE(store.load_encrypted_from_path((folder_ / "missing.dat").string()));

  const std::string text = log();
  EXPECT_EQ(count(text, "Failed to load encrypted credentials: " + token_file_.string()), 1);
  // Two failures for the same path: the broken JSON and the bad expiry.
  EXPECT_EQ(count(text, "Failed to load encrypted credentials: " + other.string()), 2);
  EXPECT_EQ(count(text, "Failed to load encrypted credentials: " + (folder_ / "missing.dat").string()), 1);
  expect_no_secret_in_log();
}

TEST_F(TokenStoreTest, FailedRenameKeepsPreviousTokenAndLeavesNoTemporaryFile) {
  {
    auto store = make_store();
    ASSERT_TRUE(store.save(credentials(full_fields("previous"))));
  }
  const std::string previous = vt::test::read_file(token_file_);
  // These three steps come before the new file takes the token's name, so a failure in any of them
  // must leave the old token untouched.
  for (auto failing : {vt::platform::WriteStep::WriteData, vt::platform::WriteStep::SyncFile,
                       vt::platform::WriteStep::Rename}) {
    auto store = make_store([failing](vt::platform::WriteStep step) { return step != failing; });
    EXPECT_THROW((void)store.save(credentials(full_fields("lost"))), vt::Error);
    EXPECT_EQ(vt::test::read_file(token_file_), previous);
    // The backup is there even after the first round, where writing the data fails. It is made
    // before that point, and a failed save does not take it away again.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"youtube_token.dat", "youtube_token.dat.bak"}));
  }
  expect_no_secret_in_log();
}

TEST_F(TokenStoreTest, SaveIntoAnUncreatableFolderRaises) {
  fs::create_directories(folder_.parent_path());
  // A regular file at the folder's path makes it impossible to create the folder, for root as
  // well.
  std::ofstream(folder_) << "a file where the folder should be";
  auto store = make_store();
  EXPECT_THROW((void)store.save(credentials()), std::exception);
}

TEST_F(TokenStoreTest, LegacyFileIsNeverDecodedAndStaysAsItIs) {
  auto store = make_store();
  EXPECT_FALSE(store.load_legacy());
  EXPECT_EQ(log(), "") << "a missing legacy file is not logged";

  fs::create_directories(folder_);
  // Exactly the largest size allowed, filled with bytes that are not valid UTF-8. It passes the
  // size check and still yields no credentials.
  const std::string exact(static_cast<std::size_t>(vt::security::LEGACY_TOKEN_MAX_BYTES), '\x80');
  std::ofstream(legacy_file_, std::ios::binary) << exact;
  EXPECT_FALSE(store.load_legacy());
  EXPECT_EQ(count(log(), "Failed to load legacy token file"), 1);
  EXPECT_EQ(count(log(), "too large"), 0);

  // One byte more goes over the limit and adds the "too large" message. The counts below are
  // running totals, since the log is not cleared between the loads.
  std::ofstream(legacy_file_, std::ios::binary | std::ios::app) << 'x';
  EXPECT_FALSE(store.load_legacy());
  EXPECT_EQ(count(log(), "Failed to load legacy token file"), 2);
  EXPECT_EQ(count(log(), "Legacy credential file is too large"), 1);
  // Both refused loads left the file in place. Deleting it is a separate step, remove_legacy.
  EXPECT_EQ(fs::file_size(legacy_file_), exact.size() + 1);

  store.remove_legacy();
  EXPECT_FALSE(fs::exists(legacy_file_));
  store.remove_legacy();  // a missing file is no error
}

TEST_F(TokenStoreTest, RemoveAllReportsWhatWentAndWhatCouldNot) {
  auto store = make_store();
  // False means that nothing was deleted. It is not a sign of failure, which remove_failed reports
  // on its own.
  EXPECT_FALSE(store.remove_all());
  EXPECT_FALSE(store.remove_failed());

  ASSERT_TRUE(store.save(credentials()));
  std::ofstream(legacy_file_) << "legacy";
  // Tests run as root, where a read-only folder stops nothing: a folder that is not empty at
  // the backup's path cannot be deleted as a file.
  fs::create_directories(backup_file_ / "held");
  // Both are true together: two files went and one could not. The failure at the backup does not
  // keep the legacy file from being removed.
  EXPECT_TRUE(store.remove_all());
  EXPECT_TRUE(store.remove_failed());
  EXPECT_FALSE(fs::exists(token_file_));
  EXPECT_FALSE(fs::exists(legacy_file_));
  EXPECT_TRUE(fs::exists(backup_file_));

  fs::remove_all(backup_file_);
  // With the obstacle gone there is nothing left to delete, so the result is false and the failure
  // of the previous call no longer shows.
  EXPECT_FALSE(store.remove_all());
  EXPECT_FALSE(store.remove_failed()) << "cleared at the start of each call";
}

}  // namespace
