// SPDX-License-Identifier: MIT
// The lock a screen reader's session holds on the keyboard focus of one X display for its whole
// life, so that two sessions never type into each other's windows.
//
// The lock is the name of an abstract Unix socket, "@vt-display-focus/<uid>/<display>": it lies
// in no folder, so there is nothing in /tmp (or anywhere) that another user could have made
// first and that a session would open, follow or change, and nothing is left once a run ends;
// the kernel frees the name when its holder ends, however it ends. A display number belongs to
// one X server while it runs, so the name is one display's; the uid keeps one user's sessions
// from waiting on another's. An abstract name has no owner: another user's process may hold
// this user's, and the lock then says whose it is rather than wait for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vt::test {

class DisplayFocusLock {
 public:
  /// Takes the lock of `display` (":5"), waiting at most `wait` while another session of this
  /// user's holds it; error() says why when it was not taken.
  DisplayFocusLock(std::string_view display, std::chrono::milliseconds wait);
  ~DisplayFocusLock();
  DisplayFocusLock(const DisplayFocusLock&) = delete;
  DisplayFocusLock& operator=(const DisplayFocusLock&) = delete;

  [[nodiscard]] bool held() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& error() const { return error_; }

  /// The lock's name for `display` and `uid`, without the leading zero byte of an abstract
  /// address ("vt-display-focus/0/_5").
  [[nodiscard]] static std::string name_of(std::string_view display, uid_t uid);
  /// The user whose process holds the name `name` (listening on it), if one does.
  [[nodiscard]] static std::optional<uid_t> holder_of(const std::string& name);

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace vt::test
