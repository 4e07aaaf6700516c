// SPDX-License-Identifier: MIT
#include "services/tools/deno_component.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "base/strings.h"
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

// Finds, downloads, checks and installs the Deno executable. A download runs on its own thread and
// goes strictly in order: ask for the latest version, stream the archive to a temporary file while
// hashing it, compare the published digest, extract the one member to a second temporary file,
// install it, and record the version last. Failures along the way are turned into a message for
// the completion callback, and the temporary files are removed. The update check only compares
// version values it is given and touches neither the network nor the disk.
constexpr auto VERSION_QUERY_TIMEOUT = std::chrono::seconds(15);
// Limits connecting and each wait for data, not the whole transfer, so a slow but steady download
// may take longer.
constexpr auto DOWNLOAD_TIMEOUT = std::chrono::seconds(300);
constexpr const char* THREAD_NAME = "DenoDownload";

void report_failure(const CompletionCallback& completion, const std::string& message) {
  report_component_failure(completion, message, THREAD_NAME);
}

// Takes an exception_ptr so that caught exceptions and one made up for a thread that did not start
// share the same wording.
std::string failed_message(const std::exception_ptr& error) {
  return _("deno_download_failed",
           {{"error", logged_component_failure("Deno could not be downloaded", error)}});
}

}  // namespace

std::string deno_latest_version_url() { return config::DENO_DOWNLOAD_BASE_URL() + "/release-latest.txt"; }

// The version is inserted as it stands, "v2.1.4" giving "/release/v2.1.4/", so the caller must
// have passed it through is_safe_version_text.
std::string deno_download_url(std::string_view version) {
  return config::DENO_DOWNLOAD_BASE_URL() + "/release/" + std::string(version) + "/" +
         std::string(DENO_ARCHIVE_NAME);
}

namespace {

/// Opens the archive that `archive_fd` reads (the descriptor stays the caller's).
zip_t* open_archive(int archive_fd) {
  // The descriptor stands at the end after the download was written through it, and its duplicate
  // shares that position.
  if (::lseek(archive_fd, 0, SEEK_SET) != 0) throw Error(ErrorKind::Io, "cannot read the archive");
  // On success libzip takes over the descriptor it is given and closes it with the archive.
  // Handing it a duplicate leaves the caller's own open.
  const int own = ::fcntl(archive_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) throw Error(ErrorKind::Io, "cannot read the archive");
  int code = 0;
  zip_t* zip = zip_fdopen(own, ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    ::close(own);
    // There is no archive to ask for the error text, so it is built from the code, and copied
    // before zip_error_fini releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::Parse, text);
  }
  return zip;
}

}  // namespace

// Returns false only when the archive has no such member. A damaged archive throws a Parse error
// and a failed write an Io error, which run_download tells apart. After a throw, out_fd may hold
// part of the executable.
bool extract_deno_member(int archive_fd, int out_fd) {
  zip_t* zip = open_archive(archive_fd);
  struct Closer {
    zip_t* zip;
    // Nothing is changed in the archive, so it is discarded rather than written back. This guard
    // is declared before the one for the entry, so the entry is closed first.
    ~Closer() { zip_discard(zip); }
  } closer{zip};
  const zip_int64_t index = zip_name_locate(zip, std::string(DENO_MEMBER_NAME).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return false;
  zip_stat_t info;
  zip_stat_init(&info);
  // libzip marks which fields it filled in; without the size bit, info.size would mean nothing and
  // the checks below would rest on it.
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
      (info.valid & ZIP_STAT_SIZE) == 0) {
    throw Error(ErrorKind::Parse, zip_strerror(zip));
  }
  // Refused on the stated size, before a byte is written.
  if (info.size > DENO_MAX_EXECUTABLE_BYTES)
    throw Error(ErrorKind::Parse, "the executable entry is too large");
  zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) throw Error(ErrorKind::Parse, zip_strerror(zip));
  struct FileCloser {
    zip_file_t* file;
    ~FileCloser() { zip_fclose(file); }
  } file_closer{file};
  // Streamed in pieces, never whole in memory; reading past the end makes libzip check the
  // entry's CRC-32, and a stream longer than the stated size is refused.
  std::string buffer(64 * 1024, '\0');
  zip_uint64_t done = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) throw Error(ErrorKind::Parse, zip_error_strerror(zip_file_get_error(file)));
    if (n == 0) break;
    done += static_cast<zip_uint64_t>(n);
    // Checked before writing, so no more than the stated size reaches out_fd. For 100,000 stated
    // bytes, pieces of 65,536 and 34,464 pass and one further byte throws.
    if (done > info.size) throw Error(ErrorKind::Parse, "the executable entry is longer than it says");
    if (!vt::write_all(out_fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      throw Error(ErrorKind::Io, "cannot write the executable");
    }
  }
  // A short stream shows only at its end, when its bytes are already written, so the caller has to
  // drop the output.
  if (done != info.size) throw Error(ErrorKind::Parse, "the executable entry is shorter than it says");
  return true;
}

