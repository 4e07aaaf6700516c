// SPDX-License-Identifier: MIT
// Deno's release side: the latest version from Deno's download server, the update decision, and
// the download that installs the x86_64 Linux build. The archive is checked against its
// published SHA-256 before it is opened; only its one executable entry is taken (no name from
// the archive is ever used as a path), written 0755 and renamed into place in one step. The
// archive and the executable are streamed through temporary files, never held in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/threads.h"
#include "services/tools/component_installation.h"

namespace vt::services {

inline constexpr std::string_view DENO_ARCHIVE_NAME = "deno-x86_64-unknown-linux-gnu.zip";
/// The archive member that holds the executable, compared with the whole member name.
inline constexpr std::string_view DENO_MEMBER_NAME = "deno";
/// The largest executable taken from an archive.
inline constexpr std::uint64_t DENO_MAX_EXECUTABLE_BYTES = COMPONENT_MAX_DOWNLOAD_BYTES;

[[nodiscard]] std::string deno_latest_version_url();
/// The archive's address for `version`, which must pass the version gate.
[[nodiscard]] std::string deno_download_url(std::string_view version);

/// What a download needs from its caller, called on the download's thread.
struct DenoDownloadCollaborators {
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::optional<std::string>()> latest_version_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::filesystem::path()> component_dir_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::filesystem::path()> executable_path_provider;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void(const std::string&)> save_version;
  VT_RUNS_ON_ITS_OWN_THREAD ComponentOpener open_url;
};

/// Writes the executable entry of the ZIP archive that `archive_fd` reads to `out_fd`, in
/// pieces. Throws vt::Error (Parse) for a damaged archive (its report text as the message) or
/// an entry larger than DENO_MAX_EXECUTABLE_BYTES, vt::Error (Io) when writing fails; false
/// when no entry is named exactly DENO_MEMBER_NAME.
[[nodiscard]] bool extract_deno_member(int archive_fd, int out_fd);

class DenoComponentService {
 public:
  /// The trimmed release text ("" for an empty one); nullopt on any failure or when the text
  /// does not pass the version gate.
  [[nodiscard]] static std::optional<std::string> fetch_latest_version(const ComponentOpener& open_url);
  /// (has_update, latest).
  [[nodiscard]] static std::pair<bool, std::optional<std::string>> check_for_update(
      const std::optional<std::string>& installed, const std::optional<std::string>& latest,
      bool executable_exists, bool verbose = false);
  /// Starts the "DenoDownload" thread and returns it at once; the callbacks run on it.
  std::shared_ptr<SpawnedThread> download(VT_RUNS_ON_ITS_OWN_THREAD ProgressCallback progress_callback,
                                          VT_RUNS_ON_ITS_OWN_THREAD CompletionCallback completion_callback,
                                          DenoDownloadCollaborators collaborators) const;
  void run_download(const ProgressCallback& progress_callback, const CompletionCallback& completion_callback,
                    const DenoDownloadCollaborators& collaborators) const;
};

[[nodiscard]] const DenoComponentService& deno_component_service();

}  // namespace vt::services
