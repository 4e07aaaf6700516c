// SPDX-License-Identifier: MIT
// Any content of the token file: as a sealed file (opened with a key of this run), as an
// envelope sealed with that key (so the envelope checks run on it), and as the token JSON inside.
// Opening fails with the crypto error or gives a token whose JSON reads back; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/data_protection.h"
#include "security/oauth_credentials.h"
#include "security/token_crypto.h"

namespace {

using namespace vt::security;

// The key's folder is a fresh one (mkdtemp), never a name another user could have made first:
// under the runner's scratch folder, which it removes after the run (libFuzzer's timed exit skips
// every clean-up of ours), or, run by hand, under the temporary folder.
std::filesystem::path key_folder() {
  const char* scratch = std::getenv("VT_FUZZ_SCRATCH_DIR");
  const std::filesystem::path base = scratch != nullptr && *scratch != '\0'
                                         ? std::filesystem::path(scratch)
                                         : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::string pattern = (base / "token-key-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

const TokenSealer& sealer() {
  static const TokenSealer instance = [] {
    return TokenSealer(vt::platform::DataProtection(key_folder() / "data_protection.key"), [] {
      return MachineFacts{"4f1c3a2be0d94c6f9a7e5b8d1c2e3f40", "HOST", "x86_64", "1"};
    });
  }();
  return instance;
}

void read_token_json(std::string_view text) {
  const std::optional<vt::Record> info = vt::parse_record(text);
  if (!info) return;
  try {
    const auto credentials =
        OAuthCredentials::from_json(*info, {"scope"}, "https://oauth2.googleapis.com/token");
    const std::optional<vt::Record> again = vt::parse_record(credentials->to_json());
    if (!again) std::abort();  // what the store writes, it reads
  } catch (const vt::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    read_token_json(sealer().decrypt_token_payload(bytes));
  } catch (const TokenCryptoError&) {
  }
  try {
    const std::string sealed =
        sealer().protection().protect(bytes, machine_entropy(sealer().facts()), TOKEN_SEAL_DESCRIPTION);
    read_token_json(sealer().decrypt_token_payload(sealed));
  } catch (const TokenCryptoError&) {
  }
  read_token_json(bytes);
  return 0;
}
