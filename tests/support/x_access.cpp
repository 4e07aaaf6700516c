// SPDX-License-Identifier: MIT
#include "support/x_access.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vt::test {

namespace {

// Keeps a display's key in a file the X server can read, then uses that key to open the display to
// one user id. The calls follow an order: write_x_key makes the key and its file, a server is
// started on that file, and admit_user then connects with the same key bytes. Once its host entry
// is in, display_admits_without_key can show whether a client offering nothing gets through. Both
// connecting functions go through join, and each closes the connection it receives.
constexpr char KEY_KIND[] = "MIT-MAGIC-COOKIE-1";
constexpr std::size_t KEY_SIZE = 16;

/// A connection to display `number` with `key` (none when empty), where the server let it in;
/// null else. It never reads an authority file: the key given is the only one offered.
xcb_connection_t* join(int number, const std::string& key) {
  xcb_auth_info_t offered{};
  if (!key.empty()) {
    offered.namelen = static_cast<int>(sizeof KEY_KIND - 1);
    offered.name = const_cast<char*>(KEY_KIND);
    offered.datalen = static_cast<int>(key.size());
    offered.data = const_cast<char*>(key.data());
  }
  const std::string display = ":" + std::to_string(number);
  xcb_connection_t* connection = xcb_connect_to_display_with_auth_info(display.c_str(), &offered, nullptr);
  // xcb hands back a connection object even when connecting failed, so the error state is what
  // tells, and a failed one must still be disconnected to free it.
  if (xcb_connection_has_error(connection) == 0) return connection;
  xcb_disconnect(connection);
  return nullptr;
}

}  // namespace

std::string write_x_key(const std::filesystem::path& file, std::string& key) {
  key.assign(KEY_SIZE, '\0');
  if (::getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size()))
    return std::string("cannot make a key for the display: ") + std::strerror(errno);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make the display's key file " + file.string() + ": " + std::strerror(errno);
  FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) {
    ::close(fd);
    return "cannot write the display's key file " + file.string();
  }
  // One entry for any display: family "wild", no address, no display number.
  Xauth entry{};
  entry.family = FamilyWild;
  entry.name = const_cast<char*>(KEY_KIND);
  entry.name_length = sizeof KEY_KIND - 1;
  entry.data = key.data();
  entry.data_length = static_cast<unsigned short>(key.size());
  const bool written = XauWriteAuth(out, &entry) == 1;
  // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close. It
  // runs before the two results are combined, so the stream is closed after a failed write too.
  const bool closed = std::fclose(out) == 0;
  return written && closed ? std::string() : "cannot write the display's key file " + file.string();
}

std::string admit_user(int number, const std::string& key, uid_t uid) {
  xcb_connection_t* connection = join(number, key);
  if (connection == nullptr) return "the display :" + std::to_string(number) + " did not take its own key";
  // The zero byte separates the entry's type from its value and counts in the size: uid 1000 gives
  // "localuser", the zero byte and "#1000", 15 bytes in all.
  const std::string host = std::string("localuser") + '\0' + "#" + std::to_string(uid);
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_change_hosts_checked(connection, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED,
                                           static_cast<std::uint16_t>(host.size()),
                                           reinterpret_cast<const std::uint8_t*>(host.data())));
  // A null error means either success or a connection that broke before the answer came; this
  // check tells the two apart.
  const bool lost = xcb_connection_has_error(connection) != 0;
  std::string why;
  if (error != nullptr) {
    why = "the display :" + std::to_string(number) + " refused to let uid " + std::to_string(uid) +
          " in (X error " + std::to_string(error->error_code) + ")";
  } else if (lost) {
    why = "the display :" + std::to_string(number) + " did not answer";
  }
  std::free(error);
  xcb_disconnect(connection);
  return why;
}

// False also when no server answers at that number, so it proves a refusal only while the display
// is known to be running.
bool display_admits_without_key(int number) {
  xcb_connection_t* connection = join(number, {});
  if (connection == nullptr) return false;
  xcb_disconnect(connection);
  return true;
}

}  // namespace vt::test
