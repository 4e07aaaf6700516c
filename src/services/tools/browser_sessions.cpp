// SPDX-License-Identifier: MIT
#include "services/tools/browser_sessions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "base/strings.h"
#include "base/threads.h"
#include "base/utf8.h"
#include "platform/process_runner.h"
#include "utils/error_logger.h"
#include "utils/unicode_text.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

/// Where a browser keeps its profiles and how they are told apart.
enum class ProfileKind {
  chromium,  ///< "Default" and "Profile N" folders holding "Network/Cookies" or "Cookies"
  firefox,   ///< the profiles of profiles.ini holding "cookies.sqlite"
};
/// The folder a root is taken from.
enum class Base { config, home };

/// One place a browser keeps its profiles, with the desktop files that install it there.
struct KnownBrowserRoot {
  std::string_view browser;  ///< yt-dlp's name
  std::string_view label;
  std::string_view variant;  ///< "Flatpak", "Snap", or empty for the distribution's package
  ProfileKind kind;
  Base base;
  std::string_view root;  ///< below the base, "/" between levels
  std::array<std::string_view, 3> desktop_ids;
};

/// The known browsers on Linux, in the order they are offered. Thorium has no yt-dlp name of its
/// own and LibreWolf none either: their profiles reach yt-dlp by path as Chromium and Firefox
/// profiles.
constexpr std::array<KnownBrowserRoot, 22> KNOWN_BROWSER_ROOTS = {{
    {"chrome",
     "Google Chrome",
     "",
     ProfileKind::chromium,
     Base::config,
     "google-chrome",
     {"google-chrome.desktop", "google-chrome-stable.desktop"}},
    {"chrome",
     "Google Chrome",
     "Flatpak",
     ProfileKind::chromium,
     Base::home,
     ".var/app/com.google.Chrome/config/google-chrome",
     {"com.google.Chrome.desktop"}},
    {"edge",
     "Microsoft Edge",
     "",
     ProfileKind::chromium,
     Base::config,
     "microsoft-edge",
     {"microsoft-edge.desktop", "microsoft-edge-stable.desktop"}},
    {"edge",
     "Microsoft Edge",
     "Flatpak",
     ProfileKind::chromium,
     Base::home,
     ".var/app/com.microsoft.Edge/config/microsoft-edge",
     {"com.microsoft.Edge.desktop"}},
    {"brave",
     "Brave",
     "",
     ProfileKind::chromium,
     Base::config,
     "BraveSoftware/Brave-Browser",
     {"brave-browser.desktop"}},
    {"brave",
     "Brave",
     "Flatpak",
     ProfileKind::chromium,
     Base::home,
     ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
     {"com.brave.Browser.desktop"}},
    {"brave",
     "Brave",
     "Snap",
     ProfileKind::chromium,
     Base::home,
     "snap/brave/current/.config/BraveSoftware/Brave-Browser",
     {"brave_brave.desktop"}},
    {"vivaldi",
     "Vivaldi",
     "",
     ProfileKind::chromium,
     Base::config,
     "vivaldi",
     {"vivaldi-stable.desktop", "vivaldi.desktop"}},
    {"vivaldi",
     "Vivaldi",
     "Flatpak",
     ProfileKind::chromium,
     Base::home,
     ".var/app/com.vivaldi.Vivaldi/config/vivaldi",
     {"com.vivaldi.Vivaldi.desktop"}},
    {"chromium",
     "Chromium",
     "",
     ProfileKind::chromium,
     Base::config,
     "chromium",
     {"chromium.desktop", "chromium-browser.desktop"}},
    {"chromium",
     "Chromium",
     "Flatpak",
     ProfileKind::chromium,
     Base::home,
     ".var/app/org.chromium.Chromium/config/chromium",
     {"org.chromium.Chromium.desktop"}},
    {"chromium",
     "Chromium",
     "Snap",
     ProfileKind::chromium,
     Base::home,
     "snap/chromium/common/chromium",
     {"chromium_chromium.desktop"}},
    {"chromium", "Thorium", "", ProfileKind::chromium, Base::config, "thorium", {"thorium-browser.desktop"}},
    {"whale", "Naver Whale", "", ProfileKind::chromium, Base::config, "naver-whale", {"naver-whale.desktop"}},
    {"opera", "Opera", "", ProfileKind::chromium, Base::config, "opera", {"opera.desktop"}},
    {"opera",
     "Opera",
     "Flatpak",
     ProfileKind::chromium,
     Base::home,
     ".var/app/com.opera.Opera/config/opera",
     {"com.opera.Opera.desktop"}},
    {"opera",
     "Opera",
     "Snap",
     ProfileKind::chromium,
     Base::home,
     "snap/opera/current/.config/opera",
     {"opera_opera.desktop"}},
    {"firefox",
     "Mozilla Firefox",
     "",
     ProfileKind::firefox,
     Base::home,
     ".mozilla/firefox",
     {"firefox.desktop", "firefox-esr.desktop"}},
    {"firefox",
     "Mozilla Firefox",
     "Flatpak",
     ProfileKind::firefox,
     Base::home,
     ".var/app/org.mozilla.firefox/.mozilla/firefox",
     {"org.mozilla.firefox.desktop"}},
    {"firefox",
     "Mozilla Firefox",
     "Snap",
     ProfileKind::firefox,
     Base::home,
     "snap/firefox/common/.mozilla/firefox",
     {"firefox_firefox.desktop"}},
    {"firefox", "LibreWolf", "", ProfileKind::firefox, Base::home, ".librewolf", {"librewolf.desktop"}},
    {"firefox",
     "LibreWolf",
     "Flatpak",
     ProfileKind::firefox,
     Base::home,
     ".var/app/io.gitlab.librewolf-community/.librewolf",
     {"io.gitlab.librewolf-community.desktop"}},
}};

