// SPDX-License-Identifier: MIT
#include "utils/diagnostics.h"

#include <gnu/libc-version.h>
#include <sys/utsname.h>
#include <wx/version.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <list>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/bounded_file.h"
#include "base/errors.h"
#include "base/strings.h"
#include "base/threads.h"
#include "base/time_text.h"
#include "core/config.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace vt::diagnostics {

namespace {

constexpr std::size_t MAX_LISTED_THREADS = 20;

std::string absolute_normal(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  return absolute.lexically_normal().string();
}

std::string format_local_time(std::time_t when, const char* format) {
  return format_time_text(to_local_time(std::chrono::system_clock::from_time_t(when)), format);
}

/// The path the program was started by: the first entry of its command line.
std::string started_as() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return first;
}

std::optional<std::string> process_executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.string();
}

/// The folder the program counts as its root when no executable was resolved.
std::string program_root_without_executable() {
  if (config::is_packaged()) return config::executable_dir();
  return VT_SOURCE_DIR_FOR_DEV_LAYOUT;
}

std::string runtime_version_line() {
  // Appended piece by piece: GCC 12 warns falsely about chained temporaries here.
  std::string line = "C++ runtime: GCC ";
  line.append(__VERSION__).append(", glibc ").append(gnu_get_libc_version());
  return line;
}

std::string toolkit_version_line() {
  // The version the program was built against: asking the library at run time needs a running
  // toolkit, and the summary must not.
  return "GUI toolkit: wxWidgets " + std::to_string(wxMAJOR_VERSION) + "." + std::to_string(wxMINOR_VERSION) +
         "." + std::to_string(wxRELEASE_NUMBER);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// A log is at most a mebibyte; anything far larger, a link or a device under its name is not
// packed into the export.
std::string read_whole_file(const fs::path& path) {
  constexpr std::size_t LIMIT = std::size_t{16} << 20;
  std::string error;
  auto data = read_bounded_file(path, LIMIT, &error);
  if (!data) throw Error(ErrorKind::Io, "cannot read " + error);
  return std::move(*data);
}

bool regular_file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

/// A ZIP archive being written. It is built in memory (libzip reads the entries' data only
/// when the archive is closed, so the buffers live here until then) and then written to its
/// file in one atomic step with mode 0600: the logs inside are private, so the archive is too.
class ZipWriter {
 public:
  explicit ZipWriter(const fs::path& path) : path_(path) {
    zip_error_t error;
    zip_error_init(&error);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source_ != nullptr) archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
    if (archive_ == nullptr) {
      std::string message = zip_error_strerror(&error);
      zip_error_fini(&error);
      if (source_ != nullptr) zip_source_free(source_);
      throw Error(ErrorKind::Io, "cannot create " + path.string() + ": " + message);
    }
    zip_error_fini(&error);
    // The archive's bytes stay in the source after the archive is closed.
    zip_source_keep(source_);
  }
  ~ZipWriter() {
    // Reached only when an entry failed: keep what was written so far, as the export promises.
    if (archive_ != nullptr) {
      try {
        close();
      } catch (...) {
      }
    }
    if (source_ != nullptr) zip_source_free(source_);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void add(const std::string& name, std::string data, std::time_t mtime) {
    const std::string& kept = buffers_.emplace_back(std::move(data));
    zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (source == nullptr) fail("cannot add " + name);
    const zip_int64_t index =
        zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      fail("cannot add " + name);
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, entry, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive_, entry, mtime, 0) != 0) {
      fail("cannot set up " + name);
    }
  }

  void close() {
    zip_t* archive = std::exchange(archive_, nullptr);
    if (zip_close(archive) != 0) {
      std::string message = zip_strerror(archive);
      zip_discard(archive);
      throw Error(ErrorKind::Io, "cannot write " + path_.string() + ": " + message);
    }
    platform::write_file_atomically(path_, archive_bytes(), 0600);
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw Error(ErrorKind::Io, what + " to " + path_.string() + ": " + zip_strerror(archive_));
  }

  std::string archive_bytes() {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_source_stat(source_, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0 ||
        zip_source_open(source_) != 0) {
      throw Error(ErrorKind::Io, "cannot write " + path_.string());
    }
    std::string bytes(static_cast<std::size_t>(info.size), '\0');
    const zip_int64_t got = zip_source_read(source_, bytes.data(), info.size);
    zip_source_close(source_);
    if (got < 0 || static_cast<zip_uint64_t>(got) != info.size)
      throw Error(ErrorKind::Io, "cannot write " + path_.string());
    return bytes;
  }

  fs::path path_;
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::list<std::string> buffers_;  // a list, so no buffer moves while libzip points into it
};

}  // namespace

