// SPDX-License-Identifier: MIT
#include "services/browser_sessions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/strings.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> SUPPORTED_BROWSERS = {
    "brave", "chrome", "chromium", "edge", "firefox", "opera", "safari", "vivaldi", "whale"};

/// Where each Linux browser keeps its profiles, relative to the home folder, in the order the
/// chooser lists them. Firefox keeps "cookies.sqlite" per profile; the Chromium family keeps
/// "Cookies" (older) or "Network/Cookies" per profile, Opera in its folder itself.
struct BrowserHome {
  std::string_view name;
  std::string_view display;
  std::string_view folder;
};
constexpr std::array<BrowserHome, 7> BROWSER_HOMES = {{
    {"firefox", "Firefox", ".mozilla/firefox"},
    {"chromium", "Chromium", ".config/chromium"},
    {"chrome", "Google Chrome", ".config/google-chrome"},
    {"brave", "Brave", ".config/BraveSoftware/Brave-Browser"},
    {"edge", "Microsoft Edge", ".config/microsoft-edge"},
    {"opera", "Opera", ".config/opera"},
    {"vivaldi", "Vivaldi", ".config/vivaldi"},
}};

/// Desktop entry names of the default browser, mapped to yt-dlp's browser names. Checked in
/// order: "chromium" must not be taken for "chrome".
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> DESKTOP_BROWSERS = {{
    {"firefox", "firefox"},
    {"chromium", "chromium"},
    {"google-chrome", "chrome"},
    {"brave", "brave"},
    {"microsoft-edge", "edge"},
    {"opera", "opera"},
    {"vivaldi", "vivaldi"},
}};

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool holds_cookies(std::string_view browser, const fs::path& folder) {
  if (browser == "firefox") return is_file(folder / "cookies.sqlite");
  return is_file(folder / "Cookies") || is_file(folder / "Network" / "Cookies");
}

std::vector<std::string> sorted_subfolders(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    if (it->is_directory(kind_error)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<fs::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

fs::path home_folder() { return env_path("HOME").value_or(fs::path("/")); }

/// The desktop entry a mimeapps.list gives as the default for `scheme`, or empty.
std::string default_entry(const fs::path& list, std::string_view scheme) {
  std::ifstream in(list);
  std::string line;
  bool in_defaults = false;
  const std::string key = "x-scheme-handler/" + std::string(scheme) + "=";
  while (std::getline(in, line)) {
    const std::string text = trim_ascii(line);
    if (!text.empty() && text.front() == '[') {
      in_defaults = text == "[Default Applications]";
      continue;
    }
    if (in_defaults && text.rfind(key, 0) == 0) {
      const std::string entries = text.substr(key.size());
      return trim_ascii(entries.substr(0, entries.find(';')));
    }
  }
  return {};
}

std::string browser_of_entry(std::string_view entry) {
  const std::string lowered = ascii_lower(entry);
  for (const auto& [marker, browser] : DESKTOP_BROWSERS) {
    if (lowered.find(marker) != std::string::npos) return std::string(browser);
  }
  return {};
}

/// Lower case (the markers are ASCII) with every run of white space made one blank.
std::string folded(std::string_view message) {
  std::string out;
  bool blank = false;
  for (const char c : trim_ascii_view(message)) {
    if (ASCII_WHITE_SPACE.find(c) != std::string_view::npos) {
      blank = true;
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return out;
}

template <std::size_t N>
bool contains_any(std::string_view message, const std::array<std::string_view, N>& markers) {
  const std::string text = folded(message);
  return std::any_of(markers.begin(), markers.end(),
                     [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

}  // namespace

std::string normalize_cookie_browser(std::optional<std::string_view> browser) {
  if (!browser) return {};
  const std::string text = trim_ascii(*browser);
  if (text.empty() || text.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return {};
  const auto colon = text.find(':');
  const std::string name = ascii_lower(trim_ascii(std::string_view(text).substr(0, colon)));
  if (std::find(SUPPORTED_BROWSERS.begin(), SUPPORTED_BROWSERS.end(), name) == SUPPORTED_BROWSERS.end())
    return {};
  if (colon == std::string::npos) return name;
  const std::string profile = trim_ascii(std::string_view(text).substr(colon + 1));
  if (profile.empty()) return name;
  // The text travels inside libmpv's option list: separators there must not reach it.
  if (profile.find_first_of(",=[]") != std::string::npos) return {};
  return name + ":" + profile;
}

std::vector<BrowserSession> browser_session_choices(std::string_view saved_spec,
                                                    const std::optional<fs::path>& home) {
  const fs::path base = home.value_or(home_folder());
  std::vector<BrowserSession> sessions;
  const auto add = [&](std::string spec, std::string label) {
    spec = normalize_cookie_browser(spec);
    if (spec.empty()) return;
    const bool known = std::any_of(sessions.begin(), sessions.end(),
                                   [&](const BrowserSession& session) { return session.spec == spec; });
    if (!known) sessions.push_back({std::move(spec), std::move(label), {}});
  };
  for (const BrowserHome& browser : BROWSER_HOMES) {
    const fs::path root = base / browser.folder;
    if (holds_cookies(browser.name, root)) add(std::string(browser.name), std::string(browser.display));
    for (const std::string& profile : sorted_subfolders(root)) {
      if (holds_cookies(browser.name, root / profile)) {
        add(std::string(browser.name) + ":" + profile, std::string(browser.display) + " (" + profile + ")");
      }
    }
  }
  const std::string saved = normalize_cookie_browser(saved_spec);
  if (!saved.empty()) {
    const std::string lowered = ascii_lower(saved);
    const bool listed = std::any_of(sessions.begin(), sessions.end(), [&](const BrowserSession& session) {
      return ascii_lower(session.spec) == lowered;
    });
    if (!listed) sessions.insert(sessions.begin(), BrowserSession{saved, saved, {}});
  }
  return sessions;
}

std::string get_default_cookie_browser(const std::optional<fs::path>& config_home,
                                       const std::optional<fs::path>& data_home) {
  const fs::path config =
      config_home.value_or(env_path("XDG_CONFIG_HOME").value_or(home_folder() / ".config"));
  const fs::path data =
      data_home.value_or(env_path("XDG_DATA_HOME").value_or(home_folder() / ".local/share"));
  const fs::path lists[] = {config / "mimeapps.list", data / "applications" / "mimeapps.list"};
  for (const std::string_view scheme : {"https", "http"}) {
    for (const fs::path& list : lists) {
      const std::string entry = default_entry(list, scheme);
      if (entry.empty()) continue;
      const std::string browser = browser_of_entry(entry);
      if (!browser.empty()) return browser;
    }
  }
  return {};
}

bool is_age_verification_error(std::string_view message) {
  static constexpr std::array<std::string_view, 6> MARKERS = {"sign in to confirm your age",
                                                              "confirm your age",
                                                              "age-restricted",
                                                              "age restricted",
                                                              "age verification",
                                                              "inappropriate for some users"};
  return contains_any(message, MARKERS);
}

bool is_browser_cookie_error(std::string_view message) {
  static constexpr std::array<std::string_view, 6> MARKERS = {"failed to decrypt with dpapi",
                                                              "could not copy chrome cookie database",
                                                              "could not find chrome cookies database",
                                                              "cookies database is locked",
                                                              "failed to load cookies",
                                                              "failed to decrypt cookies"};
  return contains_any(message, MARKERS);
}

}  // namespace vt::services
