// SPDX-License-Identifier: MIT
#include "core/language_pack.h"

#include <openssl/evp.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/bounded_file.h"
#include "base/errors.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "core/config.h"

namespace fs = std::filesystem;

namespace vt::language_pack {

namespace {

// The 16-byte Poly1305 tag sits at the end of the ciphertext, so the decrypted text is that much
// shorter than the input.
constexpr std::size_t TAG_LEN = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// libsodium takes the nonce and the key as bare pointers without lengths. If the format's sizes
// ever differed from the library's, decryption would read past the buffers, so the build stops
// instead.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == PACK_V3_NONCE_LEN);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

// Being `[[noreturn]]`, a call works as a guard: `require_public_key` can dereference its optional
// right after it.
[[noreturn]] void fail(std::string_view message) {
  throw Error(ErrorKind::InvalidValue, std::string(message));
}

/// The environment value when it is not blank, else the configured one (both trimmed).
std::string key_text(const char* env_name, std::string_view configured) {
  // An unset variable gives a null pointer, which becomes the empty text. A variable holding only
  // blanks trims to the same, so both fall through to the configured key.
  const char* env = std::getenv(env_name);
  std::string text = trim_ascii(env != nullptr ? env : "");
  if (text.empty()) text = trim_ascii(configured);
  return text;
}

// Empty text, malformed Base64 and a wrong length all give no key, so callers see one "not
// configured" case. A 32-byte key is 44 Base64 characters, the last one "=".
std::optional<Key32> decode_key(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string bytes;
  try {
    bytes = decode_base64(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (bytes.size() != 32) return std::nullopt;
  Key32 key{};
  std::memcpy(key.data(), bytes.data(), key.size());
  return key;
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The result is null when OpenSSL refuses the bytes; both callers test for that. The returned
// pointer owns the key object.
PkeyPtr make_public_key(const Key32& raw) {
  return PkeyPtr(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
}

// The key is looked up anew for each pack, so a changed environment variable takes effect at the
// next load.
Key32 require_public_key() {
  auto key = get_public_key();
  if (!key) fail("Translation signing public key is not configured");
  return *key;
}

Key32 require_encryption_key() {
  auto key = get_encryption_key();
  if (!key) fail("Translation encryption key is not configured");
  return *key;
}

/// Pure Ed25519 (RFC 8032) over the whole message.
void verify_signature(const Key32& public_key, std::string_view message, std::string_view signature) {
  PkeyPtr key = make_public_key(public_key);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so the digest argument has to stay null, and the message is
  // passed in a single call rather than in pieces.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    throw Error(ErrorKind::Runtime, "Ed25519 verification could not be set up");
  }
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors. Comparing with 1 matters: a plain truth test would accept the negative values.
  const int rc =
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  if (rc != 1) throw Error(ErrorKind::InvalidValue, "Invalid Ed25519 signature");
}

// The associated data is authenticated but not stored in the ciphertext, so it must be byte for
// byte what the pack was sealed with.
std::string decrypt(std::string_view ciphertext, std::string_view associated_data, std::string_view nonce,
                    const Key32& key) {
  try {
    // `sodium_init` may be called repeatedly; it returns 1 when the library is already set up, so
    // only a negative result is a failure.
    if (sodium_init() < 0) throw Error(ErrorKind::Runtime, "libsodium could not be initialised");
    // A v2 nonce comes decoded from the envelope and can have any length, while the v3 loader cuts
    // it to size.
    if (nonce.size() != PACK_V3_NONCE_LEN) {
      throw Error(ErrorKind::InvalidValue, "The nonce must be 24 bytes long");
    }
    // Without this check the subtraction below would wrap around to a huge size. A ciphertext of
    // exactly 16 bytes passes and stands for an empty text.
    if (ciphertext.size() < TAG_LEN) {
      throw Error(ErrorKind::InvalidValue, "The ciphertext is shorter than its tag");
    }
    std::string plain(ciphertext.size() - TAG_LEN, '\0');
    unsigned long long plain_length = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plain_length, nullptr,
        reinterpret_cast<const unsigned char*>(ciphertext.data()), ciphertext.size(),
        reinterpret_cast<const unsigned char*>(associated_data.data()), associated_data.size(),
        reinterpret_cast<const unsigned char*>(nonce.data()), key.data());
    if (rc != 0) throw Error(ErrorKind::InvalidValue, "The authentication tag does not match");
    plain.resize(plain_length);
    return plain;
  } catch (const Error&) {
    // Each `Error` raised above, set-up failures included, reaches the caller as one InvalidValue
    // error with the exact cause nested inside it.
    std::throw_with_nested(Error(ErrorKind::InvalidValue, "Translation pack decrypt failed"));
  }
}

/// The whole content of a pack or catalogue file, read through the shared bounded reader: never
/// through a link, without waiting on a FIFO, a regular file of at most MAX_PACK_FILE_BYTES.
std::string read_bytes(const fs::path& path) {
  ReadError error;
  auto data = read_bounded_file(path, MAX_PACK_FILE_BYTES, error);
  if (!data) throw Error(ErrorKind::Io, error.message);
  return std::move(*data);
}

// The last step shared by the three pack versions. Callers run it only after the signature has
// been verified, so zlib and the JSON parser see only signed content.
Record finish(std::string_view compressed) { return parse_catalogue_text(inflate_zlib(compressed)); }

std::string decode_member(const Record& value) {
  if (!value.is_string()) throw Error(ErrorKind::Type, "A Base64 member must be text");
  return decode_base64(value.get<std::string>());
}

// An absent member gives a reference to one shared empty record, so the callers' `is_set` tests
// treat absent and empty alike. Otherwise the reference points into `envelope`, which must outlive
// it.
const Record& member(const Record& envelope, std::string_view name) {
  static const Record none;
  const Record* value = find_value(envelope, name);
  return value != nullptr ? *value : none;
}

/// The envelope's "version" as a whole number: numbers are cut toward zero, true is 1, a text
/// of decimal digits is read; anything else cannot be converted.
std::int64_t version_of(const Record& envelope) {
  const Record* value = find_value(envelope, "version");
  // An envelope without a version is read as version 1.
  if (value == nullptr) return 1;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  // Unsigned values are handled before the general integer test, because a value above the signed
  // maximum would turn negative in a plain cast. It is clamped instead and ends as an unsupported
  // version.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    // 2.9 becomes 2 and is loaded as v2; 0.5 becomes 0 and is refused by the caller.
    const double v = std::trunc(value->get<double>());
    if (!std::isfinite(v)) throw Error(ErrorKind::InvalidValue, "The pack version is not a finite number");
    // Anything outside the range is neither 1 nor 2 either way.
    if (std::fabs(v) > 1e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
  }
  if (value->is_string()) {
    const std::string text = trim_ascii(value->get<std::string>());
    // One leading sign is allowed, so "+2" reads as 2, while a lone "+" has no digits left and is
    // refused.
    std::size_t digits_from = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (text.size() > digits_from && text.find_first_not_of("0123456789", digits_from) == std::string::npos) {
      const std::string digits = text.substr(digits_from);
      // Leading zeros don't count towards the length: "0002" is 2. Up to 18 significant digits
      // always fit 64 bits, so `std::stoll` can't overflow here.
      const auto significant = digits.find_first_not_of('0');
      if (significant != std::string::npos && digits.size() - significant > 18) {
        return std::numeric_limits<std::int64_t>::max();
      }
      const std::int64_t v = significant == std::string::npos ? 0 : std::stoll(digits);
      return text[0] == '-' ? -v : v;
    }
    throw Error(ErrorKind::InvalidValue, "The pack version is not a whole number: '" + text + "'");
  }
  throw Error(ErrorKind::Type, "The pack version must be a number");
}

// A v1 pack is signed but not encrypted. The signature covers the decoded, still compressed
// payload.
Record load_v1(const Record& envelope) {
  const Record& payload_value = member(envelope, "payload");
  const Record& signature_value = member(envelope, "signature");
  if (!is_set(payload_value) || !is_set(signature_value)) fail("Invalid v1 translation pack structure");
  const std::string payload = decode_member(payload_value);
  const std::string signature = decode_member(signature_value);
  verify_signature(require_public_key(), payload, signature);
  return finish(payload);
}

/// "lang" and "algorithm" as the texts bound into the signature, trimmed; an absent member is
/// the empty text. Any other type is refused before anything prints it: the text form of a
/// deep list or record would be a large, recursive rendering of whatever the file holds.
std::string bound_text(const Record& envelope, std::string_view name) {
  const Record* value = find_value(envelope, name);
  if (value == nullptr) return {};
  if (!value->is_string()) fail("Invalid v2 translation pack structure");
  return trim_ascii(value->get<std::string>());
}

Record load_v2(const Record& envelope) {
  const Record& nonce_value = member(envelope, "nonce");
  const Record& ciphertext_value = member(envelope, "ciphertext");
  const Record& signature_value = member(envelope, "signature");
  const std::string lang = bound_text(envelope, "lang");
  const std::string algorithm = bound_text(envelope, "algorithm");
  // "algorithm" may be empty, unlike "lang": it doesn't select a cipher, it only enters the
  // authenticated text.
  if (!is_set(nonce_value) || !is_set(ciphertext_value) || !is_set(signature_value) || lang.empty()) {
    fail("Invalid v2 translation pack structure");
  }
  const std::string nonce = decode_member(nonce_value);
  const std::string ciphertext = decode_member(ciphertext_value);
  const std::string signature = decode_member(signature_value);

  // With lang "de" and algorithm "x" this is the prefix followed by "de|x". Decryption uses the
  // same text as associated data, so changing either member breaks both checks.
  const std::string associated_data = std::string(PACK_V2_PREFIX) + lang + "|" + algorithm;
  // The nonce and the ciphertext go in as decoded bytes, not as their Base64 text; whatever signs
  // packs must join them the same way.
  const std::string signing_blob = associated_data + "|" + nonce + "|" + ciphertext;
  verify_signature(require_public_key(), signing_blob, signature);
  // The encryption key is asked for only after the signature holds, so a badly signed pack reports
  // its signature even when no encryption key is configured.
  const Key32 key = require_encryption_key();
  return finish(decrypt(ciphertext, associated_data, nonce, key));
}

}  // namespace

// Beyond the length check, OpenSSL must accept the bytes as an Ed25519 key; otherwise the key
// counts as not configured.
std::optional<Key32> get_public_key() {
  auto key = decode_key(key_text(PUBLIC_KEY_ENV, config::TRANSLATION_SIGNING_PUBLIC_KEY_B64()));
  if (key && !make_public_key(*key)) return std::nullopt;
  return key;
}

std::optional<Key32> get_encryption_key() {
  return decode_key(key_text(ENCRYPTION_KEY_ENV, config::TRANSLATION_ENCRYPTION_KEY_B64()));
}

Record load_signed_pack_locale(const fs::path& path) { return load_pack_data(read_bytes(path)); }

// The magic bytes are tested first because a v3 pack is binary and would fail as JSON. Everything
// else must be a JSON object whose version selects the loader.
Record load_pack_data(std::string_view data) {
  if (data.starts_with(PACK_MAGIC_V3)) return load_v3_binary_pack_locale(data);
  const Record envelope = parse_catalogue_text(data);
  if (!envelope.is_object())
    throw Error(ErrorKind::Type, "The translation pack envelope is not a JSON object");
  const std::int64_t version = version_of(envelope);
  if (version == 1) return load_v1(envelope);
  if (version != 2) fail("Unsupported translation pack version");
  return load_v2(envelope);
}

// The layout is magic, nonce, signature, ciphertext. The length check guarantees one ciphertext
// byte, which keeps the slices in range; `decrypt` enforces the tag's minimum.
Record load_v3_binary_pack_locale(std::string_view data) {
  const std::size_t header = PACK_MAGIC_V3.size() + PACK_V3_NONCE_LEN + PACK_V3_SIG_LEN;
  if (data.size() < header + 1) fail("Invalid v3 translation pack length");
  const std::string_view nonce = data.substr(PACK_MAGIC_V3.size(), PACK_V3_NONCE_LEN);
  const std::string_view signature = data.substr(PACK_MAGIC_V3.size() + PACK_V3_NONCE_LEN, PACK_V3_SIG_LEN);
  const std::string_view ciphertext = data.substr(header);

  // The signature lies between the nonce and the ciphertext in the file but is left out of the
  // signed bytes. No separators are needed, since magic and nonce have fixed lengths.
  std::string signing_blob(PACK_MAGIC_V3);
  signing_blob.append(nonce).append(ciphertext);
  verify_signature(require_public_key(), signing_blob, signature);
  const Key32 key = require_encryption_key();
  return finish(decrypt(ciphertext, PACK_MAGIC_V3, nonce, key));
}

// Reads a plain JSON catalogue: no signature is checked and nothing is decrypted.
Record load_json_locale(const fs::path& path) { return parse_catalogue_text(read_bytes(path)); }

// ASCII characters outside the alphabet, such as line breaks, are skipped, so wrapped text
// decodes. The URL-safe "-" and "_" are skipped too, not translated.
std::string decode_base64(std::string_view text) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string data;
  std::size_t padding = 0;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      throw Error(ErrorKind::InvalidValue, "Base64 text may hold only ASCII characters");
    }
    if (c == '=') {
      ++padding;
    } else if (alphabet.find(c) != std::string_view::npos) {
      if (padding > 0) throw Error(ErrorKind::InvalidValue, "Base64 data continues after its padding");
      data += c;
    }
  }
  // "TWE=" has 3 data characters, needs one "=" and gives 2 bytes. One leftover character carries
  // only 6 bits, less than a byte, so no padding can complete it.
  const std::size_t rest = data.size() % 4;
  const std::size_t expected_padding = rest == 0 ? 0 : 4 - rest;
  if (rest == 1 || padding != expected_padding)
    throw Error(ErrorKind::InvalidValue, "Incorrect Base64 padding");

