// SPDX-License-Identifier: MIT
#include "core/language_pack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/errors.h"
#include "core/config.h"
#include "core/translations.h"
#include "pack_writer.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
namespace lp = vt::language_pack;
namespace pb = vt::pack_builder;
using vt::Record;
using vt::test::ScopedEnv;
using vt::test::TempDir;

namespace {

// Checks the reader of signed language packs against packs that the tests build themselves. The
// fixture makes fresh keys, gives them to the reader through the environment and writes each pack
// to a temporary folder; its helpers then return either the catalogue or the error message.
// `v1_with` and `v2_with` edit an envelope after signing, while `v3_of_payload` signs whatever
// payload it gets, so a test can choose which step fails. The last tests run the translator over
// such files and compare the packs of the build with their JSON sources.
const std::string CATALOGUE = R"({"hello":"Hola","count":"{count} vídeos"})";

/// Fresh keys of this test, handed to the readers through the environment.
class LanguagePackTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are initialised from top to bottom, and the two
  // environment entries below are made from the two keys.
  pb::SigningKey signing = pb::SigningKey::generate();
  // 32 bytes is the length the reader demands; a longer key is refused, not cut.
  std::string key = pb::random_bytes(32);
  // Raw key bytes may contain a zero byte, which would end an environment value early, so both
  // keys travel as Base64.
  ScopedEnv public_env{lp::PUBLIC_KEY_ENV, pb::encode_base64(signing.public_key())};
  ScopedEnv key_env{lp::ENCRYPTION_KEY_ENV, pb::encode_base64(key)};
  TempDir dir{"vt-packs"};

  // The default name is the same for each call, so a test that loads several contents in turn
  // finds only the latest one in the file.
  fs::path write(const std::string& content, const std::string& name = "es.lng") {
    return dir.write_file(name, content);
  }

