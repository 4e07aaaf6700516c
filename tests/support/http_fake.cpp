// SPDX-License-Identifier: MIT
#include "support/http_fake.h"

#include <chrono>
#include <stdexcept>

namespace vt::test {

HttpFake::HttpFake() : server_(std::make_unique<httplib::Server>()) {}

HttpFake::~HttpFake() { stop(); }

void HttpFake::start() {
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

std::string HttpFake::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace vt::test
