// SPDX-License-Identifier: MIT
// The one way the program deals with the private Deno: where its executable lies, whether it is
// installed and which version is recorded. Every call reads the tool folder anew.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/threads.h"
#include "services/tools/component_installation.h"
#include "services/tools/deno_component.h"

namespace vt::services::deno_runtime {

/// `<tool folder>/deno`, whether or not it exists.
[[nodiscard]] std::filesystem::path get_path();
[[nodiscard]] bool is_installed();
/// The recorded version ("" for an empty record), nullopt without one.
[[nodiscard]] std::optional<std::string> get_installed_version();
/// Records the installed version; a failure shows only as the storage's printed line.
void save_version(const std::string& version);

/// The latest version from Deno's release server, nullopt when it cannot be had.
[[nodiscard]] std::optional<std::string> get_latest_version();
/// (has_update, latest); one request to the release server on every call.
[[nodiscard]] std::pair<bool, std::optional<std::string>> check_for_update(bool verbose = false);
/// What a download is handed: the real version provider, tool folder, saver and verified opener.
[[nodiscard]] DenoDownloadCollaborators download_collaborators();
/// Starts the "DenoDownload" thread; the callbacks run on it.
std::shared_ptr<SpawnedThread> download(
    VT_RUNS_ON_ITS_OWN_THREAD ProgressCallback progress_callback = nullptr,
    VT_RUNS_ON_ITS_OWN_THREAD CompletionCallback completion_callback = nullptr);
/// Downloads and waits at most `timeout`; (false, "") when the time ran out.
[[nodiscard]] DownloadOutcome download_sync(ProgressCallback progress_callback = nullptr,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(300));
/// Reports "already installed" at once (on the calling thread) when Deno is there, else starts
/// the download, whose thread runs the callbacks.
std::shared_ptr<SpawnedThread> ensure_installed(
    VT_RUNS_ON_ITS_OWN_THREAD ProgressCallback progress_callback = nullptr,
    VT_RUNS_ON_ITS_OWN_THREAD CompletionCallback completion_callback = nullptr);

}  // namespace vt::services::deno_runtime