  /// The message of the error that reading `content` as a pack throws ("" when it loads).
  std::string failure_of(const std::string& content) {
    // Catches more than `vt::Error`, so a failure of another type is also returned as a message
    // and doesn't end the test.
    try {
      (void)lp::load_signed_pack_locale(write(content));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  Record load(const std::string& content) { return lp::load_signed_pack_locale(write(content)); }

  // The edit comes after signing and the signature isn't renewed. A changed language or algorithm
  // therefore breaks the signature, while a changed version doesn't, because the version isn't
  // among the signed parts.
  std::string v2_with(const std::function<void(Record&)>& edit) {
    Record envelope = Record::parse(pb::build_v2(CATALOGUE, "fr", "xchacha", signing, key));
    edit(envelope);
    return envelope.dump();
  }

  // A v1 envelope is signed but not encrypted, so the builder needs no encryption key here.
  std::string v1_with(const std::function<void(Record&)>& edit) {
    Record envelope = Record::parse(pb::build_v1(CATALOGUE, signing));
    edit(envelope);
    return envelope.dump();
  }

  /// A correctly signed v3 pack whose encrypted payload is `plain` (a zlib stream normally).
  std::string v3_of_payload(const std::string& payload, const std::string& with_key) {
    // The pack is the magic, a 24-byte nonce, the signature and the ciphertext, in this order. The
    // signature covers the magic, the nonce and the ciphertext, and the magic also goes into the
    // encryption. With a wrong key or a broken payload the signature still holds, so the failure
    // comes from a later step.
    const std::string nonce = pb::random_bytes(24);
    const std::string ciphertext = pb::encrypt(payload, pb::MAGIC_V3, nonce, with_key);
    return std::string(pb::MAGIC_V3) + nonce + signing.sign(std::string(pb::MAGIC_V3) + nonce + ciphertext) +
           ciphertext;
  }
};

const Record EXPECTED = Record::parse(CATALOGUE);
constexpr const char* BAD_SIGNATURE = "Invalid Ed25519 signature";

}  // namespace

TEST_F(LanguagePackTest, EveryFormRoundTripsThroughTheBuilder) {
  EXPECT_EQ(load(pb::build_v3(CATALOGUE, signing, key)), EXPECTED);
  // The algorithm name is only signed text and doesn't select a cipher: other tests use "x" or an
  // empty name and load just as well.
  EXPECT_EQ(load(pb::build_v2(CATALOGUE, "es", "xchacha20poly1305-ietf", signing, key)), EXPECTED);
  EXPECT_EQ(load(pb::build_v1(CATALOGUE, signing)), EXPECTED);
  // An envelope without "version" is v1.
  EXPECT_EQ(load(v1_with([](Record& e) { e.erase("version"); })), EXPECTED);
}

TEST_F(LanguagePackTest, TamperedV3PacksAreRefused) {
  const std::string pack = pb::build_v3(CATALOGUE, signing, key);
  // Flips one bit. The magic takes bytes 0 to 5, the nonce 6 to 29 and the signature 30 to 93, and
  // the ciphertext starts at 94; so 40 hits the signature and 10 the nonce.
  auto flipped = [&](std::size_t offset) {
    std::string copy = pack;
    copy[offset] = static_cast<char>(copy[offset] ^ 0x01);
    return copy;
  };
  EXPECT_EQ(failure_of(flipped(40)), BAD_SIGNATURE);               // signature
  EXPECT_EQ(failure_of(flipped(10)), BAD_SIGNATURE);               // nonce: checked before decryption
  EXPECT_EQ(failure_of(flipped(pack.size() - 1)), BAD_SIGNATURE);  // ciphertext
  // Signed correctly but encrypted under another key: the signature check passes and decryption is
  // the step that fails.
  EXPECT_EQ(failure_of(v3_of_payload(pb::compress_zlib(CATALOGUE), pb::random_bytes(32))),
            "Translation pack decrypt failed");
  // 6 bytes of magic, 24 of nonce and 64 of signature make 94, which leaves no ciphertext. One
  // byte more is enough to reach the signature check.
  EXPECT_EQ(failure_of(pack.substr(0, 94)), "Invalid v3 translation pack length");
  EXPECT_EQ(failure_of(pack.substr(0, 95)), BAD_SIGNATURE);  // 95 bytes pass the length test
}

TEST_F(LanguagePackTest, ADecryptFailureCarriesItsCause) {
  try {
    (void)load(v3_of_payload(pb::compress_zlib(CATALOGUE), pb::random_bytes(32)));
    FAIL() << "loaded";
  } catch (const vt::Error& e) {
    EXPECT_STREQ(e.what(), "Translation pack decrypt failed");
    EXPECT_EQ(e.kind(), vt::ErrorKind::InvalidValue);
    // The error is also a `std::nested_exception`, so a caller can rethrow the cause. The pointer
    // form of the cast gives null where that part is absent.
    EXPECT_NE(dynamic_cast<const std::nested_exception*>(&e), nullptr);
  }
}

TEST_F(LanguagePackTest, AnotherMagicIsReadAsAnEnvelopeAndFails) {
  std::string pack = pb::build_v3(CATALOGUE, signing, key);
  // Byte 5 is the last of the magic, so "QRLNG3" becomes "QRLNG4". The file no longer counts as v3
  // and is parsed as a JSON envelope, which is why the error is of the Parse kind.
  pack[5] = '4';
  try {
    (void)load(pack);
    FAIL() << "loaded";
  } catch (const vt::Error& e) {
    EXPECT_EQ(e.kind(), vt::ErrorKind::Parse) << e.what();
  }
  EXPECT_NE(failure_of("QRL"), "");  // shorter than the magic: not JSON either
}

TEST_F(LanguagePackTest, VersionConversion) {
  const std::string unsupported = "Unsupported translation pack version";
  // The version is converted to a whole number before it is compared. The texts "2" and " +2 "
  // give 2, 2.7 is cut to 2, and true gives 1. Numbers outside the known forms, such as 0 and 3,
  // are unsupported.
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["version"] = 3; })), unsupported);
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["version"] = 0; })), unsupported);
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["version"] = "2"; })), "");
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["version"] = " +2 "; })), "");
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["version"] = 2.7; })), "");
  EXPECT_EQ(failure_of(v1_with([](Record& e) { e["version"] = true; })), "");
  // These can't be converted at all, so they must fail with another message than a number that is
  // merely unsupported.
  for (const Record& bad : {Record(nullptr), Record("two"), Record::array({2})}) {
    const std::string message = failure_of(v2_with([&](Record& e) { e["version"] = bad; }));
    EXPECT_NE(message, "") << bad.dump();
    EXPECT_NE(message, unsupported) << bad.dump();
  }
}

