// SPDX-License-Identifier: MIT
// Every fixed value of the program: identity, file names, endpoints, time-outs, page sizes,
// bounds and the defaults of the user settings, plus the per-user folders.
//
// Literal constants are compile-time values. The outside addresses can be moved by an
// environment variable (so tests can point them at 127.0.0.1) and the token file paths depend
// on the application-data folder: those are read once, the first time any of them is asked
// for or when `load()` runs, and never change afterwards.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::config {

// Identity
inline constexpr std::string_view APP_NAME = "Vellumtide";
inline constexpr std::string_view APP_VERSION = "2.3.0";
inline constexpr std::string_view APP_AUTHOR = "orlanvex";
inline constexpr std::string_view APP_DESCRIPTION = "An accessible YouTube client.";
/// The executable's file name; the Linux counterpart of the name followed by ".exe".
inline constexpr std::string_view APP_EXECUTABLE_NAME = "vellumtide";
/// "Vellumtide/2.3.0": the name and version every request of the program says it comes from.
[[nodiscard]] std::string APP_USER_AGENT();
const std::string& APP_URL();
const std::string& APP_PROGRAM_PAGE_URL();
const std::string& APP_CONTACT_EMAIL();

// Language packs
inline constexpr std::string_view TRANSLATION_PACK_EXTENSION = ".lng";
/// The configured pack keys: build settings, compiled in (see the language-pack build).
std::string_view TRANSLATION_SIGNING_PUBLIC_KEY_B64();
std::string_view TRANSLATION_ENCRYPTION_KEY_B64();
inline constexpr bool TRANSLATION_REQUIRE_SIGNED_PACKS_WHEN_FROZEN = true;
inline constexpr bool TRANSLATION_REQUIRE_ENCRYPTED_PACKS_WHEN_FROZEN = true;

// Debug switches: extra diagnostics on standard output.
inline constexpr bool DEBUG_SEARCHER = false;
inline constexpr bool DEBUG_MAIN_APP = false;
inline constexpr bool DEBUG_PLAYER = false;
inline constexpr bool DEBUG_VIDEO_LIST_CTRL = false;
inline constexpr bool DEBUG_DATA_MANAGER = false;

// Error log
inline constexpr int ERROR_LOG_RETENTION_DAYS = 7;
inline constexpr long long ERROR_LOG_MAX_BYTES = 1048576;
inline constexpr int ERROR_LOG_BACKUP_COUNT = 2;

// YouTube sign-in and API
const std::string& CLIENT_SECRET_URL();
const std::string& TOKEN_FILE();
const std::string& LEGACY_TOKEN_FILE();
inline constexpr std::array<std::string_view, 2> YOUTUBE_API_SCOPES = {
    "https://www.googleapis.com/auth/youtube.readonly",
    "https://www.googleapis.com/auth/youtube.force-ssl",
};
inline constexpr std::string_view YOUTUBE_API_SERVICE_NAME = "youtube";
inline constexpr std::string_view YOUTUBE_API_VERSION = "v3";
inline constexpr int YOUTUBE_API_REQUEST_TIMEOUT_SECONDS = 30;
inline constexpr int OAUTH_SERVER_PORT = 443;
/// Base addresses of the outside services (each can be moved by an environment variable).
const std::string& YOUTUBE_API_BASE_URL();
const std::string& OAUTH_AUTH_URL();
const std::string& OAUTH_TOKEN_URL();
const std::string& OAUTH_REVOKE_URL();
/// A CA certificate file the HTTP client trusts besides the system's, so tests can serve HTTPS
/// from 127.0.0.1: $VELLUMTIDE_TEST_CA_FILE, read at each call (tests make their CA while they
/// run). Always empty in the installed program, which trusts the system's certificates only.
[[nodiscard]] std::string TEST_CA_FILE();

// yt-dlp release channels
inline constexpr std::string_view YTDLP_CHANNEL_STABLE = "stable";
inline constexpr std::string_view YTDLP_CHANNEL_NIGHTLY = "nightly";
inline constexpr std::string_view DEFAULT_YTDLP_CHANNEL = YTDLP_CHANNEL_STABLE;

