// SPDX-License-Identifier: MIT
// Version texts of the two tools as values that order correctly. yt-dlp versions are dates
// (year.month.day, nightly builds add a six-digit time stamp); Deno versions are dotted numbers.
// Nothing here fails: a text outside the grammar gives a neutral value. A separate gate decides
// whether a version text from a server is safe to put into an address, a file or speech.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::services {

/// year, month, day and the three two-digit groups of a nightly time stamp (0 without one).
using YtdlpVersion = std::array<std::int64_t, 6>;
using DenoVersion = std::vector<std::uint64_t>;

/// The comparable form of a yt-dlp version text; all zeros when it is not one (or absent).
[[nodiscard]] YtdlpVersion parse_ytdlp_version(std::optional<std::string_view> version_str);
/// 1 when `version1` is the later version, -1 when the earlier one, 0 when equal.
[[nodiscard]] int compare_ytdlp_versions(std::optional<std::string_view> version1,
                                         std::optional<std::string_view> version2);
/// "(2025, 1, 15, 23, 27, 8)".
[[nodiscard]] std::string ytdlp_version_text(const YtdlpVersion& version);
/// The numeric parts of a Deno version text; empty for an absent or empty text.
[[nodiscard]] DenoVersion parse_deno_version(std::optional<std::string_view> version_str);

/// The longest version text accepted from a server.
inline constexpr std::size_t MAX_VERSION_TEXT_LENGTH = 64;
/// True when `text` is 1 to 64 characters of ASCII letters, digits, ".", "-" and "+": the only
/// version texts from a server that may go into an address, a file name or speech.
[[nodiscard]] bool is_safe_version_text(std::string_view text);

}  // namespace vt::services