TEST_F(LanguagePackTest, V2BindsLanguageAndAlgorithm) {
  // Language and algorithm are part of the signed bytes, so a pack for one language can't be
  // relabelled as another without a new signature.
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["lang"] = "es"; })), BAD_SIGNATURE);
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["algorithm"] = "other"; })), BAD_SIGNATURE);
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["lang"] = "  fr\t"; })), "");  // trimmed before use
  // Trimming leaves nothing, and an empty language counts as a missing one. The structure is
  // checked before the signature, so this message comes first.
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["lang"] = "   "; })),
            "Invalid v2 translation pack structure");
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e.erase("lang"); })), "Invalid v2 translation pack structure");
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e.erase("nonce"); })),
            "Invalid v2 translation pack structure");
  EXPECT_EQ(failure_of(v2_with([](Record& e) { e["ciphertext"] = ""; })),
            "Invalid v2 translation pack structure");
  // A pack that names another language than its file still loads: "lang" only binds.
  EXPECT_EQ(load(v2_with([](Record&) {})), EXPECTED);
  // No "algorithm" at all reads as an empty one.
  Record envelope = Record::parse(pb::build_v2(CATALOGUE, "fr", "", signing, key));
  // The pack was built with an empty algorithm name, so the signature still fits once the member
  // is gone.
  envelope.erase("algorithm");
  EXPECT_EQ(load(envelope.dump()), EXPECTED);
}

TEST_F(LanguagePackTest, V2LanguageAndAlgorithmMustBeTexts) {
  const std::string structure = "Invalid v2 translation pack structure";
  // Nested 60 deep, the value still parses, so the refusal comes from the type check and not from
  // a depth limit.
  Record deep = Record::array();
  for (int i = 0; i < 60; ++i) deep = Record::array({deep});
  // Unlike the version, these members are never converted: 7 isn't taken as "7". An edit that was
  // accepted as text would give the signature message instead.
  for (const Record& bad : {Record(7), Record(true), Record::object({{"fr", 1}}), deep}) {
    EXPECT_EQ(failure_of(v2_with([&](Record& e) { e["lang"] = bad; })), structure) << bad.dump();
    EXPECT_EQ(failure_of(v2_with([&](Record& e) { e["algorithm"] = bad; })), structure) << bad.dump();
  }
}

TEST_F(LanguagePackTest, HostileFilesAndPayloadsFailWithoutHangingOrExhaustingMemory) {
  // A FIFO and a link to /dev/zero in place of a pack or a catalogue.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.lng").c_str(), 0600), 0);
  // Opening a FIFO to read can wait for a writer that never comes, and /dev/zero has no end. The
  // reader has to refuse such files, not try to read them through.
  fs::create_symlink("/dev/zero", dir.path() / "zero.lng");
  fs::create_symlink(write(CATALOGUE, "real.json"), dir.path() / "link.json");
  EXPECT_THROW((void)lp::load_signed_pack_locale(dir.path() / "fifo.lng"), vt::Error);
  EXPECT_THROW((void)lp::load_signed_pack_locale(dir.path() / "zero.lng"), vt::Error);
  EXPECT_THROW((void)lp::load_json_locale(dir.path() / "fifo.lng"), vt::Error);
  // The link leads to a valid catalogue, so it is the link itself that is refused.
  EXPECT_THROW((void)lp::load_json_locale(dir.path() / "link.json"), vt::Error);
  // A file past the size limit is not read.
  const fs::path big = dir.path() / "big.lng";
  // Extends an empty file to one byte past the limit without writing that much data.
  fs::resize_file(write("", "big.lng"), lp::MAX_PACK_FILE_BYTES + 1);
  EXPECT_THROW((void)lp::load_signed_pack_locale(big), vt::Error);

  // JSON nested 100,000 deep: as an envelope, as a catalogue, and signed inside a pack.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The second content passes the signature, the decryption and the inflation, so the depth limit
  // must also hold for JSON from a correctly signed pack.
  for (const std::string& content : {deep, v3_of_payload(pb::compress_zlib(deep), key)}) {
    try {
      (void)load(content);
      FAIL() << "loaded";
    } catch (const vt::Error& e) {
      EXPECT_EQ(e.kind(), vt::ErrorKind::Parse) << e.what();
    }
  }
  EXPECT_THROW((void)lp::load_json_locale(write(deep, "deep.json")), vt::Error);

  // A small stream that would inflate past the limit stops there.
  const std::string bomb = pb::compress_zlib(std::string(lp::MAX_INFLATED_BYTES + 1, ' '));
  // The stream stays below 1 MiB (1 << 20 = 1,048,576 bytes), so a limit on its own size would say
  // little about how much it inflates to.
  EXPECT_LT(bomb.size(), std::size_t{1} << 20);
  EXPECT_THROW((void)lp::inflate_zlib(bomb), vt::Error);
  EXPECT_NE(failure_of(v3_of_payload(bomb, key)).find("inflates to more than"), std::string::npos);
  // The limit is inclusive: exactly this many bytes still inflate, and one more throws.
  EXPECT_EQ(lp::inflate_zlib(pb::compress_zlib(std::string(lp::MAX_INFLATED_BYTES, ' '))).size(),
            lp::MAX_INFLATED_BYTES);
}

