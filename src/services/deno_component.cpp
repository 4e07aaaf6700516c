// SPDX-License-Identifier: MIT
#include "services/deno_component.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "config.h"
#include "platform/atomic_file.h"
#include "services/component_versions.h"
#include "translations.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

constexpr auto VERSION_QUERY_TIMEOUT = std::chrono::seconds(15);
constexpr auto DOWNLOAD_TIMEOUT = std::chrono::seconds(300);
constexpr std::size_t ERROR_TEXT_LIMIT = 100;
constexpr const char* THREAD_NAME = "DenoDownload";

void report_failure(const CompletionCallback& completion, const std::string& message) {
  report_component_failure(completion, message, THREAD_NAME);
}

std::string failed_message(std::string_view error) {
  return _("deno_download_failed", {{"error", first_characters(error, ERROR_TEXT_LIMIT)}});
}

/// The digest a ".sha256sum" file gives the archive: a sha256sum line naming it, or a file that
/// holds the digest alone.
std::optional<std::string> archive_checksum(std::string_view sums) {
  if (auto named = published_checksum(sums, DENO_ARCHIVE_NAME)) return named;
  const std::string_view text = trim_ascii_view(sums);
  if (text.size() == 64 && std::all_of(text.begin(), text.end(),
                                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return ascii_lower(text);
  }
  return std::nullopt;
}

}  // namespace

std::string deno_latest_version_url() { return config::DENO_DOWNLOAD_BASE_URL() + "/release-latest.txt"; }

std::string deno_download_url(std::string_view version) {
  return config::DENO_DOWNLOAD_BASE_URL() + "/release/" + std::string(version) + "/" +
         std::string(DENO_ARCHIVE_NAME);
}

std::optional<std::string> read_deno_member(const std::string& archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) {
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::Parse, text);
  }
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip == nullptr) {
    zip_source_free(source);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::Parse, text);
  }
  zip_error_fini(&error);
  struct Closer {
    zip_t* zip;
    ~Closer() { zip_discard(zip); }
  } closer{zip};
  const zip_int64_t index = zip_name_locate(zip, std::string(DENO_MEMBER_NAME).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
      (info.valid & ZIP_STAT_SIZE) == 0) {
    throw Error(ErrorKind::Parse, zip_strerror(zip));
  }
  if (info.size > DENO_MAX_EXECUTABLE_BYTES)
    throw Error(ErrorKind::Parse, "the executable entry is too large");
  zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) throw Error(ErrorKind::Parse, zip_strerror(zip));
  std::string content(static_cast<std::size_t>(info.size), '\0');
  zip_uint64_t done = 0;
  while (done < info.size) {
    const zip_int64_t n = zip_fread(file, content.data() + done, info.size - done);
    if (n <= 0) break;
    done += static_cast<zip_uint64_t>(n);
  }
  // Reading past the end makes libzip check the entry's CRC-32.
  char extra = 0;
  const zip_int64_t tail = zip_fread(file, &extra, 1);
  const std::string file_error = zip_error_strerror(zip_file_get_error(file));
  zip_fclose(file);
  if (done != info.size || tail != 0) throw Error(ErrorKind::Parse, file_error);
  return content;
}

std::optional<std::string> DenoComponentService::fetch_latest_version(const ComponentOpener& open_url) {
  try {
    ComponentRequest request;
    request.url = deno_latest_version_url();
    request.headers = {{"User-Agent", component_user_agent()}};
    const ComponentResponse response = open_url(request, VERSION_QUERY_TIMEOUT);
    if (!utf8::is_valid(response.body)) return std::nullopt;
    std::string text(utf8::strip(response.body));
    if (!text.empty() && !is_safe_version_text(text)) return std::nullopt;
    return text;
  } catch (...) {
    return std::nullopt;
  }
}

std::pair<bool, std::optional<std::string>> DenoComponentService::check_for_update(
    const std::optional<std::string>& installed, const std::optional<std::string>& latest,
    bool executable_exists, bool verbose) {
  if (verbose) {
    print_line("[DEBUG] Installed Deno version: " + installed.value_or("None"));
    print_line("[DEBUG] Latest Deno version: " + latest.value_or("None"));
  }
  if (!latest || latest->empty()) return {false, std::nullopt};
  if (!executable_exists || !installed || installed->empty()) return {true, latest};
  DenoVersion installed_parts = parse_deno_version(*installed);
  DenoVersion latest_parts = parse_deno_version(*latest);
  const std::size_t width = std::max(installed_parts.size(), latest_parts.size());
  installed_parts.resize(width, 0);
  latest_parts.resize(width, 0);
  return {installed_parts < latest_parts, latest};
}