/// What a browser's plain session (no profile) is called.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> DISPLAY_NAMES = {{
    {"brave", "Brave"},
    {"chrome", "Google Chrome"},
    {"chromium", "Chromium"},
    {"edge", "Microsoft Edge"},
    {"firefox", "Mozilla Firefox"},
    {"opera", "Opera"},
    {"vivaldi", "Vivaldi"},
    {"whale", "Naver Whale"},
}};

/// Desktop files of known browsers that no root above names (other release channels).
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> OTHER_DESKTOP_IDS = {{
    {"google-chrome-beta.desktop", "chrome"},
    {"google-chrome-unstable.desktop", "chrome"},
    {"microsoft-edge-beta.desktop", "edge"},
    {"microsoft-edge-dev.desktop", "edge"},
    {"brave-browser-beta.desktop", "brave"},
    {"firefox-developer-edition.desktop", "firefox"},
}};

/// The most of an outside text file (profiles.ini, mimeapps.list, a desktop file) read.
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1024 * 1024;

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

/// A regular file's text, at most MAX_SETTINGS_FILE_BYTES of it; empty when it cannot be read.
std::string read_small_file(const fs::path& path) {
  if (!is_regular(path)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string text(MAX_SETTINGS_FILE_BYTES, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

/// The lines of an INI-style file as (group, key, value), without comments and blank lines.
struct IniEntry {
  std::string group;
  std::string key;
  std::string value;
};
std::vector<IniEntry> read_ini(const fs::path& path) {
  std::vector<IniEntry> entries;
  const std::string text = read_small_file(path);
  std::string group;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trim_ascii(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      group = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string();
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    entries.push_back({group, trim_ascii(std::string_view(line).substr(0, equals)),
                       trim_ascii(std::string_view(line).substr(equals + 1))});
  }
  return entries;
}

fs::path env_folder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  fs::path path(value);
  // The base-directory rules ignore relative values: they would name the current folder.
  return path.is_absolute() ? path : fs::path();
}

std::vector<fs::path> env_folder_list(const char* name, std::vector<fs::path> fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  std::vector<fs::path> folders;
  const std::string_view text(value);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(':', start), text.size());
    fs::path folder(text.substr(start, end - start));
    if (folder.is_absolute()) folders.push_back(std::move(folder));
    start = end + 1;
  }
  return folders.empty() ? fallback : folders;
}

