// SPDX-License-Identifier: MIT
#include "services/youtube/api.h"

#include <random>
#include <thread>

#include "base/cancellation.h"
#include "core/config.h"
#include "utils/error_logger.h"

namespace vt::services {
namespace {

std::vector<std::string> secrets_of(const security::OAuthCredentials& credentials) {
  const security::CredentialsFields f = credentials.fields();
  return {f.token.value_or(""), f.refresh_token.value_or(""), f.client_secret.value_or("")};
}

double default_random() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

std::string api_error_reason(std::string_view body) {
  const std::optional<Record> parsed = parse_record(body);
  if (!parsed || !parsed->is_object()) return {};
  const Record* error = find_value(*parsed, "error");
  if (error == nullptr || !error->is_object()) return {};
  for (const char* list : {"errors", "details"}) {
    if (const Record* items = find_value(*error, list); items && items->is_array() && !items->empty()) {
      const std::string reason = get_string((*items)[0], "reason");
      if (!reason.empty()) return reason;
    }
  }
  return {};
}

bool is_transient_failure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& e) {
    if (e.status() >= 500 || e.status() == 429) return true;
    if (e.status() == 403) {
      const std::string reason = api_error_reason(e.body());
      return reason == "userRateLimitExceeded" || reason == "rateLimitExceeded";
    }
    return false;
  } catch (const HttpTransportError& e) {
    switch (e.failure()) {
      case TransportFailure::Timeout:
      case TransportFailure::Tls:
      case TransportFailure::Connection:
      case TransportFailure::NameResolution:
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

ApiRequest::ApiRequest(std::shared_ptr<AuthorizedTransport> http, std::string method, std::string url,
                       url::QueryPairs query, std::optional<Record> body, ApiRetryPolicy retry)
    : http_(std::move(http)),
      method_(std::move(method)),
      url_(std::move(url)),
      query_(std::move(query)),
      body_(std::move(body)),
      retry_(std::move(retry)) {}

Record ApiRequest::execute(int num_retries) const {
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) {
      const double factor = retry_.random ? retry_.random() : default_random();
      const std::chrono::duration<double> pause(factor * static_cast<double>(1LL << attempt));
      const Cancellation* cancellation = current_cancellation();
      if (retry_.sleep) {
        retry_.sleep(pause);
      } else if (cancellation != nullptr) {
        (void)cancellation->wait_for(pause);
      } else {
        std::this_thread::sleep_for(pause);
      }
      // Work called off during the pause sends no repeat.
      if (current_work_cancelled())
        throw HttpTransportError(TransportFailure::Cancelled, method_ + " " + url_ + " was called off");
    }
    try {
      return execute_once();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (attempt >= num_retries || !is_transient_failure(error) || current_work_cancelled()) throw;
      ErrorLogger::warning("Retrying " + method_ + " " + url_ + " after a transient failure (repeat " +
                           std::to_string(attempt + 1) + " of " + std::to_string(num_retries) + ")");
    }
  }
}

Record ApiRequest::execute_once() const {
  HttpRequest request;
  request.method = method_;
  request.url = url_;
  if (!query_.empty()) request.url += "?" + url::encode_query(query_);
  request.headers = {{"Accept", "application/json"}};
  if (body_) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body_->dump();
  }
  const HttpResponse response = http_->send(request);
  if (response.status >= 300) {
    const std::optional<Record> parsed = parse_record(response.body);
    std::string reason = response.reason;
    if (parsed && parsed->is_object()) {
      if (const Record* error = find_value(*parsed, "error"); error && error->is_object()) {
        if (const std::string message = get_string(*error, "message"); !message.empty()) reason = message;
      }
    }
    const auto secrets = secrets_of(*http_->credentials());
    throw HttpError(method_, url_, response.status, redact(reason, secrets), redact(response.body, secrets));
  }
  if (response.body.empty()) return Record::object();
  std::optional<Record> parsed = parse_record(response.body);
  if (!parsed) {
    throw Error(ErrorKind::Parse,
                method_ + " " + url_ + " answered with an invalid response (not JSON, or nested too deeply)");
  }
  return std::move(*parsed);
}

std::optional<ApiRequest> ApiRequest::next_page(const Record& response) const {
  const std::string token = get_string(response, "nextPageToken");
  if (token.empty()) return std::nullopt;
  ApiRequest next = *this;
  std::erase_if(next.query_, [](const auto& pair) { return pair.first == "pageToken"; });
  next.query_.emplace_back("pageToken", token);
  return next;
}

Record execute_read_request(const ApiRequest& request, int retries) { return request.execute(retries); }

YoutubeApiService::YoutubeApiService(std::shared_ptr<security::OAuthCredentials> credentials,
                                     ApiSettings settings)
    : credentials_(std::move(credentials)), settings_(std::move(settings)) {
  if (settings_.base_url.empty()) settings_.base_url = config::YOUTUBE_API_BASE_URL();
  while (!settings_.base_url.empty() && settings_.base_url.back() == '/') settings_.base_url.pop_back();
  shared_http_ = create_authorized_http(credentials_, settings_.http, settings_.on_sign_in_refused);
}

namespace {

/// The outcome of one executed request as the services receive it.
template <typename Run>
ApiReadResult api_result(Run&& run) {
  try {
    return ApiReadResult::success(run());
  } catch (const HttpError& error) {
    return ApiReadResult::failure(
        ApiError{ApiError::Kind::http, static_cast<int>(error.status()), error.body(), error.what()});
  } catch (const security::RefreshError& error) {
    const ApiError::Kind kind =
        error.sign_in_refused() ? ApiError::Kind::sign_in_refused : ApiError::Kind::other;
    return ApiReadResult::failure(ApiError{kind, std::nullopt, std::nullopt, error.what()});
  } catch (const std::exception& error) {
    const auto* known = dynamic_cast<const Error*>(&error);
    const bool timed_out = known != nullptr && known->kind() == ErrorKind::Timeout;
    return ApiReadResult::failure(ApiError{timed_out ? ApiError::Kind::timeout : ApiError::Kind::other,
                                           std::nullopt, std::nullopt, error.what()});
  }
}

}  // namespace

ApiReadResult YoutubeApiService::execute_read_request(const ApiReadRequest& read) const {
  return api_result([&] { return services::execute_read_request(list(read.resource, read.parameters)); });
}

ApiReadResult YoutubeApiService::execute_write_request(const ApiWriteRequest& write) const {
  return api_result(
      [&] { return request(write.method, write.resource, write.parameters, write.body).execute(); });
}

ApiRequest YoutubeApiService::request(std::string method, std::string_view resource, url::QueryPairs query,
                                      std::optional<Record> body) const {
  return ApiRequest(shared_http_, std::move(method), settings_.base_url + "/" + std::string(resource),
                    std::move(query), std::move(body), settings_.retry);
}

}  // namespace vt::services
