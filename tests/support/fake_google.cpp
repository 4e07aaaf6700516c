// SPDX-License-Identifier: MIT
#include "support/fake_google.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "support/fake_youtube_account.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace vt::test {
namespace {

// Plays YouTube's API, Google's token endpoint and the user who consents, all on local HTTP
// servers, plain or with the test's certificate authority. The API fake answers from routes the
// test sets, or from a fake account. The browser fake turns an authorization address into a
// redirect through consent(), which issues a code, and visits it; the program then exchanges that
// code at the token endpoint. Handlers run on server threads while the test changes the fakes, so
// mutexes guard the routes, codes and switches, and hold() and release() let a test stop a request
// midway.
std::unique_ptr<HttpFake> make_fake(const TestCa* ca) {
  return ca != nullptr ? HttpFake::https(*ca) : std::make_unique<HttpFake>();
}

void answer(httplib::Response& res, const FakeResponse& response) {
  res.status = response.status;
  for (const auto& [name, value] : response.headers) res.set_header(name, value);
  res.set_content(response.body, response.content_type.c_str());
}

// Unpadded base64url. Bits gather in `bits` and leave six at a time, highest first. At most 5 are
// left over before a byte adds 8, so what the shifts push out at the top has already been written.
std::string base64url(const unsigned char* data, std::size_t size) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    bits = (bits << 8) | data[i];
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += ALPHABET[(bits >> count) & 63];
    }
  }
  // The rest is filled with zero bits on the right. A SHA-256 digest has 256 bits: 42 characters
  // take 252, and the last 4 bits make the 43rd.
  if (count > 0) out += ALPHABET[(bits << (6 - count)) & 63];
  return out;
}

// The S256 method of PKCE: the challenge in the authorization request must equal this hash of the
// verifier sent with the exchange.
std::string s256(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr);
  return base64url(digest, size);
}

/// The query parameters of an address.
httplib::Params query_of(const std::string& address) {
  httplib::Params params;
  const auto mark = address.find('?');
  if (mark != std::string::npos) httplib::detail::parse_query_text(address.substr(mark + 1), params);
  return params;
}

// A missing parameter and an empty one both give an empty string, so callers test only for empty.
std::string param(const httplib::Params& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

}  // namespace

std::string canned_api_body(const std::string& name) {
  const std::string text =
      read_file(std::filesystem::path(VT_TEST_SOURCE_DIR) / "tests" / "data" / "youtube_api" / name);
  // An empty file counts as missing, so a mistyped name stops the test here instead of serving an
  // empty body.
  if (text.empty()) throw std::runtime_error("no canned body " + name);
  return text;
}

std::string api_error_body(int code, const std::string& reason, const std::string& message,
                           const std::string& given_domain) {
  // The caller's domain wins. Otherwise the reason picks it: "videoNotFound" gives
  // "youtube.video", and a reason not named here gives "youtube.api".
  const std::string domain = !given_domain.empty()       ? given_domain
                             : reason == "quotaExceeded" ? "youtube.quota"
                             : reason == "authError"
                                 ? "global"
                                 : "youtube." + std::string(reason == "videoNotFound" ? "video" : "api");
  // The ordered kind of JSON keeps the keys as inserted; the plain kind would sort them.
  nlohmann::ordered_json body;
  body["error"]["code"] = code;
  body["error"]["message"] = message;
  nlohmann::ordered_json item;
  item["message"] = message;
  item["domain"] = domain;
  item["reason"] = reason;
  if (reason == "authError") {
    item["location"] = "Authorization";
    item["locationType"] = "header";
  }
  body["error"]["errors"] = nlohmann::ordered_json::array({item});
  return body.dump(2);
}

FakeResponse quota_exceeded() {
  // 403 is also the status of missing permissions and of disabled comments, so only the reason in
  // the body tells these apart.
  return {403, api_error_body(403, "quotaExceeded",
                              "The request cannot be completed because you have exceeded your "
                              "<a href=\"/youtube/v3/getting-started#quota\">quota</a>.")};
}

FakeResponse video_not_found() {
  return {404,
          api_error_body(404, "videoNotFound",
                         "The video identified by the <code>videoId</code> parameter could not be found.")};
}

