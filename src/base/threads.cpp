// SPDX-License-Identifier: MIT
#include "base/threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "base/thread_starts.h"

namespace vt {

struct SpawnedThread::State {
  std::string name;
  mutable std::mutex mutex;
  mutable std::condition_variable done_cv;
  bool done = false;
};

namespace {

struct Registry {
  std::mutex mutex;
  // Names in the order they were given; a thread id maps to its entry.
  std::list<std::pair<std::thread::id, std::string>> names;
  std::map<std::thread::id, std::list<std::pair<std::thread::id, std::string>>::iterator> index;
  std::thread::id main_thread;
  bool has_main = false;
  UncaughtExceptionHandler handler;
  std::list<std::weak_ptr<SpawnedThread::State>> spawned;
  std::condition_variable spawned_cv;
};

// Deliberately leaked: threads may still consult it while static objects are destroyed.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

std::atomic<unsigned> unnamed_counter{0};

// A thread that was given a name, by `spawn` or only by logging, leaves the registry when it
// ends, so the registry lists the live threads alone. The main thread keeps its entry: it
// may still log while the process exits.
struct NameRelease {
  bool armed = false;
  ~NameRelease() {
    if (armed) clear_current_thread_name();
  }
};

void release_name_at_thread_exit() {
  if (is_main_thread()) return;
  thread_local NameRelease release;
  release.armed = true;
}

void set_kernel_name(const std::string& name) {
  std::string short_name = name.substr(0, 15);
  pthread_setname_np(pthread_self(), short_name.c_str());
}

}  // namespace

void mark_main_thread() {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.main_thread = std::this_thread::get_id();
    r.has_main = true;
  }
  set_current_thread_name(MAIN_THREAD_NAME);
}

bool is_main_thread() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.has_main && r.main_thread == std::this_thread::get_id();
}

void set_current_thread_name(const std::string& name) {
  Registry& r = registry();
  const auto id = std::this_thread::get_id();
  {
    std::lock_guard lock(r.mutex);
    auto it = r.index.find(id);
    if (it != r.index.end()) {
      it->second->second = name;
    } else {
      r.names.emplace_back(id, name);
      r.index[id] = std::prev(r.names.end());
    }
  }
  release_name_at_thread_exit();
  set_kernel_name(name);
}

std::string current_thread_name() {
  Registry& r = registry();
  const auto id = std::this_thread::get_id();
  {
    std::lock_guard lock(r.mutex);
    auto it = r.index.find(id);
    if (it != r.index.end()) return it->second->second;
  }
  // An unnamed thread gets a stable name on first use, as the log needs one.
  std::string name = "Thread-" + std::to_string(++unnamed_counter);
  set_current_thread_name(name);
  return name;
}

std::vector<std::string> registered_thread_names() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> out;
  out.reserve(r.names.size());
  for (const auto& entry : r.names) out.push_back(entry.second);
  return out;
}

std::vector<std::string> registered_thread_names_except_main() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> out;
  out.reserve(r.names.size());
  for (const auto& [id, name] : r.names) {
    if (r.has_main && id == r.main_thread) continue;
    out.push_back(name);
  }
  return out;
}

void clear_current_thread_name() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.index.find(std::this_thread::get_id());
  if (it == r.index.end()) return;
  r.names.erase(it->second);
  r.index.erase(it);
}

void set_uncaught_exception_handler(UncaughtExceptionHandler handler) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.handler = std::move(handler);
}

void report_uncaught_exception(const std::string& thread_name, std::exception_ptr error) noexcept {
  UncaughtExceptionHandler handler;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    handler = r.handler;
  }
  try {
    if (handler) {
      handler(thread_name, error);
      return;
    }
  } catch (...) {
    // The handler itself failed: fall through to stderr, the last place left.
  }
  try {
    std::string text = "Uncaught exception in thread " + thread_name + ": " + describe_exception(error);
    std::fprintf(stderr, "%s\n", text.c_str());
  } catch (...) {
  }
}

const std::string& SpawnedThread::name() const { return state_->name; }

bool SpawnedThread::running() const {
  std::lock_guard lock(state_->mutex);
  return !state_->done;
}

bool SpawnedThread::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->done_cv.wait_for(lock, timeout, [&] { return state_->done; });
}

void SpawnedThread::wait() const {
  std::unique_lock lock(state_->mutex);
  state_->done_cv.wait(lock, [&] { return state_->done; });
}

