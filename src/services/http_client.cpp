// SPDX-License-Identifier: MIT
#include "services/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "base/cancellation.h"
#include "base/strings.h"
#include "core/config.h"

namespace vt::services {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// The leaf certificate of the connection behind the transfer, from libcurl's certificate
/// information (PEM text), in DER form.
std::optional<std::string> peer_certificate_der(CURL* handle) {
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr ||
      info->num_of_certs < 1)
    return std::nullopt;
  for (const curl_slist* item = info->certinfo[0]; item != nullptr; item = item->next) {
    const std::string_view entry(item->data);
    if (entry.rfind("Cert:", 0) != 0) continue;
    const std::string_view pem = entry.substr(5);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    if (!bio) return std::nullopt;
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    if (!cert) return std::nullopt;
    const int size = i2d_X509(cert.get(), nullptr);
    if (size <= 0) return std::nullopt;
    std::string der(static_cast<std::size_t>(size), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_X509(cert.get(), &out) != size) return std::nullopt;
    return der;
  }
  return std::nullopt;
}

struct Transfer {
  const HttpRequest* request = nullptr;
  const HttpClientOptions* options = nullptr;
  CURL* handle = nullptr;
  HttpResponse response;
  bool sink_refused = false;
  bool started = false;
  bool to_sink = false;
  bool too_large = false;
  std::size_t streamed = 0;
  std::size_t header_bytes = 0;
  std::exception_ptr failure;  ///< thrown by a receiver; passed on after the transfer
};

/// Stops a transfer whose work has been called off; libcurl asks at least once a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Cancellation*>(user)->cancelled() ? 1 : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view chunk(data, size * count);
  try {
    if (!transfer->started) {
      transfer->started = true;
      transfer->to_sink = static_cast<bool>(transfer->request->body_sink);
      if (transfer->to_sink && transfer->request->on_response) {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        transfer->to_sink = transfer->request->on_response(status, transfer->response.headers);
      }
    }
    // Sizes are counted after decoding: returning short makes libcurl stop the transfer.
    if (transfer->to_sink) {
      transfer->streamed += chunk.size();
      if (transfer->streamed > transfer->options->max_streamed_bytes) {
        transfer->too_large = true;
        return 0;
      }
    } else if (transfer->response.body.size() + chunk.size() > transfer->options->max_body_bytes) {
      transfer->too_large = true;
      return 0;
    }
    if (transfer->to_sink && !transfer->request->body_sink(chunk)) {
      transfer->sink_refused = true;
      return 0;
    }
  } catch (...) {
    // Never let an exception cross libcurl's C frames: keep it for the caller.
    transfer->failure = std::current_exception();
    transfer->sink_refused = true;
    return 0;
  }
  if (!transfer->to_sink) {
    transfer->response.body.append(chunk);
  }
  return chunk.size();
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  transfer->header_bytes += line.size();
  if (transfer->header_bytes > HTTP_MAX_HEADER_BYTES) {
    transfer->too_large = true;
    return 0;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or an interim answer): its headers start afresh.
    transfer->response.headers.clear();
    transfer->response.reason.clear();
    transfer->started = false;
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) transfer->response.reason = std::string(line.substr(second + 1));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    transfer->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

/// Adds the certificates of a PEM file to `store`; how many it added.
int add_pem_certificates(X509_STORE* store, const std::string& path) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), BIO_free);
  if (!bio) return 0;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();
  return added;
}

/// The certificates a client trusts: the PEM bundle `ca_bundle_only` alone, or else the system's
/// certificates where libcurl finds them and the extra CA file. The system's certificate folder
/// (one file per certificate, found by its subject's hash) is read lazily, only the certificates
/// a chain needs; the system's bundle is read whole, and only where there is no folder: parsing
/// its 140-odd certificates takes tens of milliseconds, which libcurl spent on every new
/// connection. Null when a file that was named gave no certificate.
X509_STORE* build_trust_store(const HttpClientOptions& options, CURL* handle) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  if (!store) return nullptr;
  if (!options.ca_bundle_only.empty()) {
    if (add_pem_certificates(store.get(), options.ca_bundle_only) == 0) return nullptr;
  } else {
    char* folder = nullptr;
    char* bundle = nullptr;
    const bool has_folder = curl_easy_getinfo(handle, CURLINFO_CAPATH, &folder) == CURLE_OK &&
                            folder != nullptr && X509_STORE_load_path(store.get(), folder) == 1;
    if (!has_folder && curl_easy_getinfo(handle, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle != nullptr)
      (void)X509_STORE_load_file(store.get(), bundle);
    ERR_clear_error();
    if (!options.extra_ca_file.empty() && add_pem_certificates(store.get(), options.extra_ca_file) == 0)
      return nullptr;
  }
  // As libcurl sets on the store it builds itself: a trusted intermediate certificate ends a chain.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return store.release();
}

