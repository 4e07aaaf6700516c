// SPDX-License-Identifier: MIT
#include "services/tools/ytdlp_component.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "base/thread_starts.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/tools/component_failure.h"
#include "services/tools/component_versions.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

// Looks up the newest yt-dlp release of a channel, decides whether it is an update, and downloads
// and installs it. A download runs on its own thread: it gathers candidate addresses, streams the
// first one that works into a temporary file while hashing it, and compares the digest with the
// published checksum. Only after that is the executable installed and the version and channel
// recorded. A failed release lookup does not stop this, because each channel also has a fixed
// address for its latest release.
constexpr auto RELEASE_QUERY_TIMEOUT = std::chrono::seconds(30);
constexpr auto YTDLP_DOWNLOAD_TIMEOUT = std::chrono::seconds(300);
constexpr const char* YTDLP_THREAD_NAME = "YtdlpDownload";

bool is_nightly(std::string_view channel) { return channel == config::YTDLP_CHANNEL_NIGHTLY; }

std::string repository(std::string_view channel) {
  return std::string(is_nightly(channel) ? YTDLP_NIGHTLY_REPOSITORY : YTDLP_STABLE_REPOSITORY);
}

void report_ytdlp_failure(const CompletionCallback& completion, const std::string& message) {
  report_component_failure(completion, message, YTDLP_THREAD_NAME);
}

std::string ytdlp_failed_message(const std::exception_ptr& error) {
  return _("ytdlp_download_failed",
           {{"error", logged_component_failure("yt-dlp could not be downloaded", error)}});
}

std::string last_segment(std::string_view url) {
  // Query and fragment go first, because a "/" inside them would mislead rfind(): "a/b/file?x=1/2"
  // gives "file". Without any "/" rfind() returns npos, npos + 1 wraps to 0, and the whole text is
  // the segment.
  url = url.substr(0, url.find_first_of("?#"));
  return std::string(url.substr(url.rfind('/') + 1));
}

/// Streams one candidate into `temp_path`; returns the SHA-256 of what was written.
std::string fetch_candidate(const std::string& candidate, const fs::path& temp_path,
                            const ProgressCallback& progress, const ComponentOpener& open_url) {
  const int fd = create_component_temp(temp_path);
  try {
    Sha256 hash;
    long long total = 0;
    long long downloaded = 0;
    ComponentRequest request;
    request.url = candidate;
    request.headers = {{"User-Agent", component_user_agent()}};
    // Both callbacks refer to this function's locals, so they are valid only while open_url()
    // below is running. A throw from either is meant to end the transfer.
    request.on_start = [&](const std::optional<std::string>& length) {
      total = parse_content_length(length);
      // The announced length is checked at the start, before a body of that size has been written
      // to disk.
      refuse_oversized_download(total);
    };
    request.on_chunk = [&](std::string_view chunk) {
      if (!vt::write_all(fd, chunk))
        throw Error(ErrorKind::Io, "cannot write " + temp_path.filename().string());
      // Hashed only after the chunk has been written, and in the order of arrival, so the digest
      // describes the bytes that went into the file and no second read is needed.
      hash.update(chunk);
      downloaded += static_cast<long long>(chunk.size());
      // The callback gets running totals, not chunk sizes: chunks of 1000 and 500 out of 1500
      // report (1000, 1500) and then (1500, 1500).
      if (progress) progress(downloaded, total);
    };
    (void)open_url(request, YTDLP_DOWNLOAD_TIMEOUT);
    if (::close(fd) != 0) throw Error(ErrorKind::Io, "cannot write " + temp_path.filename().string());
    return hash.hex_digest();
  } catch (...) {
    ::close(fd);
    throw;
  }
}

/// Checks the download against the checksum file published beside it; throws when the file
/// cannot be had, does not name the asset, or gives another digest.
void verify_against_published_checksum(const std::string& asset_url, const std::string& digest,
                                       const ComponentOpener& open_url) {
  ComponentRequest request;
  request.url = YtdlpComponentService::checksums_url_for(asset_url);
  request.headers = {{"User-Agent", component_user_agent()}};
  std::string sums;
  try {
    sums = open_url(request, RELEASE_QUERY_TIMEOUT).body;
  } catch (const std::exception&) {
    // Nesting keeps the original network error inside the new one, so the cause is still there for
    // whoever unpacks the exception.
    std::throw_with_nested(Error(ErrorKind::Network, "no published checksum"));
  }
  // The digest is looked up under the file name in the address that was really used. Tag addresses
  // and the fixed latest addresses both end in YTDLP_ASSET_NAME, so they look for the same entry.
  const std::string name = last_segment(asset_url);
  require_published_digest(published_checksum(sums, name), digest, name);
}

}  // namespace

