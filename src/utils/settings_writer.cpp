// SPDX-License-Identifier: MIT
#include "utils/settings_writer.h"

#include <exception>
#include <utility>

#include "utils/error_logger.h"

namespace vt {

struct SettingsWriter::State {
  explicit State(std::shared_ptr<RegistryConfig> store) : config(std::move(store)) {}

  const std::shared_ptr<RegistryConfig> config;
  mutable std::mutex mutex;
  mutable std::condition_variable stored;
  RegistryWrites waiting;    ///< handed over, not taken up by a rewrite yet
  std::uint64_t handed = 0;  ///< hand-overs so far
  std::uint64_t done = 0;    ///< hand-overs whose rewrite has returned
  bool draining = false;     ///< a drain runs (or is about to)

  /// Stores what is waiting, one rewrite at a time, until nothing is left. Only one drain runs
  /// at once, which keeps the order.
  void drain() {
    for (;;) {
      RegistryWrites batch;
      std::uint64_t up_to = 0;
      {
        std::lock_guard lock(mutex);
        if (waiting.empty()) {
          draining = false;
          stored.notify_all();
          return;
        }
        batch = std::exchange(waiting, RegistryWrites());
        up_to = handed;
      }
      if (!config->write_all(batch)) {
        ErrorLogger::warning("The settings could not be stored; they are stored again with the next change.");
      }
      {
        std::lock_guard lock(mutex);
        done = up_to;
      }
      stored.notify_all();
    }
  }
};

SettingsWriter::SettingsWriter(std::shared_ptr<RegistryConfig> config)
    : state_(std::make_shared<State>(std::move(config))) {}

SettingsWriter::~SettingsWriter() {
  if (!flush(FLUSH_ON_CLOSE))
    ErrorLogger::warning("The settings were still being stored as the program ended.");
}

void SettingsWriter::write(RegistryWrites writes) {
  if (writes.empty()) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.merge(std::move(writes));
    ++state_->handed;
    if (state_->draining) return;  // the running drain takes these up too
    state_->draining = true;
  }
  try {
    (void)thread_.run([state = state_] { state->drain(); });
  } catch (const std::exception&) {
    // No thread to be had: the values are stored now rather than never.
    state_->drain();
  }
}

bool SettingsWriter::flush(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  const std::uint64_t target = state_->handed;
  return state_->stored.wait_for(lock, timeout, [this, target] { return state_->done >= target; });
}

}  // namespace vt
