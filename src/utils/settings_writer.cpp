// SPDX-License-Identifier: MIT
#include "utils/settings_writer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "utils/error_logger.h"
#include "utils/queued_writes.h"

namespace vt {

// Queues batches of settings and stores them from a background thread. `write` starts a drain only
// when the queue asks for one; otherwise the running drain picks the batch up. The drain holds its
// own share of this state, so queue and store outlive the writer if its destructor stops waiting.
struct SettingsWriter::State {
  explicit State(std::shared_ptr<RegistryConfig> store) : config(std::move(store)) {}

  const std::shared_ptr<RegistryConfig> config;
  QueuedWrites queue;

  void drain() {
    queue.drain([this](const RegistryWrites& batch) {
      if (!config->write_all(batch)) {
        ErrorLogger::warning("The settings could not be stored; they are stored again with the next change.");
      }
    });
  }
};

SettingsWriter::SettingsWriter(std::shared_ptr<RegistryConfig> config)
    : state_(std::make_shared<State>(std::move(config))) {}

SettingsWriter::~SettingsWriter() {
  if (!wait_readable(FLUSH_ON_CLOSE)) {
    ErrorLogger::warning("The settings were still being stored as the program ended.");
    return;
  }
  // Says so when something still waits for the lock.
  (void)state_->config->wait_stored(std::chrono::milliseconds(0));
}

void SettingsWriter::write(RegistryWrites writes) {
  if (writes.empty()) return;
  if (state_->queue.add(writes) != QueuedWrites::Added::StartADrain) return;  // the running drain takes them
  try {
    (void)thread_.run([state = state_] { state->drain(); });
  } catch (const std::exception&) {
    // No thread to be had: the values are stored now rather than never.
    state_->drain();
  }
}

bool SettingsWriter::wait_readable(std::chrono::milliseconds timeout) const {
  return state_->queue.wait(timeout);
}

bool SettingsWriter::flush(std::chrono::milliseconds timeout) const {
  // Fixed before the first wait so that both share one limit: of 5000 ms, a first wait of 1200
  // leaves at most 3800 for the second.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!wait_readable(timeout)) return false;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // The time left can be slightly negative here; zero then asks the store without waiting.
  return state_->config->wait_stored(std::max(left, std::chrono::milliseconds(0)));
}

}  // namespace vt
