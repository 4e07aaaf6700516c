// SPDX-License-Identifier: MIT
#include "security/token_crypto.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "platform/machine_identity.h"

namespace vt::security {
namespace {

/// The fixed word mixed into both entropies; tokens sealed under another label do not open.
constexpr std::string_view ENTROPY_LABEL = "Vellumtide";
constexpr std::string_view UNOPENABLE = "Encrypted token cannot be decrypted on this machine.";

// sodium_init returns 1 when the library is already running, so repeated calls do no harm and only
// a negative result is a failure.
void ensure_sodium() {
  if (sodium_init() < 0) throw Error("the cryptography library cannot start");
}

// Returns the 32 raw digest bytes, not hex; they may include NULs, so the result must be handled
// by its size.
std::string sha256(std::string_view data) {
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return digest;
}

/// The fields joined by "|"; bytes that are not valid UTF-8 are dropped, as an encoder that
/// drops what it cannot encode would.
std::string entropy_of(std::initializer_list<std::string_view> fields) {
  std::string text;
  bool first = true;
  for (std::string_view field : fields) {
    // The separator depends on position, not content, so an empty field still counts: "a", "", "b"
    // gives "a||b", which hashes differently from "a|b".
    if (!first) text.push_back('|');
    first = false;
    for (std::size_t pos = 0; pos < field.size();) {
      const utf8::Decoded step = utf8::decode_at(field, pos);
      if (step.valid) text.append(field.substr(pos, step.length));
      pos += step.length;
    }
  }
  return sha256(text);
}

// Uses the multi-part calls because they take a key of any length. The result is 32 raw bytes.
std::string hmac_sha256(std::string_view key, std::string_view message) {
  std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  // The state is derived from the key, so it is wiped before its stack space is reused;
  // sodium_memzero is not optimised away as a plain memset could be.
  sodium_memzero(&state, sizeof state);
  return mac;
}

// Hashes entropy followed by nonce, so each nonce gives its own MAC key. The nonce thereby affects
// the MAC although it is not part of the message.
std::string mac_key(std::string_view entropy, std::string_view nonce) {
  std::string material(entropy);
  material.append(nonce);
  return sha256(material);
}

}  // namespace

MachineFacts current_machine_facts() {
  return MachineFacts{platform::machine_guid(), platform::computer_name(), platform::processor_architecture(),
                      platform::hardware_node_id()};
}

// Leaves out the computer name and the node id, so a change in either does not alter this entropy.
// The label, the fields and their order must stay as they are, or tokens already sealed no longer
// open.
std::string machine_entropy(const MachineFacts& facts) {
  ensure_sodium();
  return entropy_of({ENTROPY_LABEL, facts.machine_guid, facts.architecture});
}

// Mixes in all four facts. Sealing never uses it; it is only the second candidate when a token is
// opened.
std::string legacy_machine_entropy(const MachineFacts& facts) {
  ensure_sodium();
  return entropy_of(
      {ENTROPY_LABEL, facts.machine_guid, facts.computer_name, facts.architecture, facts.node_id});
}

// The layout is magic, nonce, MAC, payload, without length fields. The nonce must be
// TOKEN_NONCE_SIZE bytes long, because decrypt_token_payload cuts the parts at fixed offsets.
std::string build_token_envelope(std::string_view payload, std::string_view entropy, std::string_view nonce) {
  ensure_sodium();
  std::string envelope(TOKEN_MAGIC);
  envelope.append(nonce);
  envelope.append(hmac_sha256(mac_key(entropy, nonce), payload));
  envelope.append(payload);
  return envelope;
}

// Passes the function itself, not its result, so the machine facts are read again for each token
// sealed or opened.
TokenSealer::TokenSealer() : TokenSealer(platform::DataProtection(), current_machine_facts) {}

TokenSealer::TokenSealer(platform::DataProtection protection, FactsSource facts)
    : protection_(std::move(protection)), facts_(std::move(facts)) {}

std::string TokenSealer::encrypt_token_payload(std::string_view token_json_text) const {
  ensure_sodium();
  // The same entropy serves twice: in the MAC key inside the envelope and as the extra entropy of
  // the platform's protection around it.
  const std::string entropy = machine_entropy(facts_());
  std::string nonce(TOKEN_NONCE_SIZE, '\0');
  // A fresh random nonce for each call makes the envelopes differ even for the same text.
  randombytes_buf(nonce.data(), nonce.size());
  const std::string envelope = build_token_envelope(token_json_text, entropy, nonce);
  try {
    return protection_.protect(envelope, entropy, TOKEN_SEAL_DESCRIPTION);
  } catch (const platform::DataProtectionError& error) {
    throw TokenCryptoError(std::string("CryptProtectData failed: ") + error.what());
  }
}

std::string TokenSealer::decrypt_token_payload(std::string_view encrypted_blob) const {
  if (encrypted_blob.empty()) throw TokenCryptoError("Encrypted token payload is empty.");
  const MachineFacts facts = facts_();
  // The entropy now used for sealing comes first, the legacy one second; the first that opens the
  // blob wins.
  const std::array<std::string, 2> candidates = {machine_entropy(facts), legacy_machine_entropy(facts)};
  std::vector<std::string> failures;
  std::optional<std::string> envelope;
  // Remembers which candidate opened the blob, since the MAC must be checked with that same
  // entropy. It points into `candidates`, which has to outlive it.
  const std::string* entropy = nullptr;
  for (const std::string& candidate : candidates) {
    envelope = protection_.unprotect(encrypted_blob, candidate);
    if (envelope) {
      entropy = &candidate;
      break;
    }
    failures.emplace_back(UNOPENABLE);
  }
  if (!envelope) {
    std::string text;
    for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
    throw TokenCryptoError(text);
  }
  // This comes before any slicing, so the fixed offsets below stay within the envelope. An
  // envelope of exactly the minimum size has an empty payload.
  if (envelope->size() < TOKEN_ENVELOPE_MIN_SIZE)
    throw TokenCryptoError("Encrypted token payload is invalid.");
  if (std::string_view(*envelope).substr(0, TOKEN_MAGIC.size()) != TOKEN_MAGIC) {
    throw TokenCryptoError("Token signature is invalid.");
  }
  // The views below point into `envelope`, which must stay unchanged until the payload is copied
  // out.
  const std::string_view view(*envelope);
  const std::string_view nonce = view.substr(TOKEN_MAGIC.size(), TOKEN_NONCE_SIZE);
  const std::string_view expected = view.substr(TOKEN_MAGIC.size() + TOKEN_NONCE_SIZE, TOKEN_MAC_SIZE);
  const std::string_view payload = view.substr(TOKEN_ENVELOPE_MIN_SIZE);
  const std::string actual = hmac_sha256(mac_key(*entropy, nonce), payload);
  // sodium_memcmp takes the same time wherever the bytes differ, so its duration does not tell how
  // much of the MAC matched.
  if (sodium_memcmp(expected.data(), actual.data(), TOKEN_MAC_SIZE) != 0) {
    throw TokenCryptoError("Encrypted token integrity check failed.");
  }
  // Runs only once the MAC has matched, so this error means that the sealed text itself was not
  // UTF-8.
  if (!utf8::is_valid(payload)) throw TokenCryptoError("Encrypted token payload could not be decoded.");
  return std::string(payload);
}

std::string encrypt_token_payload(std::string_view token_json_text) {
  return TokenSealer().encrypt_token_payload(token_json_text);
}

std::string decrypt_token_payload(std::string_view encrypted_blob) {
  return TokenSealer().decrypt_token_payload(encrypted_blob);
}

}  // namespace vt::security