TEST_F(LanguagePackTest, V2WithAShortNonceFailsAtDecryption) {
  // Half of the 24 bytes the cipher takes. The signature is made over this same nonce and
  // therefore holds; the structure check doesn't look at the length, so the error comes from
  // decryption.
  const std::string nonce = pb::random_bytes(12);
  const std::string ciphertext = pb::random_bytes(64);
  Record envelope = {
      {"version", 2},
      {"lang", "fr"},
      {"algorithm", "x"},
      {"nonce", pb::encode_base64(nonce)},
      {"ciphertext", pb::encode_base64(ciphertext)},
      {"signature", pb::encode_base64(signing.sign(pb::v2_signing_blob("fr", "x", nonce, ciphertext)))}};
  EXPECT_EQ(failure_of(envelope.dump()), "Translation pack decrypt failed");
  // A ciphertext shorter than its tag, correctly signed, fails there too.
  envelope["nonce"] = pb::encode_base64(pb::random_bytes(24));
  // Decoded from the envelope because the random bytes were not kept; the signature must cover
  // exactly the nonce that the member holds.
  const std::string nonce24 = pb::decode_base64(envelope["nonce"].get<std::string>());
  // Five bytes, while the authentication tag alone takes 16.
  envelope["ciphertext"] = pb::encode_base64("short");
  envelope["signature"] = pb::encode_base64(signing.sign(pb::v2_signing_blob("fr", "x", nonce24, "short")));
  EXPECT_EQ(failure_of(envelope.dump()), "Translation pack decrypt failed");
}

TEST_F(LanguagePackTest, V1Structure) {
  // An empty member is treated like a missing one, so both cases give the same message.
  EXPECT_EQ(failure_of(v1_with([](Record& e) { e["payload"] = ""; })),
            "Invalid v1 translation pack structure");
  EXPECT_EQ(failure_of(v1_with([](Record& e) { e.erase("signature"); })),
            "Invalid v1 translation pack structure");
  // A signature made over the Base64 text instead of the decoded bytes does not verify.
  EXPECT_EQ(failure_of(v1_with([&](Record& e) {
              e["signature"] = pb::encode_base64(signing.sign(e["payload"].get<std::string>()));
            })),
            BAD_SIGNATURE);
}