fs::path config_home(const fs::path& home) {
  fs::path config = env_folder("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home / ".config";
  return config;
}

fs::path data_home(const fs::path& home) {
  fs::path data = env_folder("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = home / ".local" / "share";
  return data;
}

std::vector<fs::path> data_dirs() {
  return env_folder_list("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

/// A root joined onto its base; empty when the base is not known.
fs::path root_of(const KnownBrowserRoot& row, const BrowserFolders& folders) {
  const fs::path& base = row.base == Base::config ? folders.config_home : folders.home;
  if (base.empty()) return {};
  return base / fs::path(row.root);
}

std::string display_name(std::string_view browser, std::string_view fallback) {
  for (const auto& [name, display] : DISPLAY_NAMES) {
    if (name == browser) return std::string(display);
  }
  return std::string(fallback);
}

/// "Label", "Label (Flatpak)", "Label (Profile 1)", "Label (Snap, Profile 1)".
std::string session_label(const KnownBrowserRoot& row, const std::string& profile_name) {
  std::string details(row.variant);
  if (!profile_name.empty()) details += (details.empty() ? "" : ", ") + profile_name;
  std::string label(row.label);
  if (!details.empty()) label += " (" + details + ")";
  return label;
}

/// A profile found in a root: its folder, and the name a label shows (empty: none needed).
struct FoundProfile {
  fs::path folder;
  std::string shown_name;
};

bool chromium_profile_has_cookies(const fs::path& profile) {
  return is_regular(profile / "Network" / "Cookies") || is_regular(profile / "Cookies");
}

bool is_chromium_profile_name(const std::string& name) {
  return name == "Default" || (name.size() > 8 && name.rfind("Profile ", 0) == 0);
}

/// "Default" first, then by folded name, so "Profile 10" comes before "Profile 2". A root that
/// cannot be listed has no profiles. A lone "Default" needs no name in its label.
std::vector<FoundProfile> chromium_profiles(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(root, error);
  if (error) return {};
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return {};
    std::error_code kind_error;
    const bool folder = it->is_directory(kind_error);
    if (kind_error && kind_error != std::errc::no_such_file_or_directory) return {};
    const std::string name = it->path().filename().string();
    if (folder && is_chromium_profile_name(name)) names.push_back(name);
  }
  if (error) return {};
  names.erase(
      std::remove_if(names.begin(), names.end(),
                     [&](const std::string& name) { return !chromium_profile_has_cookies(root / name); }),
      names.end());
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool a_other = a != "Default";
    const bool b_other = b != "Default";
    if (a_other != b_other) return !a_other;
    return unicode::casefold(a) < unicode::casefold(b);
  });
  std::vector<FoundProfile> profiles;
  const bool lone_default = names.size() == 1 && names.front() == "Default";
  for (const std::string& name : names)
    profiles.push_back({root / name, lone_default ? std::string() : name});
  return profiles;
}

/// The profiles that profiles.ini lists and that hold "cookies.sqlite": the installation's
/// default first, then by folded name. A lone profile needs no name in its label.
std::vector<FoundProfile> firefox_profiles(const fs::path& root) {
  struct Entry {
    std::string name, path;
    bool relative = false, is_default = false;
  };
  std::map<std::string, Entry> by_group;
  std::vector<std::string> group_order;
  std::string install_default;
  for (const IniEntry& line : read_ini(root / "profiles.ini")) {
    if (line.group.rfind("Install", 0) == 0) {
      if (line.key == "Default" && install_default.empty()) install_default = line.value;
      continue;
    }
    if (line.group.rfind("Profile", 0) != 0) continue;
    auto [found, inserted] = by_group.try_emplace(line.group);
    if (inserted) group_order.push_back(line.group);
    Entry& entry = found->second;
    if (line.key == "Name") entry.name = line.value;
    if (line.key == "Path") entry.path = line.value;
    if (line.key == "IsRelative") entry.relative = line.value == "1";
    if (line.key == "Default") entry.is_default = line.value == "1";
  }
  struct Candidate {
    FoundProfile profile;
    int rank;
    std::string folded;
  };
  std::vector<Candidate> candidates;
  for (const std::string& group : group_order) {
    const Entry& entry = by_group[group];
    if (entry.path.empty()) continue;
    const fs::path stored(entry.path);
    // A path that is not absolute can only mean one below the root, whatever the flag says.
    const fs::path folder =
        (entry.relative || !stored.is_absolute()) ? (root / stored).lexically_normal() : stored;
    if (!is_regular(folder / "cookies.sqlite")) continue;
    const std::string name = entry.name.empty() ? folder.filename().string() : entry.name;
    const int rank =
        !install_default.empty() ? (entry.path == install_default ? 0 : 1) : (entry.is_default ? 0 : 1);
    candidates.push_back({{folder, name}, rank, unicode::casefold(name)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.folded < b.folded;
  });
  std::vector<FoundProfile> profiles;
  for (Candidate& candidate : candidates) profiles.push_back(std::move(candidate.profile));
  if (profiles.size() == 1) profiles.front().shown_name.clear();
  return profiles;
}

std::string first_installed(const KnownBrowserRoot& row, const std::map<std::string, std::string>& installed,
                            bool* found) {
  for (const std::string_view id : row.desktop_ids) {
    if (id.empty()) continue;
    const auto it = installed.find(std::string(id));
    if (it != installed.end()) {
      *found = true;
      return it->second;
    }
  }
  *found = false;
  return {};
}

/// The desktop id of the `scheme` handler that the first list naming one gives; empty for none.
std::string mimeapps_default(const std::vector<fs::path>& lists, std::string_view scheme) {
  const std::string key = "x-scheme-handler/" + std::string(scheme);
  for (const fs::path& list : lists) {
    for (const IniEntry& entry : read_ini(list)) {
      if (entry.group != "Default Applications" || entry.key != key) continue;
      const std::string first = trim_ascii(std::string_view(entry.value).substr(0, entry.value.find(';')));
      if (!first.empty()) return first;
    }
  }
  return {};
}

std::string xdg_settings_default(const std::vector<std::string>& command,
                                 std::chrono::milliseconds time_limit) {
  if (command.empty()) return {};
  const auto result = platform::run_process(command, time_limit, 4096);
  if (!result.started || result.timed_out || result.exit_code != 0) return {};
  return trim_ascii(std::string_view(result.output).substr(0, result.output.find('\n')));
}

}  // namespace

std::string normalize_cookie_browser(std::optional<std::string_view> browser) {
  if (!browser) return {};
  const std::string_view value = utf8::strip(*browser);
  if (value.empty() || !utf8::is_valid(value)) return {};
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < value.size(); pos += utf8::decode_at(value, pos).length) ++characters;
  if (characters > MAX_BROWSER_SPEC_LENGTH) return {};
  if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return {};
  const std::size_t colon = value.find(':');
  const std::string name = unicode::casefold(value.substr(0, colon));
  if (std::find(SUPPORTED_BROWSER_NAMES.begin(), SUPPORTED_BROWSER_NAMES.end(), name) ==
      SUPPORTED_BROWSER_NAMES.end())
    return {};
  if (colon == std::string_view::npos) return name;
  const std::string_view profile = utf8::strip(value.substr(colon + 1));
  if (profile.empty()) return name;
  return name + ":" + std::string(profile);
}

