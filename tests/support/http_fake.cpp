// SPDX-License-Identifier: MIT
#include "support/http_fake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <stdexcept>

#include "support/loopback_server.h"
#include "support/test_ca.h"

namespace vt::test {
namespace {

/// httplib leaves its request parser and its settings to the classes derived from its server;
/// the fake serves the connections of its own loopback server through them.
struct ServerParts : httplib::Server {
  static bool process(httplib::Server& server, httplib::Stream& stream, bool last, bool& closed) {
    return (server.*&ServerParts::process_request)(stream, last, closed, nullptr);
  }
  /// httplib's content providers go on only while its server has a listening socket: the fake's
  /// is the loopback server's (and none once it stops).
  static void set_listening(httplib::Server& server, int fd) { (server.*&ServerParts::svr_sock_) = fd; }
  [[nodiscard]] static std::size_t requests_a_connection(const httplib::Server& server) {
    return server.*&ServerParts::keep_alive_max_count_;
  }
  [[nodiscard]] static ConnectionLimits limits(const httplib::Server& server) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    const auto time = [](time_t whole, time_t micro) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(seconds(whole) + microseconds(micro));
    };
    return {time(server.*&ServerParts::keep_alive_timeout_sec_, 0),
            time(server.*&ServerParts::read_timeout_sec_, server.*&ServerParts::read_timeout_usec_),
            time(server.*&ServerParts::write_timeout_sec_, server.*&ServerParts::write_timeout_usec_)};
  }
};

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  char text[INET_ADDRSTRLEN] = {};
  if (got != 0 || ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return;
  ip = text;
  port = ntohs(address.sin_port);
}

/// A connection as httplib reads and writes it, over TLS where a session is given. Every wait
/// is the connection's own, bounded by its limits and the server's stop.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(LoopbackConnection& connection, SSL* tls) : connection_(&connection), tls_(tls) {}

  /// Waits for the client's TLS handshake; false when it fails or stalls.
  bool handshake() {
    for (;;) {
      const int done = SSL_accept(tls_);
      if (done == 1) return true;
      if (!wait_for(SSL_get_error(tls_, done))) return false;
    }
  }
  /// Waits for the next request on the connection (one at hand when TLS holds its bytes).
  bool await_request() {
    if (tls_ != nullptr && SSL_has_pending(tls_) == 1) {
      connection_->begin_request();
      return true;
    }
    return connection_->await_request();
  }

  bool is_readable() const override {
    return (tls_ != nullptr && SSL_has_pending(tls_) == 1) || connection_->wait_readable();
  }
  bool is_writable() const override { return connection_->wait_writable(); }
  ssize_t read(char* data, size_t size) override {
    if (tls_ == nullptr) return connection_->read(data, size);
    for (;;) {
      const int got = SSL_read(tls_, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      if (got > 0) return got;
      const int error = SSL_get_error(tls_, got);
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (!wait_for(error)) return -1;
    }
  }
  ssize_t write(const char* data, size_t size) override {
    if (tls_ == nullptr) return connection_->write(data, size);
    for (;;) {
      const int put = SSL_write(tls_, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      if (put > 0) return put;
      if (!wait_for(SSL_get_error(tls_, put))) return -1;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(connection_->fd(), true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(connection_->fd(), false, ip, port);
  }
  socket_t socket() const override { return connection_->fd(); }

 private:
  /// Waits for what TLS asked for; false for any other error.
  bool wait_for(int error) const {
    if (error == SSL_ERROR_WANT_READ) return connection_->wait_readable();
    if (error == SSL_ERROR_WANT_WRITE) return connection_->wait_writable();
    return false;
  }

  LoopbackConnection* connection_;
  SSL* tls_;
};

}  // namespace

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
  loopback_ = std::make_unique<LoopbackServer>([this](LoopbackConnection& connection) { serve(connection); },
                                               ServerParts::limits(*server_));
  port_ = loopback_->port();
  ServerParts::set_listening(*server_, loopback_->listening_fd());
}

void HttpFake::stop() {
  if (!loopback_) return;
  ServerParts::set_listening(*server_, INVALID_SOCKET);
  loopback_->stop();
}

void HttpFake::serve(LoopbackConnection& connection) {
  if (!connection.await_request()) return;
  std::unique_ptr<SSL, decltype(&SSL_free)> tls(nullptr, SSL_free);
  if (tls_) {
    tls.reset(SSL_new(static_cast<httplib::SSLServer&>(*server_).ssl_context()));
    if (!tls || SSL_set_fd(tls.get(), connection.fd()) != 1) return;
  }
  ConnectionStream stream(connection, tls.get());
  if (tls && !stream.handshake()) return;
  // As httplib's own loop: the last request a connection may make is answered with
  // "Connection: close".
  for (std::size_t left = ServerParts::requests_a_connection(*server_); left > 0; --left) {
    bool closed = false;
    if (!ServerParts::process(*server_, stream, left == 1, closed) || closed) break;
    if (left > 1 && !stream.await_request()) break;
  }
  if (tls && !connection.expired()) (void)SSL_shutdown(tls.get());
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
