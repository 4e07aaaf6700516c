// SPDX-License-Identifier: MIT
// Our stand-in for the Windows data-protection calls (seal and unseal bytes for this user).
//
// A random 32-byte key of the user's own lives in a file only the user can read (0600, in the
// program's configuration folder, made once on the first seal). The key is read only from a
// regular file of this user, opened without following a link or blocking, in a folder of this
// user that nobody else can write into; a key of another user is never used. Bytes are sealed with
// XChaCha20-Poly1305 under that key; the caller's entropy and the description are bound in as
// associated data, so a seal opens only with the same key and the same entropy. Another user,
// another machine or a changed byte cannot open it. The key never leaves this file's code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace vt::platform {

/// A seal could not be made (the key file could not be read or created).
class DataProtectionError : public Error {
 public:
  explicit DataProtectionError(const std::string& message) : Error(ErrorKind::Io, message) {}
};

class DataProtection {
 public:
  /// Uses the key file in the program's configuration folder (`default_key_file()`, read now).
  DataProtection();
  explicit DataProtection(std::filesystem::path key_file);

  /// "data_protection.key" in the folder of the settings store (VELLUMTIDE_CONFIG_DIR,
  /// $XDG_CONFIG_HOME/Vellumtide or ~/.config/Vellumtide).
  [[nodiscard]] static std::filesystem::path default_key_file();
  [[nodiscard]] const std::filesystem::path& key_file() const { return key_file_; }

  /// Seals `data`. Creates the key file when there is none, and replaces one that is damaged
  /// (it could open nothing). Throws DataProtectionError naming the system error otherwise.
  [[nodiscard]] std::string protect(std::string_view data, std::string_view entropy,
                                    std::string_view description) const;
  /// Opens a seal made by `protect` with the same key and entropy; nullopt when it cannot be
  /// opened here (no key, another key, other entropy, a changed or cut seal). Never creates a key.
  [[nodiscard]] std::optional<std::string> unprotect(std::string_view sealed, std::string_view entropy) const;

 private:
  std::filesystem::path key_file_;
};

}  // namespace vt::platform
