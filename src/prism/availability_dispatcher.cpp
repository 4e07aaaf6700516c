// SPDX-License-Identifier: MIT
#include "prism/availability_dispatcher.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "prism/logger.h"

namespace vt::prism {

// ---- DispatchLoop -------------------------------------------------------------------------

struct DispatchLoop::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Call> ready;
  bool stop = false;
};

std::shared_ptr<DispatchLoop::State> DispatchLoop::make_state() { return std::make_shared<State>(); }

void DispatchLoop::post(Call call) {
  {
    std::lock_guard lock(state_->mutex);
    state_->ready.push_back(std::move(call));
  }
  state_->wake.notify_one();
}

void DispatchLoop::request_stop() {
  std::lock_guard lock(state_->mutex);
  state_->stop = true;
}

void DispatchLoop::run() {
  State& s = *state_;
  for (;;) {
    std::deque<Call> turn;
    {
      std::unique_lock lock(s.mutex);
      for (;;) {
        if (s.stop) return;
        if (!s.ready.empty()) break;
        s.wake.wait(lock);
      }
      turn.swap(s.ready);
    }
    for (Call& call : turn) call();
  }
}

void DispatchLoop::clear() {
  std::deque<Call> ready;
  {
    std::lock_guard lock(state_->mutex);
    ready.swap(state_->ready);
  }
  // Released outside the lock: what the calls hold may post while it goes.
}

// ---- deferred work ------------------------------------------------------------------------

namespace {

constexpr const char* LOGGER = "prism.dispatch";
constexpr const char* CALLBACK_FAILED = "availability callback raised an exception, which is not allowed";

void log_failure(std::exception_ptr error) {
  logger::emit(LOGGER, logger::ERROR, CALLBACK_FAILED, describe_exception(error));
}

class FunctionDeferred final : public DeferredResult {
 public:
  explicit FunctionDeferred(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work) : work_(std::move(work)) {}
  void start(DispatchLoop&, Done done) override {
    try {
      work_();
    } catch (...) {
      done(Outcome::Failed, std::current_exception());
      return;
    }
    done(Outcome::Finished, nullptr);
  }
  void cancel() override {}

 private:
  std::function<void()> work_;
};

}  // namespace

DeferredPtr make_deferred(std::function<void()> work) {
  return std::make_unique<FunctionDeferred>(std::move(work));
}

// ---- AvailabilityDispatcher ---------------------------------------------------------------

struct AvailabilityDispatcher::Task {
  explicit Task(BackendId b) : backend(b) {}
  BackendId backend;
  DeferredPtr current;
  bool started = false;
  bool cancel_requested = false;
  bool current_reported = false;
  std::vector<std::function<void()>> on_end;
};

struct AvailabilityDispatcher::Quiesce {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::exception_ptr error;
  std::size_t remaining = 0;
};

namespace {
thread_local const void* t_loop_owner = nullptr;
}

AvailabilityDispatcher::AvailabilityDispatcher() {
  auto ready = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto is_ready = std::make_shared<bool>(false);
  // The first queued call marks the loop as running; the constructor waits for it.
  loop_.post([ready, is_ready] {
    {
      std::lock_guard lock(ready->first);
      *is_ready = true;
    }
    ready->second.notify_all();
  });
  thread_ = vt::spawn(THREAD_NAME, [this] {
    t_loop_owner = this;
    loop_.run();
    t_loop_owner = nullptr;
  });
  std::unique_lock lock(ready->first);
  ready->second.wait(lock, [&] { return *is_ready; });
}

AvailabilityDispatcher::~AvailabilityDispatcher() {
  try {
    close();
  } catch (...) {
    // A failed shutdown step leaves the loop running on its own thread; nothing more to do.
  }
  // A close made on the loop thread only asked the loop to stop: wait for it here.
  if (stop_requested_.load() && t_loop_owner != this) {
    thread_->wait();
    release_everything();
  }
}

void AvailabilityDispatcher::submit(AvailabilityCallback cb, BackendId backend, std::string name,
                                    bool available) {
  if (closed_.load()) return;
  loop_.post([this, cb = std::move(cb), backend, name = std::move(name), available] {
    on_event(cb, backend, name, available);
  });
}

void AvailabilityDispatcher::on_event(const AvailabilityCallback& cb, BackendId backend,
                                      const std::string& name, bool available) {
  DeferredPtr result;
  try {
    result = cb(backend, name, available);
  } catch (...) {
    log_failure(std::current_exception());
    return;
  }
  if (!result) return;
  const std::uint64_t key = backend.value();
  if (running_.contains(key)) {
    // The newest waiting work replaces an older one, which never runs.
    if (auto it = pending_.find(key); it != pending_.end()) it->second->close();
    pending_[key] = std::move(result);
    return;
  }
  running_.insert(key);
  spawn(backend, std::move(result));
}

