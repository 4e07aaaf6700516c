// SPDX-License-Identifier: MIT
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/bounded_file.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/utf8.h"
#include "core/config.h"
#include "platform/private_folder.h"

namespace vt::platform {
namespace {

constexpr int FORMAT_VERSION = 1;
constexpr mode_t FILE_MODE = 0600;
/// The largest hive file read; settings are a few kilobytes.
constexpr std::size_t MAX_HIVE_BYTES = std::size_t{16} << 20;

struct TypeName {
  RegistryType type;
  std::string_view name;
};
constexpr std::array<TypeName, 7> TYPE_NAMES{{
    {RegistryType::Text, "REG_SZ"},
    {RegistryType::ExpandText, "REG_EXPAND_SZ"},
    {RegistryType::Dword, "REG_DWORD"},
    {RegistryType::Qword, "REG_QWORD"},
    {RegistryType::MultiText, "REG_MULTI_SZ"},
    {RegistryType::Binary, "REG_BINARY"},
    {RegistryType::None, "REG_NONE"},
}};

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_name(text.substr(0, prefix.size()), prefix);
}

/// Key paths without leading or trailing backslashes.
std::string normalise_key(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return std::string(key);
}

/// The member of `object` whose name matches `name` regardless of case, or end().
Json::iterator find_folded(Json& object, std::string_view name) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (same_name(it.key(), name)) return it;
  }
  return object.end();
}
Json::const_iterator find_folded(const Json& object, std::string_view name) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (same_name(it.key(), name)) return it;
  }
  return object.end();
}

std::string to_hex(std::string_view raw) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(raw.size() * 2);
  for (unsigned char c : raw) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 0x0f];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = fold(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

Json encode(const RegistryValue& value) {
  Json entry = Json::object();
  entry["type"] = std::string(to_string(value.type));
  switch (value.type) {
    case RegistryType::Text:
    case RegistryType::ExpandText:
      entry["data"] = value.text;
      break;
    case RegistryType::Dword:
    case RegistryType::Qword:
      entry["data"] = value.number ? Json(*value.number) : Json(nullptr);
      break;
    case RegistryType::MultiText:
      entry["data"] = value.texts;
      break;
    case RegistryType::Binary:
    case RegistryType::None:
      entry["data"] = to_hex(value.bytes);
      break;
  }
  return entry;
}

std::optional<RegistryValue> decode(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto type_it = entry.find("type");
  if (type_it == entry.end() || !type_it->is_string()) return std::nullopt;
  const auto type = registry_type_from_string(type_it->get<std::string>());
  if (!type) return std::nullopt;
  const auto data_it = entry.find("data");
  const Json data = data_it == entry.end() ? Json(nullptr) : *data_it;
  RegistryValue value;
  value.type = *type;
  switch (*type) {
    case RegistryType::Text:
    case RegistryType::ExpandText:
      if (!data.is_string()) return std::nullopt;
      value.text = data.get<std::string>();
      return value;
    case RegistryType::Dword:
    case RegistryType::Qword:
      if (data.is_null()) return value;
      if (!data.is_number_unsigned()) return std::nullopt;
      value.number = data.get<std::uint64_t>();
      if (*type == RegistryType::Dword && *value.number > 0xFFFFFFFFULL) return std::nullopt;
      return value;
    case RegistryType::MultiText:
      if (!data.is_array()) return std::nullopt;
      for (const auto& item : data) {
        if (!item.is_string()) return std::nullopt;
        value.texts.push_back(item.get<std::string>());
      }
      return value;
    case RegistryType::Binary:
    case RegistryType::None: {
      if (data.is_null()) return value;
      if (!data.is_string()) return std::nullopt;
      auto raw = from_hex(data.get<std::string>());
      if (!raw) return std::nullopt;
      value.bytes = std::move(*raw);
      return value;
    }
  }
  return std::nullopt;
}

Json empty_hive() { return Json{{"format", FORMAT_VERSION}, {"keys", Json::object()}}; }

bool well_formed(const Json& doc) {
  return doc.is_object() && doc.contains("keys") && doc["keys"].is_object();
}

/// A key whose entry is not a set of values holds nothing readable; it is passed over rather
/// than costing the whole hive.
void drop_malformed_keys(Json& doc) {
  Json& keys = doc["keys"];
  for (auto it = keys.begin(); it != keys.end();) {
    it = it->is_object() ? std::next(it) : keys.erase(it);
  }
}

enum class HiveState { Missing, Readable, Unreadable };

struct LoadedHive {
  HiveState state = HiveState::Missing;
  Json doc;
  std::string bytes;  ///< what the file held, kept when it is unreadable
};

/// Reads a hive file. A missing file is an empty hive. Text that is not valid UTF-8 reads with
/// U+FFFD in its place, as the registry's writer stores it, so one stray byte costs no
/// setting; a file that is not a hive document at all is reported as such. A file that cannot
/// be read (a link, a FIFO or device, one larger than the limit) throws.
LoadedHive load_hive(const std::filesystem::path& file) {
  ReadError error;
  auto bytes = read_bounded_file(file, MAX_HIVE_BYTES, error);
  if (!bytes) {
    if (error.failure == ReadFailure::Missing) return {HiveState::Missing, empty_hive(), {}};
    throw Error(ErrorKind::Io, "cannot read " + error.message);
  }
  try {
    Json doc = parse_json_document<Json>(utf8::make_valid(*bytes));
    if (well_formed(doc)) {
      drop_malformed_keys(doc);
      return {HiveState::Readable, std::move(doc), {}};
    }
  } catch (const Error&) {
    // not JSON, or nested beyond reason: unreadable below
  }
  return {HiveState::Unreadable, empty_hive(), std::move(*bytes)};
}

/// Turns a failed folder check into the store's I/O error.
void check_folder(const std::filesystem::path& folder, bool create) {
  if (!create) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) return;  // nothing stored yet
  }
  try {
    ensure_private_folder(folder, create ? FolderCreation::WithParents : FolderCreation::FolderOnly);
  } catch (const std::filesystem::filesystem_error& e) {
    throw Error(ErrorKind::Io, "the settings folder cannot be used: " + std::string(e.what()));
  }
}

