// SPDX-License-Identifier: MIT
// The sign-in's loopback redirect server: a small HTTP/1.1 server on 127.0.0.1 that answers a
// GET of one path and nothing else. Any local user can connect to it, so it takes in only a
// request head of bounded size (no body is ever read), gives every connection a short time
// to send its request and to take its answer, keeps a bounded number of connections open
// (the oldest goes for a newcomer, so the browser always gets in), and stops at once whatever
// its connections are doing. One thread serves all connections through poll.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/thread_annotations.h"
#include "utils/url_codec.h"

namespace vt::services {

struct LoopbackServerLimits {
  /// The request line and headers together; more is answered 431. A browser's request with
  /// its cookies for 127.0.0.1 stays far below.
  std::size_t max_request_head = 64 * 1024;
  /// Connections open at once.
  std::size_t max_connections = 16;
  /// How long a connection may take to send its request head.
  std::chrono::milliseconds read_time{std::chrono::seconds(5)};
  /// How long a connection may take to receive its answer.
  std::chrono::milliseconds write_time{std::chrono::seconds(5)};
};

/// The answer to a GET of the server's path: a status and a plain text page.
struct LoopbackAnswer {
  int status = 200;
  std::string text;
};

class LoopbackRedirectServer {
 public:
  /// Called on the server's thread with the query of each GET of the path.
  using Handler = std::function<LoopbackAnswer(const url::QueryPairs& query)>;

  LoopbackRedirectServer(std::string path, VT_RUNS_ON_ITS_OWN_THREAD Handler handler,
                         LoopbackServerLimits limits = {});
  ~LoopbackRedirectServer();
  LoopbackRedirectServer(const LoopbackRedirectServer&) = delete;
  LoopbackRedirectServer& operator=(const LoopbackRedirectServer&) = delete;

  /// Binds a port the system chooses on 127.0.0.1 and starts serving; the port. Throws
  /// vt::Error (Network) when no port can be had.
  [[nodiscard]] int start();
  /// Closes the port and every connection and ends the thread; any thread, any number of times.
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vt::services