FakeResponse auth_error() {
  FakeResponse response{401, api_error_body(401, "authError", "Invalid Credentials")};
  response.headers.emplace("WWW-Authenticate",
                           "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
  return response;
}

FakeResponse insufficient_permissions() {
  // The real body also carries "status" and an ErrorInfo under "details".
  nlohmann::ordered_json body = nlohmann::ordered_json::parse(api_error_body(
      403, "insufficientPermissions", "Request had insufficient authentication scopes.", "global"));
  // api_error_body() puts one message in both places; this replaces the inner one, so that the two
  // differ.
  body["error"]["errors"][0]["message"] = "Insufficient Permission";
  body["error"]["status"] = "PERMISSION_DENIED";
  body["error"]["details"] =
      nlohmann::ordered_json::array({{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                                      {"reason", "ACCESS_TOKEN_SCOPE_INSUFFICIENT"},
                                      {"domain", "googleapis.com"},
                                      {"metadata", {{"service", "youtube.googleapis.com"}}}}});
  return {403, body.dump(2)};
}

FakeResponse comments_disabled() {
  nlohmann::ordered_json body = nlohmann::ordered_json::parse(api_error_body(
      403, "commentsDisabled",
      "The video identified by the <code><a href=\"/youtube/v3/docs/commentThreads/list#videoId\">"
      "videoId</a></code> parameter has disabled comments.",
      "youtube.commentThread"));
  body["error"]["errors"][0]["location"] = "videoId";
  body["error"]["errors"][0]["locationType"] = "parameter";
  return {403, body.dump(2)};
}

// The parameter tells which request failed: "id" is a lookup of playlists, any other name a
// listing of a playlist's items, and the domain follows from it.
FakeResponse playlist_not_found(const std::string& parameter) {
  nlohmann::ordered_json body = nlohmann::ordered_json::parse(api_error_body(
      404, "playlistNotFound",
      "The playlist identified with the request's <code>" + parameter + "</code> parameter cannot be found.",
      parameter == "id" ? "youtube.playlist" : "youtube.playlistItem"));
  body["error"]["errors"][0]["location"] = parameter;
  body["error"]["errors"][0]["locationType"] = "parameter";
  return {404, body.dump(2)};
}

FakeResponse conflict() {
  nlohmann::ordered_json body = nlohmann::ordered_json::parse(
      api_error_body(409, "SERVICE_UNAVAILABLE", "The operation was aborted.", "youtube.CoreErrorDomain"));
  body["error"]["status"] = "ABORTED";
  return {409, body.dump(2)};
}

FakeResponse own_channel(const std::string& title) {
  nlohmann::ordered_json channel;
  channel["kind"] = "youtube#channel";
  channel["etag"] = "etag-mine";
  // The fake account's own id, so a routed answer and the account name the same channel.
  channel["id"] = FakeYoutubeAccount::CHANNEL_ID;
  channel["snippet"] = {{"title", title}, {"description", ""}};
  nlohmann::ordered_json body;
  body["kind"] = "youtube#channelListResponse";
  body["etag"] = "etag-mine-list";
  body["pageInfo"] = {{"totalResults", 1}, {"resultsPerPage", 1}};
  body["items"] = nlohmann::ordered_json::array({channel});
  return {200, body.dump(2)};
}

// One handler serves the four methods, as the method is part of a route's key. The first match
// answers: a route bound to a parameter's value, a route for the whole resource, the fake account
// once it is switched on, and else the 404 set at the start.
FakeYoutubeApi::FakeYoutubeApi(const TestCa* ca)
    : account_(std::make_unique<FakeYoutubeAccount>()), fake_(make_fake(ca)) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    fake_->complete(req);
    const std::string prefix = "/youtube/v3/";
    FakeResponse response{404, api_error_body(404, "notFound", "Not Found")};
    // True when the path begins with the prefix: "/youtube/v3/videos" leaves "videos" as the
    // resource.
    if (req.path.rfind(prefix, 0) == 0) {
      const std::string resource = req.path.substr(prefix.size());
      std::unique_lock lock(mutex_);
      // Waiting gives up the mutex, so the test can still set routes. They are looked up only
      // afterwards, so a held request gets the answer that stands when it is let go.
      released_.wait(lock, [&] { return held_.empty() || held_ != resource; });
      const auto it = routes_.find({req.method, resource});
      const auto where = std::find_if(parameter_routes_.begin(), parameter_routes_.end(), [&](const auto& r) {
        return r.method == req.method && r.resource == resource && !r.responses.empty() &&
               req.has_param(r.parameter) && req.get_param_value(r.parameter) == r.value;
      });
      if (where != parameter_routes_.end()) {
        // Answers are served in turn and the last one repeats: with two, the requests get the
        // first, the second, the second and so on. The route matched only with a non-empty list,
        // so size() - 1 cannot wrap.
        response = where->responses[std::min(where->next, where->responses.size() - 1)];
        ++where->next;
      } else if (it != routes_.end() && !it->second.first.empty()) {
        auto& [responses, next] = it->second;
        response = responses[std::min(next, responses.size() - 1)];
        ++next;
      } else if (serving_account_) {
        // The account answers without the lock, so it does not keep other requests from their
        // routes. When it has no answer, the 404 stays.
        lock.unlock();
        if (std::optional<FakeResponse> served = account_->answer(req, resource))
          response = std::move(*served);
      }
    }
    answer(res, response);
  };
  const char* any = "/youtube/v3/.*";
  fake_->server().Get(any, handler);
  fake_->server().Post(any, handler);
  fake_->server().Put(any, handler);
  fake_->server().Delete(any, handler);
  // Started last, when all handlers are in place.
  fake_->start();
}