Json read_hive(const std::filesystem::path& file) {
  check_folder(file.parent_path(), false);
  auto hive = load_hive(file);
  if (hive.state == HiveState::Unreadable) {
    throw Error(ErrorKind::Io, file.string() + " is not a readable settings file");
  }
  return std::move(hive.doc);
}

/// The values of `key` in the hive, or nullptr.
const Json* find_key(const Json& doc, std::string_view key) {
  const Json& keys = doc["keys"];
  const auto it = find_folded(keys, normalise_key(key));
  return it == keys.end() ? nullptr : &*it;
}

/// The names of the direct subkeys of `key`, each once, in the spelling first met.
std::vector<std::string> subkeys_of(const Json& doc, std::string_view key) {
  const std::string path = normalise_key(key);
  const std::string prefix = path.empty() ? "" : path + "\\";
  std::vector<std::string> names;
  for (auto it = doc["keys"].begin(); it != doc["keys"].end(); ++it) {
    const std::string& stored = it.key();
    if (stored.size() <= prefix.size() || !starts_with_folded(stored, prefix)) continue;
    const std::string rest = stored.substr(prefix.size());
    const std::string child = rest.substr(0, rest.find('\\'));
    const bool known =
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, child); });
    if (!known) names.push_back(child);
  }
  return names;
}

/// A hive's file of the kind `suffix` names (".json", ".lock") in `folder`.
std::filesystem::path hive_path(const std::filesystem::path& folder, RegistryHive hive,
                                std::string_view suffix) {
  return folder / (std::string(to_string(hive)) + std::string(suffix));
}

/// Whether taking a hive's lock may wait for the writer that holds it.
enum class LockWait { UntilFree, Never };