TEST_F(LanguagePackTest, Base64Members) {
  // Line breaks and spaces inside a member are skipped.
  EXPECT_EQ(load(v1_with([](Record& e) {
              std::string p = e["payload"].get<std::string>();
              // The later position comes first, so that the insertion at 4 can't shift it. The
              // signature covers the decoded bytes and so still holds.
              p.insert(8, "\n");
              p.insert(4, " ");
              e["payload"] = p;
            })),
            EXPECTED);
  const std::string unpadded = v1_with([](Record& e) {
    std::string p = e["payload"].get<std::string>();
    while (!p.empty() && p.back() == '=') p.pop_back();
    e["payload"] = p + "A";  // data that cannot end in a complete group
  });
  // Decoding comes before the signature check, so the message is about the padding and not about
  // the signature.
  EXPECT_EQ(failure_of(unpadded), "Incorrect Base64 padding");
  EXPECT_EQ(failure_of(v1_with([](Record& e) { e["payload"] = 12345; })), "A Base64 member must be text");
  // The last letter is outside ASCII and is an error, while ASCII characters outside the alphabet
  // are skipped.
  EXPECT_EQ(failure_of(v1_with([](Record& e) { e["payload"] = "QUJD\u00e9"; })),
            "Base64 text may hold only ASCII characters");
}

TEST(Base64, LenientAlphabetStrictPadding) {
  EXPECT_EQ(lp::decode_base64("QUJD"), "ABC");
  EXPECT_EQ(lp::decode_base64("QU\nJD"), "ABC");
  EXPECT_EQ(lp::decode_base64("QQ=="), "A");
  // Dropping `-` and `_` leaves "QQ==", which decodes to "A".
  EXPECT_EQ(lp::decode_base64("Q-Q_=="), "A");  // the URL-safe letters are not in the alphabet
  EXPECT_EQ(lp::decode_base64(""), "");
  // Padding has to complete the last group exactly: "QQ" and "QQ=" have too little, "QQ===" has
  // too much, and "QUJD" is complete and takes none. Text after the padding, as in "QQ==QQ==", is
  // refused too.
  for (const char* bad : {"QQ", "QQ=", "QQ===", "Q", "QQ==QQ==", "QUJD="}) {
    EXPECT_THROW((void)lp::decode_base64(bad), vt::Error) << bad;
  }
}

TEST_F(LanguagePackTest, TextAndShapeOfTheContent) {
  // The mark would otherwise reach the JSON parser as stray bytes; it is refused with its own
  // message here and again inside the catalogue.
  EXPECT_EQ(failure_of("\xEF\xBB\xBF" + pb::build_v1(CATALOGUE, signing)),
            "Unexpected UTF-8 byte-order mark");
  // 0xC3 opens a two-byte sequence, and 0x28 can't continue it.
  EXPECT_NE(failure_of("{\"payload\": \"\xC3\x28\"}"), "");  // invalid UTF-8 in the envelope
  EXPECT_EQ(failure_of("[1, 2]"), "The translation pack envelope is not a JSON object");
  // Inside a valid pack: a byte-order mark, invalid UTF-8, a damaged zlib stream.
  EXPECT_EQ(failure_of(pb::build_v3("\xEF\xBB\xBF" + CATALOGUE, signing, key)),
            "Unexpected UTF-8 byte-order mark");
  // The three bytes encode U+D800, half of a surrogate pair, which UTF-8 doesn't allow.
  EXPECT_NE(failure_of(pb::build_v3("{\"a\": \"\xED\xA0\x80\"}", signing, key)), "");  // a surrogate
  const std::string zlib = pb::compress_zlib(CATALOGUE);
  // A zlib stream ends in a 4-byte checksum, so cutting 6 bytes also takes 2 bytes of the
  // compressed data. The cut comes before signing, which lets the damage reach the inflater.
  EXPECT_EQ(failure_of(v3_of_payload(zlib.substr(0, zlib.size() - 6), key)),
            "Incomplete or truncated zlib stream");
  EXPECT_NE(failure_of(v3_of_payload("not zlib at all", key)), "");
  // A number beyond a double's range is refused like any other bad JSON, never let through
  // as some other kind of failure (the fuzzer found this one).
  EXPECT_NE(failure_of(pb::build_v3("{\"a\": 1E999}", signing, key)), "");
  EXPECT_THROW((void)lp::parse_catalogue_text("9999E99999999"), vt::Error);
  // A catalogue that is not a map is returned as it is; the translator decides.
  EXPECT_EQ(load(pb::build_v3("[1, 2]", signing, key)), Record::parse("[1, 2]"));
}