namespace detail {

std::optional<std::string> existing_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::string absolute = absolute_normal(path);
  if (!regular_file_exists(absolute)) return std::nullopt;
  return absolute;
}

std::string normalize_display_path(const std::string& path) { return absolute_normal(path); }

std::optional<std::string> resolve_application_executable(const ExecutableCandidates& candidates,
                                                          bool packaged) {
  const std::string expected = ascii_lower(config::APP_EXECUTABLE_NAME);
  const std::optional<std::string> found[] = {
      existing_file(candidates.argv0),
      candidates.process_image ? existing_file(*candidates.process_image) : std::nullopt,
      candidates.runtime_executable ? existing_file(*candidates.runtime_executable) : std::nullopt,
  };
  for (const auto& candidate : found) {
    if (candidate && ascii_lower(fs::path(*candidate).filename().string()) == expected) return candidate;
  }
  if (packaged) return found[2];
  return std::nullopt;
}

std::string runtime_label(const std::optional<std::string>& app_exe, bool packaged) {
  return (app_exe || packaged) ? "Installed application" : "Development environment";
}

ExecutableCandidates current_executable_candidates() {
  ExecutableCandidates candidates;
  candidates.argv0 = started_as();
  candidates.process_image = process_executable_path();
  // A native program has no interpreter between it and the kernel: the runtime's idea of the
  // executable is the process image itself.
  candidates.runtime_executable = process_executable_path();
  return candidates;
}

std::string operating_system_description() {
  utsname names{};
  if (uname(&names) != 0)
    throw Error(ErrorKind::Runtime, std::string("uname failed: ") + std::strerror(errno));
  return std::string(names.sysname) + "-" + names.release + "-" + names.machine;
}

std::vector<std::string> thread_lines(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::vector<std::string> lines{"Background tasks: " + std::to_string(names.size())};
  if (!names.empty()) {
    if (names.size() > MAX_LISTED_THREADS) names.resize(MAX_LISTED_THREADS);
    std::string listed;
    for (const auto& name : names) {
      if (!listed.empty()) listed += ", ";
      listed += name;
    }
    lines.push_back("Active tasks: " + listed);
  }
  return lines;
}

}  // namespace detail

std::string build_diagnostics_summary(const std::string& docs_dir) {
  const bool packaged = config::is_packaged();
  const auto app_exe =
      detail::resolve_application_executable(detail::current_executable_candidates(), packaged);
  const std::string program_dir = detail::normalize_display_path(
      app_exe ? fs::path(*app_exe).parent_path().string() : program_root_without_executable());
  const std::string data_dir = detail::normalize_display_path(config::get_app_data_dir());
  const std::string shown_docs_dir = detail::normalize_display_path(docs_dir);

  std::vector<std::string> lines;
  lines.push_back(std::string(config::APP_NAME) + " " + std::string(config::APP_VERSION));
  lines.push_back("Package: " + detail::runtime_label(app_exe, packaged));
  if (!app_exe) {
    lines.push_back(runtime_version_line());
    lines.push_back(toolkit_version_line());
  }
  lines.push_back("Operating system: " + detail::operating_system_description());
  lines.push_back("Program folder: " + program_dir);
  lines.push_back("Data folder: " + data_dir);
  lines.push_back("Error log: " + (fs::path(data_dir) / "errors.log").string());
  lines.push_back("Docs folder: " + shown_docs_dir);
  lines.push_back("Generated: " + format_local_time(std::time(nullptr), "%Y-%m-%dT%H:%M:%S"));
  for (auto& line : detail::thread_lines(registered_thread_names_except_main()))
    lines.push_back(std::move(line));
  return join_lines(lines);
}

fs::path export_diagnostics_package(const fs::path& destination_path, const std::string& docs_dir) {
  const fs::path data_dir = config::get_app_data_dir();
  std::string summary = build_diagnostics_summary(docs_dir);
  const std::time_t now = std::time(nullptr);
  std::string stamp = format_local_time(now, "%Y%m%d-%H%M%S");

  ZipWriter zip(destination_path);
  zip.add("diagnostics-summary.txt", std::move(summary), std::time(nullptr));
  zip.add("generated-at.txt", std::move(stamp), std::time(nullptr));
  for (const char* name : {"errors.log", "update.log"}) {
    const fs::path log = data_dir / name;
    if (!regular_file_exists(log)) continue;
    std::error_code ec;
    const auto modified = fs::last_write_time(log, ec);
    const std::time_t mtime =
        ec ? std::time(nullptr)
           : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(modified));
    zip.add(std::string("logs/") + name, read_whole_file(log), mtime);
  }
  zip.close();
  return destination_path;
}

}  // namespace vt::diagnostics