namespace {

/// A tracked piece of work named `name`, not yet started.
std::shared_ptr<SpawnedThread::State> track(std::string name) {
  auto state = std::make_shared<SpawnedThread::State>();
  state->name = std::move(name);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.spawned.remove_if([](const auto& weak) { return weak.expired(); });
  r.spawned.push_back(state);
  return state;
}

/// Runs tracked work on the calling thread under its name, catching whatever escapes it.
void run_work(const SpawnedThread::State& state, std::function<void()>& work) {
  set_current_thread_name(state.name);
  try {
    work();
  } catch (...) {
    report_uncaught_exception(state.name, std::current_exception());
  }
  // Release whatever the work captured before anyone is told it is done.
  work = nullptr;
  clear_current_thread_name();
}

/// Tells whoever waits for tracked work that it is done.
void mark_done(SpawnedThread::State& state) {
  {
    std::lock_guard lock(state.mutex);
    state.done = true;
  }
  state.done_cv.notify_all();
  Registry& r = registry();
  { std::lock_guard lock(r.mutex); }
  r.spawned_cv.notify_all();
}

}  // namespace

namespace {

std::atomic<bool> thread_starts_refused{false};

/// Starts a thread as std::thread does, failing as it does when starts are refused.
template <class Work>
void start_detached(Work work) {
  if (thread_starts_refused.load())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread starts are refused");
  std::thread(std::move(work)).detach();
}

}  // namespace

void refuse_thread_starts_for_testing(bool refuse) { thread_starts_refused = refuse; }

std::shared_ptr<SpawnedThread> spawn(std::string name, std::function<void()> work) {
  auto state = track(std::move(name));
  try {
    start_detached([state, work = std::move(work)]() mutable {
      run_work(*state, work);
      mark_done(*state);
    });
  } catch (...) {
    // Work that never started is done: nothing waits for it at shutdown.
    mark_done(*state);
    throw;
  }
  return std::make_shared<SpawnedThread>(state);
}

std::shared_ptr<SpawnedThread> spawn_or_else(
    std::string name, std::function<void()> work,
    const std::function<void(const std::string& reason)>& not_started) {
  try {
    return spawn(std::move(name), std::move(work));
  } catch (const std::exception& error) {
    if (not_started) not_started(error.what());
  }
  return nullptr;
}

struct KeptThread::Shared {
  std::string name;
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<SpawnedThread::State> job_state;  ///< the job handed over, until taken
  std::function<void()> job;
  bool busy = false;  ///< started, or running a job
  bool stop = false;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stop || job_state; });
      if (!job_state) return;
      auto state = std::move(job_state);
      auto work = std::move(job);
      job_state.reset();
      lock.unlock();
      run_work(*state, work);
      lock.lock();
      // Idle again before the job is reported done: the next job, given as soon as this one is
      // waited for, finds the thread free.
      busy = false;
      lock.unlock();
      mark_done(*state);
      lock.lock();
    }
  }
};

KeptThread::KeptThread(std::string name) : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
}

KeptThread::~KeptThread() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
}

std::shared_ptr<SpawnedThread> KeptThread::run(std::function<void()> work) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->busy) {
    lock.unlock();
    return spawn(shared_->name, std::move(work));
  }
  const bool start = !started_;
  started_ = true;
  shared_->busy = true;
  shared_->job_state = track(shared_->name);
  shared_->job = std::move(work);
  auto handle = std::make_shared<SpawnedThread>(shared_->job_state);
  lock.unlock();
  if (start) {
    // The kept thread is the process's own; while idle it is no spawned work, so shutdown and
    // tests that wait for the workers do not wait for it.
    try {
      start_detached([shared = shared_] { shared->run(); });
    } catch (...) {
      // No kept thread: the job is dropped, and the next one tries to start it again.
      lock.lock();
      auto state = std::move(shared_->job_state);
      shared_->job_state.reset();
      shared_->job = nullptr;
      shared_->busy = false;
      started_ = false;
      lock.unlock();
      if (state) mark_done(*state);
      throw;
    }
  } else {
    shared_->changed.notify_all();
  }
  return handle;
}

namespace {

std::vector<std::shared_ptr<SpawnedThread::State>> live_states(Registry& r) {
  std::vector<std::shared_ptr<SpawnedThread::State>> out;
  for (const auto& weak : r.spawned) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      if (!s->done) out.push_back(s);
    }
  }
  return out;
}

}  // namespace

bool wait_for_spawned_threads(std::chrono::milliseconds timeout) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  return r.spawned_cv.wait_for(lock, timeout, [&] { return live_states(r).empty(); });
}

std::vector<std::string> running_spawned_thread_names() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& s : live_states(r)) names.push_back(s->name);
  return names;
}

}  // namespace vt
