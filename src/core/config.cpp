// SPDX-License-Identifier: MIT
#include "core/config.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/lyrics_endpoints.h"

namespace fs = std::filesystem;

#ifndef VT_TRANSLATION_PUBLIC_KEY_B64
// Works out the addresses, folders, tool paths and certificate settings the program runs with,
// from built-in defaults, build-time definitions and the environment. Most addresses and the token
// paths are computed together by loaded() and then served by reference; others, such as the
// component and lyrics addresses, are read from the environment at each call. Address overrides
// pass through address_or_under, which falls back to the built-in address when
// is_acceptable_address_override refuses one. Many choices depend on is_packaged(), as an
// installed program accepts fewer overrides than a development build. Folder functions create what
// they return and throw when they cannot, except default_download_folder, which only names a path.
#define VT_TRANSLATION_PUBLIC_KEY_B64 ""
#endif
#ifndef VT_TRANSLATION_ENCRYPTION_KEY_B64
#define VT_TRANSLATION_ENCRYPTION_KEY_B64 ""
#endif
#ifndef VT_UPDATE_CERT_PIN_SHA256
#define VT_UPDATE_CERT_PIN_SHA256 ""
#endif

namespace vt::config {

namespace {

// The maker's web site and the maker's server are two hosts. The server carries the OAuth
// client configuration, the release manifest and the usage statistics.
constexpr std::string_view DEFAULT_SITE_URL = "https://vellumtide.example";
// Prefix of the client configuration, update and analytics addresses; overriding it moves all
// three and the allowed update host together.
constexpr std::string_view DEFAULT_SERVER_URL = "https://server.vellumtide.example";
constexpr std::string_view DEFAULT_CONTACT_EMAIL = "contact@vellumtide.example";

// Removes all trailing slashes, so that paths joined with a leading "/" do not get a double one.
std::string strip_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

/// Values read from the environment once, at the first use of any of them.
struct Loaded {
  std::string site_url;
  std::string program_page_url;
  std::string contact_email;
  std::string server_url;
  std::string client_secret_url;
  std::string update_info_url;
  std::string analytics_url;
  // Bare host names, without scheme or port.
  std::vector<std::string> update_allowed_hosts;
  std::string update_cert_pin;
  std::string youtube_api_base_url;
  std::string oauth_auth_url;
  std::string oauth_token_url;
  std::string oauth_revoke_url;
  std::string token_file;
  std::string legacy_token_file;
};

// Reduces an address to its host. The path, query and fragment go first, so that an "@" or ":"
// inside them cannot be mistaken for a user part or a port.
std::string host_of(const std::string& url) {
  std::string rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 host holds colons itself, so it is cut at the bracket and keeps both. If "]"
  // is missing, npos + 1 wraps to 0 and the host comes out empty.
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

// The static is initialised once, even when threads race for it, and later changes to the
// environment go unseen. If the initialiser throws, the next call tries again. Nothing run inside
// it may call an accessor based on loaded(), as re-entering the initialisation is undefined; this
// includes the folder check, which get_app_data_dir calls from here.
const Loaded& loaded() {
  static const Loaded values = [] {
    Loaded v;
    v.site_url = strip_trailing_slash(address_or("VELLUMTIDE_SITE_URL", DEFAULT_SITE_URL));
    v.program_page_url = v.site_url + "/projects/vellumtide";
    v.contact_email = env_or("VELLUMTIDE_CONTACT_EMAIL", DEFAULT_CONTACT_EMAIL);
    v.server_url = strip_trailing_slash(address_or("VELLUMTIDE_SERVER_URL", DEFAULT_SERVER_URL));
    v.client_secret_url = v.server_url + "/vellumtide/private/client_secret.json";
    v.update_info_url = v.server_url + "/vellumtide/info.json";
    v.analytics_url = v.server_url + "/vellumtide/analytics/collect";
    // Follows the server override, so a build pointed at another server accepts updates from that
    // host instead.
    v.update_allowed_hosts = {host_of(v.server_url)};
    v.update_cert_pin = update_cert_pin(is_packaged());
    v.youtube_api_base_url = strip_trailing_slash(
        address_or("VELLUMTIDE_YOUTUBE_API_URL", "https://www.googleapis.com/youtube/v3"));
    v.oauth_auth_url = address_or("VELLUMTIDE_OAUTH_AUTH_URL", "https://accounts.google.com/o/oauth2/auth");
    v.oauth_token_url = address_or("VELLUMTIDE_OAUTH_TOKEN_URL", "https://oauth2.googleapis.com/token");
    v.oauth_revoke_url = address_or("VELLUMTIDE_OAUTH_REVOKE_URL", "https://oauth2.googleapis.com/revoke");
    // Both token paths keep the folder that was current at load, as the store expects.
    const fs::path data = get_app_data_dir();
    v.token_file = (data / "youtube_token.dat").string();
    v.legacy_token_file = (data / "youtube_token.json").string();
    return v;
  }();
  return values;
}

// Makes missing parents too, with ordinary permissions as the umask allows; the private data
// folder itself is therefore made with mkdir in get_app_data_dir.
void make_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // Another thread may have made it at the same moment; only a real failure counts.
  if (ec && !fs::is_directory(path)) {
    throw fs::filesystem_error("cannot create folder", path, ec);
  }
}

// A function-local static exists from its first use, so a call made during another file's static
// initialisation finds it ready.
std::mutex& folder_check_mutex() {
  static std::mutex m;
  return m;
}

// Read or replace the returned object only while holding folder_check_mutex().
AppDataFolderCheck& folder_check() {
  static AppDataFolderCheck check;
  return check;
}

std::string user_downloads_dir() {
  // The user's Downloads folder as the desktop names it (xdg-user-dirs), else ~/Downloads.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    // xdg-user-dirs points a folder that is switched off at the home folder; taking that would put
    // downloads straight into it, so the fallback is used.
    if (*dir != '\0' && fs::path(dir) != fs::path(home_dir())) return dir;
  }
  return (fs::path(home_dir()) / "Downloads").string();
}

}  // namespace

