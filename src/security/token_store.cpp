// SPDX-License-Identifier: MIT
#include "security/token_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/bounded_file.h"
#include "core/config.h"
#include "utils/error_logger.h"

namespace fs = std::filesystem;

namespace vt::security {
namespace {

constexpr mode_t TOKEN_FILE_MODE = 0600;

/// Token files are small; anything larger is not one of ours and is not read whole.
constexpr std::size_t TOKEN_FILE_MAX_BYTES = 1048576;

std::string read_whole_file(const std::string& path) {
  std::string error;
  std::optional<std::string> bytes = read_bounded_file(path, TOKEN_FILE_MAX_BYTES, &error);
  if (!bytes) throw Error(ErrorKind::Io, "cannot read " + error);
  return std::move(*bytes);
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

EncryptedCredentialStore::EncryptedCredentialStore(std::string token_file, std::string legacy_token_file,
                                                   std::vector<std::string> scopes, Options options)
    : token_file_(std::move(token_file)),
      backup_file_(token_file_ + ".bak"),
      legacy_token_file_(std::move(legacy_token_file)),
      scopes_(std::move(scopes)),
      options_(std::move(options)) {
  if (!options_.sealer) options_.sealer = std::make_shared<TokenSealer>();
  if (options_.token_uri.empty()) options_.token_uri = config::OAUTH_TOKEN_URL();
}

std::vector<std::string> EncryptedCredentialStore::token_paths() const {
  return {token_file_, backup_file_, legacy_token_file_};
}

bool EncryptedCredentialStore::save(const std::shared_ptr<const OAuthCredentials>& credentials) {
  if (!credentials) return false;
  std::lock_guard lock(lock_);
  const std::string sealed = options_.sealer->encrypt_token_payload(credentials->to_json());
  const fs::path folder = fs::path(token_file_).parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  if (file_exists(token_file_)) update_backup();
  // The temporary file gets a random name and is made new, like every private file: nothing
  // planted under a name known beforehand is written through or renamed into place. A failed
  // write removes it.
  platform::write_file_atomically(token_file_, sealed, TOKEN_FILE_MODE, options_.fault_hook);
  return true;
}

void EncryptedCredentialStore::update_backup() {
  // Only a token file that loads may replace the backup: copying a damaged one would leave
  // no good copy after the next failed write.
  if (!load_from(token_file_, LoadLog::No)) {
    ErrorLogger::warning("Token file cannot be loaded; the backup is kept as it is: " + token_file_);
    return;
  }
  try {
    const std::string bytes = read_whole_file(token_file_);
    struct stat info {};
    const bool have_times = ::stat(token_file_.c_str(), &info) == 0;
    platform::write_file_atomically(backup_file_, bytes, TOKEN_FILE_MODE);
    if (have_times) {
      const timespec times[2] = {info.st_atim, info.st_mtim};
      (void)::utimensat(AT_FDCWD, backup_file_.c_str(), times, 0);
    }
  } catch (...) {
    ErrorLogger::exception("Failed to update token backup");
  }
}

std::pair<std::shared_ptr<OAuthCredentials>, std::optional<std::string>>
EncryptedCredentialStore::load_encrypted() {
  std::lock_guard lock(lock_);
  for (const std::string& path : {token_file_, backup_file_}) {
    if (!file_exists(path)) continue;
    if (auto credentials = load_encrypted_from_path(path)) return {credentials, path};
  }
  return {nullptr, std::nullopt};
}

std::shared_ptr<OAuthCredentials> EncryptedCredentialStore::load_encrypted_from_path(
    const std::string& path) const {
  return load_from(path, LoadLog::Yes);
}

std::shared_ptr<OAuthCredentials> EncryptedCredentialStore::load_from(const std::string& path,
                                                                      LoadLog log) const {
  try {
    const std::string text = options_.sealer->decrypt_token_payload(read_whole_file(path));
    // Parsed without the parser's own error text, which could quote bytes of the token.
    const std::optional<Record> info = parse_record(text);
    if (!info) throw Error(ErrorKind::Parse, "the token JSON is malformed");
    return OAuthCredentials::from_json(*info, scopes_, options_.token_uri);
  } catch (const TokenCryptoError&) {
    if (log == LoadLog::Yes) ErrorLogger::exception("Encrypted token decryption failed: " + path);
  } catch (...) {
    if (log == LoadLog::Yes) ErrorLogger::exception("Failed to load encrypted credentials: " + path);
  }
  return nullptr;
}

std::shared_ptr<OAuthCredentials> EncryptedCredentialStore::load_legacy() const {
  std::error_code ec;
  const auto status = fs::status(legacy_token_file_, ec);
  if (ec || !fs::exists(status)) return nullptr;
  try {
    const auto size = fs::file_size(legacy_token_file_);
    if (size > static_cast<std::uintmax_t>(LEGACY_TOKEN_MAX_BYTES)) {
      throw Error(ErrorKind::Parse, "Legacy credential file is too large");
    }
    throw Error(ErrorKind::Parse, "Legacy credential file format is not supported");
  } catch (...) {
    ErrorLogger::exception("Failed to load legacy token file");
  }
  return nullptr;
}

void EncryptedCredentialStore::remove_legacy() const {
  std::error_code ec;
  fs::remove(legacy_token_file_, ec);
}

bool EncryptedCredentialStore::remove_all() {
  bool removed = false;
  remove_failed_ = false;
  std::lock_guard lock(lock_);
  for (const std::string& path : token_paths()) {
    if (!file_exists(path)) continue;
    if (::unlink(path.c_str()) == 0) {
      removed = true;
    } else {
      remove_failed_ = true;
    }
  }
  return removed;
}

}  // namespace vt::security