std::optional<std::string> DenoComponentService::fetch_latest_version(const ComponentOpener& open_url) {
  try {
    ComponentRequest request;
    request.url = deno_latest_version_url();
    request.headers = {{"User-Agent", component_user_agent()}};
    return read_deno_release_text(open_url(request, VERSION_QUERY_TIMEOUT).body);
  } catch (...) {
    // Any failure becomes "not known", which check_for_update answers with no update.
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
  // Comes first: with no known latest version there is nothing to offer, even if Deno is not
  // installed.
  if (!latest || latest->empty()) return {false, std::nullopt};
  // A missing executable counts as an update whatever version was recorded, and so does an unknown
  // installed version.
  if (!executable_exists || !installed || installed->empty()) return {true, latest};
  DenoVersion installed_parts = parse_deno_version(*installed);
  DenoVersion latest_parts = parse_deno_version(*latest);
  // A shorter vector sorts before a longer one with the same start, so "2.1" would seem older than
  // "2.1.0" without the added zeros. Parts compare as numbers: 2.9.0 is older than 2.10.0.
  const std::size_t width = std::max(installed_parts.size(), latest_parts.size());
  installed_parts.resize(width, 0);
  latest_parts.resize(width, 0);
  return {installed_parts < latest_parts, latest};
}

std::shared_ptr<SpawnedThread> DenoComponentService::download(ProgressCallback progress_callback,
                                                              CompletionCallback completion_callback,
                                                              DenoDownloadCollaborators collaborators) const {
  // Without a thread the download ends at once as a failed one, as yt-dlp's does.
  return spawn_or_else(
      THREAD_NAME,
      [this, progress = std::move(progress_callback), completion = completion_callback,
       collaborators = std::move(collaborators)] { run_download(progress, completion, collaborators); },
      [completion_callback](const std::string& reason) {
        report_failure(completion_callback, failed_message(std::make_exception_ptr(std::runtime_error(
                                                "the download's thread could not start: " + reason))));
      });
}

void DenoComponentService::run_download(const ProgressCallback& progress_callback,
                                        const CompletionCallback& completion_callback,
                                        const DenoDownloadCollaborators& collaborators) const {
  // Declared outside the try block so that the cleanup at the end can reach both files whichever
  // step threw.
  fs::path temp_path;
  fs::path archive_path;
  try {
    const std::optional<std::string> version = collaborators.latest_version_provider();
    // The gate stands before the version's first use, in the address, and so also covers the text
    // saved and shown at the end.
    if (!version || version->empty() || !is_safe_version_text(*version)) {
      report_failure(completion_callback, _("deno_download_version_failed"));
      return;
    }
    const std::string url = deno_download_url(*version);
    fs::create_directories(collaborators.component_dir_provider());
    const fs::path executable = collaborators.executable_path_provider();

    // The archive goes to a temporary file of its own, hashed as it arrives; it is never held
    // in memory.
    archive_path = executable;
    // Appends to the whole name, so "deno" becomes "deno.zip.tmp" in the same directory.
    archive_path += ".zip.tmp";
    const int archive_fd = create_component_temp(archive_path);
    // The descriptor stays open until the try block is left, because extraction reads the archive
    // through it.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } archive_closer{archive_fd};
    Sha256 hash;
    try {
      long long total = 0;
      long long downloaded = 0;
      ComponentRequest request;
      request.url = url;
      request.headers = {{"User-Agent", component_user_agent()}};
      // Runs before the first piece, so the total is set by the time progress is reported. An
      // exception from here or from on_chunk ends the request and lands in the catch below.
      request.on_start = [&](const std::optional<std::string>& length) {
        total = parse_content_length(length);
        refuse_oversized_download(total);
      };
      request.on_chunk = [&](std::string_view chunk) {
        if (!vt::write_all(archive_fd, chunk)) throw Error(ErrorKind::Io, "cannot write the archive");
        hash.update(chunk);
        downloaded += static_cast<long long>(chunk.size());
        if (progress_callback) progress_callback(downloaded, total);
      };
      (void)collaborators.open_url(request, DOWNLOAD_TIMEOUT);
    } catch (const std::exception&) {
      report_failure(completion_callback, failed_message(std::current_exception()));
      remove_temp_file(archive_path);
      return;
    }

    // The archive must match the digest the release publishes beside it, fetched over the same
    // verified transport, before anything in it is looked at.
    try {
      ComponentRequest request;
      request.url = url + ".sha256sum";
      request.headers = {{"User-Agent", component_user_agent()}};
      const auto expected = single_file_checksum(collaborators.open_url(request, VERSION_QUERY_TIMEOUT).body,
                                                 DENO_ARCHIVE_NAME);
      require_published_digest(expected, hash.hex_digest(), DENO_ARCHIVE_NAME);
    } catch (const std::exception&) {
      report_failure(
          completion_callback,
          _("deno_verify_failed",
            {{"error", logged_component_failure("Deno could not be verified", std::current_exception())}}));
      remove_temp_file(archive_path);
      return;
    }

    // Extraction goes to a file beside the executable, so an installed Deno stays as it is until
    // install_executable is called.
    temp_path = executable;
    temp_path += ".tmp";
    bool found = false;
    {
      // The inner block closes this descriptor before the file is installed; Linux refuses to run
      // a file that is still open for writing.
      const int fd = create_component_temp(temp_path);
      struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
      } closer{fd};
      try {
        found = extract_deno_member(archive_fd, fd);
      } catch (const Error& error) {
        // Only a fault in the archive is handled here. Others, such as a failed write, go to the
        // outer catch, which reports them and falls through to the cleanup.
        if (error.kind() != ErrorKind::Parse) throw;
        report_failure(completion_callback, failed_message(std::current_exception()));
        remove_temp_file(temp_path);
        remove_temp_file(archive_path);
        return;
      }
    }
    remove_temp_file(archive_path);
    if (!found) {
      report_failure(completion_callback, _("deno_exe_not_in_zip"));
      remove_temp_file(temp_path);
      return;
    }
    install_executable(temp_path, executable);
    // The file has been installed, so the cleanup below must no longer name it.
    temp_path.clear();
    // Saved only after installing, so a failed install does not leave a newer version on record
    // than the executable in place.
    collaborators.save_version(*version);
    if (completion_callback) completion_callback(true, _("deno_download_success", {{"version", *version}}));
  } catch (...) {
    report_failure(completion_callback, failed_message(std::current_exception()));
  }
  remove_temp_file(temp_path);
  remove_temp_file(archive_path);
}

const DenoComponentService& deno_component_service() {
  // Built once on first use, even with several threads calling, and kept until the process exits,
  // so the pointer held by a download thread stays valid while it runs.
  static const DenoComponentService service;
  return service;
}

}  // namespace vt::services
