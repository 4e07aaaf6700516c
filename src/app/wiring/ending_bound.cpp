// SPDX-License-Identifier: MIT
#include "app/wiring/ending_bound.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/wiring/application.h"
#include "base/threads.h"
#include "utils/error_logger.h"

namespace vt::app {

namespace {

using Clock = std::chrono::steady_clock;

std::string whole_seconds(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count());
}

}  // namespace

/// What the limit's watcher shares with the bound: the watcher may outlive it.
struct EndingBound::State {
  mutable std::mutex mutex;
  std::condition_variable changed;
  Parts parts;
  std::optional<Clock::time_point> deadline;
  bool finished = false;

  [[nodiscard]] std::chrono::milliseconds reserve() const { return std::min(DATA_RESERVE, parts.limit / 4); }
  /// Waits until the end is over or `until` has come; true when it is over.
  bool wait_finished(Clock::time_point until) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, until, [this] { return finished; });
  }
  [[nodiscard]] std::function<void()> store_data() const {
    std::lock_guard lock(mutex);
    return parts.store_data;
  }
};

namespace {

/// The limit's watch: until the data's part of the limit, the end is left to itself; from
/// there the data is stored beside it, and at the limit the process ends.
void watch(const std::shared_ptr<EndingBound::State>& state, Clock::time_point deadline) {
  const std::chrono::milliseconds limit = state->parts.limit;
  const std::chrono::milliseconds reserve = state->reserve();
  if (state->wait_finished(deadline - reserve)) return;
  ErrorLogger::error("The shutdown had not finished with " + whole_seconds(reserve) + " seconds of its " +
                     whole_seconds(limit) + "-second time limit left; the program stores its data and ends.");
  if (const std::function<void()> store_data = state->store_data()) {
    // The data step may be the one that waits: a thread of its own, given what is left.
    std::shared_ptr<SpawnedThread> storing;
    try {
      storing = spawn("ApplicationShutdownData", store_data);
    } catch (...) {
    }
    if (storing)
      (void)storing->wait_for(
          std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                   std::chrono::milliseconds(0)));
  }
  // The end may have come meanwhile, the data stored after all: it ends as it was ending.
  if (state->wait_finished(deadline)) return;
  if (state->parts.exit_process) state->parts.exit_process(EXIT_SHUTDOWN_TIMED_OUT);
}

}  // namespace

EndingBound::EndingBound(Parts parts) : state_(std::make_shared<State>()) {
  state_->parts = std::move(parts);
}

EndingBound::~EndingBound() { finish(); }

void EndingBound::start() {
  Clock::time_point deadline;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->deadline || state_->finished) return;
    deadline = Clock::now() + state_->parts.limit;
    state_->deadline = deadline;
  }
  try {
    (void)spawn("ApplicationShutdownLimit", [state = state_, deadline] { watch(state, deadline); });
  } catch (...) {
    ErrorLogger::exception("The shutdown's time limit could not be watched");
  }
}

void EndingBound::set_store_data(std::function<void()> store_data) {
  std::lock_guard lock(state_->mutex);
  state_->parts.store_data = std::move(store_data);
}

std::chrono::milliseconds EndingBound::left() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->deadline) return state_->parts.limit;
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*state_->deadline - Clock::now()),
                  std::chrono::milliseconds(0));
}

void EndingBound::finish() {
  {
    std::lock_guard lock(state_->mutex);
    state_->finished = true;
  }
  state_->changed.notify_all();
}

}  // namespace vt::app
