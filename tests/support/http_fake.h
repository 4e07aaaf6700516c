// SPDX-License-Identifier: MIT
// A fake of an outside web service on 127.0.0.1, for tests. Register handlers on `server()`
// before `start()`; the server stops when the object goes.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace vt::test {

class HttpFake {
 public:
  HttpFake();
  ~HttpFake();
  HttpFake(const HttpFake&) = delete;
  HttpFake& operator=(const HttpFake&) = delete;

  [[nodiscard]] httplib::Server& server() { return *server_; }
  /// Binds a free port on 127.0.0.1 and serves on a thread of its own.
  void start();
  void stop();
  [[nodiscard]] int port() const { return port_; }
  /// "http://127.0.0.1:<port>" with no trailing slash.
  [[nodiscard]] std::string base_url() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace vt::test