// External tool components: yt-dlp and Deno, Linux builds, in the per-user tool folder.
/// GitHub's REST API, GitHub's web site (release downloads) and Deno's download server, without
/// a trailing slash. Each can be moved by an environment variable (VELLUMTIDE_GITHUB_API_URL,
/// VELLUMTIDE_GITHUB_URL, VELLUMTIDE_DENO_DOWNLOAD_URL), read at each call so tests can point
/// them at 127.0.0.1 while they run.
[[nodiscard]] std::string GITHUB_API_BASE_URL();
[[nodiscard]] std::string GITHUB_WEB_BASE_URL();
[[nodiscard]] std::string DENO_DOWNLOAD_BASE_URL();
/// The hosts a component request may reach, every redirect hop included: the release site's
/// API, web and download hosts, Deno's download host, and the hosts the three addresses above
/// name.
[[nodiscard]] std::vector<std::string> COMPONENT_ALLOWED_HOSTS();
/// The CA bundle of the component transport's second trust attempt: the system's bundle file
/// from Debian's ca-certificates. A development build lets $VELLUMTIDE_COMPONENT_CA_BUNDLE
/// replace it (tests point it at their CA); the installed program never does.
[[nodiscard]] std::string COMPONENT_CA_BUNDLE_FILE();

// Application update
const std::string& APP_UPDATE_INFO_URL();
inline constexpr int APP_UPDATE_REQUEST_TIMEOUT_SECONDS = 30;
inline constexpr bool APP_UPDATE_CHECK_ON_STARTUP_DEFAULT = true;
inline constexpr bool APP_UPDATE_ASK_SAVE_LOCATION_DEFAULT = true;
inline constexpr std::string_view APP_UPDATE_DEFAULT_SAVE_MODE = "ask";
const std::vector<std::string>& APP_UPDATE_ALLOWED_HOSTS();
/// SHA-256 of the update server's certificate as 64 hex digits; empty turns pinning off.
const std::string& APP_UPDATE_CERT_PIN_SHA256();
/// The pin of a packaged or a development build: the built-in one, which only a development
/// build lets $VELLUMTIDE_UPDATE_CERT_PIN_SHA256 replace. (The server address stays movable in
/// both, so users can run their own server.)
[[nodiscard]] std::string update_cert_pin(bool packaged);

// Usage statistics
const std::string& ANALYTICS_ENDPOINT_URL();
inline constexpr int ANALYTICS_REQUEST_TIMEOUT_SECONDS = 3;
inline constexpr bool ANALYTICS_ENABLED_DEFAULT = true;

// Search, paging and caches
inline constexpr int DEFAULT_NUM_RESULTS_TO_FETCH = 25;
inline constexpr int MIN_NUM_RESULTS_TO_FETCH = 5;
inline constexpr int MAX_NUM_RESULTS_TO_FETCH = 50;
inline constexpr int LIBRARY_RESULTS_PER_PAGE = 25;
inline constexpr int SEARCH_CACHE_TIMEOUT_SECONDS = 300;
inline constexpr int DETAILS_CACHE_TIMEOUT_SECONDS = 600;
inline constexpr int MAX_SEARCH_CACHE_ENTRIES = 20;
inline constexpr int MAX_VIDEO_RATING_CACHE_ENTRIES = 300;
inline constexpr int MAX_ITEM_CHANNEL_CACHE_ENTRIES = 300;
inline constexpr int MAX_FAVORITE_CHANNEL_REPAIR_BATCH_SIZE = 100;
inline constexpr int MAX_LYRICS_CACHE_ENTRIES = 20;

// Back navigation
inline constexpr int MAX_NAVIGATION_HISTORY_ENTRIES = 10;
inline constexpr long long MAX_NAVIGATION_HISTORY_BYTES = 8388608;

// Player defaults
inline constexpr int DEFAULT_PLAYER_VOLUME = 70;
/// The player's volume runs to 200 per cent; the stored preference is bounded the same way,
/// so a saved loud volume comes back as it was.
inline constexpr int MAX_PLAYER_VOLUME = 200;
inline constexpr bool PLAYER_AUTOPLAY_NEXT_IN_PLAYLIST = true;
inline constexpr bool PLAYER_AUTOPLAY_NEXT_FROM_QUEUE_OR_SEARCH = true;
inline constexpr std::string_view DEFAULT_PLAYER_REPEAT_MODE = "off";
inline constexpr int PLAYER_MAX_COMMENTS_TO_FETCH_INITIAL = 20;
inline constexpr int DEFAULT_SEEK_STEP_SHORT = 5;
inline constexpr int DEFAULT_SEEK_STEP_LONG = 30;
inline constexpr bool DEFAULT_SUBTITLE_READING = false;
inline constexpr std::string_view DEFAULT_SUBTITLE_LANGUAGE = "en";
inline constexpr bool PLAYBACK_RECOVERY_ENABLED_DEFAULT = true;

// Media engine (libmpv) options. The preferred audio output on Linux is PipeWire, then
// PulseAudio, then ALSA.
inline constexpr std::string_view MPV_AUDIO_OUTPUT_CHAIN = "pipewire,pulse,alsa";
inline constexpr int MPV_CACHE_SECONDS = 90;
inline constexpr std::string_view MPV_DEMUXER_MAX_BYTES = "40M";
inline constexpr std::string_view MPV_DEMUXER_MAX_BACK_BYTES = "10M";

