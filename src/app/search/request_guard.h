// SPDX-License-Identifier: MIT
// Numbers the loads that fill or extend a view, so that a result arriving after a newer load
// started (or after shutdown) is recognised as stale and dropped. GUI thread only: workers
// carry the number they were given and hand it back with their result.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vt::app {

/// The key of every load whose result replaces or extends the Search page's shared list.
inline constexpr std::string_view MEDIA_VIEW_REQUEST = "media_view";

class RequestGenerationGuard {
 public:
  /// Starts a new generation of `key` and returns it.
  long long begin(std::string_view key);
  /// Makes every outstanding generation of `key` stale; returns the new one.
  long long invalidate(std::string_view key);
  /// The newest generation of `key` (0 for a key never begun).
  [[nodiscard]] long long current(std::string_view key) const;
  /// True while the guard is open and `generation` is the newest of `key` (a key never begun
  /// is at 0).
  [[nodiscard]] bool is_current(std::string_view key, long long generation) const;
  /// From now on nothing is current. Closing twice does no harm.
  void close();
  [[nodiscard]] bool closed() const { return closed_; }

 private:
  std::map<std::string, long long, std::less<>> generations_;
  bool closed_ = false;
};

}  // namespace vt::app
