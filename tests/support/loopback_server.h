// SPDX-License-Identifier: MIT
// The one way the tests serve on 127.0.0.1 (the HTTP fakes and the raw answer server stand on
// it). Every user of the machine can connect to a loopback port, and some connect and say
// nothing, begin a request and stop, trickle one a byte at a time or never read the answer.
// So each connection is served on a thread of its own, never waiting on another; each has a
// time to begin its request, to send it whole and to take each piece of its answer, and is
// reset once it lets one pass; and the server's stop wakes every connection at once, waiting
// only for the handlers to return, never on a client.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace vt::test {

/// What a loopback server gives each connection.
struct ConnectionLimits {
  /// To begin a request, after connecting or after the last answer.
  std::chrono::milliseconds idle{std::chrono::seconds(5)};
  /// To send a request whole (its head and body), from its first byte.
  std::chrono::milliseconds request{std::chrono::seconds(5)};
  /// To take each piece of the answer (or of a TLS handshake) the server writes.
  std::chrono::milliseconds stall{std::chrono::seconds(5)};
};

/// One accepted connection, as the server's handler sees it. Every wait ends at the
/// connection's limit or at the server's stop, whichever comes first.
class LoopbackConnection {
 public:
  LoopbackConnection(int fd, int stop_fd, const ConnectionLimits& limits);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  /// Waits, within the idle limit, for a request to begin; then gives it the request limit.
  /// False when none began (the client said nothing, closed, or the server stops).
  [[nodiscard]] bool await_request();
  /// Gives the request that has begun (bytes already at hand) the request limit.
  void begin_request();
  /// Whether bytes (or the client's end) came within the current limit.
  [[nodiscard]] bool wait_readable();
  /// Whether the client took room for more within the stall limit.
  [[nodiscard]] bool wait_writable();
  /// What came, up to `size`: 0 at the client's end, -1 past the limit, at the stop or on an error.
  ssize_t read(char* data, std::size_t size);
  /// What the client took of `data`, or -1 past the stall limit, at the stop or on an error.
  ssize_t write(const char* data, std::size_t size);
  /// Whether a limit passed (the connection is then reset rather than closed).
  [[nodiscard]] bool expired() const { return expired_; }

 private:
  bool wait(short events, std::chrono::steady_clock::time_point until);

  int fd_;
  int stop_fd_;
  ConnectionLimits limits_;
  std::chrono::steady_clock::time_point read_until_;
  bool expired_ = false;
};

class LoopbackServer {
 public:
  /// Serves one connection on its own thread; the connection closes when it returns.
  using Handler = std::function<void(LoopbackConnection&)>;

  /// Binds a free port on 127.0.0.1 and accepts on a thread of its own; throws when no port can
  /// be had.
  LoopbackServer(Handler handler, ConnectionLimits limits = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] int listening_fd() const { return listen_fd_; }
  /// Closes the port, ends every connection's wait and waits for the handlers to return; any
  /// number of times, from any thread but a handler's.
  void stop();

 private:
  struct Served {
    std::thread thread;
    bool done = false;
  };
  void accept_loop();
  void serve(int fd, std::list<Served>::iterator self);

  Handler handler_;
  ConnectionLimits limits_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex stop_mutex_;  ///< one stop at a time: the others find it done
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Served> connections_;
  std::size_t open_ = 0;
  bool stopping_ = false;
};

/// Answers each request with `status_line` as it is given, byte for byte (a reason phrase
/// httplib would never send), then an empty body, and closes the connection.
class RawHttpServer {
 public:
  explicit RawHttpServer(std::string status_line, ConnectionLimits limits = {});
  [[nodiscard]] int port() const { return server_.port(); }
  [[nodiscard]] std::string url(const std::string& path) const;

 private:
  const std::string answer_;
  LoopbackServer server_;
};

}  // namespace vt::test
