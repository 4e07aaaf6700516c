// SPDX-License-Identifier: MIT
// The browser sessions whose cookies yt-dlp may read, so that videos YouTube shows only to a
// signed-in adult can be played and downloaded.
//
// A session is named by a `BrowserSpec` text, "BROWSER[:PROFILE]": a yt-dlp browser name,
// optionally a colon and a profile (a folder name or a folder's full path); the empty text is
// none. The spec is one value wherever it goes: one key of libmpv's yt-dlp option map, one
// argument after "--cookies-from-browser" on a download command line, one settings value. It
// is never spliced into a separated option text, so a profile path holding "," or "=" works
// and adds nothing.
//
// On Linux the default browser is the desktop's (xdg-settings, else mimeapps.list), a browser
// is installed when its desktop file is in the XDG application folders, and profiles are found
// where each browser keeps them in the home folder (Firefox and LibreWolf by profiles.ini, the
// Chromium family by "Default" and "Profile N" folders holding a cookie store), native, Flatpak
// and Snap. Discovery only lists folders and tests for files: no cookie store is opened. It
// runs on the caller's thread, anew on every call.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::services {

/// The browser names a spec may carry (yt-dlp's names).
inline constexpr std::array<std::string_view, 9> SUPPORTED_BROWSER_NAMES = {
    "brave", "chrome", "chromium", "edge", "firefox", "opera", "safari", "vivaldi", "whale"};
/// The longest spec accepted, in characters.
inline constexpr std::size_t MAX_BROWSER_SPEC_LENGTH = 2048;

/// The normalised spec of `browser`: white space trimmed, the browser name case-folded, the
/// profile trimmed and otherwise kept as it is (an empty profile is dropped). The empty text
/// for none, blank text, an unsupported name (a blank before the colon included), more than
/// 2048 characters, a NUL, CR or LF anywhere, or text that is not valid UTF-8 (the settings
/// store keeps text). Any thread.
[[nodiscard]] std::string normalize_cookie_browser(std::optional<std::string_view> browser);

/// One browser session offered to the user.
struct BrowserSession {
  std::string spec;        ///< a normalised BrowserSpec, never empty
  std::string label;       ///< what choice lists show
  std::string executable;  ///< the program its desktop file starts; empty when none was found

  friend bool operator==(const BrowserSession&, const BrowserSession&) = default;
};

/// The desktop folders discovery reads. An empty path is a folder that is not known: nothing is
/// looked for under it (never the current folder).
struct BrowserFolders {
  std::filesystem::path home;
  std::filesystem::path config_home;
  /// The XDG "applications" folders, the one that wins first.
  std::vector<std::filesystem::path> application_dirs;
};
/// From HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_DATA_DIRS with the base-directory rules:
/// an unset, empty or relative value is not used (XDG_CONFIG_HOME and XDG_DATA_HOME then fall
/// back below the home folder, XDG_DATA_DIRS to /usr/local/share and /usr/share).
[[nodiscard]] BrowserFolders browser_folders_from_environment();

/// The yt-dlp browser name of a desktop file id ("firefox-esr.desktop" gives "firefox"), by
/// the table of known desktop files; empty for any other.
[[nodiscard]] std::string browser_from_desktop_id(std::string_view desktop_id);
/// The program an Exec value of a desktop file starts (quotes and escapes resolved, arguments
/// dropped); empty when there is none.
[[nodiscard]] std::string desktop_exec_program(std::string_view exec);
/// The known browsers' desktop files found in `application_dirs` (the first folder holding an
/// id wins; a hidden entry hides the id): desktop id to the program it starts.
[[nodiscard]] std::map<std::string, std::string> installed_browser_executables(
    const std::vector<std::filesystem::path>& application_dirs);

/// The sessions on this computer, in the order of the known-browser table (the Chromium
/// family, then Firefox and LibreWolf): each profile with a cookie store, or, for a browser
/// installed without one, its plain name. Specs are unique without regard to letter case.
[[nodiscard]] std::vector<BrowserSession> discover_browser_sessions(
    const BrowserFolders& folders = browser_folders_from_environment());

/// The sessions to choose from: what discovery finds, led by `saved_spec` (normalised) when
/// discovery does not find it, labelled with its own text.
[[nodiscard]] std::vector<BrowserSession> browser_session_choices(
    std::string_view saved_spec = {}, const BrowserFolders& folders = browser_folders_from_environment());

/// The Settings page's browser choice: an entry that turns browser cookies off (empty spec)
/// first, then one per session; the entry of `stored` (normalised, letter case ignored) is
/// selected, else the first (a stored text that names no browser is off in effect).
struct BrowserChoiceList {
  std::vector<std::string> labels;
  std::vector<std::string> specs;  ///< parallel to `labels`
  std::size_t selection = 0;
};
[[nodiscard]] BrowserChoiceList settings_browser_choices(
    std::string_view stored, const std::string& off_label,
    const BrowserFolders& folders = browser_folders_from_environment());

/// Where the default browser is read: the desktop's own answer, then its lists.
struct DefaultBrowserSources {
  /// The command that prints the default browser's desktop id; empty: not asked.
  std::vector<std::string> xdg_settings;
  /// How long the command's answer is waited for; past it the command is ended and the lists
  /// answer.
  std::chrono::milliseconds xdg_settings_time_limit{std::chrono::seconds(3)};
  /// The mimeapps.list files, the one that wins first.
  std::vector<std::filesystem::path> mimeapps_lists;
};
/// `xdg-settings get default-web-browser`, and the mimeapps.list files of XDG_CONFIG_HOME,
/// XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS (desktop-specific ones of
/// XDG_CURRENT_DESKTOP first in each folder).
[[nodiscard]] DefaultBrowserSources default_browser_sources_from_environment();
/// The yt-dlp name of the user's default web browser: the desktop's answer, else the https
/// handler of the lists, else their http handler, the first that names a known browser;
/// empty when none does.
[[nodiscard]] std::string get_default_cookie_browser(
    const DefaultBrowserSources& sources = default_browser_sources_from_environment());

/// Looks the default browser up on a worker, as `get_default_cookie_browser` does: the desktop's
/// answer takes a child process (up to seconds) that the GUI thread must never wait for. Each
/// call starts a fresh lookup whose answer replaces the one kept before. Start-up calls it
/// once, in the background.
void start_default_browser_lookup(DefaultBrowserSources sources = default_browser_sources_from_environment());
/// The answer of the newest lookup once it came; until then (or with none started) the lists'
/// answer of `sources`, read at once without asking the desktop.
[[nodiscard]] std::string default_cookie_browser_without_waiting(
    const DefaultBrowserSources& sources = default_browser_sources_from_environment());

}  // namespace vt::services
