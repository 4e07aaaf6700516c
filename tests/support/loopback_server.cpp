// SPDX-License-Identifier: MIT
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace vt::test {
namespace {

using Clock = std::chrono::steady_clock;

/// Connections served at once. Past it the next ones wait in the port's queue until one ends,
/// which its limits bound: a flood delays an answer, it never refuses one.
constexpr std::size_t MAX_OPEN = 256;
/// The most of a request head the raw server takes in.
constexpr std::size_t MAX_HEAD = 64 * 1024;

}  // namespace

LoopbackConnection::LoopbackConnection(int fd, int stop_fd, const ConnectionLimits& limits)
    : fd_(fd), stop_fd_(stop_fd), limits_(limits), read_until_(Clock::now() + limits.idle) {}

LoopbackConnection::~LoopbackConnection() {
  if (expired_) {
    // A client past its limit is reset: nothing it left unread stays queued to it.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  ::close(fd_);
}

bool LoopbackConnection::wait(short events, Clock::time_point until) {
  for (;;) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) {
      expired_ = true;
      return false;
    }
    pollfd fds[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(ms, 60'000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (fds[1].revents != 0) return false;  // the server stops
    if (fds[0].revents != 0) return true;   // ready, or an end or error the next call reads
  }
}

bool LoopbackConnection::await_request() {
  read_until_ = Clock::now() + limits_.idle;
  if (!wait(POLLIN, read_until_)) return false;
  begin_request();
  return true;
}

void LoopbackConnection::begin_request() { read_until_ = Clock::now() + limits_.request; }

bool LoopbackConnection::wait_readable() { return wait(POLLIN, read_until_); }

bool LoopbackConnection::wait_writable() { return wait(POLLOUT, Clock::now() + limits_.stall); }

ssize_t LoopbackConnection::read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::recv(fd_, data, size, MSG_DONTWAIT);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_readable()) return -1;
  }
}

ssize_t LoopbackConnection::write(const char* data, std::size_t size) {
  for (;;) {
    const ssize_t put = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put >= 0) return put;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_writable()) return -1;
  }
}

LoopbackServer::LoopbackServer(Handler handler, ConnectionLimits limits)
    : handler_(std::move(handler)), limits_(limits) {
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (stop_fd_ < 0 || listen_fd_ < 0 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, SOMAXCONN) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    for (const int fd : {stop_fd_, listen_fd_}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::runtime_error("cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  ::close(stop_fd_);
}

void LoopbackServer::accept_loop() {
  for (;;) {
    std::list<Served> ended;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || open_ < MAX_OPEN; });
      if (stopping_) return;
      for (auto it = connections_.begin(); it != connections_.end();) {
        const auto next = std::next(it);
        if (it->done) ended.splice(ended.end(), connections_, it);
        it = next;
      }
    }
    for (Served& served : ended) served.thread.join();
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: the queue holds the client until one is free.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Each answer goes out as it is written, as a web service's does: with Nagle's delay the
    // last piece of an answer waited for the client's delayed acknowledgement, 40 ms a request.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(mutex_);
    const auto self = connections_.emplace(connections_.end());
    ++open_;
    try {
      self->thread = std::thread([this, fd, self] { serve(fd, self); });
    } catch (const std::system_error&) {
      connections_.erase(self);
      --open_;
      ::close(fd);
    }
  }
}

void LoopbackServer::serve(int fd, std::list<Served>::iterator self) {
  // A TLS write to a client that has gone raises SIGPIPE on the writing thread (OpenSSL writes
  // with write(2)); blocked here, it is dropped with the thread, and the write fails.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  {
    LoopbackConnection connection(fd, stop_fd_, limits_);
    try {
      handler_(connection);
    } catch (...) {
      // A handler's failure ends its connection alone.
    }
  }
  std::lock_guard lock(mutex_);
  self->done = true;
  --open_;
  changed_.notify_all();
}

void LoopbackServer::stop() {
  std::lock_guard stopping(stop_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      const std::uint64_t one = 1;
      (void)!::write(stop_fd_, &one, sizeof one);
    }
  }
  changed_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  // Clients still in the port's queue are refused with it, as new ones are from now.
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  std::list<Served> all;
  {
    std::lock_guard lock(mutex_);
    all.splice(all.end(), connections_);
  }
  for (Served& served : all) served.thread.join();
}

RawHttpServer::RawHttpServer(std::string status_line, ConnectionLimits limits)
    : answer_(std::move(status_line) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
      server_(
          [this](LoopbackConnection& connection) {
            if (!connection.await_request()) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
              if (request.size() > MAX_HEAD) return;
              const ssize_t got = connection.read(buffer, sizeof buffer);
              if (got <= 0) return;
              request.append(buffer, static_cast<std::size_t>(got));
            }
            for (std::size_t sent = 0; sent < answer_.size();) {
              const ssize_t put = connection.write(answer_.data() + sent, answer_.size() - sent);
              if (put < 0) return;
              sent += static_cast<std::size_t>(put);
            }
          },
          limits) {}

std::string RawHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

}  // namespace vt::test
