// SPDX-License-Identifier: MIT
#include "services/program/app_update.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/strings.h"
#include "core/app_errors.h"
#include "core/config.h"
#include "platform/private_folder.h"
#include "services/http_client.h"
#include "services/tools/component_installation.h"
#include "utils/error_logger.h"
#include "utils/url_codec.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

/// The lower-cased host of `url` without user information and port; empty when it has none.
std::string host_of(const url::SplitUrl& parts) {
  std::string_view host = parts.netloc;
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (!host.empty() && host.front() == '[') return ascii_lower(host.substr(0, host.find(']') + 1));
  return ascii_lower(host.substr(0, host.find(':')));
}

/// An empty value of the manifest: null, false, 0, "", [] or {}.
bool is_empty_value(const Record& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() == 0 && value.get<std::uint64_t>() == 0;
  if (value.is_number_float()) return value.get<double>() == 0.0;
  // The JSON library's empty() is false for every text, the empty one included.
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

/// A value taken as text: a string as it is, anything else as its JSON text.
std::string as_text(const Record& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

/// The first of `keys` present with a value that is not empty, as trimmed text; "" when none.
std::string first_present(const Record& manifest, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const Record* value = find_value(manifest, key);
    if (value != nullptr && !is_empty_value(*value)) return trim_ascii(as_text(*value));
  }
  return {};
}

std::string text_of(const Record& manifest, std::string_view key) {
  const Record* value = find_value(manifest, key);
  return value != nullptr ? trim_ascii(as_text(*value)) : std::string();
}

std::string sha256_hex(std::string_view data) {
  Sha256 digest;
  digest.update(data);
  return digest.hex_digest();
}

/// Removes whatever lies at `path` (a link itself, never its target); errors are ignored.
void remove_partial(const fs::path& path) { (void)::unlink(path.c_str()); }

/// A file descriptor closed at the end of its scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

void write_all(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

/// Pieces of a pre-release mark: runs of letters and of digits, separators dropped.
std::vector<std::string> pre_release_runs(std::string_view text) {
  std::vector<std::string> runs;
  std::string current;
  bool digits = false;
  for (const char c : text) {
    const bool is_digit = c >= '0' && c <= '9';
    const bool is_alnum = is_digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!is_alnum || (!current.empty() && is_digit != digits)) {
      if (!current.empty()) runs.push_back(std::move(current));
      current.clear();
    }
    if (is_alnum) {
      current.push_back(static_cast<char>(is_digit ? c : (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)));
      digits = is_digit;
    }
  }
  if (!current.empty()) runs.push_back(std::move(current));
  // A mark made only of separators ("2.3.0-") still marks a pre-release.
  if (runs.empty() && !text.empty()) runs.emplace_back();
  return runs;
}

/// Compares two runs: digits as numbers (and before letters), letters as text.
int compare_run(const std::string& a, const std::string& b) {
  const bool a_digits = !a.empty() && a[0] >= '0' && a[0] <= '9';
  const bool b_digits = !b.empty() && b[0] >= '0' && b[0] <= '9';
  if (a_digits != b_digits) return a_digits ? -1 : 1;
  if (a_digits) {
    const std::string_view x = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view y = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

// Versions

VersionKey version_key(std::string_view version) {
  std::string_view text = trim_ascii_view(version);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  VersionKey key;
  std::size_t pos = 0;
  while (true) {
    std::uint64_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
      // A number too large for 64 bits stays at the largest: it is newer than anything real.
      number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
      ++pos;
    }
    key.numbers.push_back(number);
    if (pos < text.size() && text[pos] == '.' && pos + 1 < text.size() && text[pos + 1] >= '0' &&
        text[pos + 1] <= '9') {
      ++pos;
      continue;
    }
    break;
  }
  const std::string_view rest = text.substr(pos);
  key.pre_release = pre_release_runs(rest);
  return key;
}

bool is_newer_version(std::string_view current, std::string_view latest) {
  const VersionKey a = version_key(current);
  const VersionKey b = version_key(latest);
  if (a.numbers != b.numbers)
    return std::lexicographical_compare(a.numbers.begin(), a.numbers.end(), b.numbers.begin(),
                                        b.numbers.end());
  if (a.pre_release.empty() || b.pre_release.empty()) return !a.pre_release.empty() && b.pre_release.empty();
  for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    if (const int order = compare_run(a.pre_release[i], b.pre_release[i]); order != 0) return order < 0;
  }
  return a.pre_release.size() < b.pre_release.size();
}

bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

// The manager

AppUpdateOptions AppUpdateOptions::from_config() {
  AppUpdateOptions options;
  options.info_url = config::APP_UPDATE_INFO_URL();
  options.allowed_hosts = config::APP_UPDATE_ALLOWED_HOSTS();
  options.pinned_cert_sha256 = ascii_lower(trim_ascii(config::APP_UPDATE_CERT_PIN_SHA256()));
  options.timeout = std::chrono::seconds(config::APP_UPDATE_REQUEST_TIMEOUT_SECONDS);
  options.temp_folder = fs::path(config::get_app_data_dir()) / "updates";
  options.release_page_url = options.info_url.substr(0, options.info_url.rfind('/') + 1);
  return options;
}

AppUpdateManager::AppUpdateManager(AppUpdateOptions options) : options_(std::move(options)) {
  options_.pinned_cert_sha256 = ascii_lower(trim_ascii(options_.pinned_cert_sha256));
}

void AppUpdateManager::assert_https_and_host(std::string_view address) const {
  const auto parts = url::split_url(address);
  if (!parts) {
    // The splitter reads no bracketed host (an IPv6 address such as [::1]): such an address
    // names no allowed host, and over https that is why it is refused.
    throw AppSecurityError(url::scheme_of(address) == "https" ? "update_host_not_allowed"
                                                              : "update_secure_channel_required");
  }
  if (parts->scheme != "https") throw AppSecurityError("update_secure_channel_required");
  const std::string host = host_of(*parts);
  // An empty allow-list refuses every address: an update is code the program will run.
  if (host.empty() || std::find(options_.allowed_hosts.begin(), options_.allowed_hosts.end(), host) ==
                          options_.allowed_hosts.end())
    throw AppSecurityError("update_host_not_allowed");
}

void AppUpdateManager::assert_pinned_cert(const std::optional<std::string>& der) const {
  if (options_.pinned_cert_sha256.empty()) return;
  if (!der || der->empty()) throw AppSecurityError("update_tls_validation_failed");
  if (sha256_hex(*der) != options_.pinned_cert_sha256) throw AppSecurityError("update_tls_pin_mismatch");
}

struct AppUpdateManager::Fetched {
  long status = 0;
  std::string body;
};

AppUpdateManager::Fetched AppUpdateManager::fetch(
    const std::string& start_url, std::size_t max_body, const std::function<void(std::string_view)>& sink,
    const std::function<void(const std::optional<std::string>&)>& on_start) const {
  HttpClientOptions options;
  options.follow_redirects = false;
  options.connect_timeout = options_.timeout;
  options.stall_timeout = options_.timeout;
  options.timeout = sink ? std::chrono::seconds(7200) : options_.timeout * 4;
  options.max_body_bytes = max_body;
  std::string address = start_url;
  for (int hop = 0;; ++hop) {
    // Every hop is checked before it is asked, not only the final address.
    assert_https_and_host(address);
    // A client per hop: the pin is checked on a connection made for this request.
    const HttpClient client(options);
    HttpRequest request;
    request.url = address;
    request.want_peer_certificate = !options_.pinned_cert_sha256.empty();
    if (sink) {
      request.on_response = [&](long status, const HttpHeaders& headers) {
        if (status < 200 || status >= 300) return false;
        std::optional<std::string> length;
        for (const auto& [name, value] : headers)
          if (ascii_lower(name) == "content-length") length = value;
        on_start(length);
        return true;
      };
      request.body_sink = [&](std::string_view data) {
        sink(data);
        return true;
      };
    }
    HttpResponse response = client.send(request);
    assert_pinned_cert(response.peer_certificate_der);
    if (response.status >= 300 && response.status < 400 && !response.redirect_url.empty()) {
      if (hop >= UPDATE_MAX_REDIRECTS)
        throw HttpTransportError(TransportFailure::TooManyRedirects, "too many redirects");
      address = response.redirect_url;
      continue;
    }
    return {response.status, std::move(response.body)};
  }
}

std::optional<Record> AppUpdateManager::get_manifest() const {
  assert_https_and_host(options_.info_url);
  Fetched fetched;
  try {
    fetched = fetch(options_.info_url, UPDATE_MANIFEST_MAX_BYTES, {}, {});
  } catch (const AppFriendlyError&) {
    throw;
  } catch (const HttpTransportError& error) {
    if (error.failure() == TransportFailure::TooLarge) throw AppUpdateError("update_manifest_invalid");
    throw AppUpdateError("update_manifest_fetch_failed");
  } catch (const std::exception&) {
    throw AppUpdateError("update_manifest_fetch_failed");
  }
  if (fetched.status == 404) {
    ErrorLogger::info("Update manifest not found at " + options_.info_url + "; treating as no update.");
    return std::nullopt;
  }
  if (fetched.status < 200 || fetched.status >= 300) throw AppUpdateError("update_manifest_fetch_failed");
  try {
    return parse_json_document<Record>(fetched.body);
  } catch (const std::exception&) {
    throw AppUpdateError("update_manifest_invalid");
  }
}

std::optional<UpdateInfo> AppUpdateManager::check_for_update(std::string_view current_version) const {
  const std::optional<Record> manifest = get_manifest();
  if (!manifest || is_empty_value(*manifest)) return std::nullopt;
  // A manifest that cannot be read by key is as invalid as one without a version.
  if (!manifest->is_object()) throw AppUpdateError("update_manifest_invalid");
  UpdateInfo info;
  info.version = text_of(*manifest, "version");
  if (info.version.empty()) throw AppUpdateError("update_manifest_invalid");
  if (!is_newer_version(current_version, info.version)) return std::nullopt;
  info.installer_url = first_present(*manifest, {"installer_url", "download_url", "url"});
  info.installer_sha256 = ascii_lower(first_present(*manifest, {"installer_sha256", "sha256"}));
  info.release_notes = text_of(*manifest, "release_notes");
  // The file name becomes a path: one that could leave its folder is replaced by the default,
  // and a version that cannot make a default name makes the manifest invalid.
  const std::string default_name =
      std::string(config::APP_NAME) + "-" + info.version + std::string(UPDATE_ARCHIVE_SUFFIX);
  if (info.version.size() > UPDATE_MAX_VERSION_CHARS || !is_safe_file_name(default_name))
    throw AppUpdateError("update_manifest_invalid");
  info.file_name = text_of(*manifest, "file_name");
  if (!is_safe_file_name(info.file_name)) info.file_name = default_name;
  if (info.installer_url.empty() || info.installer_sha256.empty())
    throw AppUpdateError("update_manifest_invalid");
  assert_https_and_host(info.installer_url);
  return info;
}

fs::path AppUpdateManager::build_temp_destination(const UpdateInfo& info) const {
  // A private folder of the user, not the shared temporary folder, where another user could
  // put a link at the name in advance.
  platform::ensure_private_folder(options_.temp_folder);
  return options_.temp_folder /
         (is_safe_file_name(info.file_name)
              ? info.file_name
              : std::string(config::APP_NAME) + "-update" + std::string(UPDATE_ARCHIVE_SUFFIX));
}

fs::path AppUpdateManager::download_update(const UpdateInfo& info, const fs::path& destination,
                                           const UpdateProgressCallback& progress) const {
  if (destination.empty()) throw AppUpdateError("update_destination_invalid");
  if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
  const fs::path partial = destination.string() + ".download";
  assert_https_and_host(info.installer_url);
  try {
    Sha256 digest;
    std::uint64_t written = 0;
    std::uint64_t reported = 0;
    std::uint64_t total = 0;
    Descriptor file;
    const auto open_partial = [&](const std::optional<std::string>& length) {
      total = static_cast<std::uint64_t>(parse_content_length(length));
      remove_partial(partial);
      // Made anew, never through a link planted at the name.
      file.fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (file.fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + partial.string());
    };
    const auto write_chunk = [&](std::string_view chunk) {
      if (chunk.empty()) return;
      write_all(file.fd, chunk, partial);
      digest.update(chunk);
      written += chunk.size();
      // One report per 256 KiB read, as the dialog needs no more.
      if (progress && written - reported >= UPDATE_PROGRESS_STEP) {
        reported = written;
        progress(written, total);
      }
    };
    const Fetched fetched = fetch(info.installer_url, HTTP_MAX_BODY_BYTES, write_chunk, open_partial);
    if (fetched.status >= 400)
      throw HttpError("GET", info.installer_url, fetched.status, std::string(standard_reason(fetched.status)),
                      "");
    if (fetched.status < 200 || fetched.status >= 300)
      throw Error(ErrorKind::Network, "the installer download gave no file");
    if (file.fd < 0) open_partial(std::nullopt);  // an empty body reached no sink
    if (progress && written != reported) progress(written, total);
    if (::fsync(file.fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot write");
    file.reset();
    if (digest.hex_digest() != ascii_lower(info.installer_sha256))
      throw AppSecurityError("update_hash_mismatch");
    fs::rename(partial, destination);
    return destination;
  } catch (...) {
    remove_partial(partial);
    throw;
  }
}

}  // namespace vt::services