BrowserFolders browser_folders_from_environment() {
  BrowserFolders folders;
  folders.home = env_folder("HOME");
  folders.config_home = config_home(folders.home);
  const fs::path data = data_home(folders.home);
  if (!data.empty()) folders.application_dirs.push_back(data / "applications");
  for (const fs::path& dir : data_dirs()) folders.application_dirs.push_back(dir / "applications");
  return folders;
}

std::string browser_from_desktop_id(std::string_view desktop_id) {
  std::string id = ascii_lower(trim_ascii_view(desktop_id));
  if (id.empty()) return {};
  if (id.size() < 8 || id.compare(id.size() - 8, 8, ".desktop") != 0) id += ".desktop";
  for (const KnownBrowserRoot& row : KNOWN_BROWSER_ROOTS) {
    for (const std::string_view known : row.desktop_ids) {
      if (!known.empty() && ascii_lower(known) == id) return std::string(row.browser);
    }
  }
  for (const auto& [known, browser] : OTHER_DESKTOP_IDS) {
    if (known == id) return std::string(browser);
  }
  return {};
}

std::string desktop_exec_program(std::string_view exec) {
  // The value's own escapes first ("\s" is a blank), then the quoting of the Exec rules.
  std::string value;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char next = i + 1 < exec.size() ? exec[i + 1] : '\0';
    if (exec[i] != '\\' || std::string_view("sntr\\").find(next) == std::string_view::npos || next == '\0') {
      value.push_back(exec[i]);
      continue;
    }
    value.push_back(next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '\\');
    ++i;
  }
  const std::string_view text = trim_ascii_view(value);
  if (text.empty()) return {};
  if (text.front() != '"') return std::string(text.substr(0, text.find_first_of(ASCII_WHITE_SPACE)));
  std::string program;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') return program;
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    program.push_back(text[i]);
  }
  return {};  // no closing quote
}

