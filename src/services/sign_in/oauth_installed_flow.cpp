// SPDX-License-Identifier: MIT
#include "services/sign_in/oauth_installed_flow.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

#include "base/strings.h"
#include "core/config.h"
#include "platform/shell.h"
#include "services/sign_in/oauth_token_client.h"
#include "utils/url_codec.h"

namespace vt::services {
namespace {

/// The host of a split address: no user information, no port, lower case.
std::string redirect_host(const url::SplitUrl& split) {
  std::string host = split.netloc;
  // User information goes first because it may hold a colon itself: "u:p@Host:8443" becomes
  // "Host:8443", then "host". Cutting at the colon first would leave "u".
  if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  host = host.substr(0, host.find(':'));
  return ascii_lower(host);
}

/// The host and port of a split https address ("host:443" when no port is written): the
/// origin a redirect hop must keep.
std::string origin_of(const url::SplitUrl& split) {
  std::string netloc = split.netloc;
  if (const auto at = netloc.rfind('@'); at != std::string::npos) netloc = netloc.substr(at + 1);
  const auto colon = netloc.find(':');
  // Writing the default port out makes "Host" and "host:443" the same origin, "host:443", while
  // "host:8443" stays a different one.
  const std::string port = colon == std::string::npos ? "443" : netloc.substr(colon + 1);
  return redirect_host(split) + ":" + port;
}

// Three bytes become four characters, and a rest of one or two bytes becomes two or three, with no
// "=" padding, as PKCE requires. 32 bytes give ten full groups and two bytes over: 40 + 3 = 43
// characters.
std::string base64url(const unsigned char* data, std::size_t size) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for an input shorter than two
  // bytes.
  for (; i + 2 < size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  // One byte left fills one character and a third of the next, whose low four bits are zero: 0xFF
  // gives the indexes 63 and 48, which is "_w".
  if (size - i == 1) {
    const unsigned v = data[i] << 16;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
  } else if (size - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
  }
  return out;
}

// A missing key, a value that is not a string and an empty string are refused alike, so callers
// get text that is never empty. The message names the key only.
std::string required_text(const Record& section, const char* key) {
  const Record* value = find_value(section, key);
  if (!value || !value->is_string() || value->get<std::string>().empty()) {
    throw Error(ErrorKind::InvalidValue,
                std::string("The OAuth client configuration has no \"") + key + "\".");
  }
  return value->get<std::string>();
}

void require_trusted(const std::string& address, const char* key,
                     const std::vector<std::string>& trusted_hosts) {
  const auto split = url::split_url(address);
  // The host must equal a list entry exactly, so a subdomain of a trusted host is refused. The
  // port is not compared. An address that cannot be split is refused before its empty host
  // matters.
  const std::string host = split ? redirect_host(*split) : std::string();
  if (!split || split->scheme != "https" ||
      std::find(trusted_hosts.begin(), trusted_hosts.end(), host) == trusted_hosts.end()) {
    // The address is the configuration's, not a secret, but its query is left out all the same.
    throw Error(ErrorKind::InvalidValue,
                std::string("The OAuth client configuration's \"") + key +
                    "\" is not an https address on a trusted host: " + url_without_query(address));
  }
}

std::string join_scopes(const std::vector<std::string>& scopes) {
  std::string joined;
  for (const auto& scope : scopes) joined += (joined.empty() ? "" : " ") + scope;
  return joined;
}

}  // namespace

std::string random_url_token(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  // A failure must throw: going on would encode the zero-filled buffer, a value anyone could
  // predict.
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    throw Error("No random bytes for the sign-in.");
  }
  return base64url(buffer.data(), buffer.size());
}

// The hash is taken over the verifier's characters, not the random bytes behind them, and its 32
// raw bytes are encoded, giving 43 characters. The token endpoint repeats this on the
// code_verifier that exchange_code() sends and compares.
std::string pkce_s256_challenge(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw Error("SHA-256 failed.");
  }
  return base64url(digest, size);
}

