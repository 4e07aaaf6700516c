// SPDX-License-Identifier: MIT
#include "utils/cache_utils.h"

#include <charconv>
#include <cmath>

#include "base/strings.h"

namespace vt {

// Tests the value's type case by case and converts it to a signed 64-bit limit; nullopt makes
// remember_limited use its default, whereas 0 or a negative number switches eviction off.
std::optional<std::int64_t> read_memo_limit(const Record& max_entries) {
  if (max_entries.is_boolean()) return max_entries.get<bool>() ? 1 : 0;
  if (max_entries.is_number_integer()) return max_entries.get<std::int64_t>();
  if (max_entries.is_number_unsigned()) {
    const auto u = max_entries.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  if (max_entries.is_number_float()) {
    const double d = max_entries.get<double>();
    // Infinity and not-a-number are no limit anyone meant: use the default.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    // The range check above keeps this cast defined; 2.9 gives 2 and -0.5 gives 0.
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (max_entries.is_string()) {
    std::string_view text = trim_ascii_view(max_entries.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    // from_chars accepts a minus but no plus, so "+5" loses its sign, while "+-5" keeps it and is
    // refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace vt