std::map<std::string, std::string> installed_browser_executables(
    const std::vector<fs::path>& application_dirs) {
  std::map<std::string, std::string> installed;
  std::set<std::string> settled;
  const auto look_up = [&](std::string_view id) {
    const std::string key(id);
    if (id.empty() || !settled.insert(key).second) return;
    for (const fs::path& dir : application_dirs) {
      const fs::path file = dir / key;
      if (!is_regular(file)) continue;
      std::string exec;
      bool hidden = false;
      for (const IniEntry& entry : read_ini(file)) {
        if (entry.group != "Desktop Entry") continue;
        if (entry.key == "Exec") exec = entry.value;
        if (entry.key == "Hidden") hidden = entry.value == "true";
      }
      // The first folder holding the id decides, also when it hides the entry.
      if (!hidden) installed[key] = desktop_exec_program(exec);
      return;
    }
  };
  for (const KnownBrowserRoot& row : KNOWN_BROWSER_ROOTS) {
    for (const std::string_view id : row.desktop_ids) look_up(id);
  }
  return installed;
}

std::vector<BrowserSession> discover_browser_sessions(const BrowserFolders& folders) {
  const std::map<std::string, std::string> installed =
      installed_browser_executables(folders.application_dirs);
  std::vector<BrowserSession> sessions;
  std::set<std::string> seen_specs;
  const auto add = [&](const std::string& spec, std::string label, const std::string& executable) {
    const std::string normalized = normalize_cookie_browser(spec);
    if (normalized.empty() || !seen_specs.insert(unicode::casefold(normalized)).second) return;
    sessions.push_back({normalized, std::move(label), executable});
  };
  for (const KnownBrowserRoot& row : KNOWN_BROWSER_ROOTS) {
    bool is_installed = false;
    const std::string executable = first_installed(row, installed, &is_installed);
    const fs::path root = root_of(row, folders);
    std::vector<FoundProfile> profiles;
    if (!root.empty())
      profiles = row.kind == ProfileKind::chromium ? chromium_profiles(root) : firefox_profiles(root);
    if (!profiles.empty()) {
      for (const FoundProfile& profile : profiles)
        add(std::string(row.browser) + ":" + profile.folder.string(), session_label(row, profile.shown_name),
            executable);
    } else if (is_installed) {
      add(std::string(row.browser), display_name(row.browser, row.label), executable);
    }
  }
  return sessions;
}

std::vector<BrowserSession> browser_session_choices(std::string_view saved_spec,
                                                    const BrowserFolders& folders) {
  std::vector<BrowserSession> sessions = discover_browser_sessions(folders);
  const std::string saved = normalize_cookie_browser(saved_spec);
  if (saved.empty()) return sessions;
  const std::string folded = unicode::casefold(saved);
  const bool found = std::any_of(sessions.begin(), sessions.end(), [&](const BrowserSession& session) {
    return unicode::casefold(session.spec) == folded;
  });
  if (!found) sessions.insert(sessions.begin(), BrowserSession{saved, saved, {}});
  return sessions;
}

