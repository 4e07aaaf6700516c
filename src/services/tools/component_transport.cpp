// SPDX-License-Identifier: MIT
#include "services/tools/component_transport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "base/strings.h"
#include "core/config.h"

namespace vt::services {
namespace {

// Fetches components over https from a list of allowed hosts. open tries each certificate source
// in turn through open_with, and only a certificate failure moves it on to the next. open_with
// follows redirects by itself, so that is_allowed_component_url, which relies on split_url, judges
// each address before it is requested. Bodies go to the request's callbacks when on_chunk is set.
// default_component_transport holds the shared instance, wired to the configuration.
struct UrlParts {
  std::string scheme;
  std::string host;
};

// Takes an address apart just far enough for the host check, lower-casing scheme and name: after
// the scheme, "Host:443/a" gives "host". Anything without "://" or without a host gives nullopt.
std::optional<UrlParts> split_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  // Cutting at the path, query or fragment first means an "@" further on is not taken for a user
  // part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // A user part ("user@host") is never allowed: it hides the real host from a reader.
  if (rest.find('@') != std::string_view::npos) return std::nullopt;
  // An IPv6 host contains colons itself, so it is cut at its bracket rather than at the first
  // colon. The brackets stay part of the host.
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = std::string(rest.substr(0, close + 1));
  } else {
    parts.host = ascii_lower(rest.substr(0, rest.find(':')));
  }
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<std::string> ComponentResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Header names ignore case, and the first match wins.
    if (ascii_lower(key) == ascii_lower(name)) return value;
  }
  return std::nullopt;
}

bool is_allowed_component_url(std::string_view url, const std::vector<std::string>& hosts) {
  const auto parts = split_url(url);
  if (!parts || parts->scheme != "https") return false;
  // The whole host must match: an entry does not cover its subdomains, and an empty list refuses
  // every address.
  return std::any_of(hosts.begin(), hosts.end(),
                     [&](const std::string& host) { return ascii_lower(host) == parts->host; });
}

SecureComponentTransport::SecureComponentTransport(TextProvider ca_bundle, HostsProvider allowed_hosts)
    : ca_bundle_(std::move(ca_bundle)), allowed_hosts_(std::move(allowed_hosts)) {}