// A variable set to nothing counts as unset.
std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') return value;
  return std::string(fallback);
}

// Judges only the scheme and the authority, the part up to the first "/", "?" or "#"; the path is
// not looked at. https is accepted in any build, plain http only in one that is not packaged.
bool is_acceptable_address_override(std::string_view url, bool packaged) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::string scheme(url.substr(0, scheme_end));
  // Lower-cases ASCII by hand, so "HTTPS" matches whatever the locale.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string_view authority =
      url.substr(scheme_end + 3, url.substr(scheme_end + 3).find_first_of("/?#"));
  // Text before an "@" can look like the host while the connection goes to what follows it, so a
  // user part is refused.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  if (scheme == "https") return true;
  if (scheme != "http" || packaged) return false;
  // A test build serves its fakes over plain http on the loopback address only.
  const std::string_view host = authority.substr(0, authority.rfind(':'));
  return host == "127.0.0.1";
}

namespace {

/// `address_or` under the rules of the installed program (`packaged`) or of a build that is not.
std::string address_or_under(const char* name, std::string_view fallback, bool packaged) {
  const std::string value = env_or(name, fallback);
  // The built-in address is returned without a check; only a value that differs from it has to
  // pass.
  if (value == fallback || is_acceptable_address_override(value, packaged)) return value;
  // A token or a secret would travel to this address: an override that is not https (or, in a
  // test build, plain http to 127.0.0.1) is refused, and the published address serves.
  std::fprintf(stderr, "%s: %s is not an https address; it is ignored\n", std::string(APP_NAME).c_str(),
               name);
  return std::string(fallback);
}

}  // namespace

std::string address_or(const char* name, std::string_view fallback) {
  return address_or_under(name, fallback, is_packaged());
}

// HOME wins over the user database, and the root folder is the last resort, so the result is never
// an empty path unless the database entry itself is empty.
std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::string executable_dir() {
  std::error_code ec;
  // The kernel's link names the running binary whatever the working directory or argv[0] says; the
  // working directory serves only when the link cannot be read.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path().string();
  return exe.parent_path().string();
}

