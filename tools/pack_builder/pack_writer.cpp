// SPDX-License-Identifier: MIT
#include "pack_writer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>
#include <zlib.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vt::pack_builder {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Marked noreturn so that callers can use it as the last step of a failed check; every error
// raised through it is a std::runtime_error.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Copies nothing: the pointer is valid only while the viewed text lives. A view need not end in a
// NUL, so callers pass the size alongside.
const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  // Text that is empty or all blanks ends here; substr would throw if given npos as its start.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Counts raw bytes, so a key written as 64 hex digits is refused.
void require_key(std::string_view key) {
  if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
    fail("the encryption key must be 32 bytes long");
}

}  // namespace

SigningKey SigningKey::generate() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
  // Freed before the result is tested, so the failure path does not leak it; a null context is
  // accepted here.
  EVP_PKEY_CTX_free(ctx);
  if (!ok) fail("cannot generate an Ed25519 key");
  // Copies of a SigningKey share this one OpenSSL key, which is freed with the last of them.
  return SigningKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

SigningKey SigningKey::from_pem_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail("cannot open the signing key " + path);
  // With no callback and no passphrase given, OpenSSL's default handling asks for one on the
  // terminal if the PEM is encrypted.
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (key == nullptr) fail("cannot read a PEM private key from " + path);
  // Takes ownership before the type check, so a key of another type is freed when fail throws.
  std::shared_ptr<EVP_PKEY> owned(key, EVP_PKEY_free);
  if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) fail("the signing key in " + path + " is not an Ed25519 key");
  return SigningKey(std::move(owned));
}

std::string SigningKey::public_key() const {
  std::string raw(32, '\0');
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != 32) {
    fail("cannot read the public key");
  }
  return raw;
}

std::string SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  // The digest argument stays null because Ed25519 does its own hashing, and the whole message
  // goes in with one call because OpenSSL offers no piecewise update for it.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     bytes_of(message), message.size()) != 1 ||
      length != 64) {
    fail("cannot sign");
  }
  return signature;
}

