// SPDX-License-Identifier: MIT
#include "services/tools/ytdlp_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/stdout_lines.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/tools/deno_runtime.h"

namespace vt::services::ytdlp_runtime {

namespace fs = std::filesystem;

namespace {

// Answers questions about the private yt-dlp from the records in the tool folder, builds its
// command lines, and hands release lookups and downloads to the component service. The path
// getters ask the storage or the Deno runtime on every call, and the other functions build on
// them. An update check goes from a channel through get_latest_version to evaluate. A download
// carries functions from here as its collaborators, and switch_channel either refuses or ends in
// that same download path.
bool is_channel(std::string_view channel) { return channel == CHANNEL_STABLE || channel == CHANNEL_NIGHTLY; }

/// A folder as compared on "PATH": absolute, normalised, without a trailing separator.
std::string compare_form(const fs::path& folder) {
  std::error_code ec;
  // A relative entry is resolved against the current folder. Symbolic links are not followed, so
  // two routes to one folder still compare as different.
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) absolute = folder;
  // Normalising keeps a trailing separator, hence the loop below: "/opt/x/../deno/" becomes
  // "/opt/deno/" and then "/opt/deno". The size test lets the root "/" survive.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Gives nothing when the path is empty or no executable is there, so callers need only one test
// before using Deno.
std::optional<fs::path> installed_deno() {
  const fs::path path = get_deno_path();
  if (path.empty() || !ComponentStorage::executable_exists(path)) return std::nullopt;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // The path must be absolute because run_ytdlp starts the child in the tool folder, where a
  // relative one would point elsewhere. If it can't be made absolute, the path is used as it came.
  return (ec ? path : absolute).lexically_normal();
}

// For debug lines only: a missing record prints as "None", while a version recorded as unknown
// prints as empty text.
std::string optional_text(const std::optional<std::string>& value) { return value ? *value : "None"; }

}  // namespace

fs::path get_ytdlp_dir() { return component_storage().paths().root(); }
fs::path get_ytdlp_path() { return component_storage().paths().ytdlp_executable(); }
fs::path get_version_file_path() { return component_storage().paths().ytdlp_version(); }
fs::path get_channel_file_path() { return component_storage().paths().ytdlp_channel(); }
fs::path get_deno_path() { return deno_runtime::get_path(); }

// Looks at the executable alone; the version and channel records play no part.
bool is_installed() { return ComponentStorage::executable_exists(get_ytdlp_path()); }

std::optional<std::string> get_installed_version() {
  return ComponentStorage::read_text(get_version_file_path());
}

// The write's result is dropped, so a caller is not told here that the record could not be saved.
void save_version(const std::string& version) {
  (void)ComponentStorage::write_text(get_version_file_path(), version, "yt-dlp version");
}

void save_channel(const std::string& channel) {
  (void)ComponentStorage::write_text(get_channel_file_path(), channel, "yt-dlp channel");
}

std::string get_installed_channel() {
  const auto recorded = ComponentStorage::read_text(get_channel_file_path());
  // Any other text in the record, such as "Stable" with a capital, counts as no record and gives
  // the default.
  if (recorded && is_channel(*recorded)) return *recorded;
  return std::string(config::DEFAULT_YTDLP_CHANNEL);
}

bool set_channel(std::string_view channel) {
  // Tested before writing, so an unknown name can't replace a good record. Only the record changes
  // here; nothing is downloaded.
  if (!is_channel(channel)) return false;
  save_channel(std::string(channel));
  return true;
}

std::vector<std::string> get_js_runtime_args() {
  const auto deno = installed_deno();
  if (!deno) return {};
  // Option and value are two separate items of the argument vector, so a path with blanks needs no
  // quoting.
  return {"--js-runtimes", "deno:" + deno->string()};
}

std::vector<std::string> base_arguments() { return {"--ignore-config"}; }

std::vector<std::string> ytdlp_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{get_ytdlp_path().string()};
  // The returned vector lives until its loop ends, so its strings can be moved out rather than
  // copied.
  for (std::string& item : base_arguments()) argv.push_back(std::move(item));
  for (std::string& item : get_js_runtime_args()) argv.push_back(std::move(item));
  // The caller's arguments come last, behind the fixed items, and keep their order.
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

platform::ProcessResult run_ytdlp(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds time_limit, std::size_t max_output) {
  return platform::run_process(ytdlp_command(arguments), time_limit, max_output, get_ytdlp_dir());
}

bool ensure_js_runtime_on_path(Environment* environ) {
  const auto deno = installed_deno();
  if (!deno) return false;
  const fs::path folder = deno->parent_path();
  std::string old_value;
  // A given map is the only source, even when it has no "PATH"; the process environment is read
  // only for a null pointer.
  if (environ != nullptr) {
    if (const auto it = environ->find("PATH"); it != environ->end()) old_value = it->second;
  } else if (const char* value = std::getenv("PATH"); value != nullptr) {
    // Copied at once, since the setenv below may invalidate what getenv returned.
    old_value = value;
  }
  std::vector<std::string> pieces;
  // Splits at each colon and drops empty entries: ":/usr/bin::/bin" gives "/usr/bin" and "/bin".
  // An empty "PATH" gives no pieces, so the new value is Deno's folder without a stray colon.
  for (std::size_t start = 0; start <= old_value.size();) {
    const auto end = old_value.find(':', start);
    std::string piece = old_value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string wanted = compare_form(folder);
  for (const std::string& piece : pieces) {
    // Found at any position, the folder stays where it is and "PATH" is not rewritten. A repeated
    // call therefore adds no second entry.
    if (compare_form(piece) == wanted) return true;
  }
  // The old entries follow in their order and as they were written; the normalised form serves the
  // comparison only.
  std::string value = folder.string();
  for (const std::string& piece : pieces) value += ":" + piece;
  if (environ != nullptr) {
    (*environ)["PATH"] = value;
  } else {
    ::setenv("PATH", value.c_str(), 1);
  }
  return true;
}

YtdlpLatestRelease get_latest_version(std::optional<std::string> channel) {
  // A given channel is passed on untested; check_for_update_with_channel filters its own before
  // calling.
  const std::string chosen = channel ? *channel : get_installed_channel();
  return ytdlp_component_service().fetch_latest(chosen, open_component_url);
}

namespace {

/// A release query that failed is "could not check", never "update available": the direct
/// fallback address serves the first installation only.
YtdlpUpdateEvaluation evaluate(const std::optional<std::string>& installed, const YtdlpLatestRelease& latest,
                               bool verbose) {
  // Must come before evaluate_update, which receives only the version and the address. The address
  // is filled even after a failed lookup, so it can't reveal the failure.
  if (latest.lookup_failed) {
    if (verbose) print_line("[DEBUG] Could not retrieve latest version from GitHub");
    YtdlpUpdateEvaluation result;
    result.could_not_check = true;
    return result;
  }
  return YtdlpComponentService::evaluate_update(installed, latest.version, latest.download_url, verbose);
}

}  // namespace

YtdlpUpdateEvaluation check_for_update(bool verbose) {
  // Read once, so the lookup and the debug line speak of the same channel even if the record
  // changes in between.
  const std::string channel = get_installed_channel();
  const auto installed = get_installed_version();
  const YtdlpLatestRelease latest = get_latest_version(channel);
  if (verbose) {
    print_line("[DEBUG] Installed version: " + optional_text(installed));
    print_line("[DEBUG] Installed channel: " + channel);
    print_line("[DEBUG] Latest version from GitHub API: " + optional_text(latest.version));
  }
  return evaluate(installed, latest, verbose);
}

ChannelUpdateCheck check_for_update_with_channel(std::optional<std::string> channel, bool verbose) {
  std::string chosen;
  if (!channel) {
    chosen = get_installed_channel();
  } else if (!is_channel(*channel)) {
    // Printed whether or not `verbose` is set, because the check goes on with a channel the caller
    // did not ask for.
    print_line("Invalid channel '" + *channel + "', defaulting to " +
               std::string(config::DEFAULT_YTDLP_CHANNEL));
    chosen = std::string(config::DEFAULT_YTDLP_CHANNEL);
  } else {
    chosen = *channel;
  }
  const auto installed = get_installed_version();
  const YtdlpLatestRelease latest = get_latest_version(chosen);
  if (verbose) {
    print_line("[DEBUG] Installed version: " + optional_text(installed));
    // Read anew, as the installed channel may differ from the one being checked.
    print_line("[DEBUG] Installed channel: " + get_installed_channel());
    print_line("[DEBUG] Checking channel: " + chosen);
    print_line("[DEBUG] Latest version from GitHub API: " + optional_text(latest.version));
  }
  // The channel goes back with the result so that the caller can see which one was used after a
  // default or a fallback.
  return ChannelUpdateCheck{evaluate(installed, latest, verbose), chosen};
}

// The providers are functions, not values: folder, executable path and channel are looked up when
// the download calls them, not when this set is built.
YtdlpDownloadCollaborators download_collaborators() {
  YtdlpDownloadCollaborators collaborators;
  collaborators.installed_channel_provider = get_installed_channel;
  collaborators.latest_provider = [](const std::string& channel) { return get_latest_version(channel); };
  collaborators.component_dir_provider = get_ytdlp_dir;
  collaborators.executable_path_provider = get_ytdlp_path;
  collaborators.save_version = save_version;
  collaborators.save_channel = save_channel;
  collaborators.open_url = open_component_url;
  return collaborators;
}

std::shared_ptr<SpawnedThread> download_ytdlp(ProgressCallback progress_callback,
                                              CompletionCallback completion_callback, std::string url,
                                              std::optional<std::string> channel) {
  return ytdlp_component_service().download(std::move(progress_callback), std::move(completion_callback),
                                            std::move(url), std::move(channel), download_collaborators());
}

DownloadOutcome download_ytdlp_sync(ProgressCallback progress_callback, std::optional<std::string> channel,
                                    std::chrono::milliseconds timeout) {
  // The starter passes an empty address, which selects the latest release. It drops the thread
  // handle, as the outcome arrives through the completion callback.
  return wait_for_download(
      [channel](ProgressCallback progress, CompletionCallback completion) {
        (void)download_ytdlp(std::move(progress), std::move(completion), {}, channel);
      },
      timeout, std::move(progress_callback));
}

DownloadOutcome switch_channel(std::string_view target_channel) {
  if (!is_channel(target_channel)) {
    return {false, _("ytdlp_invalid_channel", {{"channel", std::string(target_channel)}})};
  }
  // Compares with the recorded channel, so without a valid record a switch to the default channel
  // is refused as already done.
  if (get_installed_channel() == target_channel) {
    return {false, _("ytdlp_already_on_channel", {{"channel", ytdlp_channel_display_name(target_channel)}})};
  }
  // The new channel is not recorded here; that is left to the save_channel collaborator the
  // download carries. The wait uses the default time limit.
  return download_ytdlp_sync(nullptr, std::string(target_channel));
}

}  // namespace vt::services::ytdlp_runtime