// Creates the folder if needed and runs the installed check on each call, so a call can throw even
// after earlier ones succeeded.
std::string get_app_data_dir() {
  fs::path base;
  if (const char* appdata = std::getenv("APPDATA"); appdata != nullptr && *appdata != '\0') {
    base = appdata;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    // Only an absolute XDG_DATA_HOME gets here; the XDG base directory rules say to ignore a
    // relative one.
    base = xdg;
  } else {
    base = fs::path(home_dir()) / ".local" / "share";
  }
  fs::path dir = base / std::string(APP_AUTHOR) / "vellumtide";
  // mkdir makes a single level, so the parents have to exist before it runs.
  if (dir.has_parent_path()) make_dirs(dir.parent_path());
  // History, favorites, sessions and the log live here: the folder is the user's alone. The
  // umask can only take bits away from 0700.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    // Saved at once, since the is_directory call below may overwrite errno.
    const int error = errno;
    std::error_code ec;
    if (error != EEXIST || !fs::is_directory(dir, ec)) {
      // EEXIST here means something other than a folder has the name, so it is reported as
      // ENOTDIR, which tells the user more than "exists".
      throw fs::filesystem_error("cannot create folder", dir,
                                 std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category()));
    }
  }
  // The check is copied under the lock and called after it is released; a check that installs
  // another one would otherwise deadlock on the same mutex.
  AppDataFolderCheck check;
  {
    std::lock_guard lock(folder_check_mutex());
    check = folder_check();
  }
  if (check) check(dir);
  return dir.string();
}

// Swaps the new check in and hands back the old one, so a caller can restore it later. An empty
// function switches the check off.
AppDataFolderCheck set_app_data_folder_check(AppDataFolderCheck check) {
  std::lock_guard lock(folder_check_mutex());
  std::swap(folder_check(), check);
  return check;
}

std::string update_cert_pin(bool packaged) {
  // An installed program must not let its environment turn pinning off or swap the pin.
  if (packaged) return VT_UPDATE_CERT_PIN_SHA256;
  return env_or("VELLUMTIDE_UPDATE_CERT_PIN_SHA256", VT_UPDATE_CERT_PIN_SHA256);
}

std::string default_download_folder() {
  return (fs::path(user_downloads_dir()) / std::string(APP_NAME)).string();
}

// Unlike default_download_folder, this touches the disk, and it throws when the folder cannot be
// made.
std::string get_default_download_path() {
  const std::string dir = default_download_folder();
  make_dirs(dir);
  return dir;
}

// Looks beside the executable, then in the unpack folder if one is set; a development layout looks
// only under its source folder. When nothing is found the bare name comes back, so a result
// without a folder means the tool was not found here.
std::string get_tool_path_in(const ToolLayout& layout, const std::string& tool_name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present. A lookup error
  // counts as absent and does not throw.
  auto exists = [&](const fs::path& p) { return fs::exists(fs::symlink_status(p, ec)); };
  if (layout.packaged) {
    fs::path candidate = fs::path(layout.executable_dir) / "tools" / tool_name;
    if (exists(candidate)) return candidate.string();
    if (layout.unpack_dir && !layout.unpack_dir->empty()) {
      fs::path unpacked = fs::path(*layout.unpack_dir) / "tools" / tool_name;
      if (exists(unpacked)) return unpacked.string();
    }
  } else {
    fs::path candidate = fs::absolute(fs::path(layout.source_dir)) / "tools" / tool_name;
    if (exists(candidate)) return candidate.string();
  }
  return tool_name;
}

// unpack_dir stays unset, so a packaged program searches only the tools folder next to its
// executable.
std::string get_tool_path(const std::string& tool_name) {
  ToolLayout layout;
  layout.packaged = is_packaged();
  layout.executable_dir = executable_dir();
  // A Linux program is never unpacked from a one-file package.
  layout.source_dir = std::string(VT_SOURCE_DIR_FOR_DEV_LAYOUT) + "/src";
  return get_tool_path_in(layout, tool_name);
}

// Forces the one-time load at a moment the caller picks, so a data folder that cannot be made
// throws here and not at some later accessor.
void load() { (void)loaded(); }