bool SecureComponentTransport::is_ssl_error(const std::exception& error) {
  if (const auto* transport = dynamic_cast<const HttpTransportError*>(&error);
      transport != nullptr && transport->failure() == TransportFailure::Tls) {
    return true;
  }
  // Failures not typed as Tls are still recognised by their text, in any letter case.
  const std::string text = error.what();
  std::string upper(text.size(), '\0');
  std::transform(text.begin(), text.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper.find("CERTIFICATE") != std::string::npos;
}

std::vector<std::string> SecureComponentTransport::ssl_contexts() const {
  // This first entry is there even when no bundle can be had, so open makes at least one attempt.
  std::vector<std::string> contexts{""};
  try {
    const std::string bundle = ca_bundle_ ? ca_bundle_() : std::string();
    std::error_code ec;
    // A configured path that is not a regular file is passed over, and the first entry is used
    // alone.
    if (!bundle.empty() && std::filesystem::is_regular_file(bundle, ec)) contexts.push_back(bundle);
  } catch (...) {
    // No bundle: the system's store alone.
  }
  return contexts;
}

ComponentResponse SecureComponentTransport::open(const ComponentRequest& request,
                                                 std::chrono::seconds timeout) const {
  std::exception_ptr last_failure;
  for (const std::string& bundle : ssl_contexts()) {
    try {
      return open_with(request, timeout, bundle);
    } catch (const std::exception& error) {
      last_failure = std::current_exception();
      // A timeout, a refused address or an HTTP error would not be cured by other certificates, so
      // it ends the loop at once. A retry begins again at the request's own address.
      if (!is_ssl_error(error)) throw;
    }
  }
  if (last_failure) std::rethrow_exception(last_failure);
  throw Error(ErrorKind::Runtime, "Unable to open URL");
}

ComponentResponse SecureComponentTransport::open_with(const ComponentRequest& request,
                                                      std::chrono::seconds timeout,
                                                      const std::string& bundle) const {
  HttpClientOptions options;
  // Redirects the client followed by itself would bypass the host check made on each hop below.
  options.follow_redirects = false;
  options.connect_timeout = timeout;
  options.stall_timeout = timeout;
  // A download has no overall limit of its own beyond a generous ceiling; a stalled one ends
  // after `timeout` without data.
  options.timeout = std::chrono::hours(2);
  options.ca_bundle_only = bundle;
  options.max_streamed_bytes = COMPONENT_MAX_DOWNLOAD_BYTES;
  // One client for every hop, so hops to the same host reuse its connection.
  const HttpClient client(options);
  // Read once per call, so all hops are judged by the same list.
  const std::vector<std::string> hosts = allowed_hosts_ ? allowed_hosts_() : std::vector<std::string>{};

  std::string url = request.url;
  // The loop has no end condition of its own; it ends by a return or a throw.
  for (int hop = 0;; ++hop) {
    if (!is_allowed_component_url(url, hosts)) {
      throw Error(ErrorKind::Network,
                  "refused address " + url_without_query(url) +
                      ": components are fetched over https from their release sites only");
    }
    HttpRequest http;
    http.url = url;
    http.headers = request.headers;
    bool started = false;
    if (request.on_chunk) {
      http.on_response = [&](long status, const HttpHeaders& headers) {
        // Redirects and error pages are turned down here, so on_start is not called for them.
        if (status < 200 || status >= 300) return false;
        started = true;
        if (request.on_start) {
          std::optional<std::string> length;
          for (const auto& [name, value] : headers) {
            // When the header is repeated, the last value is the one passed on.
            if (ascii_lower(name) == "content-length") length = value;
          }
          request.on_start(length);
        }
        return true;
      };
      http.body_sink = [&](std::string_view data) {
        while (!data.empty()) {
          // No piece handed to on_chunk is larger than COMPONENT_CHUNK_SIZE: data of two and a
          // half times that size arrives as two full pieces and a half one.
          const std::size_t take = std::min(COMPONENT_CHUNK_SIZE, data.size());
          request.on_chunk(data.substr(0, take));
          data.remove_prefix(take);
        }
        return true;
      };
    }
    // Counts requests, not calls of open: each redirect hop and each retry with another bundle
    // adds one.
    ++attempts_;
    HttpResponse response = client.send(http);
    if (response.status >= 300 && response.status < 400 && !response.redirect_url.empty()) {
      // hop starts at 0, so with a limit of 5 five redirects are followed and the sixth throws.
      if (hop >= COMPONENT_MAX_REDIRECTS) {
        throw HttpTransportError(TransportFailure::TooManyRedirects,
                                 "GET " + url_without_query(request.url) + " failed: too many redirects");
      }
      // The new address goes back to the top of the loop and must pass the host check like the
      // first.
      url = response.redirect_url;
      continue;
    }
    // Only 2xx gets past this point; a 3xx that names no target ends here as an error as well.
    if (response.status >= 400 || response.status < 200 || response.status >= 300) {
      // The body of an error page is left out: the text may reach a spoken message.
      throw HttpError("GET", url, response.status, response.reason, "");
    }
    if (request.on_chunk && request.on_start && !started) {
      // An empty body never reached the sink: announce the answer all the same.
      request.on_start(response.header("Content-Length"));
    }
    ComponentResponse result;
    result.status = response.status;
    // Moved only now, because the late on_start call above still reads Content-Length from these
    // headers.
    result.headers = std::move(response.headers);
    result.body = std::move(response.body);
    // The address that finally answered, which differs from request.url after a redirect.
    result.url = url;
    return result;
  }
}

const SecureComponentTransport& default_component_transport() {
  // Built once, on first use. Bundle and hosts are passed as functions, so each open asks the
  // configuration again.
  static const SecureComponentTransport transport([] { return config::COMPONENT_CA_BUNDLE_FILE(); },
                                                  [] { return config::COMPONENT_ALLOWED_HOSTS(); });
  return transport;
}

}  // namespace vt::services
