// SPDX-License-Identifier: MIT
// Sealing the OAuth token JSON so that only this user on this machine can open it.
//
// Two layers: an envelope of our own (magic "QRTK1", a 16-byte random nonce, an HMAC-SHA256 of
// the text under a key made from the machine entropy and the nonce, then the text), sealed by
// the platform's data protection with that same entropy and the description "VellumtideToken".
// Opening also accepts the older entropy, so tokens sealed by an earlier release still open.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/data_protection.h"

namespace vt::security {

/// Every refusal of sealing or opening a token; the message is one of the fixed texts below.
class TokenCryptoError : public Error {
 public:
  explicit TokenCryptoError(const std::string& message) : Error(ErrorKind::InvalidValue, message) {}
};

inline constexpr std::string_view TOKEN_MAGIC = "QRTK1";
inline constexpr std::size_t TOKEN_NONCE_SIZE = 16;
inline constexpr std::size_t TOKEN_MAC_SIZE = 32;
inline constexpr std::size_t TOKEN_ENVELOPE_MIN_SIZE = 5 + TOKEN_NONCE_SIZE + TOKEN_MAC_SIZE;
inline constexpr std::string_view TOKEN_SEAL_DESCRIPTION = "VellumtideToken";

/// The machine data the two entropies are built from.
struct MachineFacts {
  std::string machine_guid;
  std::string computer_name;
  std::string architecture;
  std::string node_id;
};

/// The facts of this machine, read now.
[[nodiscard]] MachineFacts current_machine_facts();

/// SHA-256 of "label|guid|architecture": the entropy every new seal uses.
[[nodiscard]] std::string machine_entropy(const MachineFacts& facts);
/// SHA-256 of "label|guid|computer name|architecture|node id": an earlier release's entropy.
[[nodiscard]] std::string legacy_machine_entropy(const MachineFacts& facts);

/// The envelope of `payload` under `entropy` with the given nonce (16 bytes). Tests build
/// tokens of the earlier entropy and tampered tokens with it.
[[nodiscard]] std::string build_token_envelope(std::string_view payload, std::string_view entropy,
                                               std::string_view nonce);

class TokenSealer {
 public:
  using FactsSource = std::function<MachineFacts()>;

  /// This user's data protection and this machine's facts.
  TokenSealer();
  TokenSealer(platform::DataProtection protection, FactsSource facts);

  /// Seals the token JSON text (not parsed here). Throws TokenCryptoError
  /// ("CryptProtectData failed: ..." when the seal cannot be made).
  [[nodiscard]] std::string encrypt_token_payload(std::string_view token_json_text) const;
  /// Opens a sealed token and returns its JSON text. Throws TokenCryptoError with the text of
  /// the first check that fails.
  [[nodiscard]] std::string decrypt_token_payload(std::string_view encrypted_blob) const;

  [[nodiscard]] const platform::DataProtection& protection() const { return protection_; }
  [[nodiscard]] MachineFacts facts() const { return facts_(); }

 private:
  platform::DataProtection protection_;
  FactsSource facts_;
};

/// The same with a sealer made for the call (this user's key, this machine's facts).
[[nodiscard]] std::string encrypt_token_payload(std::string_view token_json_text);
[[nodiscard]] std::string decrypt_token_payload(std::string_view encrypted_blob);

}  // namespace vt::security
