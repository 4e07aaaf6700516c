// SPDX-License-Identifier: MIT
// The one way the tool components reach the network. Every request is https to an allowed host,
// every redirect hop is checked the same way (https only, allowed host, at most five hops), and
// the server's certificate and name are always verified: first against the system's trust
// store, and only when that fails for a certificate reason once more against a self-contained CA
// bundle file. Verification is never switched off.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/http_client.h"

namespace vt::services {

/// The size of the pieces a streamed body is handed over in.
inline constexpr std::size_t COMPONENT_CHUNK_SIZE = 8192;
inline constexpr int COMPONENT_MAX_REDIRECTS = 5;
/// The largest component download (an archive or an executable), counted after decoding; it
/// is streamed to disk, never held in memory. Answers kept in memory (release JSON, checksum
/// files) keep the client's HTTP_MAX_BODY_BYTES.
inline constexpr std::uint64_t COMPONENT_MAX_DOWNLOAD_BYTES = HTTP_MAX_STREAMED_BYTES;

struct ComponentRequest {
  std::string url;
  HttpHeaders headers;
  /// When set, the body of the successful answer is not kept but handed over in pieces of at
  /// most COMPONENT_CHUNK_SIZE bytes, after `on_start` got the raw "Content-Length" value.
  /// An exception thrown by either ends the request and reaches the caller.
  std::function<void(const std::optional<std::string>& content_length)> on_start;
  std::function<void(std::string_view chunk)> on_chunk;
};

struct ComponentResponse {
  long status = 0;
  HttpHeaders headers;
  std::string body;  ///< empty when the body was streamed
  std::string url;   ///< the address of the final hop
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

/// Opens a component request with a time limit (for connecting and for each wait for data).
using ComponentOpener =
    std::function<ComponentResponse(const ComponentRequest&, std::chrono::seconds timeout)>;

class SecureComponentTransport {
 public:
  using TextProvider = std::function<std::string()>;
  using HostsProvider = std::function<std::vector<std::string>()>;

  /// `ca_bundle` gives the path of the fallback bundle ("" or no provider: none); `allowed_hosts`
  /// the hosts every hop must name. Both are asked on every `open`.
  SecureComponentTransport(TextProvider ca_bundle, HostsProvider allowed_hosts);

  /// True for a failure of TLS or of certificate checking, or any failure whose text mentions a
  /// certificate in any letter case.
  [[nodiscard]] static bool is_ssl_error(const std::exception& error);

  /// The trust attempts in order: "" for the system's store, then the bundle's path when it
  /// names a readable file.
  [[nodiscard]] std::vector<std::string> ssl_contexts() const;

  /// Sends a GET and returns the final successful answer. Throws HttpError for an error status,
  /// HttpTransportError when no answer came, and vt::Error (Network) for a refused address.
  [[nodiscard]] ComponentResponse open(const ComponentRequest& request, std::chrono::seconds timeout) const;

  /// How many connection attempts (hops included) this transport has made: tests count them.
  [[nodiscard]] int attempts() const { return attempts_.load(); }

 private:
  ComponentResponse open_with(const ComponentRequest& request, std::chrono::seconds timeout,
                              const std::string& bundle) const;

  TextProvider ca_bundle_;
  HostsProvider allowed_hosts_;
  mutable std::atomic<int> attempts_{0};
};

/// True when `url` is https and names one of `hosts` (compared without regard to ASCII case).
[[nodiscard]] bool is_allowed_component_url(std::string_view url, const std::vector<std::string>& hosts);

/// The process-wide transport: the system store, then config::COMPONENT_CA_BUNDLE_FILE(), and
/// config::COMPONENT_ALLOWED_HOSTS().
[[nodiscard]] const SecureComponentTransport& default_component_transport();

}  // namespace vt::services
