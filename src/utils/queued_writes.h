// SPDX-License-Identifier: MIT
// Settings values stored off their caller's thread in the order they were handed over, by one
// drain at a time: what comes while a rewrite is under way waits and goes into the next one with
// the rest, a name given again with its last value, so nothing lands out of order. The ordered
// writer of the player's keys (utils/settings_writer.h) and the writes that wait for another
// process's lock on the settings (utils/registry_config.h) keep their values here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "utils/registry_config.h"

namespace vt {

class QueuedWrites {
 public:
  enum class Added {
    No,                 ///< nothing was queued (no drain ran, and the caller asked for none)
    ToTheRunningDrain,  ///< a drain runs and takes them up
    StartADrain,        ///< none ran: the caller starts one, which calls `drain`
  };
  /// Queues `writes`; with `only_while_draining`, only when a drain runs already. Thread-safe.
  Added add(const RegistryWrites& writes, bool only_while_draining = false);
  /// Stores what is queued through `store`, one batch at a time, until nothing is left; run by
  /// the one caller `add` told to start a drain.
  void drain(const std::function<void(const RegistryWrites&)>& store);
  /// The latest value of `name` not stored yet: queued, or in the rewrite under way. Thread-safe.
  [[nodiscard]] std::optional<platform::RegistryValue> find(std::string_view name) const;
  /// Waits until everything queued so far has been through its rewrite; false when `timeout`
  /// ran out first. Thread-safe.
  bool wait(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable stored_;
  RegistryWrites waiting_;    ///< handed over, not taken up by a rewrite yet
  RegistryWrites writing_;    ///< taken up by the rewrite under way
  std::uint64_t handed_ = 0;  ///< hand-overs so far
  std::uint64_t done_ = 0;    ///< hand-overs whose rewrite has returned
  bool draining_ = false;     ///< a drain runs (or is about to)
};

}  // namespace vt