TEST_F(LanguagePackTest, MissingKeysAreReportedAfterTheSignature) {
  const std::string v3 = pb::build_v3(CATALOGUE, signing, key);
  const std::string v1 = pb::build_v1(CATALOGUE, signing);
  {
    // The value doesn't decode to 32 bytes, which counts as no key at all.
    ScopedEnv no_key(lp::ENCRYPTION_KEY_ENV, "not base64 of 32 bytes");
    EXPECT_EQ(load(v1), EXPECTED);  // v1 never needs the decryption key
    EXPECT_EQ(failure_of(v3), "Translation encryption key is not configured");
    EXPECT_EQ(failure_of(pb::build_v2(CATALOGUE, "es", "", signing, key)),
              "Translation encryption key is not configured");
    std::string tampered = v3;
    // Byte 40 lies in the signature. Its check needs only the public key, so the tampering is
    // reported even though no decryption key is set.
    tampered[40] ^= 1;
    EXPECT_EQ(failure_of(tampered), BAD_SIGNATURE);  // the signature is checked first
  }
  // One byte short of the 32 of an Ed25519 public key. Both forms are signed, so both need it.
  ScopedEnv no_public(lp::PUBLIC_KEY_ENV, pb::encode_base64(pb::random_bytes(31)));
  for (const std::string& pack : {v3, v1}) {
    EXPECT_EQ(failure_of(pack), "Translation signing public key is not configured");
  }
}

TEST_F(LanguagePackTest, KeySources) {
  EXPECT_EQ(lp::get_public_key().has_value(), true);
  {
    ScopedEnv blank(lp::PUBLIC_KEY_ENV, "  \t ");  // blank: the configured key counts
    // A build may be configured without a key, so the expected result follows the configuration
    // and isn't fixed here.
    const auto configured = vt::config::TRANSLATION_SIGNING_PUBLIC_KEY_B64();
    EXPECT_EQ(lp::get_public_key().has_value(), !configured.empty());
  }
  {
    // Blanks and line ends around the value are ignored, so a key pasted with a newline still
    // works.
    ScopedEnv wrapped(lp::ENCRYPTION_KEY_ENV, "  " + pb::encode_base64(key) + "\n");
    const auto decoded = lp::get_encryption_key();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), key);
  }
  ScopedEnv long_key(lp::ENCRYPTION_KEY_ENV, pb::encode_base64(pb::random_bytes(33)));
  EXPECT_FALSE(lp::get_encryption_key().has_value());  // refused, not cut to 32
  // This isn't blank, so it takes the place of the configured key; it decodes to nothing usable,
  // and the result is no key.
  ScopedEnv bad(lp::PUBLIC_KEY_ENV, "%%%");
  EXPECT_FALSE(lp::get_public_key().has_value());
}

TEST_F(LanguagePackTest, PlainCataloguesAreStrict) {
  EXPECT_EQ(lp::load_json_locale(write(CATALOGUE, "es.json")), EXPECTED);
  EXPECT_THROW((void)lp::load_json_locale(write("\xEF\xBB\xBF" + CATALOGUE, "es.json")), vt::Error);
  // 0xFF can't occur anywhere in UTF-8.
  EXPECT_THROW((void)lp::load_json_locale(write("{\"a\": \"\xFF\"}", "es.json")), vt::Error);
  EXPECT_THROW((void)lp::load_json_locale(dir.path() / "missing.json"), vt::Error);
  // A folder with the name of a pack must end in an error as well, not in an empty catalogue.
  fs::create_directories(dir.path() / "folder.lng");
  EXPECT_THROW((void)lp::load_signed_pack_locale(dir.path() / "folder.lng"), vt::Error);
}

