// SPDX-License-Identifier: MIT
#include "platform/data_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/write_all.h"
#include "platform/atomic_file.h"
#include "platform/private_folder.h"
#include "platform/registry_store.h"

namespace vt::platform {
namespace {

constexpr std::string_view MAGIC = "VTDP";
constexpr unsigned char VERSION = 1;
constexpr std::size_t KEY_SIZE = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t NONCE_SIZE = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TAG_SIZE = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t MAX_DESCRIPTION = 0xFFFF;

static_assert(KEY_SIZE == 32);

/// The key in memory, wiped when it goes.
struct Key {
  std::array<unsigned char, KEY_SIZE> bytes{};
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

void ensure_sodium() {
  if (sodium_init() < 0) throw DataProtectionError("the cryptography library cannot start");
}

std::string errno_text(int error) { return "[Errno " + std::to_string(error) + "] " + std::strerror(error); }

enum class KeyRead { Ok, Missing, Damaged, Failed };

/// The key's folder must be a real folder of this user that nobody else can write into:
/// whoever can write there can plant a key of their own, and every seal would be theirs to open.
bool key_folder_is_ours(const std::filesystem::path& folder, int& error) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    error = EPERM;
    return false;
  }
  return true;
}

KeyRead read_key(const std::filesystem::path& path, Key& key, int& error) {
  if (!key_folder_is_ours(path.parent_path(), error))
    return error == ENOENT ? KeyRead::Missing : KeyRead::Failed;
  // Never blocking (a FIFO planted at the path would hang the open) and never through a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    if (error == ELOOP) return KeyRead::Damaged;  // a link in our own folder: replaced, not followed
    return error == ENOENT ? KeyRead::Missing : KeyRead::Failed;
  }
  struct stat info {};
  KeyRead result = KeyRead::Ok;
  if (::fstat(fd, &info) != 0) {
    error = errno;
    result = KeyRead::Failed;
  } else if (S_ISREG(info.st_mode) && info.st_uid != ::geteuid()) {
    // Another user's key would make seals they can open: never used, never replaced here.
    error = EPERM;
    result = KeyRead::Failed;
  } else if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(KEY_SIZE)) {
    result = KeyRead::Damaged;
  } else {
    // A key that others could read is closed to them again; the seal is only as private as it.
    if ((info.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
    std::size_t got = 0;
    while (got < KEY_SIZE) {
      const ssize_t n = ::read(fd, key.bytes.data() + got, KEY_SIZE - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != KEY_SIZE) result = KeyRead::Damaged;
  }
  ::close(fd);
  return result;
}

/// Makes a new key file. Several processes may race here: the first link wins and the others
/// read its key, so they never seal under two keys. A damaged file is replaced outright.
void create_key(const std::filesystem::path& path, bool replace_damaged, Key& key) {
  const std::filesystem::path folder = path.parent_path();
  Key fresh;
  randombytes_buf(fresh.bytes.data(), fresh.bytes.size());
  std::string pattern = (folder / (temp_file_prefix(path) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw DataProtectionError("cannot create the key file: " + errno_text(errno));
  const std::string temp(name.data());
  const std::string_view bytes(reinterpret_cast<const char*>(fresh.bytes.data()), fresh.bytes.size());
  if (::fchmod(fd, 0600) != 0 || !write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw DataProtectionError("cannot write the key file: " + errno_text(error));
  }
  ::close(fd);
  const int rc = replace_damaged ? ::rename(temp.c_str(), path.c_str()) : ::link(temp.c_str(), path.c_str());
  const int error = errno;
  ::unlink(temp.c_str());
  if (rc != 0) {
    if (!replace_damaged && error == EEXIST) {
      int read_error = 0;
      if (read_key(path, key, read_error) == KeyRead::Ok) return;
    }
    throw DataProtectionError("cannot create the key file: " + errno_text(error));
  }
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  key.bytes = fresh.bytes;
}

std::string associated_data(std::string_view header, std::string_view entropy) {
  std::string ad(header);
  ad.append(entropy);
  return ad;
}

}  // namespace

DataProtection::DataProtection() : DataProtection(default_key_file()) {}

DataProtection::DataProtection(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

std::filesystem::path DataProtection::default_key_file() {
  return RegistryStore::default_folder() / "data_protection.key";
}

std::string DataProtection::protect(std::string_view data, std::string_view entropy,
                                    std::string_view description) const {
  ensure_sodium();
  if (description.size() > MAX_DESCRIPTION) throw DataProtectionError("the description is too long");
  try {
    // Made 0700 when missing; a folder of another user is refused, one of ours narrowed.
    ensure_private_folder(key_file_.parent_path());
  } catch (const std::filesystem::filesystem_error& e) {
    throw DataProtectionError("cannot use the key folder: " + std::string(e.what()));
  }
  Key key;
  int error = 0;
  switch (read_key(key_file_, key, error)) {
    case KeyRead::Ok:
      break;
    case KeyRead::Missing:
      create_key(key_file_, false, key);
      break;
    case KeyRead::Damaged:
      create_key(key_file_, true, key);
      break;
    case KeyRead::Failed:
      throw DataProtectionError("cannot read the key file: " + errno_text(error));
  }
  // Header: magic, version, description length (2 bytes, big-endian), description.
  std::string header(MAGIC);
  header.push_back(static_cast<char>(VERSION));
  header.push_back(static_cast<char>((description.size() >> 8) & 0xFF));
  header.push_back(static_cast<char>(description.size() & 0xFF));
  header.append(description);
  std::array<unsigned char, NONCE_SIZE> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  const std::string ad = associated_data(header, entropy);

  std::string sealed = header;
  sealed.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  const std::size_t prefix = sealed.size();
  sealed.resize(prefix + data.size() + TAG_SIZE);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data() + prefix),
                                             &written, reinterpret_cast<const unsigned char*>(data.data()),
                                             data.size(), reinterpret_cast<const unsigned char*>(ad.data()),
                                             ad.size(), nullptr, nonce.data(), key.bytes.data());
  sealed.resize(prefix + written);
  return sealed;
}

std::optional<std::string> DataProtection::unprotect(std::string_view sealed,
                                                     std::string_view entropy) const {
  ensure_sodium();
  constexpr std::size_t fixed = MAGIC.size() + 3;
  if (sealed.size() < fixed || sealed.substr(0, MAGIC.size()) != MAGIC ||
      static_cast<unsigned char>(sealed[MAGIC.size()]) != VERSION) {
    return std::nullopt;
  }
  const std::size_t description_size = (static_cast<unsigned char>(sealed[MAGIC.size() + 1]) << 8) |
                                       static_cast<unsigned char>(sealed[MAGIC.size() + 2]);
  const std::size_t header_size = fixed + description_size;
  if (sealed.size() < header_size + NONCE_SIZE + TAG_SIZE) return std::nullopt;
  Key key;
  int error = 0;
  if (read_key(key_file_, key, error) != KeyRead::Ok) return std::nullopt;

  const std::string ad = associated_data(sealed.substr(0, header_size), entropy);
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + header_size);
  const std::string_view cipher = sealed.substr(header_size + NONCE_SIZE);
  std::string plain(cipher.size() - TAG_SIZE, '\0');
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr,
          reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(),
          reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nonce, key.bytes.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(written);
  return plain;
}

}  // namespace vt::platform