// Follows redirects by hand, one request per hop. A transport failure throws
// ClientConfigFetchError without the second argument; failures found after a server has answered
// pass true for it.
Record download_client_config(const std::string& url, const HttpClientOptions& options) {
  const auto configured = url::split_url(url);
  if (!configured || configured->scheme != "https") throw Error("OAuth config URL must use HTTPS.");
  // Every redirect hop is checked before it is followed: a hop off the trusted host is never
  // asked at all.
  HttpClientOptions hop_options = options;
  hop_options.follow_redirects = false;
  const HttpClient client(hop_options);
  std::string address = url;
  HttpResponse response;
  for (int hop = 0;; ++hop) {
    try {
      HttpRequest request;
      request.url = address;
      response = client.send(request);
    } catch (const HttpTransportError& error) {
      throw ClientConfigFetchError(error.what());
    }
    // A 3xx answer without a target also ends the loop; the status check below then turns it into
    // an error.
    if (response.status < 300 || response.status >= 400 || response.redirect_url.empty()) break;
    const auto next = url::split_url(response.redirect_url);
    // Each hop is compared with the configured address, not with the hop before it, so a chain
    // cannot drift away step by step.
    if (!next || next->scheme != "https" || origin_of(*next) != origin_of(*configured)) {
      throw ClientConfigFetchError("OAuth config redirected outside its trusted host.", true);
    }
    // The counter is the number of redirects already followed: with a limit of 2, hops 0 and 1 are
    // followed and a third redirect throws.
    if (hop >= options.max_redirects)
      throw ClientConfigFetchError("OAuth config redirected too many times.", true);
    address = response.redirect_url;
  }
  if (response.status >= 300) {
    throw ClientConfigFetchError(
        "OAuth config download failed with status " + std::to_string(response.status), true);
  }
  auto config = parse_record(response.body);
  if (!config) throw ClientConfigInvalidError("The OAuth client configuration is not JSON.");
  return *config;
}

std::vector<std::string> default_trusted_oauth_hosts() {
  std::vector<std::string> hosts = {"accounts.google.com", "oauth2.googleapis.com"};
  // The fakes the tests run in place of Google's endpoints.
  for (const std::string* address : {&config::OAUTH_AUTH_URL(), &config::OAUTH_TOKEN_URL()}) {
    // Hosts are stored through redirect_host(), in the same lower-case form require_trusted()
    // looks up. A duplicate of a fixed entry changes nothing.
    if (const auto split = url::split_url(*address); split && !redirect_host(*split).empty()) {
      hosts.push_back(redirect_host(*split));
    }
  }
  return hosts;
}

OAuthClientConfig parse_client_config(const Record& config, const std::vector<std::string>& trusted_hosts) {
  const Record* section = nullptr;
  if (config.is_object()) {
    // "web" wins when both sections are there. "installed" is looked at only when "web" is absent,
    // so a "web" that is not an object is an error and not a reason to fall back.
    section = find_value(config, "web");
    if (!section) section = find_value(config, "installed");
  }
  if (!section || !section->is_object()) {
    throw Error(ErrorKind::InvalidValue,
                "The OAuth client configuration has no \"installed\" or \"web\" section.");
  }
  OAuthClientConfig parsed;
  parsed.client_id = required_text(*section, "client_id");
  parsed.auth_uri = required_text(*section, "auth_uri");
  parsed.token_uri = required_text(*section, "token_uri");
  // The secret is optional at this point: without one the field stays empty, and exchange_code()
  // is where an empty secret is refused.
  if (const Record* secret = find_value(*section, "client_secret"); secret && secret->is_string()) {
    parsed.client_secret = secret->get<std::string>();
  }
  // Both addresses are checked because the browser is sent to the first, and the code and client
  // secret are posted to the second.
  require_trusted(parsed.auth_uri, "auth_uri", trusted_hosts);
  require_trusted(parsed.token_uri, "token_uri", trusted_hosts);
  return parsed;
}

// The hook is copied under the lock but called after it is released. It stops the server and waits
// for its thread, whose handler takes this same mutex, so calling it while holding the lock could
// deadlock.
void OAuthFlowCancel::cancel() {
  std::function<void()> stop;
  {
    std::lock_guard lock(mutex_);
    // The flag is never cleared here, so a cancellation that comes before run() has set its hook
    // is still seen by the check there.
    cancelled_ = true;
    stop = on_cancel_;
  }
  changed_.notify_all();
  if (stop) stop();
}

