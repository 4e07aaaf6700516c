// SPDX-License-Identifier: MIT
#include "services/sign_in/loopback_redirect_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <vector>

#include "base/errors.h"
#include "base/strings.h"
#include "base/threads.h"

namespace vt::services {
namespace {

using SteadyClock = std::chrono::steady_clock;

/// After its answer a connection is drained of what the peer still sends (so closing it does
/// not reset the connection before the peer read the answer), up to this much.
constexpr std::size_t DRAIN_LIMIT = 64 * 1024;

enum class Phase { Reading, Writing, Draining };

struct Connection {
  int fd = -1;
  Phase phase = Phase::Reading;
  std::string in;
  std::string out;
  std::size_t sent = 0;
  std::size_t drained = 0;
  SteadyClock::time_point deadline;
};

std::string_view reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
}

std::string answer_text(int status, const std::string& text, bool allow_get) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_of(status)) + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Length: " + std::to_string(text.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  if (allow_get) out += "Allow: GET\r\n";
  out += "Connection: close\r\n\r\n";
  return out + text;
}

/// True when the header lines announce a body (a length other than 0, or a transfer coding).
bool announces_body(std::string_view headers) {
  while (!headers.empty()) {
    const auto end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim_ascii_view(line.substr(0, colon)));
    const std::string_view value = trim_ascii_view(line.substr(colon + 1));
    if (name == "transfer-encoding" || (name == "content-length" && value != "0")) return true;
  }
  return false;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct LoopbackRedirectServer::State {
  std::string path;
  Handler handler;
  LoopbackServerLimits limits;
  int listen_fd = -1;
  int wake_read = -1;
  int wake_write = -1;
  std::shared_ptr<SpawnedThread> thread;
  std::mutex mutex;
  bool stopped = false;

  ~State() {
    close_fd(listen_fd);
    close_fd(wake_read);
    close_fd(wake_write);
  }

  /// The answer to a complete request head.
  std::string answer(std::string_view head) const {
    const auto line_end = head.find_first_of("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.substr(second + 1).rfind("HTTP/1.", 0) != 0) {
      return answer_text(400, "Bad request.", false);
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    if (method != "GET") return answer_text(405, "Only the sign-in answer is accepted here.", true);
    // A GET carries no body; one that announces a body is not the browser's.
    if (line_end != std::string_view::npos && announces_body(head.substr(line_end))) {
      return answer_text(400, "A request body is not accepted here.", false);
    }
    const auto query_start = target.find('?');
    if (target.substr(0, query_start) != path) return answer_text(404, "Not found.", false);
    const url::QueryPairs query = url::parse_query(
        query_start == std::string_view::npos ? std::string_view() : target.substr(query_start + 1));
    const LoopbackAnswer answered = handler(query);
    return answer_text(answered.status, answered.text, false);
  }

  void start_answer(Connection& connection, std::string text) const {
    connection.phase = Phase::Writing;
    connection.out = std::move(text);
    connection.in.clear();
    connection.in.shrink_to_fit();
    connection.deadline = SteadyClock::now() + limits.write_time;
  }

  /// Reads what has come; false when the connection is to be closed.
  bool on_readable(Connection& connection) const {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      if (connection.phase == Phase::Draining) {
        connection.drained += static_cast<std::size_t>(got);
        if (connection.drained > DRAIN_LIMIT) return false;
        continue;
      }
      if (connection.phase != Phase::Reading) return true;  // the rest waits until the answer is out
      connection.in.append(buffer, static_cast<std::size_t>(got));
      auto end = connection.in.find("\r\n\r\n");
      if (end == std::string::npos) end = connection.in.find("\n\n");
      if (end != std::string::npos && end <= limits.max_request_head) {
        start_answer(connection, answer(std::string_view(connection.in).substr(0, end + 2)));
        return true;
      }
      if (connection.in.size() > limits.max_request_head) {
        start_answer(connection, answer_text(431, "The request is too large.", false));
        return true;
      }
    }
  }

  /// Writes what it can of the answer; false when the connection is to be closed.
  bool on_writable(Connection& connection) const {
    while (connection.sent < connection.out.size()) {
      const ssize_t put = ::send(connection.fd, connection.out.data() + connection.sent,
                                 connection.out.size() - connection.sent, MSG_NOSIGNAL);
      if (put < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      connection.sent += static_cast<std::size_t>(put);
    }
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::Draining;
    return true;
  }

  void serve() {
    std::deque<Connection> connections;
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake_read, POLLIN, 0});
      fds.push_back({listen_fd, POLLIN, 0});
      auto nearest = SteadyClock::time_point::max();
      for (const Connection& connection : connections) {
        fds.push_back(
            {connection.fd, static_cast<short>(connection.phase == Phase::Writing ? POLLOUT : POLLIN), 0});
        nearest = std::min(nearest, connection.deadline);
      }
      int wait_ms = -1;
      if (nearest != SteadyClock::time_point::max()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nearest - SteadyClock::now()).count();
        wait_ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
      }
      if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;  // stop() was called

      // Connections first (their slots in `fds` follow the two fixed ones), then newcomers.
      std::vector<bool> keep(connections.size(), true);
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& connection = connections[i];
        const short events = fds[i + 2].revents;
        if (events == 0) continue;
        if ((events & (POLLERR | POLLNVAL)) != 0) {
          keep[i] = false;
          continue;
        }
        if ((events & (POLLIN | POLLHUP)) != 0) keep[i] = on_readable(connection);
        if (keep[i] && connection.phase == Phase::Writing) keep[i] = on_writable(connection);
      }
      const auto now = SteadyClock::now();
      std::deque<Connection> remaining;
      for (std::size_t i = 0; i < connections.size(); ++i) {
        if (keep[i] && connections[i].deadline > now) {
          remaining.push_back(std::move(connections[i]));
        } else {
          close_fd(connections[i].fd);
        }
      }
      connections.swap(remaining);

      if ((fds[1].revents & POLLIN) != 0) {
        for (;;) {
          const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          // At the cap the oldest connection goes: a flood of idle connections can delay the
          // browser's answer by one round at most, never shut it out.
          if (connections.size() >= std::max<std::size_t>(1, limits.max_connections)) {
            close_fd(connections.front().fd);
            connections.pop_front();
          }
          Connection connection;
          connection.fd = fd;
          connection.deadline = SteadyClock::now() + limits.read_time;
          connections.push_back(std::move(connection));
        }
      }
    }
    for (Connection& connection : connections) close_fd(connection.fd);
  }
};