TEST_F(LanguagePackTest, TheTranslatorLoadsPacksByTheFileChoiceRules) {
  (void)dir.write_file("en.lng", pb::build_v3(R"({"hello":"Hello","only_en":"English"})", signing, key));
  (void)dir.write_file("es.lng", pb::build_v2(CATALOGUE, "es", "x", signing, key));
  (void)dir.write_file("fr.lng", "corrupt");
  (void)dir.write_file("fr.json", R"({"hello":"Bonjour"})");
  vt::Translator::Layout layout;
  // French has a broken pack beside a good JSON file, and Spanish has only a pack. The two
  // translators below read the same folder and differ only in the packaged flag.
  layout.locales_dir = dir.path();
  vt::Translator dev(layout);
  EXPECT_EQ(dev.get("hello"), "Hello");
  EXPECT_TRUE(dev.load_language("es"));
  EXPECT_EQ(dev.get("count", {{"count", 2}}), "2 vídeos");
  // Spanish has no text for this key, so the English one is used.
  EXPECT_EQ(dev.get("only_en"), "English");
  EXPECT_TRUE(dev.load_language("fr"));  // development: a failing pack falls back to JSON
  EXPECT_EQ(dev.get("hello"), "Bonjour");

  layout.packaged = true;
  vt::Translator packaged(layout);
  EXPECT_TRUE(packaged.load_language("es"));
  EXPECT_FALSE(packaged.load_language("fr"));  // packaged: a failing pack is final
  // The failed load still made "fr" the current language, while the texts come from English. A
  // caller has to go by the returned value, since the current language alone doesn't show the
  // failure.
  EXPECT_EQ(packaged.get("hello"), "Hello");
  EXPECT_EQ(packaged.get_current_language(), "fr");
}

TEST_F(LanguagePackTest, StagedPacksArePreferredInTheDevelopmentLayout) {
  TempDir staged("vt-stage");
  (void)staged.write_file("en.lng", pb::build_v3(R"({"hello":"Staged"})", signing, key));
  (void)dir.write_file("en.json", R"({"hello":"Source"})");
  vt::Translator::Layout layout;
  layout.locales_dir = dir.path();
  layout.staged_locales_dir = staged.path();
  EXPECT_EQ(vt::Translator(layout).get("hello"), "Staged");
  // With the staged file gone, the source folder is used. A new translator is built for each
  // check, so texts loaded earlier can't answer.
  fs::remove(staged.path() / "en.lng");
  EXPECT_EQ(vt::Translator(layout).get("hello"), "Source");
}

TEST(BuiltEnglishPack, MatchesTheCatalogueUnderTheCompiledKeys) {
  const fs::path pack = fs::path(VT_STAGE_DIR) / "locales" / "en.lng";
  if (!fs::exists(pack)) GTEST_SKIP() << "this build was configured without pack keys";
  // Both variables are removed so that the compiled keys are the ones in use; a key in the
  // developer's environment would otherwise take their place.
  ScopedEnv no_public(lp::PUBLIC_KEY_ENV, std::nullopt);
  ScopedEnv no_key(lp::ENCRYPTION_KEY_ENV, std::nullopt);
  const Record loaded = lp::load_signed_pack_locale(pack);
  // Makes sure that the build writes the v3 form, since the reader would accept an older form
  // without complaint.
  EXPECT_TRUE(vt::test::read_file(pack).starts_with("QRLNG3"));
  EXPECT_EQ(loaded, Record::parse(vt::test::read_file(fs::path(VT_SOURCE_DIR) / "locales" / "en.json")));
}

TEST(BuiltTranslatedPacks, EachMatchesItsCatalogueUnderTheCompiledKeys) {
  // The English pack is the sign that the build had pack keys. Once it exists, a missing
  // translation is a failure and no longer a reason to skip.
  if (!fs::exists(fs::path(VT_STAGE_DIR) / "locales" / "en.lng")) {
    GTEST_SKIP() << "this build was configured without pack keys";
  }
  ScopedEnv no_public(lp::PUBLIC_KEY_ENV, std::nullopt);
  ScopedEnv no_key(lp::ENCRYPTION_KEY_ENV, std::nullopt);
  for (const char* code : {"es", "fr", "ar", "tr"}) {
    const fs::path pack = fs::path(VT_STAGE_DIR) / "locales" / (std::string(code) + ".lng");
    // Ends the test at the first missing pack, before the lines below try to read it.
    ASSERT_TRUE(fs::exists(pack)) << "the build made no pack of " << code;
    EXPECT_TRUE(vt::test::read_file(pack).starts_with("QRLNG3")) << code;
    EXPECT_EQ(lp::load_signed_pack_locale(pack),
              Record::parse(
                  vt::test::read_file(fs::path(VT_SOURCE_DIR) / "locales" / (std::string(code) + ".json"))))
        << code;
  }
}
