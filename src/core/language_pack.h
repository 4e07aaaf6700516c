// SPDX-License-Identifier: MIT
// Reading language packs: the binary v3 pack ("QRLNG3", nonce, Ed25519 signature,
// XChaCha20-Poly1305 ciphertext of a zlib stream), the JSON envelopes v1 (signed) and v2
// (signed and encrypted, bound to its language and algorithm), and plain JSON catalogues.
//
// Every failure is thrown (vt::Error); the loaders never return an empty catalogue in place of
// an error. Checks run in a fixed order, so a pack with several faults reports the first one.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vt::language_pack {

inline constexpr std::string_view PACK_MAGIC_V3 = "QRLNG3";
inline constexpr std::size_t PACK_V3_NONCE_LEN = 24;
inline constexpr std::size_t PACK_V3_SIG_LEN = 64;
/// Opening of the v2 signing blob and associated data.
inline constexpr std::string_view PACK_V2_PREFIX = "QRLNG2|";

/// The largest pack or catalogue file read, and the most its zlib stream may inflate to.
inline constexpr std::size_t MAX_PACK_FILE_BYTES = std::size_t{16} << 20;
inline constexpr std::size_t MAX_INFLATED_BYTES = std::size_t{32} << 20;

inline constexpr const char* PUBLIC_KEY_ENV = "VELLUMTIDE_TRANSLATION_PUBLIC_KEY_B64";
inline constexpr const char* ENCRYPTION_KEY_ENV = "VELLUMTIDE_TRANSLATION_ENCRYPTION_KEY_B64";

using Key32 = std::array<unsigned char, 32>;

/// The pack-signing public key: the environment variable when it is not blank (even when it
/// is unusable), else the configured key; nullopt when there is no usable 32-byte key.
[[nodiscard]] std::optional<Key32> get_public_key();
/// The pack decryption key, by the same rules.
[[nodiscard]] std::optional<Key32> get_encryption_key();

/// Reads a `.lng` file in any of its three forms and returns the parsed catalogue.
[[nodiscard]] Record load_signed_pack_locale(const std::filesystem::path& path);
/// The same for the whole content of such a file.
[[nodiscard]] Record load_pack_data(std::string_view data);
/// Reads the whole content of a file that begins with the v3 magic.
[[nodiscard]] Record load_v3_binary_pack_locale(std::string_view data);
/// Reads a plain JSON catalogue (strict UTF-8, no byte-order mark).
[[nodiscard]] Record load_json_locale(const std::filesystem::path& path);

/// Lenient Base64 (standard alphabet): characters outside the alphabet are dropped, then the
/// data must end in a complete, correctly padded group. Non-ASCII text fails.
[[nodiscard]] std::string decode_base64(std::string_view text);
/// Throws unless `bytes` is valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
void check_utf8(std::string_view bytes);
/// Strict UTF-8, no byte-order mark, then JSON.
[[nodiscard]] Record parse_catalogue_text(std::string_view bytes);
/// Inflates one whole zlib stream; a stream that inflates to more than MAX_INFLATED_BYTES
/// fails.
[[nodiscard]] std::string inflate_zlib(std::string_view compressed);
/// The same with a cap of the caller's own, for data whose size the caller knows.
[[nodiscard]] std::string inflate_zlib(std::string_view compressed, std::size_t max_inflated_bytes);

}  // namespace vt::language_pack
