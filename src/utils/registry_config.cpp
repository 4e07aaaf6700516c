// SPDX-License-Identifier: MIT
#include "utils/registry_config.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/strings.h"
#include "base/threads.h"
#include "utils/error_logger.h"
#include "utils/queued_writes.h"

namespace vt {
namespace {

using platform::RegistryHive;
using platform::RegistryType;
using platform::RegistryValue;

struct RawBytes {
  std::string data;
};

/// A stored value as the readers see it: nothing, a text, an unsigned number, a list of texts
/// or raw bytes.
using Decoded = std::variant<std::monostate, std::string, std::uint64_t, std::vector<std::string>, RawBytes>;

Decoded decode(const RegistryValue& value) {
  switch (value.type) {
    case RegistryType::Text:
    case RegistryType::ExpandText:
      // A registry text ends at its first NUL character.
      return value.text.substr(0, value.text.find('\0'));
    case RegistryType::Dword:
    case RegistryType::Qword:
      return value.number.value_or(0);
    case RegistryType::MultiText:
      return value.texts;
    case RegistryType::Binary:
    case RegistryType::None:
      if (value.bytes.empty()) return std::monostate{};
      return RawBytes{value.bytes};
  }
  return std::monostate{};
}

/// A whole decimal number with blanks around it and at most one sign; saturates at the 64-bit
/// bounds, which every caller's clamp treats the same as the exact number.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  text = trim_ascii_view(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  constexpr std::uint64_t MAX_MAGNITUDE =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Past the 64-bit range the number stays saturated; the rest only has to be digits.
    magnitude = magnitude > (MAX_MAGNITUDE - digit) / 10 ? MAX_MAGNITUDE : magnitude * 10 + digit;
  }
  if (negative) {
    if (magnitude >= MAX_MAGNITUDE) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude >= MAX_MAGNITUDE) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> to_number(const Decoded& data) {
  if (const auto* number = std::get_if<std::uint64_t>(&data)) {
    constexpr auto INT64_LIMIT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(*number, INT64_LIMIT));
  }
  if (const auto* text = std::get_if<std::string>(&data)) return parse_whole_number(*text);
  if (const auto* raw = std::get_if<RawBytes>(&data)) return parse_whole_number(raw->data);
  return std::nullopt;
}

constexpr std::array<std::string_view, 4> TRUE_WORDS = {"1", "true", "yes", "on"};
constexpr std::array<std::string_view, 4> FALSE_WORDS = {"0", "false", "no", "off"};