FakeYoutubeApi::~FakeYoutubeApi() {
  // No handler may still run while the routes and the account go; a held one is let go first.
  release();
  fake_->stop();
}

// Routes set by the test still go before the account, so single answers can be overridden. The
// reference is good for as long as this object lives.
FakeYoutubeAccount& FakeYoutubeApi::serve_account() {
  serving_account_ = true;
  return *account_;
}

// `path` is the resource without "/youtube/v3/", and it must match whole: "videos" does not find
// "videos/rate".
std::vector<RecordedRequest> FakeYoutubeApi::requests_to(const std::string& method,
                                                         const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (RecordedRequest& request : fake_->requests()) {
    if (request.method == method && request.path == "/youtube/v3/" + path) out.push_back(std::move(request));
  }
  return out;
}

// Holds one resource at a time, whatever the method; requests for other resources go through.
void FakeYoutubeApi::hold(const std::string& resource) {
  std::lock_guard lock(mutex_);
  held_ = resource;
}

void FakeYoutubeApi::release() {
  {
    std::lock_guard lock(mutex_);
    held_.clear();
  }
  // Notified after the mutex is free, so a woken handler need not wait for it again.
  released_.notify_all();
}

// Counts every method, where requests_to() asks for one.
std::size_t FakeYoutubeApi::requests_for(const std::string& resource) const {
  std::size_t count = 0;
  for (const RecordedRequest& request : fake_->requests()) {
    if (request.path == "/youtube/v3/" + resource) ++count;
  }
  return count;
}

// Replaces the answers set before for this method and resource, and starts again from the first.
void FakeYoutubeApi::route(const std::string& method, const std::string& resource,
                           std::vector<FakeResponse> responses) {
  std::lock_guard lock(mutex_);
  routes_[{method, resource}] = {std::move(responses), 0};
}

void FakeYoutubeApi::route_where(const std::string& method, const std::string& resource,
                                 const std::string& parameter, const std::string& value,
                                 std::vector<FakeResponse> responses) {
  std::lock_guard lock(mutex_);
  // The lookup takes the first match, so an older route with the same four keys would hide the new
  // one if it stayed.
  std::erase_if(parameter_routes_, [&](const ParameterRoute& r) {
    return r.method == method && r.resource == resource && r.parameter == parameter && r.value == value;
  });
  parameter_routes_.push_back({method, resource, parameter, value, std::move(responses)});
}

void FakeYoutubeApi::route_canned(const std::string& method, const std::string& resource,
                                  const std::string& file) {
  route(method, resource, {FakeResponse{200, canned_api_body(file)}});
}