  std::string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : data) {
    // For "TQ==", T is 19 and Q is 16, making 12 bits: the top 8 give 0x4D ("M") and the last 4
    // are dropped. Older bits shifted out of the unsigned buffer were already written.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

void check_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const utf8::Decoded step = utf8::decode_at(bytes, i);
    if (!step.valid) throw Error(ErrorKind::Parse, "Invalid UTF-8 sequence at position " + std::to_string(i));
    i += step.length;
  }
}

// The encoding is checked before parsing, so bad bytes are reported with their byte offset.
Record parse_catalogue_text(std::string_view bytes) {
  check_utf8(bytes);
  // The JSON reader would skip a byte-order mark silently; a catalogue must not carry one.
  if (bytes.starts_with("\xEF\xBB\xBF")) throw Error(ErrorKind::Parse, "Unexpected UTF-8 byte-order mark");
  // Not only syntax errors: a number too large for a double (1E999) and text nested too
  // deeply are refused as well.
  return parse_json_document<Record>(bytes);
}

std::string inflate_zlib(std::string_view compressed) { return inflate_zlib(compressed, MAX_INFLATED_BYTES); }

std::string inflate_zlib(std::string_view compressed, std::size_t max_inflated_bytes) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw Error(ErrorKind::Runtime, "zlib could not be initialised");
  // Created right after the successful init, so zlib's state is released on the return and on each
  // throw below.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
  // zlib counts input in a `uInt`; a larger size would be cut by the cast below and only part of
  // the data read.
  if (compressed.size() > std::numeric_limits<uInt>::max()) {
    throw Error(ErrorKind::InvalidValue, "The compressed payload is too large");
  }
  // zlib's input pointer isn't const by default, but `inflate` doesn't write through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char chunk[64 * 1024];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    // Checked after each chunk, so the output passes the limit by at most 64 KiB before the error.
    // A result of exactly the limit is accepted.
    if (out.size() > max_inflated_bytes) {
      throw Error(ErrorKind::InvalidValue,
                  "The zlib stream inflates to more than " + std::to_string(max_inflated_bytes) + " bytes");
    }
    // Only the stream's own end mark, reached after its checksum matched, counts as success. Input
    // bytes after it are ignored.
    if (rc == Z_STREAM_END) return out;
    if (rc == Z_OK) continue;
    // No progress with no input left means the end mark never came; empty input ends here as well.
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) {
      throw Error(ErrorKind::InvalidValue, "Incomplete or truncated zlib stream");
    }
    throw Error(ErrorKind::InvalidValue,
                std::string("Invalid zlib stream: ") +
                    (stream.msg != nullptr ? stream.msg : "error " + std::to_string(rc)));
  }
}

}  // namespace vt::language_pack