// Thumbnails (reserved)
inline constexpr int THUMBNAIL_WIDTH = 120;
inline constexpr int THUMBNAIL_HEIGHT = 90;
inline constexpr int THUMBNAIL_DOWNLOAD_TIMEOUT = 10;

// Playback modes of the play queue: identifiers stored and compared as they stand.
inline constexpr std::string_view PLAYBACK_MODE_QUEUE_THEN_SEARCH = "Queue, then Search Results";
inline constexpr std::string_view PLAYBACK_MODE_SEARCH_ONLY = "Search Results Only";
inline constexpr std::string_view PLAYBACK_MODE_HISTORY_THEN_SEARCH = "History, then Search Results";
inline constexpr std::string_view PLAYBACK_MODE_QUEUE_ONLY = "Queue Only";
inline constexpr std::string_view DEFAULT_PLAYBACK_MODE = PLAYBACK_MODE_QUEUE_THEN_SEARCH;

// Local database
inline constexpr std::string_view APP_DB_FILE = "vellumtide_data.sqlite";
inline constexpr int MAX_SEARCH_HISTORY_ITEMS = 100;
inline constexpr int MAX_PLAYBACK_HISTORY_ITEMS = 200;
inline constexpr int MAX_PLAYBACK_SESSIONS = 100;

// Downloads
inline constexpr std::string_view DEFAULT_DOWNLOAD_FORMAT = "best";
inline constexpr std::optional<int> DEFAULT_VIDEO_QUALITY = std::nullopt;
inline constexpr std::string_view DEFAULT_AUDIO_FORMAT = "mp3";
inline constexpr bool DOWNLOAD_EMBED_METADATA = true;
inline constexpr int DOWNLOAD_MAX_CONCURRENT = 2;
/// The ffmpeg shipped in the program's tools folder.
inline constexpr std::string_view FFMPEG_TOOL_NAME = "ffmpeg";

/// True in the installed program (the VT_PACKAGED build setting); false when the program runs
/// from its build tree beside its source tree.
[[nodiscard]] constexpr bool is_packaged() {
#if VT_PACKAGED
  return true;
#else
  return false;
#endif
}

/// Reads the environment-dependent values once and creates the application-data folder.
/// The entry point calls it first; a folder that cannot be created throws std::filesystem_error.
void load();

/// The per-user application-data folder, created (with its parents) on every call, itself
/// with mode 0700: `$APPDATA/orlanvex/vellumtide` when APPDATA is set and not empty, otherwise
/// `$XDG_DATA_HOME/orlanvex/vellumtide` or `~/.local/share/orlanvex/vellumtide`. Then the
/// installed folder check runs on it; its exception reaches the caller.
[[nodiscard]] std::string get_app_data_dir();
/// Checks (and may narrow) the application-data folder; throws when it cannot be used.
using AppDataFolderCheck = std::function<void(const std::filesystem::path& folder)>;
/// Installs the check `get_app_data_dir` runs (the platform layer's private-folder check; the
/// entry point and the error log install it). Returns the previous one.
AppDataFolderCheck set_app_data_folder_check(AppDataFolderCheck check);
/// The user's Downloads folder joined with "Vellumtide", created on every call.
[[nodiscard]] std::string get_default_download_path();
/// The same folder, not made.
[[nodiscard]] std::string default_download_folder();
/// The path of a tool shipped in the "tools" folder, or `tool_name` itself when there is none.
[[nodiscard]] std::string get_tool_path(const std::string& tool_name);

/// The folder holding the running executable (from /proc/self/exe).
[[nodiscard]] std::string executable_dir();
/// The user's home folder ($HOME, else the password database).
[[nodiscard]] std::string home_dir();

/// What `get_tool_path` looks at, spelled out so each layout can be checked.
struct ToolLayout {
  bool packaged = false;
  std::string executable_dir;
  std::optional<std::string> unpack_dir;  ///< a one-file package's temporary folder, if any
  std::string source_dir;                 ///< the configuration's own source folder
};
[[nodiscard]] std::string get_tool_path_in(const ToolLayout& layout, const std::string& tool_name);

/// The value of an environment variable, or `fallback`. Only a non-empty value counts.
[[nodiscard]] std::string env_or(const char* name, std::string_view fallback);
/// Whether `url` may replace an outside address: an https address; in a test build (not
/// `packaged`) also plain http to 127.0.0.1, where the tests' fakes listen.
[[nodiscard]] bool is_acceptable_address_override(std::string_view url, bool packaged);
/// The value of an environment variable that moves an outside address when it is acceptable
/// (see above), else `fallback` with a line on standard error.
[[nodiscard]] std::string address_or(const char* name, std::string_view fallback);

}  // namespace vt::config
