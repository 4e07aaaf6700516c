// SPDX-License-Identifier: MIT
// How the gauge of a download that is checked once it has come (a checksum, an archive) ends.
// Every byte in is not yet a good download: the gauge stops short of full and tells of the
// check instead of the bytes, since a full gauge, read as "100 percent", would otherwise be the
// last thing heard before a failed check. Full is for the outcome.
#pragma once

#include <algorithm>
#include <optional>

namespace vt::services {

/// The gauge's value while a download that has all its bytes is being checked.
inline constexpr int CHECKING_GAUGE_VALUE = 99;

/// What the gauge of a download not yet checked shows.
struct DownloadGaugeStep {
  std::optional<int> value;  ///< none: the size is unknown, the gauge pulses
  bool checking = false;     ///< every byte is in: the check is shown (and said) now
};

/// The step for `percent`, the whole per cent of the bytes in (none when the size is unknown).
[[nodiscard]] constexpr DownloadGaugeStep download_gauge_step(std::optional<long long> percent) {
  if (!percent) return {};
  if (*percent >= 100) return {CHECKING_GAUGE_VALUE, true};
  return {static_cast<int>(std::max(0LL, *percent)), false};
}

}  // namespace vt::services