// A request passes these steps in order: the hold, the echoing refusal, the set refusal, then the
// exchange of a code or the refresh of a token. The mutex is kept from the hold to the answer, so
// exchanges are judged one at a time.
FakeTokenEndpoint::FakeTokenEndpoint(const TestCa* ca) : fake_(make_fake(ca)) {
  fake_->server().Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    fake_->complete(req);
    std::unique_lock lock(mutex_);
    // Wakes wait_for_requests(), so a test can learn that a request has come in while this handler
    // is still held. Both sides share one condition variable, and each checks its own condition.
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
    // Having a value at all means refuse; the value says whether the error code, and not just the
    // description, repeats the request.
    if (echo_in_error_code_) {
      if (req.get_param_value("grant_type") == "authorization_code") ++code_exchanges_;
      nlohmann::ordered_json body;
      body["error"] = *echo_in_error_code_ ? req.body : std::string("invalid_request");
      body["error_description"] = "Could not read the request: " + req.body;
      return answer(res, {400, body.dump(2)});
    }
    // Comes before the code is looked at, so a refused exchange neither uses the code up nor
    // counts in code_exchanges(). The same code can succeed after stop_refusing().
    if (refusal_) return answer(res, *refusal_);
    if (req.get_param_value("grant_type") == "authorization_code") {
      // Counted before the checks, so an exchange that fails one of them counts too.
      ++code_exchanges_;
      const auto code = codes_.find(req.get_param_value("code"));
      const auto refuse_grant = [&](const std::string& description) {
        nlohmann::ordered_json body;
        body["error"] = "invalid_grant";
        body["error_description"] = description;
        answer(res, {400, body.dump(2)});
      };
      if (code == codes_.end()) return refuse_grant("Malformed auth code.");
      // A copy, because the erase on the next line would leave a reference dangling. With the code
      // gone this early, an exchange that fails a later check has used it up as well.
      const IssuedCode issued = code->second;
      codes_.erase(code);  // one exchange per code
      if (req.get_param_value("redirect_uri") != issued.redirect_uri) return refuse_grant("Bad Request");
      // The client id must be the one that asked for consent; the secret only has to be present,
      // whatever it is.
      if (req.get_param_value("client_id") != issued.client_id ||
          req.get_param_value("client_secret").empty()) {
        return answer(res, {401, R"({"error": "invalid_client", "error_description": "Unauthorized"})"});
      }
      if (s256(req.get_param_value("code_verifier")) != issued.challenge)
        return refuse_grant("Invalid code verifier.");
      // Exchanges and refreshes draw on one counter: if an exchange is grant 1, the next refresh
      // is grant 2.
      const int n = ++granted_;
      nlohmann::ordered_json body;
      body["access_token"] = access_token(n);
      body["expires_in"] = lifetime_seconds_;
      if (issued.lasting) body["refresh_token"] = "1//fake-refresh-" + std::to_string(n);
      body["scope"] =
          "https://www.googleapis.com/auth/youtube.readonly "
          "https://www.googleapis.com/auth/youtube.force-ssl";
      body["token_type"] = "Bearer";
      body["id_token"] = "fake-id-token";
      return answer(res, {200, body.dump(2)});
    }
    // Takes in any other grant type as well. A refresh token needs only to be non-empty, and the
    // answer carries no new one, so the client has to keep the one it has.
    if (req.get_param_value("grant_type") != "refresh_token" ||
        req.get_param_value("refresh_token").empty()) {
      return answer(
          res,
          {400,
           R"({"error": "invalid_request", "error_description": "Missing required parameter: refresh_token"})"});
    }
    nlohmann::ordered_json body;
    body["access_token"] = access_token(++granted_);
    body["expires_in"] = lifetime_seconds_;
    body["scope"] =
        "https://www.googleapis.com/auth/youtube.readonly https://www.googleapis.com/auth/youtube.force-ssl";
    body["token_type"] = "Bearer";
    answer(res, {200, body.dump(2)});
  });
  fake_->start();
}

FakeTokenEndpoint::~FakeTokenEndpoint() {
  // A handler still waiting in the hold must get out before the server is stopped.
  release();
  fake_->stop();
}

// Stays in force for all later requests until stop_refusing(), though refuse_echoing_the_request()
// goes before it.
void FakeTokenEndpoint::refuse(const std::string& error, const std::string& description, int status) {
  nlohmann::ordered_json body;
  body["error"] = error;
  body["error_description"] = description;
  std::lock_guard lock(mutex_);
  refusal_ = FakeResponse{status, body.dump(2)};
}

void FakeTokenEndpoint::stop_refusing() {
  std::lock_guard lock(mutex_);
  refusal_.reset();
}

