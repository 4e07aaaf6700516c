// SPDX-License-Identifier: MIT
#include "support/hostile_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <stdexcept>

namespace vt::test {
namespace {

/// A connection to 127.0.0.1:`port`, or -1 when none was made within `limit` (a server whose
/// queue is full leaves the client's handshake unanswered).
int connect_loopback(int port, bool nonblocking, std::chrono::milliseconds limit, int receive_buffer = 0) {
  // Non-blocking from the start, so connect returns at once and the poll below can bound the wait
  // by `limit`; a blocking connect would last as long as the kernel keeps retrying.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Before connecting, so the window the client offers is small from the start.
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // The socket turns writable when the attempt ends, whether it succeeded or not, so SO_ERROR
  // decides: a refused port wakes the poll too, with ECONNREFUSED there. A poll that times out
  // returns 0 and counts as not connected.
  if (!connected && errno == EINPROGRESS) {
    pollfd waiting{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    connected = ::poll(&waiting, 1, static_cast<int>(limit.count())) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected) {
    ::close(fd);
    return -1;
  }
  // UnreadClient relies on blocking calls for its handshake and its single send; TricklingClients
  // keeps the socket non-blocking.
  if (!nonblocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

constexpr std::chrono::seconds CONNECT_LIMIT{10};

/// Sends what it can of `data` within `stall`; the bytes taken, and whether the peer is gone.
std::size_t send_some(int fd, std::string_view data, std::chrono::milliseconds stall, bool& gone) {
  std::size_t sent = 0;
  gone = false;
  // Each pass waits up to a full `stall`, so the limit is on one silence and not on the whole
  // send: with 2 s, a peer that makes room every second keeps the loop going.
  while (sent < data.size()) {
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(stall.count()));
    // `gone` stays false here, which lets the caller tell a stalled peer from a closed connection;
    // both give a short count.
    if (ready == 0) return sent;  // the peer stopped reading
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (waiting.revents & (POLLERR | POLLHUP)) != 0) {
      gone = true;
      return sent;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. MSG_DONTWAIT is needed because RawClient's socket is blocking: a
    // piece larger than the free buffer would otherwise wait past `stall`.
    const ssize_t put = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      gone = true;
      return sent;
    }
    sent += static_cast<std::size_t>(put);
  }
  return sent;
}

/// Waits, reading nothing, until the peer of `fd` closes or resets the connection.
bool wait_for_peer_end(int fd, std::chrono::milliseconds timeout) {
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out again on every round, so an interrupted poll doesn't extend the timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    // POLLRDHUP: the peer's end is seen without reading what it sent before it.
    pollfd waiting{fd, POLLRDHUP, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    // POLLHUP and POLLERR are reported without being asked for, so a reset ends the wait as well
    // as an orderly close.
    if (ready > 0 && (waiting.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
  }
}

}  // namespace

RawClient::RawClient(int port, std::chrono::milliseconds connect_limit)
    : fd_(connect_loopback(port, false, connect_limit)) {}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(std::string_view data, std::chrono::milliseconds stall) {
  if (fd_ < 0) return false;
  bool gone = false;
  return send_some(fd_, data, stall, gone) == data.size() && !gone;
}

std::size_t RawClient::send_filler(std::size_t total, char fill) {
  if (fd_ < 0) return 0;
  const std::string piece(64 * 1024, fill);
  std::size_t taken = 0;
  // One 64 KiB piece is reused, so memory doesn't grow with `total`: 150000 bytes go out as 65536,
  // 65536 and 18928.
  while (taken < total) {
    bool gone = false;
    const std::string_view chunk(piece.data(), std::min(piece.size(), total - taken));
    const std::size_t sent = send_some(fd_, chunk, std::chrono::seconds(2), gone);
    // Counts bytes the kernel accepted, which can run ahead of what the peer has read.
    taken += sent;
    if (gone || sent < chunk.size()) break;
  }
  return taken;
}

std::string RawClient::read_until_closed(std::chrono::milliseconds timeout) {
  std::string got;
  if (fd_ < 0) return got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd waiting{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which ends the loop.
    if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // A close (0) and an error (negative) both end the reading; what arrived before is still
    // returned.
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool RawClient::closed_by_peer(std::chrono::milliseconds timeout) { return wait_for_peer_end(fd_, timeout); }

int RawClient::status_of(const std::string& answer) {
  // In "HTTP/1.1 405" the status fills positions 9 to 11, so 12 characters are the least that hold
  // one.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

UnreadClient::UnreadClient(int port, const std::string& request, bool tls)
    : fd_(connect_loopback(port, false, CONNECT_LIMIT, 4096)) {
  if (fd_ < 0) return;
  // A server that never takes part in the handshake fails it rather than hold the test.
  const timeval limit{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (!tls) {
    sent_ = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    return;
  }
  context_ = SSL_CTX_new(TLS_client_method());
  tls_ = context_ != nullptr ? SSL_new(context_) : nullptr;
  // Each step needs the one before it, and the first failure leaves `sent_` false. A new client
  // context checks no certificate by default, so a test server's own is accepted.
  sent_ =
      tls_ != nullptr && SSL_set_fd(tls_, fd_) == 1 && SSL_connect(tls_) == 1 &&
      SSL_write(tls_, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size());
}

UnreadClient::~UnreadClient() {
  // SSL_free leaves the descriptor open, since SSL_set_fd doesn't hand over its ownership; it is
  // closed last.
  if (tls_ != nullptr) SSL_free(tls_);
  if (context_ != nullptr) SSL_CTX_free(context_);
  if (fd_ >= 0) ::close(fd_);
}

bool UnreadClient::closed_by_peer(std::chrono::milliseconds timeout) {
  return wait_for_peer_end(fd_, timeout);
}

TricklingClients::TricklingClients(int port, std::size_t count, std::chrono::milliseconds interval,
                                   std::string head, bool reopen) {
  struct Slow {
    int fd = -1;
    std::size_t sent = 0;
    bool ended = false;
  };
  // Open before the constructor returns, so the server holds them all once it has accepted them.
  std::vector<Slow> connections(count);
  for (Slow& slow : connections) {
    slow.fd = connect_loopback(port, true, CONNECT_LIMIT);
    if (slow.fd >= 0) {
      open_.fetch_add(1);
      opened_.fetch_add(1);
    }
  }
  // The thread takes over the connections and the head, so it shares only the atomic members with
  // the object.
  thread_ = std::thread(
      [this, port, interval, head = std::move(head), reopen, connections = std::move(connections)]() mutable {
        while (!stop_.load()) {
          for (Slow& slow : connections) {
            if (slow.fd < 0) {
              // `ended` is set only once a made connection is lost, so without `reopen` one that
              // could not be made at first is still tried again.
              if (!reopen && slow.ended) continue;
              slow.fd = connect_loopback(port, true, CONNECT_LIMIT);
              slow.sent = 0;
              if (slow.fd >= 0) {
                open_.fetch_add(1);
                opened_.fetch_add(1);
              }
              continue;
            }
            // DEFAULT_HEAD stops inside a header's value, so the endless 'a' lengthens that value
            // and the head never completes.
            const char byte = slow.sent < head.size() ? head[slow.sent] : 'a';
            const ssize_t put = ::send(slow.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            // With a full buffer `sent` stays as it was, and the same byte is tried in the next
            // round.
            if (put == 1) {
              ++slow.sent;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
              ::close(slow.fd);
              slow.fd = -1;
              slow.ended = true;
              open_.fetch_sub(1);
              // A close shows only through a failed send, and the first send after it may still
              // succeed, so this count can trail the server by a round or more.
              closed_.fetch_add(1);
            }
          }
          const auto until = std::chrono::steady_clock::now() + interval;
          // Sleeps in short slices so that a long `interval` doesn't delay the destructor.
          while (!stop_.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }
        // These closings are the client's own and are left out of `closed_`.
        for (Slow& slow : connections) {
          if (slow.fd >= 0) ::close(slow.fd);
        }
      });
}

TricklingClients::~TricklingClients() {
  // Must come before the join, which otherwise never returns. The round under way is finished
  // first, including connection attempts of up to CONNECT_LIMIT each.
  stop_.store(true);
  thread_.join();
}

std::string gzip_of(std::string_view text) {
  z_stream stream{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib cannot start");
  }
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
  // complete the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Frees zlib's state before the result is checked, so the throw leaks nothing.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot compress");
  return out;
}

// The unpacked text is built in memory first. Deflate shrinks zeros about a thousandfold: 10 MiB
// becomes roughly 10 KiB.
std::string gzip_bomb(std::size_t decoded_bytes) { return gzip_of(std::string(decoded_bytes, '\0')); }

// Depth 3 with key "items" gives {"items": [[[]]]}. The key is inserted as it is, so it must need
// no JSON escaping.
std::string deeply_nested_json(std::size_t depth, const std::string& key) {
  return "{\"" + key + "\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

}  // namespace vt::test
