// SPDX-License-Identifier: MIT
// What a yt-dlp failure text says about access, for playback and downloads alike: YouTube asks
// for proof of the viewer's age, or yt-dlp could not read the cookie store of the browser it
// was told to use; and what the user is told of a failure. Pure functions over fixed tables;
// any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vt::services {

/// Phrases of an age-verification demand, in lower case with single blanks.
inline constexpr std::array<std::string_view, 6> AGE_VERIFICATION_MARKERS = {
    "sign in to confirm your age", "confirm your age", "age-restricted", "age restricted", "age verification",
    "inappropriate for some users"};
/// Phrases of a browser cookie store yt-dlp could not read or decrypt.
inline constexpr std::array<std::string_view, 6> BROWSER_COOKIE_MARKERS = {
    "failed to decrypt with dpapi",
    "could not copy chrome cookie database",
    "could not find chrome cookies database",
    "cookies database is locked",
    "failed to load cookies",
    "failed to decrypt cookies"};

/// A message as the markers are looked for in it: case-folded (Unicode), every run of white
/// space (line breaks and tabs included) one blank, none at either end.
[[nodiscard]] std::string prepare_access_error_text(std::string_view message);

/// YouTube refused the video until the viewer proves their age; false for none or empty text.
[[nodiscard]] bool is_age_verification_error(std::optional<std::string_view> message);
/// yt-dlp could not read or decrypt the chosen browser's cookie store.
[[nodiscard]] bool is_browser_cookie_error(std::optional<std::string_view> message);

/// What the user is told of a yt-dlp failure `reason` (one line of its error output): a known
/// failure in plain words in the interface language ("[youtube] abc: Requested format is not
/// available. Use --list-formats ..." says the chosen quality is not offered); any other one
/// without yt-dlp's "ERROR:", "[site] id:" and its advice to yt-dlp's own users (the options
/// to use, where to report). Text that is not yt-dlp's comes back as it is.
[[nodiscard]] std::string ytdlp_failure_message(std::string_view reason);

}  // namespace vt::services
