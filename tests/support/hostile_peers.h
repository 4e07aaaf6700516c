// SPDX-License-Identifier: MIT
// Hostile peers for tests of the program's loopback servers and HTTP client: a raw TCP client
// that plays another local user (a huge body, endless headers, a request sent one byte at a
// time), and the bodies a hostile server answers with (a gzip bomb, JSON nested without end).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace vt::test {

/// One TCP connection to 127.0.0.1:`port`, made at construction (waiting up to
/// `connect_limit`; see `connected()`).
class RawClient {
 public:
  explicit RawClient(int port, std::chrono::milliseconds connect_limit = std::chrono::seconds(10));
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  [[nodiscard]] bool connected() const { return fd_ >= 0; }
  /// Sends all of `data`; false when the peer closed or reset the connection first, or when
  /// it stopped taking data for `stall` (its buffers full and nobody reading).
  bool send(std::string_view data, std::chrono::milliseconds stall = std::chrono::seconds(2));
  /// Sends `total` bytes of `fill` in pieces and returns how many the peer took before it
  /// closed, reset or stopped reading.
  std::size_t send_filler(std::size_t total, char fill = 'x');
  /// What the peer sends until it closes the connection or `timeout` passes.
  [[nodiscard]] std::string read_until_closed(std::chrono::milliseconds timeout);
  /// Waits, reading nothing, until the peer closes or resets the connection; false when
  /// `timeout` passes first (or there is no connection).
  [[nodiscard]] bool closed_by_peer(std::chrono::milliseconds timeout);
  /// The status of the HTTP answer in `answer` ("HTTP/1.1 405 ..." gives 405), or 0.
  [[nodiscard]] static int status_of(const std::string& answer);

 private:
  int fd_ = -1;
};

/// A client that sends `request` on a connection of its own (over TLS with `tls`, taking any
/// certificate) and never reads the answer. Its receive buffer is small, so the server's writes
/// of a large answer soon wait on it.
class UnreadClient {
 public:
  UnreadClient(int port, const std::string& request, bool tls = false);
  ~UnreadClient();
  UnreadClient(const UnreadClient&) = delete;
  UnreadClient& operator=(const UnreadClient&) = delete;

  /// Whether the whole request went out (after the handshake, over TLS).
  [[nodiscard]] bool sent() const { return sent_; }
  /// As RawClient's: whether the peer closed or reset the connection within `timeout`.
  [[nodiscard]] bool closed_by_peer(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  ssl_ctx_st* context_ = nullptr;
  ssl_st* tls_ = nullptr;
  bool sent_ = false;
};

/// Connections that each send a request head one byte at a time, a byte every `interval`,
/// on a thread of their own, until the object goes: the bytes of `head`, then 'a' for ever.
/// Unless `reopen` is false, connections the server closes are opened again, so the pressure
/// holds.
class TricklingClients {
 public:
  static constexpr const char* DEFAULT_HEAD = "GET /?state=not-yours HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  TricklingClients(int port, std::size_t count, std::chrono::milliseconds interval,
                   std::string head = DEFAULT_HEAD, bool reopen = true);
  ~TricklingClients();
  TricklingClients(const TricklingClients&) = delete;
  TricklingClients& operator=(const TricklingClients&) = delete;

  /// How many connections the server has closed on them so far.
  [[nodiscard]] std::size_t closed_by_server() const { return closed_.load(); }
  /// How many are open now (without `reopen`, those the server has not closed yet).
  [[nodiscard]] std::size_t open() const { return open_.load(); }
  /// How many connections have been made, reopened ones too.
  [[nodiscard]] std::size_t opened() const { return opened_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> closed_{0};
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> opened_{0};
  std::thread thread_;
};

/// `text` compressed as a gzip stream (for a "Content-Encoding: gzip" answer).
[[nodiscard]] std::string gzip_of(std::string_view text);
/// A gzip stream that unpacks to `decoded_bytes` zero bytes, itself far smaller.
[[nodiscard]] std::string gzip_bomb(std::size_t decoded_bytes);
/// A JSON text of `depth` nested arrays inside a record under `key` ({"key": [[[...]]]}).
[[nodiscard]] std::string deeply_nested_json(std::size_t depth, const std::string& key = "items");

}  // namespace vt::test