std::string ytdlp_stable_api_url() {
  return config::GITHUB_API_BASE_URL() + "/repos/" + std::string(YTDLP_STABLE_REPOSITORY) +
         "/releases/latest";
}
std::string ytdlp_nightly_api_url() {
  return config::GITHUB_API_BASE_URL() + "/repos/" + std::string(YTDLP_NIGHTLY_REPOSITORY) +
         "/releases/latest";
}
// Needs no version and no API answer, which is why it can serve as the last candidate when the
// release lookup fails.
std::string ytdlp_stable_direct_latest_url() {
  return config::GITHUB_WEB_BASE_URL() + "/" + std::string(YTDLP_STABLE_REPOSITORY) +
         "/releases/latest/download/" + std::string(YTDLP_ASSET_NAME);
}
std::string ytdlp_nightly_direct_latest_url() {
  return config::GITHUB_WEB_BASE_URL() + "/" + std::string(YTDLP_NIGHTLY_REPOSITORY) +
         "/releases/latest/download/" + std::string(YTDLP_ASSET_NAME);
}

std::string ytdlp_channel_display_name(std::string_view channel) {
  return _(is_nightly(channel) ? tr_key("settings_ytdlp_channel_nightly")
                               : tr_key("settings_ytdlp_channel_stable"));
}

// The comparison is exact, with no trimming or change of case; any other text, like a missing one,
// gives the default channel. Callers can thus rely on getting one of the known names.
std::string YtdlpComponentService::normalize_channel(std::optional<std::string_view> channel) {
  if (channel && (*channel == config::YTDLP_CHANNEL_STABLE || *channel == config::YTDLP_CHANNEL_NIGHTLY)) {
    return std::string(*channel);
  }
  return std::string(config::DEFAULT_YTDLP_CHANNEL);
}

std::string YtdlpComponentService::tag_url(std::string_view channel, std::string_view tag_name) {
  return config::GITHUB_WEB_BASE_URL() + "/" + repository(channel) + "/releases/download/" +
         std::string(tag_name) + "/" + std::string(YTDLP_ASSET_NAME);
}

std::string YtdlpComponentService::fallback_url(std::string_view channel) {
  return is_nightly(channel) ? ytdlp_nightly_direct_latest_url() : ytdlp_stable_direct_latest_url();
}

// Swaps the last path segment for the checksum file's name, so "x/T/asset?q=1" becomes "x/T/" plus
// that name. The checksums thereby come from the same release folder as the asset, whichever
// candidate was used.
std::string YtdlpComponentService::checksums_url_for(std::string_view asset_url) {
  asset_url = asset_url.substr(0, asset_url.find_first_of("?#"));
  return std::string(asset_url.substr(0, asset_url.rfind('/') + 1)) + std::string(YTDLP_CHECKSUMS_NAME);
}

YtdlpLatestRelease YtdlpComponentService::fetch_latest(std::optional<std::string_view> channel_in,
                                                       const ComponentOpener& open_url) const {
  const std::string channel = normalize_channel(channel_in);
  const std::string fallback = fallback_url(channel);
  const std::string api = is_nightly(channel) ? ytdlp_nightly_api_url() : ytdlp_stable_api_url();
  try {
    ComponentRequest request;
    request.url = api;
    request.headers = {{"User-Agent", component_user_agent()}, {"Accept", "application/vnd.github+json"}};
    const GithubRelease release =
        read_github_release(open_url(request, RELEASE_QUERY_TIMEOUT).body, YTDLP_ASSET_NAME);
    const std::string& tag = release.tag;
    // The address is chosen in three steps: the asset address from the answer, else one built from
    // the tag, else the channel's fixed latest address. A release with neither asset nor tag
    // therefore still gives something to download, but no version.
    std::string address = release.asset_url;
    if (address.empty() && !tag.empty()) address = tag_url(channel, tag);
    YtdlpLatestRelease result;
    if (!tag.empty()) result.version = tag;
    result.download_url = address.empty() ? fallback : address;
    return result;
  } catch (const std::exception& error) {
    // A failed lookup is not thrown on. The caller gets the fixed address, no version, and
    // `lookup_failed` to tell this case from a release that merely has no tag.
    print_line(std::string("Error checking for yt-dlp updates: ") + error.what());
    YtdlpLatestRelease result;
    result.download_url = fallback;
    result.lookup_failed = true;
    return result;
  }
}

