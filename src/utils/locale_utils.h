// SPDX-License-Identifier: MIT
// The C runtime's numeric conventions stay "C" while the toolkit locale follows the user's
// language: the media engine reads and writes numbers with a decimal point.
#pragma once

#include <filesystem>
#include <string_view>

namespace vt {

/// Puts LC_NUMERIC back to "C"; false when the C runtime refuses. Never throws.
[[nodiscard]] bool ensure_c_numeric_locale();

/// False only when the C runtime surely has no locale of `language` ("en"): no LOCPATH, no
/// locale archive and no compiled locale of that language in `compiled_locales` (the C
/// runtime's own folder unless a test gives one). Never throws.
[[nodiscard]] bool c_locale_may_exist(std::string_view language,
                                      const std::filesystem::path& compiled_locales = "/usr/lib/locale");

}  // namespace vt
