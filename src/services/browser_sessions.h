// SPDX-License-Identifier: MIT
// The browsers whose cookies yt-dlp may read, and how yt-dlp's complaints about them read.
// A browser is named by a `BrowserSpec` text: the browser in lower case, optionally ":" and a
// profile ("firefox", "chrome:Profile 1"). Discovery looks at the cookie stores the Linux
// browsers keep in the user's home; nothing here runs a process or touches the network.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::services {

/// The browser text yt-dlp may read cookies from: the browser name in lower case, optionally
/// ":" and the trimmed profile; empty for none, blank, an unsupported browser or unsafe text.
/// Besides NUL, CR and LF, a profile holding ",", "=", "[" or "]" is refused: those would let
/// the text add options of its own on the way to yt-dlp through libmpv's option list.
[[nodiscard]] std::string normalize_cookie_browser(std::optional<std::string_view> browser);

/// One browser profile whose cookie store yt-dlp can read.
struct BrowserSession {
  std::string spec;   ///< a normalised BrowserSpec
  std::string label;  ///< what the user sees
  std::string executable;

  friend bool operator==(const BrowserSession&, const BrowserSession&) = default;
};

/// The profiles found under `home` (the user's home by default), in a fixed order: Firefox,
/// Chromium, Chrome, Brave, Edge, Opera, Vivaldi, each browser's profiles by name. When
/// `saved_spec` normalises to a spec no found one equals (ignoring letter case), it comes
/// first with itself as its label.
[[nodiscard]] std::vector<BrowserSession> browser_session_choices(
    std::string_view saved_spec = {}, const std::optional<std::filesystem::path>& home = std::nullopt);

/// The supported browser (name only) that opens https links, else http links, as the
/// desktop's default applications list says; empty when none maps to a supported browser.
/// `config_home` and `data_home` default to the XDG folders.
[[nodiscard]] std::string get_default_cookie_browser(
    const std::optional<std::filesystem::path>& config_home = std::nullopt,
    const std::optional<std::filesystem::path>& data_home = std::nullopt);

/// yt-dlp says the video needs an age-verified account ("Sign in to confirm your age").
[[nodiscard]] bool is_age_verification_error(std::string_view message);
/// yt-dlp could not read the browser's cookie store.
[[nodiscard]] bool is_browser_cookie_error(std::string_view message);

}  // namespace vt::services