/// The stored value, or nullopt for a missing key or value, or any failure to read.
std::optional<RegistryValue> stored_value(const platform::RegistryStore& store, const std::string& subkey,
                                          std::string_view name) {
  try {
    return store.query_value(RegistryHive::CurrentUser, subkey, name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// The registry's number for `value`, or none when a 32-bit number cannot hold it.
std::optional<RegistryValue> dword_of(std::int64_t value) {
  if (value < 0 || value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return std::nullopt;
  }
  return RegistryValue::make_dword(static_cast<std::uint32_t>(value));
}

/// Same name for the registry: ASCII letters in any case.
bool same_name(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

struct RegistryConfig::Waiting {
  explicit Waiting(std::string key) : subkey(std::move(key)) {}

  const std::string subkey;
  QueuedWrites queue;
  std::mutex mutex;
  /// The store of the latest write, which the drain writes through: every RegistryConfig
  /// over one folder has the same, but for a test's fault seam.
  std::optional<platform::RegistryStore> store;

  /// Stores what is queued, each rewrite waiting for the lock for as long as it is held.
  void drain() {
    queue.drain([this](const RegistryWrites& batch) {
      std::optional<platform::RegistryStore> through;
      {
        std::lock_guard lock(mutex);
        through = store;
      }
      try {
        through->set_values(RegistryHive::CurrentUser, subkey, batch.values());
      } catch (const std::exception& e) {
        ErrorLogger::warning(std::string("The settings that waited for their lock could not be stored: ") +
                             e.what());
      }
    });
  }
};

namespace {

/// The one record of waiting writes for the settings in `store`'s folder under `subkey`, made on
/// first use and kept while any RegistryConfig (or a drain) over them lives.
std::shared_ptr<RegistryConfig::Waiting> waiting_for(const platform::RegistryStore& store,
                                                     const std::string& subkey) {
  struct Records {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<RegistryConfig::Waiting>> by_folder;
  };
  // Never destroyed: a drain may still wait for the lock while the process's statics go.
  static auto* records = new Records;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(store.folder(), ec);
  if (ec) folder = store.folder();
  const std::string name = folder.lexically_normal().string() + '\0' + ascii_lower(subkey);
  std::lock_guard lock(records->mutex);
  std::erase_if(records->by_folder, [](const auto& entry) { return entry.second.expired(); });
  if (auto kept = records->by_folder[name].lock()) return kept;
  auto made = std::make_shared<RegistryConfig::Waiting>(subkey);
  records->by_folder[name] = made;
  return made;
}

}  // namespace

// RegistryWrites

void RegistryWrites::put(std::string_view name, RegistryValue value) {
  const auto same = [name](const auto& entry) { return same_name(entry.first, name); };
  if (const auto it = std::find_if(values_.begin(), values_.end(), same); it != values_.end()) {
    it->second = std::move(value);
    return;
  }
  values_.emplace_back(std::string(name), std::move(value));
}

void RegistryWrites::text(std::string_view name, std::string_view value) {
  put(name, RegistryValue::make_text(std::string(value)));
}

bool RegistryWrites::number(std::string_view name, std::int64_t value) {
  auto stored = dword_of(value);
  if (!stored) return false;
  put(name, std::move(*stored));
  return true;
}

void RegistryWrites::flag(std::string_view name, bool value) {
  put(name, RegistryValue::make_dword(value ? 1 : 0));
}

void RegistryWrites::merge(RegistryWrites later) {
  for (auto& [name, value] : later.values_) put(name, std::move(value));
}

const RegistryValue* RegistryWrites::find(std::string_view name) const {
  const auto it = std::find_if(values_.begin(), values_.end(),
                               [name](const auto& entry) { return same_name(entry.first, name); });
  return it == values_.end() ? nullptr : &it->second;
}

// RegistryConfig

RegistryConfig::RegistryConfig(std::string_view app_name, platform::RegistryStore store)
    : subkey_("Software\\" + std::string(app_name)),
      store_(std::move(store)),
      waiting_(waiting_for(store_, subkey_)) {}

std::optional<RegistryValue> RegistryConfig::query(std::string_view name) const {
  if (auto value = waiting_->queue.find(name)) return value;
  return stored_value(store_, subkey_, name);
}

bool RegistryConfig::store(const RegistryWrites& writes) {
  if (writes.empty()) return true;
  using Added = QueuedWrites::Added;
  {
    std::lock_guard lock(waiting_->mutex);
    waiting_->store = store_;
  }
  // Behind writes that wait for the lock a write waits too: stored now, it would land first.
  Added added = waiting_->queue.add(writes, true);
  if (added == Added::No) {
    try {
      if (store_.try_set_values(RegistryHive::CurrentUser, subkey_, writes.values())) return true;
    } catch (const std::exception&) {
      return false;
    }
    added = waiting_->queue.add(writes);
  }
  if (added != Added::StartADrain) return true;
  try {
    (void)spawn("SettingsLockWait", [waiting = waiting_] { waiting->drain(); });
  } catch (const std::exception&) {
    // No thread to be had: stored here once the lock is free, rather than never.
    waiting_->drain();
  }
  return true;
}

bool RegistryConfig::wait_stored(std::chrono::milliseconds timeout) const {
  if (waiting_->queue.wait(timeout)) return true;
  ErrorLogger::warning("The settings still wait for another process to let go of " +
                       store_.lock_file(RegistryHive::CurrentUser).string() +
                       "; the changes since are not stored yet.");
  return false;
}

std::string RegistryConfig::Read(std::string_view name, std::string_view defaultVal) const {
  const auto value = query(name);
  if (!value) return std::string(defaultVal);
  const Decoded data = decode(*value);
  if (const auto* text = std::get_if<std::string>(&data)) return *text;
  if (const auto* number = std::get_if<std::uint64_t>(&data)) return std::to_string(*number);
  if (const auto* texts = std::get_if<std::vector<std::string>>(&data)) {
    // Lists are never stored by the program; one line per text keeps them readable.
    std::string joined;
    for (size_t i = 0; i < texts->size(); ++i) joined += (i ? "\n" : "") + (*texts)[i];
    return joined;
  }
  if (const auto* raw = std::get_if<RawBytes>(&data)) return raw->data;
  return std::string(defaultVal);
}

std::int64_t RegistryConfig::ReadInt(std::string_view name, std::int64_t defaultVal) const {
  const auto value = query(name);
  if (!value) return defaultVal;
  return to_number(decode(*value)).value_or(defaultVal);
}

bool RegistryConfig::ReadBool(std::string_view name, bool defaultVal) const {
  const auto value = query(name);
  if (!value) return defaultVal;
  const Decoded data = decode(*value);
  if (value->type == RegistryType::Dword) return std::get<std::uint64_t>(data) != 0;
  if (const auto* text = std::get_if<std::string>(&data)) {
    const std::string lowered = ascii_lower(trim_ascii_view(*text));
    if (std::find(TRUE_WORDS.begin(), TRUE_WORDS.end(), lowered) != TRUE_WORDS.end()) return true;
    if (std::find(FALSE_WORDS.begin(), FALSE_WORDS.end(), lowered) != FALSE_WORDS.end()) return false;
  }
  const auto number = to_number(data);
  return number ? *number != 0 : defaultVal;
}

bool RegistryConfig::Write(std::string_view name, std::string_view value) {
  RegistryWrites writes;
  writes.text(name, value);
  return store(writes);
}

bool RegistryConfig::WriteInt(std::string_view name, std::int64_t value) {
  RegistryWrites writes;
  return writes.number(name, value) && store(writes);
}

bool RegistryConfig::WriteBool(std::string_view name, bool value) {
  RegistryWrites writes;
  writes.flag(name, value);
  return store(writes);
}

bool RegistryConfig::write_all(const RegistryWrites& writes) { return store(writes); }

bool RegistryConfig::Flush() { return true; }

}  // namespace vt
