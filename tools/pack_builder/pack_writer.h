// SPDX-License-Identifier: MIT
// Writing language packs in the three forms the program reads:
//   v3  "QRLNG3" | nonce(24) | Ed25519 signature(64) | XChaCha20-Poly1305 ciphertext+tag
//       signature over magic|nonce|ciphertext; associated data = the magic
//   v2  JSON {"version": 2, "lang", "algorithm", "nonce", "ciphertext", "signature"} (Base64)
//       associated data "QRLNG2|" lang "|" algorithm; signature over that, "|" nonce "|" ciphertext
//   v1  JSON {"version": 1, "payload", "signature"}: signed, not encrypted
// The payload of every form is one zlib stream of the catalogue's JSON text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace vt::pack_builder {

inline constexpr std::string_view MAGIC_V3 = "QRLNG3";
inline constexpr std::string_view V2_PREFIX = "QRLNG2|";
inline constexpr std::string_view DEFAULT_ALGORITHM = "xchacha20poly1305-ietf";

/// An Ed25519 private key.
class SigningKey {
 public:
  [[nodiscard]] static SigningKey generate();
  /// Reads a PEM private key (as `openssl genpkey -algorithm ED25519` writes it).
  [[nodiscard]] static SigningKey from_pem_file(const std::string& path);
  /// The raw 32-byte public key.
  [[nodiscard]] std::string public_key() const;
  /// A 64-byte pure Ed25519 signature over `message`.
  [[nodiscard]] std::string sign(std::string_view message) const;

 private:
  explicit SigningKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

[[nodiscard]] std::string random_bytes(std::size_t count);
[[nodiscard]] std::string encode_base64(std::string_view bytes);
/// Strict Base64 (padded, no other characters apart from surrounding white space).
[[nodiscard]] std::string decode_base64(std::string_view text);
[[nodiscard]] std::string compress_zlib(std::string_view bytes);
/// XChaCha20-Poly1305 (IETF), combined form: ciphertext followed by the 16-byte tag.
[[nodiscard]] std::string encrypt(std::string_view plain, std::string_view associated_data,
                                  std::string_view nonce, std::string_view key);
[[nodiscard]] std::string v2_associated_data(std::string_view lang, std::string_view algorithm);
[[nodiscard]] std::string v2_signing_blob(std::string_view lang, std::string_view algorithm,
                                          std::string_view nonce, std::string_view ciphertext);

/// Checks a catalogue text (a JSON object of texts, no byte-order mark) and returns it as
/// compact UTF-8 JSON. Throws std::runtime_error with the reason.
[[nodiscard]] std::string normalized_catalogue(std::string_view json_text);

[[nodiscard]] std::string build_v3(std::string_view catalogue, const SigningKey& signing,
                                   std::string_view key);
[[nodiscard]] std::string build_v2(std::string_view catalogue, std::string_view lang,
                                   std::string_view algorithm, const SigningKey& signing,
                                   std::string_view key);
[[nodiscard]] std::string build_v1(std::string_view catalogue, const SigningKey& signing);

}  // namespace vt::pack_builder
