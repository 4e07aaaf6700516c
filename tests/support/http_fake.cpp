// SPDX-License-Identifier: MIT
#include "support/http_fake.h"

#include <chrono>
#include <stdexcept>

#include "support/test_ca.h"

namespace vt::test {

std::string RecordedRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

std::string RecordedRequest::param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? "" : it->second;
}

HttpFake::HttpFake() : HttpFake(std::make_unique<httplib::Server>(), false) {}

HttpFake::HttpFake(std::unique_ptr<httplib::Server> server, bool tls)
    : server_(std::move(server)), tls_(tls) {
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    record(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The body is read after the pre-routing step: complete the record once the request is done.
  server_->set_logger(
      [this](const httplib::Request& request, const httplib::Response&) { complete(request); });
}

std::unique_ptr<HttpFake> HttpFake::https(const TestCa& ca) {
  auto server =
      std::make_unique<httplib::SSLServer>(ca.server_cert_file().c_str(), ca.server_key_file().c_str());
  if (!server->is_valid()) throw std::runtime_error("cannot load the test server certificate");
  return std::unique_ptr<HttpFake>(new HttpFake(std::move(server), true));
}

HttpFake::~HttpFake() { stop(); }

void HttpFake::start() {
  // Each answer goes out as it is written, as a web service's does: with Nagle's delay the last
  // piece of an answer waited for the client's delayed acknowledgement, 40 ms a request.
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpFake::stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string HttpFake::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpFake::record(const httplib::Request& request) {
  RecordedRequest copy{request.method,  request.path, request.target,     request.params,
                       request.headers, request.body, request.remote_port};
  std::lock_guard lock(mutex_);
  open_[&request] = requests_.size();
  requests_.push_back(std::move(copy));
}

void HttpFake::complete(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(&request);
  if (it == open_.end() || it->second >= requests_.size()) return;
  requests_[it->second].body = request.body;
  requests_[it->second].params = request.params;
}

std::vector<RecordedRequest> HttpFake::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t HttpFake::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void HttpFake::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  open_.clear();
}

}  // namespace vt::test
