// SPDX-License-Identifier: MIT
// How work done off the GUI thread names the window its answer is for. A worker never touches a
// window object, a weak reference to one included: copying or dropping a wxWeakRef changes the
// window's list of trackers, which the GUI thread changes too (another answer, the window's
// destruction). The worker carries a token instead, a plain number it may copy and drop
// anywhere, and only the GUI thread turns the token back into the window.
#pragma once

#include <cstdint>
#include <utility>

#include "base/dispatcher.h"

class wxWindow;

namespace vt {

namespace detail {
/// GUI thread only: the number of `window`, the same for as long as it lives; 0 for none and
/// on any other thread.
[[nodiscard]] std::uint64_t window_token_of(wxWindow* window);
/// GUI thread only: the window numbered `token` while it lives, is not being deleted and has
/// its native widget; null otherwise, and on any other thread.
[[nodiscard]] wxWindow* window_of_token(std::uint64_t token);
}  // namespace detail

/// A window as a worker may hold it. Made and resolved on the GUI thread only.
template <class T>
class WindowToken {
 public:
  WindowToken() = default;
  explicit WindowToken(T* window) : token_(detail::window_token_of(window)) {}

  /// The window while it lives; null once it is gone (or off the GUI thread).
  [[nodiscard]] T* get() const { return static_cast<T*>(detail::window_of_token(token_)); }

 private:
  std::uint64_t token_ = 0;
};

/// Posts `deliver(window)` through `dispatcher`; on the GUI thread it runs only while the window
/// of `token` lives. Safe from any thread, as long as `deliver` itself holds no toolkit object.
template <class T, class Deliver>
void post_to_window(Dispatcher& dispatcher, WindowToken<T> token, Deliver deliver) {
  dispatcher.post([token, deliver = std::move(deliver)]() mutable {
    if (T* window = token.get()) deliver(*window);
  });
}

}  // namespace vt