// Applies to tokens handed out from now on; those already given keep the lifetime they were
// announced with.
void FakeTokenEndpoint::set_token_lifetime(std::chrono::seconds lifetime) {
  std::lock_guard lock(mutex_);
  lifetime_seconds_ = lifetime.count();
}

// stop_refusing() does not end this one, as it clears only the refusal set by refuse().
void FakeTokenEndpoint::refuse_echoing_the_request(bool in_error_code) {
  std::lock_guard lock(mutex_);
  echo_in_error_code_ = in_error_code;
}

void FakeTokenEndpoint::hold() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

void FakeTokenEndpoint::release() {
  std::lock_guard lock(mutex_);
  holding_ = false;
  changed_.notify_all();
}

// Plays the user who agrees: reads the authorization address without fetching it, issues a code
// and returns the address the browser would be sent back to. Throws when the request lacks a
// redirect address, a state, an S256 challenge or the response type "code".
std::string FakeTokenEndpoint::consent(const std::string& auth_url) {
  const httplib::Params query = query_of(auth_url);
  const std::string redirect_uri = param(query, "redirect_uri");
  const std::string state = param(query, "state");
  if (redirect_uri.empty() || state.empty() || param(query, "code_challenge_method") != "S256" ||
      param(query, "code_challenge").empty() || param(query, "response_type") != "code") {
    throw std::runtime_error("not an authorization-code request with PKCE: " + auth_url);
  }
  std::lock_guard lock(mutex_);
  const std::string code = "4/fake-code-" + std::to_string(++issued_codes_);
  const std::string client_id = param(query, "client_id");
  // As Google does: lasting access (a refresh token) comes with a client's first consent, and
  // again only when the request asks for the consent page with offline access.
  const bool offline = param(query, "access_type") == "offline";
  // insert().second is true only for a client not seen before. With offline access, the first
  // consent is lasting, a second without a prompt is not, and one with prompt=consent is again.
  const bool lasting = !withhold_refresh_tokens_ && offline &&
                       (param(query, "prompt") == "consent" || consented_clients_.insert(client_id).second);
  // Needed although the line above may insert: that part is skipped without offline access or with
  // prompt=consent, and such a consent counts as the client's first too.
  consented_clients_.insert(client_id);
  // Kept with the code, so that the exchange can be checked against the request it came from.
  codes_[code] = {redirect_uri, client_id, param(query, "code_challenge"), lasting};
  return redirect_uri + "?state=" + state + "&code=" + code +
         "&scope=https://www.googleapis.com/auth/youtube.readonly";
}

// Codes issued earlier keep what was decided at their consent.
void FakeTokenEndpoint::withhold_refresh_tokens() {
  std::lock_guard lock(mutex_);
  withhold_refresh_tokens_ = true;
}

int FakeTokenEndpoint::code_exchanges() const {
  std::lock_guard lock(mutex_);
  return code_exchanges_;
}

bool FakeTokenEndpoint::wait_for_requests(std::size_t count) {
  std::unique_lock lock(mutex_);
  // Gives up after 30 seconds and returns false, so a request that never comes fails the test and
  // does not hang it.
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return fake_->request_count() >= count; });
}

FakeConsentBrowser::~FakeConsentBrowser() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // The threads are taken out under the lock but joined without it: visit() locks the same mutex
    // on those threads, and joining with it held would deadlock.
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
}

void FakeConsentBrowser::set_behaviour(Behaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
}

// Returns at once; consent and visit run on a thread of their own, so the caller is free while the
// redirect is being answered. The behaviour is copied first, so a later set_behaviour() does not
// change a visit under way.
void FakeConsentBrowser::open(const std::string& uri) {
  std::lock_guard lock(mutex_);
  opened_.push_back(uri);
  const Behaviour behaviour = behaviour_;
  // The address is already recorded, so complete() can still finish this sign-in later.
  if (behaviour == Behaviour::Abandon) return;
  threads_.emplace_back([this, uri, behaviour] {
    std::string redirect = endpoint_.consent(uri);
    const std::string base = redirect.substr(0, redirect.find('?'));
    // Refuse ends without a usable code. The three other cases first send one wrong visit and then
    // fall out to the right one, so they yield two answers, and the program must survive the
    // first.
    switch (behaviour) {
      case Behaviour::Refuse:
        visit(base + "?error=access_denied&state=" + param(query_of(redirect), "state"));
        return;
      case Behaviour::WrongState:
        visit(base + "?state=someone-else&code=4/foreign-code");
        break;
      case Behaviour::MissingCode:
        visit(base + "?state=" + param(query_of(redirect), "state"));
        break;
      case Behaviour::OtherPath:
        visit(base + "favicon.ico");
        break;
      default:
        break;
    }
    visit(redirect);
  });
}

