// SPDX-License-Identifier: MIT
// The program's own update: the release manifest on the maker's server, the version check, and
// the download of the release archive with its SHA-256 check.
//
// Every request is guarded the same way: https only, a host of the allow-list (an empty list
// refuses every address), each redirect hop checked before it is followed, and, when a pin is
// configured, the server certificate's SHA-256 compared with it. The manifest is read up to
// 1 MiB with the depth limit of outside JSON; the archive is streamed to disk beside its
// target, hashed on the way, and moved into place only once its digest matches. Blocking:
// called on worker threads; no state changes after construction.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt::services {

/// An offered newer version of the program.
struct UpdateInfo {
  std::string version;
  std::string release_notes;
  std::string installer_url;
  std::string installer_sha256;  ///< lower case
  std::string file_name;         ///< a bare file name, never empty

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

/// Called with the bytes written so far and the announced total (0: none announced).
using UpdateProgressCallback = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

/// The most bytes of a manifest read; a longer one is invalid.
inline constexpr std::size_t UPDATE_MANIFEST_MAX_BYTES = 1024 * 1024;
inline constexpr int UPDATE_MAX_REDIRECTS = 5;
/// Download progress is reported once per this many bytes, and at the end.
inline constexpr std::uint64_t UPDATE_PROGRESS_STEP = 262144;
/// The longest version text the default file name is built from.
inline constexpr std::size_t UPDATE_MAX_VERSION_CHARS = 64;
/// The release archive's ending on Linux (the manifest's "installer").
inline constexpr std::string_view UPDATE_ARCHIVE_SUFFIX = ".tar.gz";

struct AppUpdateOptions {
  std::string info_url;
  std::vector<std::string> allowed_hosts;  ///< lower-case host names; empty refuses everything
  std::string pinned_cert_sha256;          ///< 64 hex digits, or empty for no pin
  std::chrono::seconds timeout{30};
  /// Where downloads kept only until they are installed go (a private folder of the user).
  std::filesystem::path temp_folder;
  /// The release page, offered where an update cannot be installed: the manifest's folder.
  std::string release_page_url;

  /// The configured values.
  [[nodiscard]] static AppUpdateOptions from_config();
};

class AppUpdateManager {
 public:
  explicit AppUpdateManager(AppUpdateOptions options = AppUpdateOptions::from_config());

  /// The offer of a version newer than `current_version`, or none. Throws AppSecurityError or
  /// AppUpdateError (each with its message key) for what it refuses or cannot do.
  [[nodiscard]] std::optional<UpdateInfo> check_for_update(std::string_view current_version) const;
  /// The manifest as parsed; none when the server answers 404 (logged).
  [[nodiscard]] std::optional<Record> get_manifest() const;
  /// Throws AppSecurityError unless `url` is https on an allowed host.
  void assert_https_and_host(std::string_view url) const;

  /// Streams the archive into `destination` + ".download", checks its SHA-256 and moves it onto
  /// `destination`; returns `destination`. On any failure the partial file is removed and the
  /// error passes on; a file already at `destination` is replaced only after the check.
  std::filesystem::path download_update(const UpdateInfo& info, const std::filesystem::path& destination,
                                        const UpdateProgressCallback& progress = {}) const;
  /// The private folder's path for the archive (the folder is made 0700 when missing).
  [[nodiscard]] std::filesystem::path build_temp_destination(const UpdateInfo& info) const;

  [[nodiscard]] const AppUpdateOptions& options() const { return options_; }

 private:
  struct Fetched;
  Fetched fetch(const std::string& url, std::size_t max_body,
                const std::function<void(std::string_view)>& sink,
                const std::function<void(const std::optional<std::string>&)>& on_start) const;
  void assert_pinned_cert(const std::optional<std::string>& der) const;

  AppUpdateOptions options_;
};

/// A version in comparable form: its numbers, and the pre-release marks after them.
struct VersionKey {
  std::vector<std::uint64_t> numbers;
  /// Empty for a release. Letters and digits in runs: "rc1" is {"rc", "1"}.
  std::vector<std::string> pre_release;
};
/// Reads `version`: leading "v" removed, numbers split at "." (each piece's leading digits; a
/// piece without any counts 0), and whatever follows the numbers ("-rc1", "beta") as the
/// pre-release mark.
[[nodiscard]] VersionKey version_key(std::string_view version);
/// True when `latest` is newer than `current`: the numbers compare first (a longer list that
/// begins with the shorter one is newer), then a release is newer than its own pre-releases,
/// and pre-releases compare run by run (digits as numbers).
[[nodiscard]] bool is_newer_version(std::string_view current, std::string_view latest);

/// A file name the program may write under: not empty, ".", "..", no "/" or "\\", no control
/// character, at most 255 bytes.
[[nodiscard]] bool is_safe_file_name(std::string_view name);

}  // namespace vt::services