BrowserChoiceList settings_browser_choices(std::string_view stored, const std::string& off_label,
                                           const BrowserFolders& folders) {
  BrowserChoiceList choices;
  choices.labels.push_back(off_label);
  choices.specs.emplace_back();
  // The stored text as every reader of it takes it (blanks trimmed, the browser's name in lower
  // case), and matched as discovery matches it: a stored " firefox" is the Firefox entry.
  const std::string wanted = unicode::casefold(normalize_cookie_browser(stored));
  for (BrowserSession& session : browser_session_choices(stored, folders)) {
    if (!wanted.empty() && choices.selection == 0 && unicode::casefold(session.spec) == wanted)
      choices.selection = choices.specs.size();
    choices.labels.push_back(std::move(session.label));
    choices.specs.push_back(std::move(session.spec));
  }
  return choices;
}

DefaultBrowserSources default_browser_sources_from_environment() {
  DefaultBrowserSources sources;
  sources.xdg_settings = {"xdg-settings", "get", "default-web-browser"};
  const fs::path home = env_folder("HOME");
  std::vector<fs::path> folders;
  if (const fs::path config = config_home(home); !config.empty()) folders.push_back(config);
  for (const fs::path& dir : env_folder_list("XDG_CONFIG_DIRS", {"/etc/xdg"})) folders.push_back(dir);
  if (const fs::path data = data_home(home); !data.empty()) folders.push_back(data / "applications");
  for (const fs::path& dir : data_dirs()) folders.push_back(dir / "applications");
  std::vector<std::string> desktops;
  if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"); current != nullptr) {
    const std::string_view text(current);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find(':', start), text.size());
      const std::string name = ascii_lower(text.substr(start, end - start));
      // A desktop name is one file name part, nothing that leaves the folder.
      if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
        desktops.push_back(name);
      start = end + 1;
    }
  }
  for (const fs::path& folder : folders) {
    for (const std::string& desktop : desktops)
      sources.mimeapps_lists.push_back(folder / (desktop + "-mimeapps.list"));
    sources.mimeapps_lists.push_back(folder / "mimeapps.list");
  }
  return sources;
}

std::string get_default_cookie_browser(const DefaultBrowserSources& sources) {
  // The desktop's own answer knows settings the lists do not hold (GNOME's, KDE's); the https
  // handler is consulted before the http one, also when the first names no known browser.
  if (std::string browser = browser_from_desktop_id(
          xdg_settings_default(sources.xdg_settings, sources.xdg_settings_time_limit));
      !browser.empty())
    return browser;
  for (const std::string_view scheme : {"https", "http"}) {
    if (std::string browser = browser_from_desktop_id(mimeapps_default(sources.mimeapps_lists, scheme));
        !browser.empty())
      return browser;
  }
  return {};
}

namespace {

/// The background lookup's answer; the newest lookup's alone is kept.
struct DefaultBrowserLookup {
  std::mutex mutex;
  std::uint64_t newest = 0;
  std::optional<std::string> answer;
};

DefaultBrowserLookup& default_browser_lookup() {
  static DefaultBrowserLookup* const lookup = new DefaultBrowserLookup;  // workers may outlive statics
  return *lookup;
}

}  // namespace

void start_default_browser_lookup(DefaultBrowserSources sources) {
  DefaultBrowserLookup& lookup = default_browser_lookup();
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(lookup.mutex);
    number = ++lookup.newest;
    lookup.answer.reset();
  }
  try {
    (void)spawn("DefaultBrowserLookup", [sources = std::move(sources), number] {
      std::string browser = get_default_cookie_browser(sources);
      DefaultBrowserLookup& done = default_browser_lookup();
      const std::lock_guard lock(done.mutex);
      if (number == done.newest) done.answer = std::move(browser);
    });
  } catch (...) {
    // Without the worker the lists' answer stands in: the chooser only preselects with it.
    ErrorLogger::exception("Could not start the default browser lookup");
  }
}

std::string default_cookie_browser_without_waiting(const DefaultBrowserSources& sources) {
  {
    DefaultBrowserLookup& lookup = default_browser_lookup();
    const std::lock_guard lock(lookup.mutex);
    if (lookup.answer) return *lookup.answer;
  }
  DefaultBrowserSources lists = sources;
  lists.xdg_settings.clear();
  return get_default_cookie_browser(lists);
}

}  // namespace vt::services