LoopbackRedirectServer::LoopbackRedirectServer(std::string path, Handler handler, LoopbackServerLimits limits)
    : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->handler = std::move(handler);
  state_->limits = limits;
}

LoopbackRedirectServer::~LoopbackRedirectServer() { stop(); }

int LoopbackRedirectServer::start() {
  State& s = *state_;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Error(ErrorKind::Network, "The sign-in could not open its loopback server.");
  }
  s.wake_read = pipe_fds[0];
  s.wake_write = pipe_fds[1];
  s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (s.listen_fd < 0 || ::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listen_fd, 64) != 0 ||
      ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close_fd(s.listen_fd);
    throw Error(ErrorKind::Network, "The sign-in could not open its loopback server.");
  }
  // The thread owns a share of the state, so a server object that goes first leaves it whole.
  s.thread = spawn("OAuthLoopbackServer", [state = state_] { state->serve(); });
  return ntohs(address.sin_port);
}

void LoopbackRedirectServer::stop() {
  State& s = *state_;
  bool first = false;
  {
    std::lock_guard lock(s.mutex);
    first = !s.stopped;
    s.stopped = true;
  }
  if (first && s.wake_write >= 0) {
    const char byte = 1;
    (void)!::write(s.wake_write, &byte, 1);
  }
  // Every caller waits for the thread (a cancellation and the sign-in's own end may stop it at
  // once): when stop returns, the handler runs no more. The handler never stops the server, so
  // this is never the server's own thread.
  if (s.thread) s.thread->wait();
  std::lock_guard lock(s.mutex);
  close_fd(s.listen_fd);
}

}  // namespace vt::services
