// SPDX-License-Identifier: MIT
// Who may join a test desktop's X display. An X server started without a key lets in every
// local client, of any user: another user of the machine could read the desktop's windows,
// type into them and change the root window's properties (where the accessibility bus's
// address is kept). A test's server is given a key it alone knows, and the key is used once, to
// let in every process of the test's own user (the server's "localuser" host entry, which it
// checks against the peer's credentials) and no one else, so the desktop's programs need no key
// of their own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vt::test {

/// Writes an authority file for the server to read (its -auth file) holding a fresh random key
/// for any display, to `file` (made with O_EXCL and O_NOFOLLOW, mode 0600); the key in `key`.
/// "" when written, else why not.
[[nodiscard]] std::string write_x_key(const std::filesystem::path& file, std::string& key);

/// Joins display `number` with `key` and lets every process of `uid` in without a key; "" when
/// the server took it, else why not.
[[nodiscard]] std::string admit_user(int number, const std::string& key, uid_t uid);

/// Whether display `number` lets this process in without a key.
[[nodiscard]] bool display_admits_without_key(int number);

}  // namespace vt::test