YtdlpUpdateEvaluation YtdlpComponentService::evaluate_update(const std::optional<std::string>& installed,
                                                             const std::optional<std::string>& latest,
                                                             const std::optional<std::string>& download_url,
                                                             bool verbose) {
  // An empty text counts the same as none throughout this decision.
  const bool latest_empty = !latest || latest->empty();
  const bool url_empty = !download_url || download_url->empty();
  YtdlpUpdateEvaluation result;
  // An address without a version is offered as an update without looking at `installed`, since
  // there is nothing to compare it with. The word "latest" stands in for the version, so callers
  // must not parse it as one.
  if (latest_empty && !url_empty) {
    if (verbose) print_line("[DEBUG] API version unavailable, using fallback direct download URL");
    result.has_update = true;
    result.latest = "latest";
    result.download_url = download_url;
    return result;
  }
  if (latest_empty) {
    if (verbose) print_line("[DEBUG] Could not retrieve latest version from GitHub");
    return result;
  }
  if (!installed || installed->empty()) {
    if (verbose) print_line("[DEBUG] No version installed - update available");
    result.has_update = true;
    result.latest = latest;
    result.download_url = download_url;
    return result;
  }
  // Negative means that the installed version is older, and only that counts as an update. Zero is
  // up to date, and a positive result leaves a newer installed version alone.
  const int comparison = compare_ytdlp_versions(*installed, *latest);
  result.has_update = comparison < 0;
  result.latest = latest;
  result.download_url = download_url;
  if (verbose) {
    print_line("[DEBUG] Installed parsed as: " + ytdlp_version_text(parse_ytdlp_version(*installed)));
    print_line("[DEBUG] Latest parsed as: " + ytdlp_version_text(parse_ytdlp_version(*latest)));
    const char* status = result.has_update ? "update available"
                         : comparison == 0 ? "up to date"
                                           : "installed is newer";
    print_line("[DEBUG] Comparison result: " + std::to_string(comparison) + " (" + status + ")");
  }
  return result;
}

// The completion callback is copied into both lambdas, not moved, because either the thread or the
// failure path will need it. The thread's lambda also holds `this`, so the service object must
// outlive the download; the static one from ytdlp_component_service() normally does.
std::shared_ptr<SpawnedThread> YtdlpComponentService::download(
    ProgressCallback progress_callback, CompletionCallback completion_callback, std::string url,
    std::optional<std::string> channel, YtdlpDownloadCollaborators collaborators) const {
  // Without a thread the download ends at once as a failed one, so whoever waits for its end
  // (the Settings page's update, the first-run dialog) hears it.
  return spawn_or_else(
      YTDLP_THREAD_NAME,
      [this, progress = std::move(progress_callback), completion = completion_callback, url = std::move(url),
       channel = std::move(channel), collaborators = std::move(collaborators)] {
        run_download(progress, completion, url, channel, collaborators);
      },
      [completion_callback](const std::string& reason) {
        report_ytdlp_failure(completion_callback,
                             ytdlp_failed_message(std::make_exception_ptr(
                                 std::runtime_error("the download's thread could not start: " + reason))));
      });
}