std::shared_ptr<SpawnedThread> DenoComponentService::download(ProgressCallback progress_callback,
                                                              CompletionCallback completion_callback,
                                                              DenoDownloadCollaborators collaborators) const {
  return spawn(
      THREAD_NAME,
      [this, progress = std::move(progress_callback), completion = std::move(completion_callback),
       collaborators = std::move(collaborators)] { run_download(progress, completion, collaborators); });
}

void DenoComponentService::run_download(const ProgressCallback& progress_callback,
                                        const CompletionCallback& completion_callback,
                                        const DenoDownloadCollaborators& collaborators) const {
  fs::path temp_path;
  try {
    const std::optional<std::string> version = collaborators.latest_version_provider();
    if (!version || version->empty() || !is_safe_version_text(*version)) {
      report_failure(completion_callback, _("deno_download_version_failed"));
      return;
    }
    const std::string url = deno_download_url(*version);
    fs::create_directories(collaborators.component_dir_provider());
    const fs::path executable = collaborators.executable_path_provider();

    std::string archive;
    try {
      long long total = 0;
      long long downloaded = 0;
      ComponentRequest request;
      request.url = url;
      request.headers = {{"User-Agent", component_user_agent()}};
      request.on_start = [&](const std::optional<std::string>& length) {
        total = parse_content_length(length);
      };
      request.on_chunk = [&](std::string_view chunk) {
        archive.append(chunk);
        downloaded += static_cast<long long>(chunk.size());
        if (progress_callback) progress_callback(downloaded, total);
      };
      (void)collaborators.open_url(request, DOWNLOAD_TIMEOUT);
    } catch (const std::exception& error) {
      report_failure(completion_callback, failed_message(error.what()));
      return;
    }

    // The archive must match the digest the release publishes beside it, fetched over the same
    // verified transport, before anything in it is looked at.
    try {
      ComponentRequest request;
      request.url = url + ".sha256sum";
      request.headers = {{"User-Agent", component_user_agent()}};
      const auto expected = archive_checksum(collaborators.open_url(request, VERSION_QUERY_TIMEOUT).body);
      if (!expected)
        throw Error(ErrorKind::InvalidValue, "the release publishes no checksum for the archive");
      Sha256 hash;
      hash.update(archive);
      if (hash.hex_digest() != *expected) {
        throw Error(ErrorKind::InvalidValue, "the download does not match its published checksum");
      }
    } catch (const std::exception& error) {
      report_failure(completion_callback,
                     _("deno_verify_failed", {{"error", first_characters(error.what(), ERROR_TEXT_LIMIT)}}));
      return;
    }

    std::optional<std::string> member;
    try {
      member = read_deno_member(archive);
    } catch (const Error& error) {
      if (error.kind() != ErrorKind::Parse) throw;
      report_failure(completion_callback, failed_message(error.what()));
      return;
    }
    if (!member) {
      temp_path = executable;
      temp_path += ".tmp";
      report_failure(completion_callback, _("deno_exe_not_in_zip"));
      remove_temp_file(temp_path);
      return;
    }
    temp_path = executable;
    temp_path += ".tmp";
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(ErrorKind::Io, "cannot write " + temp_path.filename().string());
    const bool written = platform::write_all(fd, *member);
    if (::close(fd) != 0 || !written)
      throw Error(ErrorKind::Io, "cannot write " + temp_path.filename().string());
    install_executable(temp_path, executable);
    temp_path.clear();
    collaborators.save_version(*version);
    if (completion_callback) completion_callback(true, _("deno_download_success", {{"version", *version}}));
  } catch (const std::exception& error) {
    report_failure(completion_callback, failed_message(error.what()));
  } catch (...) {
    report_failure(completion_callback, failed_message("unexpected failure"));
  }
  remove_temp_file(temp_path);
}

const DenoComponentService& deno_component_service() {
  static const DenoComponentService service;
  return service;
}

}  // namespace vt::services
