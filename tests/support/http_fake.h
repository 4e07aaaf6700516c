// SPDX-License-Identifier: MIT
// A fake of an outside web service on 127.0.0.1, for tests. Register handlers on `server()`
// before `start()`; the server stops when the object goes. Every request that reaches it is
// recorded with its headers and body, routed or not. `HttpFake::https(ca)` serves over TLS with
// the server certificate of a test CA.
// httplib parses and routes the requests; the connections are a LoopbackServer's, so no client
// waits on another and none holds up the stop. Their limits are httplib's settings, read at
// `start()`: the keep-alive time to begin a request, the read time to send it whole, the
// write time to take each piece of the answer (5 s each unless set).
#pragma once

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

class TestCa;
class LoopbackConnection;
class LoopbackServer;

/// One request as the fake received it (its body and form fields once it has been answered).
struct RecordedRequest {
  std::string method;
  std::string path;    ///< without the query
  std::string target;  ///< the path with its query, as sent
  httplib::Params params;
  httplib::Headers headers;
  std::string body;
  int remote_port = 0;  ///< the client's port: requests over one connection share it

  [[nodiscard]] std::string header(const std::string& name) const;
  [[nodiscard]] std::string param(const std::string& name) const;
};

class HttpFake {
 public:
  HttpFake();
  /// Serves HTTPS with the server certificate of `ca`.
  [[nodiscard]] static std::unique_ptr<HttpFake> https(const TestCa& ca);
  ~HttpFake();
  HttpFake(const HttpFake&) = delete;
  HttpFake& operator=(const HttpFake&) = delete;

  [[nodiscard]] httplib::Server& server() { return *server_; }
  /// Binds a free port on 127.0.0.1 and serves each connection on a thread of its own.
  void start();
  /// Closes the port and ends every connection; waits for the handlers, never for a client.
  void stop();
  [[nodiscard]] int port() const { return port_; }
  /// "http://127.0.0.1:<port>" (or "https://...") with no trailing slash.
  [[nodiscard]] std::string base_url() const;

  /// Every request received so far, in order of arrival.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t request_count() const;
  void clear_requests();
  /// Adds the body and form fields of a request being handled to its record. Handlers call it
  /// first thing (the body arrives after the request is first recorded); it also runs after
  /// every handler.
  void complete(const httplib::Request& request);

 private:
  explicit HttpFake(std::unique_ptr<httplib::Server> server, bool tls);
  void record(const httplib::Request& request);
  void serve(LoopbackConnection& connection);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::unique_ptr<LoopbackServer> loopback_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::map<const httplib::Request*, std::size_t> open_;  ///< requests whose body is still to come
};

}  // namespace vt::test