// Agrees to the address opened at `index` on the caller's own thread and returns the status, -1
// when nothing answered. An index not opened yet throws. Each call gets a fresh code from
// consent().
int FakeConsentBrowser::complete(std::size_t index) {
  std::string uri;
  {
    std::lock_guard lock(mutex_);
    uri = opened_.at(index);
  }
  return visit(endpoint_.consent(uri));
}

int FakeConsentBrowser::visit(const std::string& address) {
  // "http://127.0.0.1:<port>/<path>?<query>"
  const auto host_start = address.find("://") + 3;
  // The address needs a port and a path: "host:8080/cb?x=1" splits into "host", 8080 and
  // "/cb?x=1". Without a number after the colon, stoi throws.
  const auto path_start = address.find('/', host_start);
  const std::string host_port = address.substr(host_start, path_start - host_start);
  const auto colon = host_port.rfind(':');
  httplib::Client client(host_port.substr(0, colon), std::stoi(host_port.substr(colon + 1)));
  client.set_connection_timeout(5);
  auto result = client.Get(address.substr(path_start));
  // A visit that got no answer is recorded too, as -1 with an empty body, so wait_for_answers()
  // counts it. The lock is taken only now, so a slow answer does not block open() or the other
  // visits.
  const int status = result ? result->status : -1;
  std::lock_guard lock(mutex_);
  answers_.emplace_back(status, result ? result->body : std::string());
  changed_.notify_all();
  return status;
}

std::vector<std::string> FakeConsentBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::pair<int, std::string>> FakeConsentBrowser::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

// Counts all answers since the start, not just new ones; false after 30 seconds.
bool FakeConsentBrowser::wait_for_answers(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return answers_.size() >= count; });
}

// `section` becomes the one top-level key around the client's data, as "installed" or "web" in the
// files Google hands out.
std::string client_config_json(const std::string& auth_uri, const std::string& token_uri,
                               const std::string& section, const std::string& client_secret) {
  nlohmann::ordered_json inner;
  inner["client_id"] = "1234-fake.apps.googleusercontent.com";
  inner["project_id"] = "vellumtide-test";
  inner["auth_uri"] = auth_uri;
  inner["token_uri"] = token_uri;
  inner["auth_provider_x509_cert_url"] = "https://www.googleapis.com/oauth2/v1/certs";
  // An empty secret leaves the key out altogether, which a reader may treat differently from an
  // empty value.
  if (!client_secret.empty()) inner["client_secret"] = client_secret;
  inner["redirect_uris"] = nlohmann::ordered_json::array({"http://localhost"});
  nlohmann::ordered_json config;
  config[section] = inner;
  return config.dump(2);
}

// Points the program's addresses at the running fakes for the object's life. The values are copied
// here, so the fakes must already be started and must stay up while the program uses them.
LoopbackEndpoints::LoopbackEndpoints(const TestCa& ca, const FakeYoutubeApi& api,
                                     const FakeTokenEndpoint& tokens, const std::string& maker_url) {
  const auto set = [this](const std::string& name, const std::string& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  };
  set("VELLUMTIDE_TEST_CA_FILE", ca.ca_file().string());
  set("VELLUMTIDE_YOUTUBE_API_URL", api.base_url());
  set("VELLUMTIDE_OAUTH_TOKEN_URL", tokens.token_url());
  set("VELLUMTIDE_OAUTH_AUTH_URL", tokens.base_url() + "/o/oauth2/auth");
  set("VELLUMTIDE_OAUTH_REVOKE_URL", tokens.base_url() + "/revoke");
  set("VELLUMTIDE_SERVER_URL", maker_url);
  set("VELLUMTIDE_SITE_URL", maker_url);
}

LoopbackEndpoints::~LoopbackEndpoints() = default;

}  // namespace vt::test
