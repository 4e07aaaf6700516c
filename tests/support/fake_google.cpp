// SPDX-License-Identifier: MIT
#include "support/fake_google.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/temp_env.h"
#include "support/test_ca.h"

namespace vt::test {
namespace {

std::unique_ptr<HttpFake> make_fake(const TestCa* ca) {
  return ca != nullptr ? HttpFake::https(*ca) : std::make_unique<HttpFake>();
}

void answer(httplib::Response& res, const FakeResponse& response) {
  res.status = response.status;
  for (const auto& [name, value] : response.headers) res.set_header(name, value);
  res.set_content(response.body, response.content_type.c_str());
}

}  // namespace

std::string canned_api_body(const std::string& name) {
  const std::string text =
      read_file(std::filesystem::path(VT_TEST_SOURCE_DIR) / "tests" / "data" / "youtube_api" / name);
  if (text.empty()) throw std::runtime_error("no canned body " + name);
  return text;
}

std::string api_error_body(int code, const std::string& reason, const std::string& message) {
  const std::string domain = reason == "quotaExceeded" ? "youtube.quota"
                             : reason == "authError"
                                 ? "global"
                                 : "youtube." + std::string(reason == "videoNotFound" ? "video" : "api");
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

FakeYoutubeApi::FakeYoutubeApi(const TestCa* ca) : fake_(make_fake(ca)) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    fake_->complete(req);
    const std::string prefix = "/youtube/v3/";
    FakeResponse response{404, api_error_body(404, "notFound", "Not Found")};
    if (req.path.rfind(prefix, 0) == 0) {
      std::lock_guard lock(mutex_);
      const auto it = routes_.find({req.method, req.path.substr(prefix.size())});
      if (it != routes_.end() && !it->second.first.empty()) {
        auto& [responses, next] = it->second;
        response = responses[std::min(next, responses.size() - 1)];
        ++next;
      }
    }
    answer(res, response);
  };
  const char* any = "/youtube/v3/.*";
  fake_->server().Get(any, handler);
  fake_->server().Post(any, handler);
  fake_->server().Put(any, handler);
  fake_->server().Delete(any, handler);
  fake_->start();
}

void FakeYoutubeApi::route(const std::string& method, const std::string& resource,
                           std::vector<FakeResponse> responses) {
  std::lock_guard lock(mutex_);
  routes_[{method, resource}] = {std::move(responses), 0};
}

void FakeYoutubeApi::route_canned(const std::string& method, const std::string& resource,
                                  const std::string& file) {
  route(method, resource, {FakeResponse{200, canned_api_body(file)}});
}

FakeTokenEndpoint::FakeTokenEndpoint(const TestCa* ca) : fake_(make_fake(ca)) {
  fake_->server().Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    fake_->complete(req);
    std::unique_lock lock(mutex_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
    if (refusal_) return answer(res, *refusal_);
    if (req.get_param_value("grant_type") != "refresh_token" ||
        req.get_param_value("refresh_token").empty()) {
      return answer(
          res,
          {400,
           R"({"error": "invalid_request", "error_description": "Missing required parameter: refresh_token"})"});
    }
    nlohmann::ordered_json body;
    body["access_token"] = access_token(++granted_);
    body["expires_in"] = 3599;
    body["scope"] =
        "https://www.googleapis.com/auth/youtube.readonly https://www.googleapis.com/auth/youtube.force-ssl";
    body["token_type"] = "Bearer";
    answer(res, {200, body.dump(2)});
  });
  fake_->start();
}

FakeTokenEndpoint::~FakeTokenEndpoint() {
  release();
  fake_->stop();
}

void FakeTokenEndpoint::refuse(const std::string& error, const std::string& description, int status) {
  nlohmann::ordered_json body;
  body["error"] = error;
  body["error_description"] = description;
  std::lock_guard lock(mutex_);
  refusal_ = FakeResponse{status, body.dump(2)};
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

bool FakeTokenEndpoint::wait_for_requests(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return fake_->request_count() >= count; });
}

}  // namespace vt::test