TransportFailure failure_of(CURLcode code, std::string_view url) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportFailure::NameResolution;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return TransportFailure::Connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return TransportFailure::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransportFailure::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The first address is http or https, so a refused protocol came from a redirect.
      if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)
        return TransportFailure::InsecureRedirect;
      return TransportFailure::Other;
    default:
      return TransportFailure::Other;
  }
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

constexpr std::string_view REDACTED = "[redacted]";

/// A decoded view of a text: each decoded byte remembers where its encoded form begins in
/// the original text; `ends` holds where it ends.
struct DecodedView {
  std::string bytes;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
};

/// One layer of percent-decoding ("%2F", "%2f", "+" for a blank) over `view`.
DecodedView decode_layer(const DecodedView& view) {
  DecodedView out;
  const std::string& in = view.bytes;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t used = 1;
    char c = in[i];
    if (c == '%' && i + 2 < in.size() && hex_digit_value(in[i + 1]) >= 0 && hex_digit_value(in[i + 2]) >= 0) {
      c = static_cast<char>(hex_digit_value(in[i + 1]) * 16 + hex_digit_value(in[i + 2]));
      used = 3;
    } else if (c == '+') {
      c = ' ';
    }
    out.bytes.push_back(c);
    out.starts.push_back(view.starts[i]);
    out.ends.push_back(view.ends[i + used - 1]);
    i += used;
  }
  return out;
}

/// Replaces the encoded forms of the secrets that `view` (decoded from `text`) shows.
std::string redact_view(const std::string& text, const DecodedView& view,
                        const std::vector<std::string>& secrets) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (auto pos = view.bytes.find(secret); pos != std::string::npos;
         pos = view.bytes.find(secret, pos + secret.size())) {
      spans.emplace_back(view.starts[pos], view.ends[pos + secret.size() - 1]);
    }
  }
  if (spans.empty()) return text;
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t done = 0;
  for (const auto& [start, end] : spans) {
    if (end < done) continue;
    if (start >= done) {
      out.append(text, done, start - done);
      out.append(REDACTED);
    }
    done = end + 1;
  }
  out.append(text, done, std::string::npos);
  return out;
}

}  // namespace

/// The easy handles a client keeps between requests, and the certificates its connections
/// trust. A handle is taken for one request and given back after it; its fixed options are set
/// once, when it is made. `close` raises the generation so handles of an older one are dropped
/// when they come back.
struct HttpClient::HandlePool {
  explicit HandlePool(const HttpClientOptions& client_options) : options(client_options) {}

  const HttpClientOptions options;
  std::mutex mutex;
  std::vector<CURL*> idle;
  std::uint64_t generation = 0;
  int made = 0;
  X509_STORE* trust = nullptr;  ///< built at the first connection, then shared; guarded by `mutex`
  int trust_stores_made = 0;

  ~HandlePool() {
    for (CURL* handle : idle) curl_easy_cleanup(handle);
    if (trust != nullptr) X509_STORE_free(trust);
  }

  CURL* take(std::uint64_t& taken_generation) {
    {
      std::lock_guard lock(mutex);
      taken_generation = generation;
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        return handle;
      }
    }
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return nullptr;
    configure(handle);
    std::lock_guard lock(mutex);
    ++made;
    return handle;
  }

  void give_back(CURL* handle, std::uint64_t taken_generation) {
    forget_request(handle);
    {
      std::lock_guard lock(mutex);
      if (taken_generation == generation && idle.size() < MAX_IDLE_HANDLES) {
        idle.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

  void close() {
    std::vector<CURL*> released;
    {
      std::lock_guard lock(mutex);
      ++generation;
      released.swap(idle);
    }
    for (CURL* handle : released) curl_easy_cleanup(handle);
  }

  /// The client's trust store, built once (libcurl would read the system's bundle again for
  /// every new connection); null when it cannot be built.
  X509_STORE* trust_store(CURL* handle) {
    std::lock_guard lock(mutex);
    if (trust == nullptr) {
      trust = build_trust_store(options, handle);
      if (trust != nullptr) ++trust_stores_made;
    }
    return trust;
  }

  /// Every new TLS connection of the client's handles verifies against its one trust store.
  static CURLcode use_trust_store(CURL* handle, void* ssl_ctx, void* user) {
    X509_STORE* store = static_cast<HandlePool*>(user)->trust_store(handle);
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
    return CURLE_OK;
  }

  /// The options every request of the client shares.
  void configure(CURL* h) {
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, config::APP_USER_AGENT().c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    if (options.stall_timeout.count() > 0) {
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(std::max<long long>(1, options.stall_timeout.count() / 1000)));
    }
    // libcurl reads no certificate itself: the trust store is put in place of its own.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
  }

  /// Clears the options that point into a finished request; connections and TLS sessions stay.
  static void forget_request(CURL* h) {
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  }

  static constexpr std::size_t MAX_IDLE_HANDLES = 4;
};

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::string url_without_query(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

std::string redact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) text = replace_all(std::move(text), secret, REDACTED);
  // Then the encoded forms: once and twice decoded, each match mapped back to its span.
  for (int layers = 1; layers <= 2; ++layers) {
    DecodedView view;
    view.bytes = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      view.starts.push_back(i);
      view.ends.push_back(i);
    }
    for (int layer = 0; layer < layers; ++layer) view = decode_layer(view);
    text = redact_view(text, view, secrets);
  }
  return text;
}

