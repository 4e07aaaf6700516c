// SPDX-License-Identifier: MIT
// yt-dlp's release side: the two release channels and their GitHub repositories, the addresses
// of the Linux release asset, the latest-release lookup, the update decision, and the download
// that installs a release in the tool folder after checking it against the release's published
// SHA-256 checksums. The service keeps no state: every collaborator comes with each call.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/threads.h"
#include "services/tools/component_installation.h"

namespace vt::services {

/// The release asset that holds the Linux executable, and the release's checksum file.
inline constexpr std::string_view YTDLP_ASSET_NAME = "yt-dlp_linux";
inline constexpr std::string_view YTDLP_CHECKSUMS_NAME = "SHA2-256SUMS";
inline constexpr std::string_view YTDLP_STABLE_REPOSITORY = "yt-dlp/yt-dlp";
inline constexpr std::string_view YTDLP_NIGHTLY_REPOSITORY = "yt-dlp/yt-dlp-nightly-builds";

/// Addresses on the (movable) GitHub API and web hosts.
[[nodiscard]] std::string ytdlp_stable_api_url();
[[nodiscard]] std::string ytdlp_nightly_api_url();
[[nodiscard]] std::string ytdlp_stable_direct_latest_url();
[[nodiscard]] std::string ytdlp_nightly_direct_latest_url();
/// The release channel as the user reads it ("Stable", "Nightly" in their language).
[[nodiscard]] std::string ytdlp_channel_display_name(std::string_view channel);

struct YtdlpLatestRelease {
  std::optional<std::string> version;  ///< the release tag, when one passed the version gate
  std::string download_url;            ///< never empty: at worst the channel's fallback address
  bool lookup_failed = false;          ///< the release service could not be asked or understood
};

struct YtdlpUpdateEvaluation {
  bool has_update = false;
  std::optional<std::string> latest;  ///< the latest version, "latest", or nothing
  std::optional<std::string> download_url;
  /// The release query failed: "could not check", never "update available".
  bool could_not_check = false;
};

/// Everything a download needs from its caller (the runtime facade wires the real ones), called
/// on the download's thread.
struct YtdlpDownloadCollaborators {
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::string()> installed_channel_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<YtdlpLatestRelease(const std::string& channel)> latest_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::filesystem::path()> component_dir_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::filesystem::path()> executable_path_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void(const std::string&)> save_version;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void(const std::string&)> save_channel;
  VT_RUNS_ON_ITS_OWN_THREAD ComponentOpener open_url;
};

class YtdlpComponentService {
 public:
  [[nodiscard]] static std::string normalize_channel(std::optional<std::string_view> channel);
  /// The asset's address in the tagged release of the channel's repository.
  [[nodiscard]] static std::string tag_url(std::string_view channel, std::string_view tag_name);
  /// The asset's address in the channel's newest release, named without a tag.
  [[nodiscard]] static std::string fallback_url(std::string_view channel);
  /// The address of the checksum file that sits beside a release asset's address.
  [[nodiscard]] static std::string checksums_url_for(std::string_view asset_url);

  /// Asks the release service; never throws (a failure prints one line and gives the fallback).
  [[nodiscard]] YtdlpLatestRelease fetch_latest(std::optional<std::string_view> channel,
                                                const ComponentOpener& open_url) const;

  [[nodiscard]] static YtdlpUpdateEvaluation evaluate_update(const std::optional<std::string>& installed,
                                                             const std::optional<std::string>& latest,
                                                             const std::optional<std::string>& download_url,
                                                             bool verbose = false);

  /// Starts the "YtdlpDownload" thread and returns it at once. `url` empty: the latest release.
  /// `channel` nullopt: the installed channel. The callbacks run on that thread.
  std::shared_ptr<SpawnedThread> download(VT_RUNS_ON_ITS_OWN_THREAD ProgressCallback progress_callback,
                                          VT_RUNS_ON_ITS_OWN_THREAD CompletionCallback completion_callback,
                                          std::string url, std::optional<std::string> channel,
                                          YtdlpDownloadCollaborators collaborators) const;

  /// The download's work on the calling thread (what the thread runs).
  void run_download(const ProgressCallback& progress_callback, const CompletionCallback& completion_callback,
                    const std::string& url, const std::optional<std::string>& channel,
                    const YtdlpDownloadCollaborators& collaborators) const;
};

/// The program's one service instance.
[[nodiscard]] const YtdlpComponentService& ytdlp_component_service();

}  // namespace vt::services