bool OAuthFlowCancel::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

InstalledAppFlow::InstalledAppFlow(OAuthClientConfig config, InstalledAppFlowOptions options)
    : config_(std::move(config)), options_(std::move(options)) {}

// Starts the loopback server, opens the browser on the consent address, waits for an answer, a
// cancellation or the time limit, then trades the code for credentials. The server comes first
// because its port is part of the redirect address.
std::shared_ptr<security::OAuthCredentials> InstalledAppFlow::run(
    const std::shared_ptr<OAuthFlowCancel>& cancel) {
  // The state ties an answer to this run, and the verifier proves to the token endpoint that the
  // code's redeemer started the sign-in. 48 bytes give 64 characters, within PKCE's range of 43 to
  // 128.
  const std::string state = random_url_token(32);
  const std::string verifier = random_url_token(48);

  // What the redirect brings back, guarded by the cancel object's mutex so one condition
  // variable serves both the answer and a cancellation.
  std::optional<std::string> code;
  std::optional<std::string> refusal;

  // Only an answer carrying this flow's state counts; anything else is someone else's.
  auto server = std::make_shared<LoopbackRedirectServer>(
      "/",
      [&](const url::QueryPairs& query) -> LoopbackAnswer {
        // A missing state reads as empty text, which never equals the 43 characters expected. Such
        // a request changes nothing and wakes nobody, so the real answer can still come.
        if (url::first_query_value(query, "state").value_or("") != state) {
          return {400, "This sign-in answer does not belong to the waiting sign-in."};
        }
        std::lock_guard lock(cancel->mutex_);
        // The first answer stands: a reloaded page or a second request cannot replace the code or
        // turn a refusal into a grant.
        if (code || refusal) return {400, "The sign-in has already been answered."};
        LoopbackAnswer answer;
        if (const auto error = url::first_query_value(query, "error")) {
          refusal = *error;
          answer = {400, "The sign-in was refused. You may close this window."};
        } else if (const auto granted = url::first_query_value(query, "code"); !granted || granted->empty()) {
          // Nothing is recorded here, so the sign-in goes on waiting.
          return {400, "The sign-in answer has no authorization code."};
        } else {
          code = *granted;
          answer = {200, OAUTH_SUCCESS_PAGE};
        }
        cancel->changed_.notify_all();
        return answer;
      },
      options_.loopback);
  const int port = server->start();
  {
    std::lock_guard lock(cancel->mutex_);
    // The hook holds its own share of the server, so a cancel() that has already copied it can
    // still call stop() after run() has ended.
    cancel->on_cancel_ = [server] { server->stop(); };
  }
  // Ends the server on every way out of run(), exceptions included. The handler refers to run()'s
  // locals, so this object is declared after them: it is destroyed first, and stop() waits until
  // the handler can run no more. The lock is released before stop() because a running handler may
  // be waiting for it.
  struct StopServer {
    std::shared_ptr<LoopbackRedirectServer> server;
    std::shared_ptr<OAuthFlowCancel> cancel;
    ~StopServer() {
      {
        std::lock_guard lock(cancel->mutex_);
        cancel->on_cancel_ = nullptr;
      }
      server->stop();
    }
  } stop_server{server, cancel};
  // Catches a cancellation that came before the hook was set and so found no server to stop; no
  // browser is opened then.
  if (cancel->cancelled()) throw Error(ErrorKind::State, "The sign-in was cancelled.");

  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/";
  // An auth_uri that already has a query is extended with "&", since a second "?" would not start
  // a new query.
  const std::string auth_url = config_.auth_uri +
                               (config_.auth_uri.find('?') == std::string::npos ? "?" : "&") +
                               url::encode_query({{"response_type", "code"},
                                                  {"client_id", config_.client_id},
                                                  {"redirect_uri", redirect_uri},
                                                  {"scope", join_scopes(options_.scopes)},
                                                  {"state", state},
                                                  {"code_challenge", pkce_s256_challenge(verifier)},
                                                  {"code_challenge_method", "S256"},
                                                  {"access_type", "offline"},
                                                  // Google sends a refresh token only with the
                                                  // consent page: a repeat sign-in of this
                                                  // client would otherwise bring none.
                                                  {"prompt", "consent"}});
  if (!platform::shell().open_uri(auth_url)) {
    throw Error(ErrorKind::Runtime, "The web browser could not be opened for the sign-in.");
  }

  std::string granted_code;
  {
    std::unique_lock lock(cancel->mutex_);
    // The condition is tested under the lock before any waiting, so an answer that arrived while
    // the browser was opening is not lost. It reads cancelled_ directly because cancelled() would
    // lock the same mutex again. The result is false only when time ran out with nothing received.
    const bool answered = cancel->changed_.wait_for(lock, options_.wait_limit, [&] {
      return cancel->cancelled_ || code.has_value() || refusal.has_value();
    });
    // Cancellation is tested first, so it wins even when an answer has arrived too.
    if (cancel->cancelled_) throw Error(ErrorKind::State, "The sign-in was cancelled.");
    if (!answered) throw Error(ErrorKind::Timeout, "The browser did not come back to the sign-in in time.");
    if (refusal) throw Error(ErrorKind::Permission, "The sign-in was refused in the browser: " + *refusal);
    // The checks above leave only the case where the code is set.
    granted_code = *code;
  }
  return exchange_code(granted_code, redirect_uri, verifier);
}

