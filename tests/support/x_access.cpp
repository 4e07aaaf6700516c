// SPDX-License-Identifier: MIT
#include "support/x_access.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt::test {

namespace {

constexpr std::string_view KEY_KIND = "MIT-MAGIC-COOKIE-1";
constexpr std::size_t KEY_SIZE = 16;
constexpr int ANSWER_WAIT_MS = 10000;

// The X protocol's numbers (X11 protocol, "Connection Setup" and the requests' encoding).
constexpr unsigned char ADMITTED = 1;
constexpr unsigned char CHANGE_HOSTS = 109;
constexpr unsigned char GET_INPUT_FOCUS = 43;
constexpr unsigned char INSERT = 0;
constexpr unsigned char SERVER_INTERPRETED = 5;
constexpr unsigned char REPLY = 1;

void put16_le(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put16_be(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>((value >> 8) & 0xff));
  out.push_back(static_cast<char>(value & 0xff));
}

void pad(std::string& out) {
  while (out.size() % 4 != 0) out.push_back('\0');
}

std::string padded(std::string_view text) {
  std::string out(text);
  pad(out);
  return out;
}

bool read_exactly(int fd, char* into, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, ANSWER_WAIT_MS) != 1) return false;
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const std::string& data) {
  for (std::size_t sent = 0; sent < data.size();) {
    const ssize_t n = ::write(fd, data.data() + sent, data.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

/// A connection to display `number` by its abstract socket (where the clients of this machine
/// look first), set up with `key` (none when empty): its descriptor once the server let it in,
/// else -1.
int join(int number, const std::string& key) {
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Little-endian, protocol 11.0, the key's kind and the key.
  std::string setup = {'l', '\0'};
  put16_le(setup, 11);
  put16_le(setup, 0);
  put16_le(setup, key.empty() ? 0 : KEY_KIND.size());
  put16_le(setup, key.size());
  setup += std::string(2, '\0');
  if (!key.empty()) setup += padded(KEY_KIND) + padded(key);
  char head[8];
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || !write_all(fd, setup) ||
      !read_exactly(fd, head, sizeof head)) {
    ::close(fd);
    return -1;
  }
  // The rest of the answer: the server's description, or why it refused.
  const std::size_t more =
      (static_cast<unsigned char>(head[6]) | (static_cast<unsigned char>(head[7]) << 8)) * 4u;
  std::string rest(more, '\0');
  if (static_cast<unsigned char>(head[0]) != ADMITTED || !read_exactly(fd, rest.data(), more)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string write_x_key(const std::filesystem::path& file, std::string& key) {
  key.assign(KEY_SIZE, '\0');
  if (::getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size()))
    return std::string("cannot make a key for the display: ") + std::strerror(errno);
  // One entry for any display: family "wild", no address, no display number.
  std::string entry;
  put16_be(entry, 0xffff);
  put16_be(entry, 0);
  put16_be(entry, 0);
  put16_be(entry, KEY_KIND.size());
  entry += KEY_KIND;
  put16_be(entry, key.size());
  entry += key;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make the display's key file " + file.string() + ": " + std::strerror(errno);
  const bool written = write_all(fd, entry);
  ::close(fd);
  return written ? std::string() : "cannot write the display's key file " + file.string();
}

std::string admit_user(int number, const std::string& key, uid_t uid) {
  const int fd = join(number, key);
  if (fd < 0) return "the display :" + std::to_string(number) + " did not take its own key";
  const std::string host = std::string("localuser") + '\0' + "#" + std::to_string(uid);
  std::string requests = {static_cast<char>(CHANGE_HOSTS), static_cast<char>(INSERT)};
  put16_le(requests, 2 + (host.size() + 3) / 4);
  requests += {static_cast<char>(SERVER_INTERPRETED), '\0'};
  put16_le(requests, host.size());
  requests += padded(host);
  // A request with a reply after it: the reply comes once the server has done the change, or
  // the change's error comes first.
  requests += {static_cast<char>(GET_INPUT_FOCUS), '\0'};
  put16_le(requests, 1);
  char answer[32];
  const bool answered = write_all(fd, requests) && read_exactly(fd, answer, sizeof answer);
  ::close(fd);
  if (!answered) return "the display :" + std::to_string(number) + " did not answer";
  if (static_cast<unsigned char>(answer[0]) != REPLY)
    return "the display :" + std::to_string(number) + " refused to let uid " + std::to_string(uid) +
           " in (X error " + std::to_string(static_cast<unsigned char>(answer[1])) + ")";
  return {};
}

bool display_admits_without_key(int number) {
  const int fd = join(number, {});
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace vt::test