std::string_view standard_reason(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

HttpError::HttpError(std::string method, std::string url, long status, std::string reason, std::string body)
    : Error(ErrorKind::Network, method + " " + url_without_query(url) + " returned " +
                                    std::to_string(status) + (reason.empty() ? "" : " " + reason) +
                                    (body.empty() ? "" : ": " + body)),
      method_(std::move(method)),
      url_(url_without_query(url)),
      status_(status),
      reason_(std::move(reason)),
      body_(std::move(body)) {}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  if (options_.extra_ca_file.empty()) options_.extra_ca_file = config::TEST_CA_FILE();
  // The installed program trusts the system's certificates and nothing else.
  if (config::is_packaged()) options_.extra_ca_file.clear();
  pool_ = std::make_shared<HandlePool>(options_);
}

void HttpClient::close() const { pool_->close(); }

int HttpClient::handles_made() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->made;
}

int HttpClient::trust_stores_made() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->trust_stores_made;
}

HttpResponse HttpClient::send(const HttpRequest& request) const {
  global_init();
  std::uint64_t generation = 0;
  CURL* h = pool_->take(generation);
  if (h == nullptr) throw HttpTransportError(TransportFailure::Other, "cannot start an HTTP transfer");
  struct GiveBack {
    HandlePool& pool;
    CURL* handle;
    std::uint64_t generation;
    ~GiveBack() { pool.give_back(handle, generation); }
  } give_back{*pool_, h, generation};
  Transfer transfer;
  transfer.request = &request;
  transfer.options = &options_;
  transfer.handle = h;
  char error_text[CURL_ERROR_SIZE] = {0};

  // The client's own options were set when the handle was made: only this request's are set.
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_CERTINFO, request.want_peer_certificate ? 1L : 0L);
  // A GET first, whatever the handle sent last (a POST, a HEAD), then this request's method.
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // A kept handle may carry the last request's watch: each request sets its own or none.
  const Cancellation* cancellation = current_cancellation();
  if (cancellation != nullptr && cancellation->cancelled())
    throw HttpTransportError(TransportFailure::Cancelled,
                             request.method + " " + url_without_query(request.url) + " was called off");
  if (cancellation != nullptr) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<Cancellation*>(cancellation));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  } else {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.method != "GET" && request.method != "HEAD") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" pause before a body.
  raw_headers = curl_slist_append(raw_headers, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(raw_headers, curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

  const CURLcode code = curl_easy_perform(h);
  const std::string where = request.method + " " + url_without_query(request.url);
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  if (transfer.too_large) {
    throw HttpTransportError(TransportFailure::TooLarge,
                             where + " failed: the answer is larger than allowed");
  }
  if (code != CURLE_OK) {
    if (transfer.sink_refused) throw Error(ErrorKind::Runtime, where + " stopped by its receiver");
    if (code == CURLE_ABORTED_BY_CALLBACK && cancellation != nullptr)
      throw HttpTransportError(TransportFailure::Cancelled, where + " was called off");
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    // The error text may quote the address; never with its query.
    detail = replace_all(std::move(detail), request.url, url_without_query(request.url));
    const TransportFailure failure = failure_of(code, request.url);
    if (failure == TransportFailure::InsecureRedirect)
      detail = "a redirect to an address that is not https was refused";
    throw HttpTransportError(failure, where + " failed: " + detail);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = status;
  if (transfer.response.reason.empty()) transfer.response.reason = standard_reason(status);
  if (char* effective = nullptr;
      curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    transfer.response.url = effective;
  }
  if (char* target = nullptr; !options_.follow_redirects &&
                              curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
    transfer.response.redirect_url = target;
  }
  if (request.want_peer_certificate) transfer.response.peer_certificate_der = peer_certificate_der(h);
  return std::move(transfer.response);
}

}  // namespace vt::services
