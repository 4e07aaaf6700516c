// SPDX-License-Identifier: MIT
// The program's store of user settings: named values directly under the per-user key
// "Software\<app name>". Readers are lenient and give the caller's default for anything they
// cannot use; writers report success and never throw for a storage failure. Each call reads or
// replaces the stored hive, so a value written is seen by the next read.
//
// A write never waits for another process. One that finds the settings' lock held (another
// process of the user rewrites them, for as long as it likes, or a rewrite of this process's own
// is under way) is handed to a thread that waits for the lock and stores it then. Until it is
// stored every RegistryConfig of the process over the same folder reads it as stored, and every
// write after it queues behind it, so nothing lands out of order. `wait_stored` is how a way out
// of the program waits for such writes. Only where no thread can be started does a write wait
// for the lock where it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry_store.h"

namespace vt {

/// Values to store together, in one rewrite of the hive (`RegistryConfig::write_all`): each as
/// the single writers store it, in order, a later value of a name replacing an earlier one.
class RegistryWrites {
 public:
  void text(std::string_view name, std::string_view value);
  /// As `RegistryConfig::WriteInt`: a value outside 0..4294967295 cannot be stored, so it is left
  /// out (its stored value stays) and the result is false.
  bool number(std::string_view name, std::int64_t value);
  void flag(std::string_view name, bool value);
  /// Adds `later`'s values after these: where both name a value, `later`'s wins.
  void merge(RegistryWrites later);
  /// The value given for `name` (in any case), or nullptr.
  [[nodiscard]] const platform::RegistryValue* find(std::string_view name) const;

  [[nodiscard]] bool empty() const { return values_.empty(); }
  [[nodiscard]] const std::vector<std::pair<std::string, platform::RegistryValue>>& values() const {
    return values_;
  }
  bool operator==(const RegistryWrites&) const = default;

 private:
  void put(std::string_view name, platform::RegistryValue value);

  std::vector<std::pair<std::string, platform::RegistryValue>> values_;
};

class RegistryConfig {
 public:
  /// Touches nothing on disk; the store defaults to the program's configuration folder.
  explicit RegistryConfig(std::string_view app_name,
                          platform::RegistryStore store = platform::RegistryStore());

  /// "Software\" followed by the application name, e.g. "Software\Vellumtide".
  [[nodiscard]] const std::string& subkey() const { return subkey_; }
  [[nodiscard]] const platform::RegistryStore& store() const { return store_; }

  /// A text stays as stored (a stored empty text included); a number gives its decimal digits.
  [[nodiscard]] std::string Read(std::string_view name, std::string_view defaultVal = {}) const;
  /// Stores `value` as a text value.
  [[nodiscard]] bool Write(std::string_view name, std::string_view value);

  /// A stored number as it is; a text (or raw bytes read as ASCII) holding a whole decimal
  /// number with an optional sign and blanks around it; otherwise `defaultVal`. No range check:
  /// callers clamp. A number beyond the 64-bit range gives the nearest 64-bit bound.
  [[nodiscard]] std::int64_t ReadInt(std::string_view name, std::int64_t defaultVal = 0) const;
  /// Stores `value` as a 32-bit number. A value outside 0..4294967295 cannot be stored: the
  /// result is false and the stored value stays as it was.
  [[nodiscard]] bool WriteInt(std::string_view name, std::int64_t value);

  /// A 32-bit number is true when not 0; a text of "1", "true", "yes", "on" (or "0", "false",
  /// "no", "off"), in any case and with blanks around it, is true (or false); anything else that
  /// reads as a number is true when not 0; otherwise `defaultVal`.
  [[nodiscard]] bool ReadBool(std::string_view name, bool defaultVal = false) const;
  /// Stores 1 or 0 as a 32-bit number.
  [[nodiscard]] bool WriteBool(std::string_view name, bool value);
  /// Stores every value in one rewrite of the hive: after a crash it holds all of them or none.
  /// Nothing to store is no write at all.
  [[nodiscard]] bool write_all(const RegistryWrites& writes);

  /// Nothing to do: a write is stored when it returns, or waits for the settings' lock with the
  /// store's own thread and reads as stored meanwhile. Kept for callers that flush after writing.
  bool Flush();

  /// Waits until every write of this process to these settings so far is on disk, those that
  /// waited for the lock included (or has failed, which is logged); false, logged too, when
  /// `timeout` ran out first. Never call it on the GUI thread: it waits for another process.
  bool wait_stored(std::chrono::milliseconds timeout) const;

  /// The writes that wait for the settings' lock, shared by every RegistryConfig of the process
  /// over the same folder and key.
  struct Waiting;

 private:
  /// Stores `writes` now, or hands them to the thread that waits for the lock; false only when
  /// the store refused them.
  [[nodiscard]] bool store(const RegistryWrites& writes);
  /// The value as a read sees it: one still waiting for the lock, else the stored one.
  [[nodiscard]] std::optional<platform::RegistryValue> query(std::string_view name) const;

  std::string subkey_;
  platform::RegistryStore store_;
  std::shared_ptr<Waiting> waiting_;
};

}  // namespace vt
