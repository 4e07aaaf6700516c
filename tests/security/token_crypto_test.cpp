// SPDX-License-Identifier: MIT
#include "security/token_crypto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_env.h"

using vt::platform::DataProtection;
using vt::security::MachineFacts;
using vt::security::TokenCryptoError;
using vt::security::TokenSealer;
namespace fs = std::filesystem;

namespace {

// The sealer tries to open a seal twice, first with the current machine entropy and then with the
// legacy one. When both fail, the two equal messages are joined by "; ".
constexpr const char* UNOPENABLE_TWICE =
    "Encrypted token cannot be decrypted on this machine.; Encrypted token cannot be decrypted on this "
    "machine.";

MachineFacts facts_of(std::string guid) {
  return MachineFacts{std::move(guid), "DESKTOP-1", "x86_64", "94558860189457"};
}

class TokenCryptoTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the key path needs the folder, and `sealer_`
  // comes last.
  vt::test::TempDir dir_{"vt-seal"};
  fs::path key_file_ = dir_.path() / "config" / "data_protection.key";
  MachineFacts facts_ = facts_of("4f1c3a2be0d94c6f9a7e5b8d1c2e3f40");
  // The callback returns `facts_` as it stands when the sealer asks, so a test can change the
  // machine by assigning to `facts_`.
  TokenSealer sealer_{DataProtection(key_file_), [this] { return facts_; }};

  [[nodiscard]] std::string entropy() const { return vt::security::machine_entropy(facts_); }
  /// The envelope inside a sealed token.
  [[nodiscard]] std::string envelope_of(const std::string& sealed) const {
    // Only the outer seal is taken off, with the current entropy. Magic, nonce, MAC and payload
    // stay as they were built, so tests can look at them.
    return sealer_.protection().unprotect(sealed, entropy()).value();
  }
  /// Seals an envelope of our own making as the platform would.
  [[nodiscard]] std::string reseal(const std::string& envelope, const std::string& entropy) const {
    // The entropy is a parameter so that the outer seal and the MAC inside the envelope can be
    // made from different entropies.
    return sealer_.protection().protect(envelope, entropy, vt::security::TOKEN_SEAL_DESCRIPTION);
  }
  // Returns "opened" when nothing is thrown, so a comparison with an expected message fails if the
  // token opens after all.
  [[nodiscard]] std::string error_of(const std::string& sealed) const {
    try {
      (void)sealer_.decrypt_token_payload(sealed);
    } catch (const TokenCryptoError& error) {
      return error.what();
    }
    return "opened";
  }
};

TEST_F(TokenCryptoTest, RoundTripsTextsIncludingEmptyAndNonAscii) {
  for (const std::string text :
       {"", R"({"token": "a"})", "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"}) {
    const std::string sealed = sealer_.encrypt_token_payload(text);
    EXPECT_EQ(sealer_.decrypt_token_payload(sealed), text);
    // Searching for an empty string succeeds at position 0, so the empty text looks for three
    // other bytes instead.
    EXPECT_EQ(sealed.find(text.empty() ? "\x01\x02\x03" : text), std::string::npos) << "text in the clear";
    EXPECT_EQ(envelope_of(sealed).size(), vt::security::TOKEN_ENVELOPE_MIN_SIZE + text.size());
  }
}

TEST_F(TokenCryptoTest, EnvelopeIsMagicNonceMacPayload) {
  const std::string envelope = envelope_of(sealer_.encrypt_token_payload("{}"));
  // 5 bytes of magic, 16 of nonce, 32 of MAC and the 2 of "{}" make 55. The MAC therefore starts
  // at offset 21 and the payload at 53.
  ASSERT_EQ(envelope.size(), 55u);
  EXPECT_EQ(envelope.substr(0, 5), "QRTK1");
  EXPECT_EQ(envelope.substr(53), "{}");
  // The MAC is HMAC-SHA256 keyed by SHA-256(entropy + nonce): rebuilding with the same nonce
  // gives the same bytes.
  EXPECT_EQ(vt::security::build_token_envelope("{}", entropy(), envelope.substr(5, 16)), envelope);
}

TEST_F(TokenCryptoTest, EachSealHasItsOwnNonce) {
  const std::string first = sealer_.encrypt_token_payload("same");
  const std::string second = sealer_.encrypt_token_payload("same");
  EXPECT_NE(first, second);
  // The seals differing is not enough, as the outer layer could cause that alone. The nonces
  // inside the envelopes must differ too.
  EXPECT_NE(envelope_of(first).substr(5, 16), envelope_of(second).substr(5, 16));
  EXPECT_EQ(sealer_.decrypt_token_payload(first), "same");
  EXPECT_EQ(sealer_.decrypt_token_payload(second), "same");
}

