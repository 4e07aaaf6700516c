// SPDX-License-Identifier: MIT
// The C runtime's numeric conventions stay "C" while the toolkit locale follows the user's
// language: the media engine reads and writes numbers with a decimal point.
#pragma once

namespace vt {

/// Puts LC_NUMERIC back to "C"; false when the C runtime refuses. Never throws.
[[nodiscard]] bool ensure_c_numeric_locale();

}  // namespace vt