/// Holds the exclusive lock on a hive's lock file for its lifetime; with `LockWait::Never`,
/// only when no other writer held it (`held()`).
class HiveLock {
 public:
  HiveLock(const std::filesystem::path& lock_file, LockWait wait) {
    // Never through a link another user planted at the name, and only a regular file.
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, FILE_MODE);
    if (fd_ < 0) {
      throw Error(ErrorKind::Io, "cannot open " + lock_file.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw Error(ErrorKind::Io, "the lock " + lock_file.string() + " is not a regular file");
    }
    const int operation = wait == LockWait::Never ? LOCK_EX | LOCK_NB : LOCK_EX;
    while (::flock(fd_, operation) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (error == EWOULDBLOCK && wait == LockWait::Never) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      ::close(fd_);
      throw Error(ErrorKind::Io, "cannot lock " + lock_file.string() + ": " + std::strerror(error));
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  }
  [[nodiscard]] bool held() const { return fd_ >= 0; }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  int fd_ = -1;
};

/// Removes temporary files of `target` left by a writer that died before its rename. Only
/// called under the hive lock, when no other writer can have a temporary file in flight.
void remove_stale_temps(const std::filesystem::path& target) {
  const std::string prefix = temp_file_prefix(target);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

/// Keeps what an unreadable hive file held before it is replaced, so nothing is lost for good.
/// The copy is written from the bytes already read, under a name no file has: a second
/// unreadable hive within the same second is kept beside the first one's copy, never over it,
/// and a link planted at a copy's name is neither replaced nor followed.
void keep_copy(const std::filesystem::path& file, std::string_view bytes) {
  const auto stamp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::filesystem::path copy = file;
  copy += ".unreadable-" + std::to_string(stamp);
  (void)write_new_file(copy, bytes, FILE_MODE);
}

using NamedValues = std::vector<std::pair<std::string_view, const RegistryValue*>>;

/// Changes one key of a hive under the hive lock: creates the key when missing and stores each
/// of `values` under its name; then replaces the hive file atomically, unless the hive was
/// readable and nothing in it changed. False, with nothing read or written, when `wait` is
/// `LockWait::Never` and another writer holds the lock.
bool update_key(const std::filesystem::path& folder, const WriteFaultHook& hook, RegistryHive hive,
                std::string_view key, const NamedValues& values, LockWait wait) {
  const std::string path = normalise_key(key);
  if (path.empty()) throw Error(ErrorKind::InvalidValue, "a registry key path is required");
  for (const auto& [name, value] : values) {
    if (value->type == RegistryType::Dword && value->number && *value->number > 0xFFFFFFFFULL) {
      throw Error(ErrorKind::InvalidValue, "a REG_DWORD holds 0 to 4294967295 only");
    }
  }

  check_folder(folder, true);
  const std::filesystem::path file = hive_path(folder, hive, ".json");
  HiveLock lock(hive_path(folder, hive, ".lock"), wait);
  if (!lock.held()) return false;
  remove_stale_temps(file);
  auto loaded = load_hive(file);
  if (loaded.state == HiveState::Unreadable) keep_copy(file, loaded.bytes);
  Json& doc = loaded.doc;
  // A readable hive that ends up as it was is not written again: a key that sets what is stored
  // already (the speed key saves the preferences it did not change) costs no rename or sync.
  const std::optional<Json> before = loaded.state == HiveState::Readable ? std::optional(doc) : std::nullopt;

  Json& keys = doc["keys"];
  auto key_it = find_folded(keys, path);
  if (key_it == keys.end()) {
    keys[path] = Json::object();
    key_it = find_folded(keys, path);
  }
  Json& stored = *key_it;
  for (const auto& [name, value] : values) {
    const auto value_it = find_folded(stored, name);
    const std::string stored_name = value_it == stored.end() ? std::string(name) : value_it.key();
    stored[stored_name] = encode(*value);
  }
  if (before && *before == doc) return true;
  // Text that is not valid UTF-8 cannot come from a registry text; it is stored with U+FFFD.
  write_file_atomically(file, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", FILE_MODE,
                        hook);
  return true;
}

NamedValues named_values(const std::vector<std::pair<std::string, RegistryValue>>& values) {
  NamedValues named;
  named.reserve(values.size());
  for (const auto& [name, value] : values) named.emplace_back(name, &value);
  return named;
}

}  // namespace

std::string_view to_string(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryHive::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryHive::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  return "HKEY_CURRENT_USER";
}

std::string_view to_string(RegistryType type) {
  for (const auto& entry : TYPE_NAMES) {
    if (entry.type == type) return entry.name;
  }
  return "REG_NONE";
}

std::optional<RegistryType> registry_type_from_string(std::string_view name) {
  for (const auto& entry : TYPE_NAMES) {
    if (entry.name == name) return entry.type;
  }
  return std::nullopt;
}

RegistryValue RegistryValue::make_empty_number(RegistryType type) {
  RegistryValue v;
  v.type = type;
  return v;
}
RegistryValue RegistryValue::make_text(std::string value) {
  RegistryValue v = make_empty_number(RegistryType::Text);
  v.text = std::move(value);
  return v;
}
RegistryValue RegistryValue::make_expand_text(std::string value) {
  RegistryValue v = make_text(std::move(value));
  v.type = RegistryType::ExpandText;
  return v;
}
RegistryValue RegistryValue::make_dword(std::uint32_t value) {
  RegistryValue v = make_empty_number(RegistryType::Dword);
  v.number = value;
  return v;
}
RegistryValue RegistryValue::make_qword(std::uint64_t value) {
  RegistryValue v = make_dword(0);
  v.type = RegistryType::Qword;
  v.number = value;
  return v;
}
RegistryValue RegistryValue::make_multi_text(std::vector<std::string> values) {
  RegistryValue v = make_empty_number(RegistryType::MultiText);
  v.texts = std::move(values);
  return v;
}
RegistryValue RegistryValue::make_binary(std::string raw) {
  RegistryValue v = make_none(std::move(raw));
  v.type = RegistryType::Binary;
  return v;
}
RegistryValue RegistryValue::make_none(std::string raw) {
  RegistryValue v;
  v.bytes = std::move(raw);
  return v;
}

RegistryStore::RegistryStore() : RegistryStore(default_folder()) {}

RegistryStore::RegistryStore(std::filesystem::path folder, WriteFaultHook fault_hook)
    : folder_(std::move(folder)), fault_hook_(std::move(fault_hook)) {}

std::filesystem::path RegistryStore::default_folder() {
  if (const char* dir = std::getenv("VELLUMTIDE_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  const std::string app(config::APP_NAME);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / app;
  }
  return std::filesystem::path(config::home_dir()) / ".config" / app;
}

std::filesystem::path RegistryStore::hive_file(RegistryHive hive) const {
  return hive_path(folder_, hive, ".json");
}

std::filesystem::path RegistryStore::lock_file(RegistryHive hive) const {
  return hive_path(folder_, hive, ".lock");
}

bool RegistryStore::key_exists(RegistryHive hive, std::string_view key) const {
  const Json doc = read_hive(hive_file(hive));
  return find_key(doc, key) != nullptr || !subkeys_of(doc, key).empty();
}

std::optional<RegistryValue> RegistryStore::query_value(RegistryHive hive, std::string_view key,
                                                        std::string_view name) const {
  const Json doc = read_hive(hive_file(hive));
  const Json* values = find_key(doc, key);
  if (values == nullptr) return std::nullopt;
  const auto it = find_folded(*values, name);
  if (it == values->end()) return std::nullopt;
  return decode(*it);
}

std::vector<std::string> RegistryStore::value_names(RegistryHive hive, std::string_view key) const {
  const Json doc = read_hive(hive_file(hive));
  std::vector<std::string> names;
  if (const Json* values = find_key(doc, key)) {
    for (auto it = values->begin(); it != values->end(); ++it) names.push_back(it.key());
  }
  return names;
}

std::vector<std::string> RegistryStore::subkey_names(RegistryHive hive, std::string_view key) const {
  return subkeys_of(read_hive(hive_file(hive)), key);
}

void RegistryStore::create_key(RegistryHive hive, std::string_view key) const {
  (void)update_key(folder_, fault_hook_, hive, key, {}, LockWait::UntilFree);
}

void RegistryStore::set_value(RegistryHive hive, std::string_view key, std::string_view name,
                              const RegistryValue& value) const {
  (void)update_key(folder_, fault_hook_, hive, key, {{name, &value}}, LockWait::UntilFree);
}

void RegistryStore::set_values(RegistryHive hive, std::string_view key,
                               const std::vector<std::pair<std::string, RegistryValue>>& values) const {
  (void)update_key(folder_, fault_hook_, hive, key, named_values(values), LockWait::UntilFree);
}

bool RegistryStore::try_set_values(RegistryHive hive, std::string_view key,
                                   const std::vector<std::pair<std::string, RegistryValue>>& values) const {
  return update_key(folder_, fault_hook_, hive, key, named_values(values), LockWait::Never);
}

}  // namespace vt::platform
