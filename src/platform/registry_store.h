// SPDX-License-Identifier: MIT
// Our stand-in for the Windows registry: typed named values under keys of a few hives, one
// JSON file per hive in the program's configuration folder. Every call reads the file afresh
// and every write replaces it atomically, so the file is the single source of truth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"

namespace vt::platform {

/// The registry's top-level trees that the program looks into.
enum class RegistryHive { CurrentUser, LocalMachine, ClassesRoot };

/// The hive's own name, which is also its file's name before ".json"
/// ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT").
[[nodiscard]] std::string_view to_string(RegistryHive hive);

/// The value types the registry knows, spelled in the hive file as the registry spells them.
enum class RegistryType {
  Text,        ///< REG_SZ
  ExpandText,  ///< REG_EXPAND_SZ: text whose %VARIABLE% references are left unexpanded here
  Dword,       ///< REG_DWORD: 0 to 4294967295
  Qword,       ///< REG_QWORD
  MultiText,   ///< REG_MULTI_SZ
  Binary,      ///< REG_BINARY
  None,        ///< REG_NONE: untyped bytes
};

[[nodiscard]] std::string_view to_string(RegistryType type);
[[nodiscard]] std::optional<RegistryType> registry_type_from_string(std::string_view name);

/// One named value. Only the member that belongs to `type` is meaningful.
struct RegistryValue {
  RegistryType type = RegistryType::None;
  std::string text;                     ///< Text, ExpandText; may hold NUL characters
  std::optional<std::uint64_t> number;  ///< Dword, Qword; empty when stored without data
  std::vector<std::string> texts;       ///< MultiText
  std::string bytes;                    ///< Binary, None

  [[nodiscard]] static RegistryValue make_text(std::string value);
  [[nodiscard]] static RegistryValue make_expand_text(std::string value);
  [[nodiscard]] static RegistryValue make_dword(std::uint32_t value);
  [[nodiscard]] static RegistryValue make_qword(std::uint64_t value);
  /// A number type (Dword or Qword) stored without data.
  [[nodiscard]] static RegistryValue make_empty_number(RegistryType type);
  [[nodiscard]] static RegistryValue make_multi_text(std::vector<std::string> values);
  [[nodiscard]] static RegistryValue make_binary(std::string raw);
  [[nodiscard]] static RegistryValue make_none(std::string raw = {});

  bool operator==(const RegistryValue&) const = default;
};

/// The store over the hive files of one folder. Key paths use backslashes
/// ("Software\\Vellumtide"); key paths and value names match without regard to ASCII case, as
/// in the registry, and keep the spelling of their first write.
///
/// Reads take no lock: a hive file is only ever replaced whole by a rename. Writes hold an
/// exclusive lock on the hive's lock file while they read, change and replace the hive, so
/// writers on any thread or in any process never lose each other's changes; `try_set_values`
/// is the write that never waits for that lock (for as long as another process holds it, which
/// has no bound). A write that
/// changes nothing in a readable hive leaves its file as it is; several values written together
/// (`set_values`) cost one replacement.
///
/// The folder must be a real folder of this user (platform/private_folder.h: created 0700,
/// wider modes narrowed, another user's folder or a link refused), and a hive file is read
/// only when it is a regular file of at most 16 MiB, never through a link. Invalid UTF-8 in a
/// hive reads as U+FFFD; a file that is not a hive document is kept beside it as
/// "<hive>.json.unreadable-<seconds>" ("-2", "-3" ... after it when that name is taken) before
/// the next write replaces it.
class RegistryStore {
 public:
  /// The store in the program's configuration folder (`default_folder()`, read now).
  RegistryStore();
  explicit RegistryStore(std::filesystem::path folder, WriteFaultHook fault_hook = {});

  /// $VELLUMTIDE_CONFIG_DIR when set and not empty; else "$XDG_CONFIG_HOME/Vellumtide" when
  /// XDG_CONFIG_HOME is an absolute path; else "~/.config/Vellumtide".
  [[nodiscard]] static std::filesystem::path default_folder();

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::filesystem::path hive_file(RegistryHive hive) const;
  /// The file every writer of the hive, in any process, holds locked while it rewrites the hive.
  [[nodiscard]] std::filesystem::path lock_file(RegistryHive hive) const;

  /// Whether the key exists. Throws vt::Error (Io) when the folder cannot be used or the hive
  /// file cannot be read.
  [[nodiscard]] bool key_exists(RegistryHive hive, std::string_view key) const;
  /// The value, or nullopt when the key or the value does not exist or the stored entry is not
  /// a value of a known type. Throws vt::Error (Io) when the hive file cannot be read.
  [[nodiscard]] std::optional<RegistryValue> query_value(RegistryHive hive, std::string_view key,
                                                         std::string_view name) const;
  /// The names of the key's values, or an empty list when the key does not exist.
  [[nodiscard]] std::vector<std::string> value_names(RegistryHive hive, std::string_view key) const;
  /// The names of the key's direct subkeys, or an empty list when there are none.
  [[nodiscard]] std::vector<std::string> subkey_names(RegistryHive hive, std::string_view key) const;

  /// Creates the key (and its hive file) when missing. Throws vt::Error (Io) on failure.
  void create_key(RegistryHive hive, std::string_view key) const;
  /// Stores the value, creating the key when missing. Throws vt::Error (InvalidValue) for a
  /// Dword above 4294967295, and vt::Error (Io) when the hive cannot be written; the hive
  /// file is then unchanged.
  void set_value(RegistryHive hive, std::string_view key, std::string_view name,
                 const RegistryValue& value) const;
  /// Stores every value under the key in one replacement of the hive file, in order (a later
  /// value of a name replaces an earlier one): after a crash the file holds all of them or none.
  /// Throws as `set_value` does, before anything is written when a value cannot be held.
  void set_values(RegistryHive hive, std::string_view key,
                  const std::vector<std::pair<std::string, RegistryValue>>& values) const;
  /// The same, when no other writer (of this process or another) holds the hive's lock; false,
  /// with nothing read or written, when one does. It never waits for the lock, only for the disk.
  [[nodiscard]] bool try_set_values(RegistryHive hive, std::string_view key,
                                    const std::vector<std::pair<std::string, RegistryValue>>& values) const;

 private:
  std::filesystem::path folder_;
  WriteFaultHook fault_hook_;
};

}  // namespace vt::platform