void YtdlpComponentService::run_download(const ProgressCallback& progress_callback,
                                         const CompletionCallback& completion_callback,
                                         const std::string& url, const std::optional<std::string>& channel,
                                         const YtdlpDownloadCollaborators& collaborators) const {
  // Declared outside the try block so that the cleanup at the end can reach it. It stays empty
  // until the target path is known.
  fs::path temp_path;
  try {
    // A channel passed by the caller wins; the recorded one is asked for only when none was
    // passed.
    const std::string target_channel =
        channel ? normalize_channel(*channel) : normalize_channel(collaborators.installed_channel_provider());
    std::string download_url = url;
    std::optional<std::string> version;
    std::vector<std::string> candidates;
    auto add = [&](const std::string& candidate) {
      // Candidates often coincide. After a failed lookup the download address already is the fixed
      // one, and without this test it would be fetched a second time right after failing.
      if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
        candidates.push_back(candidate);
      }
    };
    // An address given by the caller skips this lookup and leaves `version` none for now, so no
    // tag address joins the candidates in that case.
    if (download_url.empty()) {
      const YtdlpLatestRelease latest = collaborators.latest_provider(target_channel);
      version = latest.version;
      download_url = latest.download_url;
    }
    if (!download_url.empty()) add(download_url);
    if (version && !version->empty()) add(tag_url(target_channel, *version));
    // Added in every case and last, so the list is never empty and the more specific addresses are
    // tried first.
    add(fallback_url(target_channel));
    // The candidates are settled by now: this version serves only the record and the success
    // message.
    if (!version) version = collaborators.latest_provider(target_channel).version;
    // A version text that does not pass the check is treated as unknown. The installation goes on,
    // an empty version is recorded, and the success message names only the channel.
    if (version && !is_safe_version_text(*version)) version.reset();

    fs::create_directories(collaborators.component_dir_provider());
    const fs::path executable = collaborators.executable_path_provider();
    // Appending to the full path puts the temporary file in the executable's own folder, and so
    // normally on the same file system, which a rename into place requires.
    temp_path = executable;
    temp_path += ".tmp";

    std::exception_ptr last_failure;
    std::string digest;
    std::string used_candidate;
    // Only a failed transfer moves on to the next address; the first complete one ends the loop.
    // If all fail, the message tells of the last failure only.
    for (const std::string& candidate : candidates) {
      try {
        digest = fetch_candidate(candidate, temp_path, progress_callback, collaborators.open_url);
        used_candidate = candidate;
        break;
      } catch (const std::exception&) {
        last_failure = std::current_exception();
        // Clears what a broken transfer left behind, so the next candidate does not meet a partial
        // file.
        remove_temp_file(temp_path);
      }
    }
    // Empty means that no candidate was fetched. As the list holds at least one address,
    // `last_failure` is then set.
    if (used_candidate.empty()) {
      report_ytdlp_failure(completion_callback, ytdlp_failed_message(last_failure));
      remove_temp_file(temp_path);
      return;
    }
    // This has to come before the installation: up to here only the temporary file has been
    // written, so a wrong or missing checksum leaves the present executable as it was. No further
    // candidate is tried, and the failure gets a message of its own.
    try {
      verify_against_published_checksum(used_candidate, digest, collaborators.open_url);
    } catch (const std::exception&) {
      report_ytdlp_failure(
          completion_callback,
          _("ytdlp_verify_failed",
            {{"error", logged_component_failure("yt-dlp could not be verified", std::current_exception())}}));
      remove_temp_file(temp_path);
      return;
    }

    install_executable(temp_path, executable);
    // Cleared only once the installation has succeeded: if that throws, the path is still set and
    // the cleanup below removes the file.
    temp_path.clear();
    // An unknown version is recorded as unknown (empty), never left at the old tag; the channel
    // is recorded after every installation.
    collaborators.save_version(version.value_or(""));
    collaborators.save_channel(target_channel);

    const std::string channel_name = ytdlp_channel_display_name(target_channel);
    if (completion_callback) {
      completion_callback(
          true, version && !version->empty()
                    ? _("ytdlp_download_success", {{"version", *version}, {"channel", channel_name}})
                    : _("ytdlp_download_success_latest", {{"channel", channel_name}}));
    }
  } catch (...) {
    report_ytdlp_failure(completion_callback, ytdlp_failed_message(std::current_exception()));
  }
  // Reached after success and after a caught exception alike. The two early returns above skip it,
  // which is why they remove the file themselves.
  remove_temp_file(temp_path);
}

// The language makes the first call's initialization thread-safe, and the object lives until the
// program's static objects are destroyed, so callers may keep the reference.
const YtdlpComponentService& ytdlp_component_service() {
  static const YtdlpComponentService service;
  return service;
}

}  // namespace vt::services