std::string random_bytes(std::size_t count) {
  // sodium_init returns 1 when it has already run, so only a negative result is an error and
  // repeated calls are harmless.
  if (sodium_init() < 0) fail("libsodium could not be initialised");
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

std::string encode_base64(std::string_view bytes) {
  // Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock also writes a NUL, hence
  // the extra byte. A 64-byte signature needs 4 * 22 + 1 = 89 bytes, and the resize below leaves
  // 88.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(bytes),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string decode_base64(std::string_view text) {
  const std::string data = trim(text);
  if (data.size() % 4 != 0) fail("invalid Base64 text");
  std::string out(data.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(data),
                                static_cast<int>(data.size()));
  if (n < 0) fail("invalid Base64 text");
  // EVP_DecodeBlock counts padding as zero bytes. "QQ==" gives n = 3 with two padding signs, so
  // one byte is kept.
  std::size_t padding = 0;
  for (auto it = data.rbegin(); it != data.rend() && *it == '='; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

std::string compress_zlib(std::string_view bytes) {
  // compressBound gives the worst-case size. compress2 reads length as the room available and
  // overwrites it with the size used, which the final resize relies on.
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, bytes_of(bytes),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    fail("zlib compression failed");
  }
  out.resize(length);
  return out;
}

// The associated data is authenticated but not stored in the result, so a reader must rebuild it
// byte for byte to decrypt. A nonce must not be used twice with one key; the builders draw a new
// one for each pack.
std::string encrypt(std::string_view plain, std::string_view associated_data, std::string_view nonce,
                    std::string_view key) {
  if (sodium_init() < 0) fail("libsodium could not be initialised");
  require_key(key);
  if (nonce.size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES) fail("the nonce must be 24 bytes long");
  // Leaves room for the tag: 100 bytes of plain text become 116.
  std::string out(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data()), &length,
                                             bytes_of(plain), plain.size(), bytes_of(associated_data),
                                             associated_data.size(), nullptr, bytes_of(nonce), bytes_of(key));
  out.resize(length);
  return out;
}

// For "de" and the default algorithm this gives "QRLNG2|de|xchacha20poly1305-ietf". Changing a
// single character makes both decryption and signature checking fail.
std::string v2_associated_data(std::string_view lang, std::string_view algorithm) {
  return std::string(V2_PREFIX) + std::string(lang) + "|" + std::string(algorithm);
}

// Takes the nonce and ciphertext as raw bytes, not in the Base64 form the envelope carries.
std::string v2_signing_blob(std::string_view lang, std::string_view algorithm, std::string_view nonce,
                            std::string_view ciphertext) {
  return v2_associated_data(lang, algorithm) + "|" + std::string(nonce) + "|" + std::string(ciphertext);
}

std::string normalized_catalogue(std::string_view json_text) {
  // Tested by hand because the JSON parser silently skips a leading byte-order mark.
  if (json_text.starts_with("\xEF\xBB\xBF")) fail("the catalogue begins with a byte-order mark");
  OrderedJson catalogue;
  // The library's exceptions do not derive from std::runtime_error, so parse errors are rethrown
  // through fail.
  try {
    catalogue = OrderedJson::parse(json_text);
  } catch (const OrderedJson::exception& e) {
    fail(std::string("the catalogue is not valid JSON: ") + e.what());
  }
  if (!catalogue.is_object()) fail("the catalogue is not a JSON object");
  for (const auto& [key, value] : catalogue.items()) {
    if (!value.is_string()) fail("the value of \"" + key + "\" is not a text");
  }
  // The ordered JSON type keeps the keys in their input order, while white space between tokens is
  // dropped. An empty object passes and gives "{}".
  return catalogue.dump();
}

// The catalogue is packed as given; checking it is left to normalized_catalogue.
std::string build_v3(std::string_view catalogue, const SigningKey& signing, std::string_view key) {
  const std::string nonce = random_bytes(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  // Compression comes first because encrypted bytes no longer compress.
  const std::string ciphertext = encrypt(compress_zlib(catalogue), MAGIC_V3, nonce, key);
  const std::string signature = signing.sign(std::string(MAGIC_V3) + nonce + ciphertext);
  // The signature sits between parts that were signed as one run. The nonce starts at offset 6,
  // the signature at 30 and the ciphertext at 94, so a reader must cut the signature out before
  // verifying.
  return std::string(MAGIC_V3) + nonce + signature + ciphertext;
}

std::string build_v2(std::string_view catalogue, std::string_view lang, std::string_view algorithm,
                     const SigningKey& signing, std::string_view key) {
  // The trimmed copies go into the associated data, the signed blob and the envelope alike; mixing
  // in the untrimmed text would make the pack unreadable.
  const std::string lang_text = trim(lang);
  // This text is only a label bound into the pack; it does not select the cipher.
  const std::string algorithm_text = trim(algorithm);
  if (lang_text.empty()) fail("a v2 pack needs its language code");
  const std::string nonce = random_bytes(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  const std::string ciphertext =
      encrypt(compress_zlib(catalogue), v2_associated_data(lang_text, algorithm_text), nonce, key);
  const std::string signature = signing.sign(v2_signing_blob(lang_text, algorithm_text, nonce, ciphertext));
  OrderedJson envelope = {{"version", 2},
                          {"lang", lang_text},
                          {"algorithm", algorithm_text},
                          {"nonce", encode_base64(nonce)},
                          {"ciphertext", encode_base64(ciphertext)},
                          {"signature", encode_base64(signature)}};
  return envelope.dump(2) + "\n";
}

std::string build_v1(std::string_view catalogue, const SigningKey& signing) {
  const std::string payload = compress_zlib(catalogue);
  OrderedJson envelope = {{"version", 1},
                          {"payload", encode_base64(payload)},
                          {"signature", encode_base64(signing.sign(payload))}};
  return envelope.dump(2) + "\n";
}

}  // namespace vt::pack_builder
