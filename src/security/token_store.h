// SPDX-License-Identifier: MIT
// The files in which the signed-in account's token lasts between runs: the sealed token file,
// its backup copy, the temporary file of a save, and the legacy file of an earlier release.
//
// A save seals the token JSON, copies the current token file to the backup (only when that
// file loads, so a damaged file never replaces a good backup) and replaces the token file
// atomically through a 0600 temporary file. Loads never throw for a missing or bad file: they
// log one line (naming the path, never a token) and give none.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "security/oauth_credentials.h"
#include "security/token_crypto.h"

namespace vt::security {

/// The largest legacy file that is looked at.
inline constexpr long long LEGACY_TOKEN_MAX_BYTES = 1048576;

class EncryptedCredentialStore {
 public:
  struct Options {
    std::shared_ptr<const TokenSealer> sealer;  ///< none: this user's key and machine
    std::string token_uri;                      ///< none: config::OAUTH_TOKEN_URL()
    platform::WriteFaultHook fault_hook;        ///< tests make the token write fail with it
  };

  /// Sets the paths; touches no file.
  EncryptedCredentialStore(std::string token_file, std::string legacy_token_file,
                           std::vector<std::string> scopes, Options options = {});

  [[nodiscard]] const std::string& token_file() const { return token_file_; }
  [[nodiscard]] const std::string& backup_file() const { return backup_file_; }
  [[nodiscard]] const std::string& legacy_token_file() const { return legacy_token_file_; }
  [[nodiscard]] const std::vector<std::string>& scopes() const { return scopes_; }
  /// The token file, the backup and the legacy file, in that order.
  [[nodiscard]] std::vector<std::string> token_paths() const;

  /// False when given no credentials (nothing touched); true when the new sealed token is in
  /// place. Throws every other failure except a failed backup copy, which is only logged.
  [[nodiscard]] bool save(const std::shared_ptr<const OAuthCredentials>& credentials);
  /// The credentials of the token file, else of the backup, with the path they came from.
  [[nodiscard]] std::pair<std::shared_ptr<OAuthCredentials>, std::optional<std::string>> load_encrypted();
  /// The credentials in one sealed file, or none (logged) when it cannot be read or opened.
  [[nodiscard]] std::shared_ptr<OAuthCredentials> load_encrypted_from_path(const std::string& path) const;
  /// The legacy file is an object-serialization stream that is never decoded here (decoding
  /// such streams runs code from the file): any legacy file ends in the log line
  /// "Failed to load legacy token file" and none. The file is never changed.
  [[nodiscard]] std::shared_ptr<OAuthCredentials> load_legacy() const;
  /// Deletes the legacy file; every failure is ignored.
  void remove_legacy() const;
  /// Deletes the three files; true when at least one went. `remove_failed` tells whether a
  /// deletion failed.
  [[nodiscard]] bool remove_all();
  [[nodiscard]] bool remove_failed() const { return remove_failed_.load(); }

 private:
  enum class LoadLog { Yes, No };
  [[nodiscard]] std::shared_ptr<OAuthCredentials> load_from(const std::string& path, LoadLog log) const;
  void update_backup();

  std::string token_file_;
  std::string backup_file_;
  std::string legacy_token_file_;
  std::vector<std::string> scopes_;
  Options options_;
  std::recursive_mutex lock_;
  std::atomic<bool> remove_failed_{false};
};

}  // namespace vt::security