void AvailabilityDispatcher::spawn(BackendId backend, DeferredPtr first) {
  auto task = std::make_shared<Task>(backend);
  task->current = std::move(first);
  tasks_.insert(task);
  // The task takes its first step at a later turn, after the calls already queued.
  loop_.post([this, task] { first_step(task); });
}

void AvailabilityDispatcher::first_step(const std::shared_ptr<Task>& task) {
  if (task->cancel_requested) {
    // Cancelled before its first step: the first work never runs.
    if (task->current) task->current->close();
    task->current.reset();
    end_task(task);
    return;
  }
  run_current(task);
}

void AvailabilityDispatcher::run_current(const std::shared_ptr<Task>& task) {
  task->started = true;
  task->current_reported = false;
  DeferredResult* current = task->current.get();
  std::weak_ptr<Task> weak = task;
  try {
    current->start(loop_, [this, weak, current](DeferredResult::Outcome outcome, std::exception_ptr error) {
      auto t = weak.lock();
      if (!t || t->current.get() != current || t->current_reported) return;  // reported twice or too late
      t->current_reported = true;
      // Continued in a later call, so the work is never destroyed inside its own start.
      loop_.post([this, t, outcome, error] { advance(t, outcome, error); });
    });
  } catch (...) {
    if (!task->current_reported) {
      task->current_reported = true;
      loop_.post([this, task, error = std::current_exception()] {
        advance(task, DeferredResult::Outcome::Failed, error);
      });
    }
  }
}

void AvailabilityDispatcher::advance(const std::shared_ptr<Task>& task, DeferredResult::Outcome outcome,
                                     std::exception_ptr error) {
  task->current.reset();
  if (outcome == DeferredResult::Outcome::Cancelled || task->cancel_requested) {
    end_task(task);
    return;
  }
  if (outcome == DeferredResult::Outcome::Failed) log_failure(error);
  const std::uint64_t key = task->backend.value();
  if (auto it = pending_.find(key); it != pending_.end()) {
    task->current = std::move(it->second);
    pending_.erase(it);
    run_current(task);
    return;
  }
  end_task(task);
}

void AvailabilityDispatcher::end_task(const std::shared_ptr<Task>& task) {
  // Runs in the same call that found no waiting work, so no event can slip in between: an
  // event handled afterwards finds the backend idle and starts a new task.
  const std::uint64_t key = task->backend.value();
  running_.erase(key);
  if (auto it = pending_.find(key); it != pending_.end()) {
    it->second->close();
    pending_.erase(it);
  }
  tasks_.erase(task);
  auto callbacks = std::move(task->on_end);
  for (auto& callback : callbacks) callback();
}

void AvailabilityDispatcher::cancel_task(const std::shared_ptr<Task>& task) {
  task->cancel_requested = true;
  if (task->started && task->current && !task->current_reported) task->current->cancel();
}

void AvailabilityDispatcher::quiesce(const std::shared_ptr<Quiesce>& state) {
  auto finish = [this, state] {
    for (auto& [key, work] : pending_) work->close();
    pending_.clear();
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->done_cv.notify_all();
  };
  try {
    const std::vector<std::shared_ptr<Task>> live(tasks_.begin(), tasks_.end());
    if (live.empty()) {
      finish();
      return;
    }
    state->remaining = live.size();
    for (const auto& task : live) {
      task->on_end.push_back([state, finish] {
        if (--state->remaining == 0) finish();
      });
    }
    for (const auto& task : live) cancel_task(task);
  } catch (...) {
    {
      std::lock_guard lock(state->mutex);
      state->error = std::current_exception();
      state->done = true;
    }
    state->done_cv.notify_all();
  }
}

void AvailabilityDispatcher::close(std::chrono::duration<double> timeout) {
  if (closed_.exchange(true)) return;
  if (t_loop_owner == this) {
    // The loop that would run the shutdown step is the caller: ask it to stop after this turn.
    stop_requested_.store(true);
    loop_.request_stop();
    return;
  }
  auto state = std::make_shared<Quiesce>();
  loop_.post([this, state] { quiesce(state); });
  shutdown_queued_.store(true);
  {
    std::unique_lock lock(state->mutex);
    if (!state->done_cv.wait_for(lock, timeout, [&] { return state->done; })) {
      logger::emit(LOGGER, logger::WARNING, "availability dispatcher shutdown timed out; forcing");
    }
  }
  if (state->error) {
    try {
      std::rethrow_exception(state->error);
    } catch (const std::runtime_error&) {
      // Ignored, as a run-time failure of the shutdown step is.
    }
  }
  stop_requested_.store(true);
  loop_.post([this] { loop_.request_stop(); });
  thread_->wait();
  release_everything();
}

void AvailabilityDispatcher::release_everything() {
  if (released_.exchange(true)) return;
  loop_.clear();
  for (auto& [key, work] : pending_) work->close();
  pending_.clear();
  tasks_.clear();
  running_.clear();
}

}  // namespace vt::prism