// The redirect address must be the one sent to the authorization page, as OAuth has the token
// endpoint compare them; no second redirect takes place.
std::shared_ptr<security::OAuthCredentials> InstalledAppFlow::exchange_code(
    const std::string& code, const std::string& redirect_uri, const std::string& verifier) const {
  // Checked before anything is sent, so the one-time code is not spent on a request without a
  // secret.
  if (config_.client_secret.empty()) {
    throw Error(ErrorKind::InvalidValue, "The OAuth client configuration has no \"client_secret\".");
  }
  HttpRequest request;
  request.method = "POST";
  request.url = config_.token_uri;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = url::encode_query({{"grant_type", "authorization_code"},
                                    {"code", code},
                                    {"client_id", config_.client_id},
                                    {"client_secret", config_.client_secret},
                                    {"redirect_uri", redirect_uri},
                                    {"code_verifier", verifier}});
  const HttpResponse response = HttpClient(options_.http).send(request);
  const std::optional<Record> body = parse_record(response.body);
  const std::string where = "Code exchange at " + url_without_query(request.url);
  // The failure detail comes from the server's response, which may repeat what was sent, so these
  // values are redacted from the message.
  const std::vector<std::string> secrets = {code, verifier, config_.client_secret};
  if (response.status != 200) {
    throw Error(ErrorKind::Network,
                redact(where + " failed: " + oauth_failure_detail(response, body), secrets));
  }
  // A body that is not a record gives an empty token and ends in the same error as a missing one.
  // Past that check the body is known to be set, which the uses of *body below rely on.
  const std::string access_token = body ? get_string(*body, "access_token") : std::string();
  if (access_token.empty()) {
    throw Error(ErrorKind::Parse, where + " failed: no access token in the response.");
  }
  security::CredentialsFields fields;
  fields.token = access_token;
  // Without a refresh token in the response the field stays unset instead of holding empty text.
  if (const std::string refresh = get_string(*body, "refresh_token"); !refresh.empty())
    fields.refresh_token = refresh;
  fields.token_uri = config_.token_uri;
  fields.client_id = config_.client_id;
  fields.client_secret = config_.client_secret;
  fields.scopes = options_.scopes;
  // The response gives a lifetime, not a moment, so it is added to the current UTC time: 3600
  // seconds received at 12:00 expire at 13:00. With no lifetime the expiry stays unset.
  if (const auto lifetime = oauth_expires_in(*body)) fields.expiry = security::utc_now() + *lifetime;
  return std::make_shared<security::OAuthCredentials>(fields);
}

}  // namespace vt::services