std::string APP_USER_AGENT() { return std::string(APP_NAME) + "/" + std::string(APP_VERSION); }
// The references returned by this and the other loaded() accessors stay valid until static objects
// are destroyed at exit.
const std::string& APP_URL() { return loaded().site_url; }
const std::string& APP_PROGRAM_PAGE_URL() { return loaded().program_page_url; }
const std::string& APP_CONTACT_EMAIL() { return loaded().contact_email; }
std::string_view TRANSLATION_SIGNING_PUBLIC_KEY_B64() { return VT_TRANSLATION_PUBLIC_KEY_B64; }
std::string_view TRANSLATION_ENCRYPTION_KEY_B64() { return VT_TRANSLATION_ENCRYPTION_KEY_B64; }
const std::string& CLIENT_SECRET_URL() { return loaded().client_secret_url; }
const std::string& TOKEN_FILE() { return loaded().token_file; }
const std::string& LEGACY_TOKEN_FILE() { return loaded().legacy_token_file; }
const std::string& YOUTUBE_API_BASE_URL() { return loaded().youtube_api_base_url; }
const std::string& OAUTH_AUTH_URL() { return loaded().oauth_auth_url; }
const std::string& OAUTH_TOKEN_URL() { return loaded().oauth_token_url; }
const std::string& OAUTH_REVOKE_URL() { return loaded().oauth_revoke_url; }
std::string TEST_CA_FILE() {
  // is_packaged() is settled at compile time, so an installed program does not consult the
  // variable at all.
  if constexpr (is_packaged()) return {};
  return env_or("VELLUMTIDE_TEST_CA_FILE", "");
}
// Not part of loaded(): the variable is read at each call, and a refused override prints its
// message each time.
std::string GITHUB_API_BASE_URL() {
  return strip_trailing_slash(address_or("VELLUMTIDE_GITHUB_API_URL", "https://api.github.com"));
}
std::string GITHUB_WEB_BASE_URL() {
  return strip_trailing_slash(address_or("VELLUMTIDE_GITHUB_URL", "https://github.com"));
}
std::string DENO_DOWNLOAD_BASE_URL() {
  return strip_trailing_slash(address_or("VELLUMTIDE_DENO_DOWNLOAD_URL", "https://dl.deno.land"));
}
// Applies the rules of the running build; the overload with a parameter lets the caller choose
// which rules apply.
std::string LRCLIB_BASE_URL() { return LRCLIB_BASE_URL(is_packaged()); }
std::string LYRICS_OVH_BASE_URL() { return LYRICS_OVH_BASE_URL(is_packaged()); }
std::string LRCLIB_BASE_URL(bool packaged) {
  return strip_trailing_slash(address_or_under("VELLUMTIDE_LRCLIB_URL", "https://lrclib.net", packaged));
}
std::string LYRICS_OVH_BASE_URL(bool packaged) {
  return strip_trailing_slash(
      address_or_under("VELLUMTIDE_LYRICS_OVH_URL", "https://api.lyrics.ovh", packaged));
}
// Starts with the fixed hosts and adds those of the three base addresses. With the default
// addresses nothing is added, as their hosts are already listed; an override adds its own host and
// removes none.
std::vector<std::string> COMPONENT_ALLOWED_HOSTS() {
  std::vector<std::string> hosts = {"api.github.com", "github.com", "objects.githubusercontent.com",
                                    "release-assets.githubusercontent.com", "dl.deno.land"};
  for (const std::string& url : {GITHUB_API_BASE_URL(), GITHUB_WEB_BASE_URL(), DENO_DOWNLOAD_BASE_URL()}) {
    std::string host = host_of(url);
    if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}
std::string COMPONENT_CA_BUNDLE_FILE() {
  constexpr std::string_view SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
  // An installed program keeps to the system bundle whatever its environment says; other builds
  // may name another file.
  if constexpr (is_packaged()) return std::string(SYSTEM_BUNDLE);
  return env_or("VELLUMTIDE_COMPONENT_CA_BUNDLE", SYSTEM_BUNDLE);
}
const std::string& APP_UPDATE_INFO_URL() { return loaded().update_info_url; }
const std::vector<std::string>& APP_UPDATE_ALLOWED_HOSTS() { return loaded().update_allowed_hosts; }
const std::string& APP_UPDATE_CERT_PIN_SHA256() { return loaded().update_cert_pin; }
const std::string& ANALYTICS_ENDPOINT_URL() { return loaded().analytics_url; }

}  // namespace vt::config