TEST_F(TokenCryptoTest, EmptyTokenIsRefusedBeforeAnyKeyIsRead) {
  EXPECT_EQ(error_of(""), "Encrypted token payload is empty.");
  // The fixture makes no key file, so its absence shows that the refusal came without creating
  // one.
  EXPECT_FALSE(fs::exists(key_file_));
}

TEST_F(TokenCryptoTest, KeyFileIsMadeOnceWithOwnerOnlyMode) {
  EXPECT_EQ(error_of("random bytes"), UNOPENABLE_TWICE);
  EXPECT_FALSE(fs::exists(key_file_)) << "opening never makes a key";
  (void)sealer_.encrypt_token_payload("x");
  struct stat info {};
  ASSERT_EQ(::stat(key_file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The key is 32 bytes long. Sealing again must leave these bytes unchanged, since a new key
  // would make earlier tokens unopenable.
  EXPECT_EQ(info.st_size, 32);
  const std::string key = vt::test::read_file(key_file_);
  (void)sealer_.encrypt_token_payload("y");
  EXPECT_EQ(vt::test::read_file(key_file_), key);
}

TEST_F(TokenCryptoTest, SealsThatCannotBeOpenedHereFailAsUnopenable) {
  const std::string sealed = sealer_.encrypt_token_payload(R"({"token": "t"})");
  // Same machine facts but a different key file. It seals once first so that its key exists, and
  // the failure then comes from the wrong key and not from a missing one.
  TokenSealer other_user(DataProtection(dir_.path() / "other" / "data_protection.key"),
                         [this] { return facts_; });
  (void)other_user.encrypt_token_payload("makes its key");
  // The reverse case: the same key file, but facts that give another entropy.
  TokenSealer other_machine(DataProtection(key_file_), [] { return facts_of("another-machine"); });

  struct Case {
    const char* name;
    std::string sealed;
    const TokenSealer* sealer;
  };
  std::vector<Case> cases = {
      {"another user's key", sealed, &other_user},
      {"another machine", sealed, &other_machine},
      {"random bytes", std::string(200, '\x5a'), &sealer_},
      {"truncated by one byte", sealed.substr(0, sealed.size() - 1), &sealer_},
      {"truncated to the header", sealed.substr(0, 8), &sealer_},
  };
  // A flipped byte in every part of the seal: header, description, nonce, cipher text, tag.
  for (std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{6}, std::size_t{10}, std::size_t{30},
                         sealed.size() / 2, sealed.size() - 1}) {
    std::string flipped = sealed;
    // XOR with 0x01 changes one bit, so the byte is sure to differ from the original, whatever its
    // value was.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    cases.push_back({"flipped byte", flipped, &sealer_});
  }
  for (const Case& c : cases) {
    try {
      (void)c.sealer->decrypt_token_payload(c.sealed);
      ADD_FAILURE() << c.name << " opened";
    } catch (const TokenCryptoError& error) {
      // Each kind of damage gives the same text, so the message does not tell a wrong key from a
      // changed byte.
      EXPECT_STREQ(error.what(), UNOPENABLE_TWICE) << c.name;
    }
  }
}

TEST_F(TokenCryptoTest, LegacyEntropyTokenOpensThroughTheSecondAttempt) {
  const std::string legacy = vt::security::legacy_machine_entropy(facts_);
  // If the two entropies were equal, the first attempt would open the seal and the second would go
  // untested.
  ASSERT_NE(legacy, entropy());
  const std::string envelope = vt::security::build_token_envelope("legacy", legacy, std::string(16, '\x07'));
  EXPECT_EQ(sealer_.decrypt_token_payload(reseal(envelope, legacy)), "legacy");
  // The MAC key must come from the entropy that opened the seal.
  const std::string mixed = vt::security::build_token_envelope("legacy", entropy(), std::string(16, '\x07'));
  // The outer seal opens with the legacy entropy, but this envelope's MAC was keyed with the
  // current one, so the failure comes from the MAC check and not from the seal.
  EXPECT_EQ(error_of(reseal(mixed, legacy)), "Encrypted token integrity check failed.");
}

TEST_F(TokenCryptoTest, EnvelopeChecksRunInOrderWithTheirMessages) {
  const std::string good = envelope_of(sealer_.encrypt_token_payload(R"({"token": "t"})"));
  // Works on a copy, so each case differs from the good envelope in one byte. Offsets 0, 5, 21 and
  // 53 are the first bytes of magic, nonce, MAC and payload.
  auto flip = [&good](std::size_t at) {
    std::string copy = good;
    copy[at] = static_cast<char>(copy[at] ^ 0x80);
    return copy;
  };
  // The checks run as length, magic, MAC, then UTF-8. 52 bytes fail on length although the magic
  // is right, and 53 bytes of 'x' pass the length and fail on the magic. In the last case 0xC3
  // opens a two-byte sequence that 0x28 cannot continue, and a correct MAC lets it get as far as
  // decoding.
  const struct {
    const char* name;
    std::string envelope;
    const char* message;
  } cases[] = {
      {"52 bytes that begin with the magic", good.substr(0, 52), "Encrypted token payload is invalid."},
      {"no bytes", "", "Encrypted token payload is invalid."},
      {"53 bytes without the magic", std::string(53, 'x'), "Token signature is invalid."},
      {"changed magic", flip(0), "Token signature is invalid."},
      {"changed nonce", flip(5), "Encrypted token integrity check failed."},
      {"changed MAC", flip(21), "Encrypted token integrity check failed."},
      {"changed payload", flip(53), "Encrypted token integrity check failed."},
      {"payload cut", good.substr(0, good.size() - 1), "Encrypted token integrity check failed."},
      {"invalid UTF-8 under a correct MAC",
       vt::security::build_token_envelope("\xC3\x28", entropy(), std::string(16, 'n')),
       "Encrypted token payload could not be decoded."},
  };
  // Sealing again with the right entropy makes the outer layer open, so the result depends on the
  // envelope checks alone.
  for (const auto& c : cases) EXPECT_EQ(error_of(reseal(c.envelope, entropy())), c.message) << c.name;
}

TEST_F(TokenCryptoTest, EmptyMachineIdStillSealsAndOpens) {
  // Takes effect in `sealer_` although that was built earlier, because its callback reads `facts_`
  // when called.
  facts_ = facts_of("");
  const std::string sealed = sealer_.encrypt_token_payload("no id");
  EXPECT_EQ(sealer_.decrypt_token_payload(sealed), "no id");
  // The empty field keeps its separators.
  EXPECT_NE(vt::security::machine_entropy(facts_), vt::security::machine_entropy(facts_of("|")));
}

TEST_F(TokenCryptoTest, DamagedKeyFileIsReplacedWhenSealing) {
  vt::test::TempDir dir("vt-seal-damaged");
  // "short" is 5 bytes, not a full key. Sealing replaces the file with a 32-byte key, and opening
  // must then use that same new key.
  const fs::path key = dir.write_file("k/data_protection.key", "short");
  TokenSealer sealer(DataProtection(key), [this] { return facts_; });
  EXPECT_EQ(sealer.decrypt_token_payload(sealer.encrypt_token_payload("ok")), "ok");
  EXPECT_EQ(fs::file_size(key), 32u);
}

TEST_F(TokenCryptoTest, UnwritableKeyFolderFailsAsProtectFailure) {
  vt::test::TempDir dir("vt-seal-blocked");
  // A file where the key folder should be: no key can be made there.
  const fs::path blocker = dir.write_file("blocked", "");
  // The key's parent path is a regular file, so neither the folder nor a key inside it can be
  // created. This holds for root as well, unlike a read-only folder.
  TokenSealer sealer(DataProtection(blocker / "data_protection.key"), [this] { return facts_; });
  try {
    (void)sealer.encrypt_token_payload("x");
    ADD_FAILURE() << "sealed without a key";
  } catch (const TokenCryptoError& error) {
    // rfind with position 0 tests for a prefix. The rest of the message is left open and is
    // printed if the check fails.
    EXPECT_EQ(std::string(error.what()).rfind("CryptProtectData failed: ", 0), 0u) << error.what();
  }
}

TEST(MachineIdentity, DefaultSealerUsesThisMachine) {
  // Must come before the first seal: the free functions use the default key file, which has to
  // resolve inside the temporary home.
  vt::test::TempAppData app;
  const std::string sealed = vt::security::encrypt_token_payload("here");
  EXPECT_EQ(vt::security::decrypt_token_payload(sealed), "here");
  EXPECT_TRUE(fs::exists(DataProtection::default_key_file()));
  EXPECT_EQ(DataProtection::default_key_file().parent_path(), app.home() / ".config" / "Vellumtide");
}

}  // namespace
