// SPDX-License-Identifier: MIT
// Numbers the loads that fill or extend a view, so that a result arriving after a newer load
// started (or after shutdown) is recognised as stale and dropped, and calls off the work a stale
// load still does. GUI thread only: workers carry the number they were given and hand it back
// with their result, and put its called-off flag in scope for their thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/cancellation.h"

namespace vt::app {

/// The key of every load whose result replaces or extends the Search page's shared list.
inline constexpr std::string_view MEDIA_VIEW_REQUEST = "media_view";

class RequestGenerationGuard {
 public:
  /// Starts a new generation of `key` and returns it; the work of the one before is called off.
  long long begin(std::string_view key);
  /// Makes every outstanding generation of `key` stale; returns the new one.
  long long invalidate(std::string_view key);
  /// The newest generation of `key` (0 for a key never begun).
  [[nodiscard]] long long current(std::string_view key) const;
  /// True while the guard is open and `generation` is the newest of `key` (a key never begun
  /// is at 0).
  [[nodiscard]] bool is_current(std::string_view key, long long generation) const;
  /// The called-off flag of the newest generation of `key`: raised as soon as a newer one begins
  /// or the guard closes, so that a stale load stops its transfer and reads no further page.
  [[nodiscard]] std::shared_ptr<const Cancellation> cancellation(std::string_view key);
  /// From now on nothing is current and all work is called off. Closing twice does no harm.
  void close();
  [[nodiscard]] bool closed() const { return closed_; }

 private:
  std::map<std::string, long long, std::less<>> generations_;
  std::map<std::string, std::shared_ptr<Cancellation>, std::less<>> cancellations_;
  bool closed_ = false;
};

}  // namespace vt::app
