// SPDX-License-Identifier: MIT
#include "services/tools/deno_runtime.h"

#include "core/translations.h"
#include "services/tools/component_installation.h"
#include "services/tools/deno_component.h"

namespace vt::services::deno_runtime {

// Ties the Deno download service to the tool folder on disk. The small functions look up the
// storage afresh at each call and keep nothing between calls. They are also the callbacks that
// download_collaborators() packs up, so a running download uses the same path, saver and version
// lookup as a direct caller. Both download_sync() and ensure_installed() start their work through
// download().
std::filesystem::path get_path() { return component_storage().paths().deno_executable(); }

bool is_installed() { return ComponentStorage::executable_exists(get_path()); }

std::optional<std::string> get_installed_version() {
  const ComponentStorage storage = component_storage();
  return ComponentStorage::read_text(storage.paths().deno_version());
}

void save_version(const std::string& version) {
  const ComponentStorage storage = component_storage();
  (void)ComponentStorage::write_text(storage.paths().deno_version(), version, "deno version");
}

std::optional<std::string> get_latest_version() {
  return DenoComponentService::fetch_latest_version(open_component_url);
}

std::pair<bool, std::optional<std::string>> check_for_update(bool verbose) {
  const auto installed = get_installed_version();
  const auto latest = get_latest_version();
  // Passed on beside the record because the two can disagree: a version file may outlive the
  // executable it describes. It is read after the release server has answered, so it reflects the
  // folder at that later moment.
  const bool exists = is_installed();
  return DenoComponentService::check_for_update(installed, latest, exists, verbose);
}

DenoDownloadCollaborators download_collaborators() {
  DenoDownloadCollaborators collaborators;
  collaborators.latest_version_provider = get_latest_version;
  collaborators.component_dir_provider = component_directory;
  collaborators.executable_path_provider = get_path;
  collaborators.save_version = save_version;
  collaborators.open_url = open_component_url;
  return collaborators;
}

std::shared_ptr<SpawnedThread> download(ProgressCallback progress_callback,
                                        CompletionCallback completion_callback) {
  return deno_component_service().download(std::move(progress_callback), std::move(completion_callback),
                                           download_collaborators());
}

// The wait rests on the completion callback that wait_for_download() supplies; the thread handle
// is dropped, so nothing here joins the download's thread.
DownloadOutcome download_sync(ProgressCallback progress_callback, std::chrono::milliseconds timeout) {
  return wait_for_download(
      [](ProgressCallback progress, CompletionCallback completion) {
        (void)download(std::move(progress), std::move(completion));
      },
      timeout, std::move(progress_callback));
}

std::shared_ptr<SpawnedThread> ensure_installed(ProgressCallback progress_callback,
                                                CompletionCallback completion_callback) {
  // Only the presence of the executable counts, not its version. On this path the completion
  // callback has already run when nullptr is returned, so a caller must test the handle before
  // using it.
  if (is_installed()) {
    if (completion_callback) completion_callback(true, _("deno_already_installed"));
    return nullptr;
  }
  return download(std::move(progress_callback), std::move(completion_callback));
}

}  // namespace vt::services::deno_runtime
