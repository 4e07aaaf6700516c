// SPDX-License-Identifier: MIT
#include "prism/speech.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <system_error>

#include "base/errors.h"
#include "base/threads.h"
#include "platform/screen_reader_backends.h"
#include "prism/context.h"

namespace vt {
namespace {

// The facade swallows the library's failures without a word; which ones it swallows is
// decided here. "Quiet" failures are the library's errors, run-time errors and invalid
// values; operating-system errors are quiet too, except where the registry is being asked.
enum class FailureKind { Quiet, OperatingSystem, Other };

FailureKind failure_kind(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const prism::PrismError&) {
    return FailureKind::Quiet;
  } catch (const std::system_error&) {
    return FailureKind::OperatingSystem;
  } catch (const Error& e) {
    switch (e.kind()) {
      case ErrorKind::Runtime:
      case ErrorKind::InvalidValue:
        return FailureKind::Quiet;
      case ErrorKind::Io:
      case ErrorKind::Permission:
        return FailureKind::OperatingSystem;
      default:
        return FailureKind::Other;
    }
  } catch (const std::invalid_argument&) {
    return FailureKind::Quiet;
  } catch (const std::runtime_error&) {
    return FailureKind::Quiet;
  } catch (...) {
    return FailureKind::Other;
  }
}

/// In a catch block: returns when the failure in flight is one to drop, rethrows otherwise.
void drop_quietly(bool including_os_errors) {
  const FailureKind kind = failure_kind(std::current_exception());
  if (kind == FailureKind::Quiet) return;
  if (kind == FailureKind::OperatingSystem && including_os_errors) return;
  throw;
}

class PrismBackendHandle final : public Speech::BackendHandle {
 public:
  explicit PrismBackendHandle(std::unique_ptr<prism::Backend> backend) : backend_(std::move(backend)) {}
  prism::BackendFeatures features() override { return backend_->features(); }
  void speak(const std::string& text, bool interrupt) override { backend_->speak(text, interrupt); }
  void stop() override { backend_->stop(); }

 private:
  std::unique_ptr<prism::Backend> backend_;
};

class PrismContextHandle final : public Speech::ContextHandle {
 public:
  bool exists(prism::BackendId id) override { return context_.exists(id); }
  long long priority_of(prism::BackendId id) override { return context_.priority_of(id); }
  std::unique_ptr<Speech::BackendHandle> create(prism::BackendId id) override {
    return std::make_unique<PrismBackendHandle>(context_.create(id));
  }

 private:
  prism::Context context_;
};

}  // namespace

std::vector<prism::BackendId> Speech::screen_reader_backends() {
  std::vector<prism::BackendId> ids;
  for (std::string_view name : platform::screen_reader_backend_names()) {
    if (auto id = prism::BackendId::by_name(name)) ids.push_back(*id);
  }
  return ids;
}

Speech::Speech(ContextFactory context_factory, std::shared_ptr<const Clock> clock,
               std::vector<prism::BackendId> screen_readers)
    : context_factory_(context_factory ? std::move(context_factory) : ContextFactory([] {
        return std::make_unique<PrismContextHandle>();
      })),
      clock_(clock ? std::move(clock) : system_clock()),
      screen_readers_(screen_readers.empty() ? screen_reader_backends() : std::move(screen_readers)) {
  std::lock_guard guard(lock_);
  (void)select_backend(true);
}

// The backend handle goes before the context that made it.
Speech::~Speech() = default;

std::string Speech::normalize_message(std::string_view message) {
  std::string text(message);
  std::erase(text, '\0');
  return text;
}

void Speech::say(const char* message, bool interrupt) {
  if (message == nullptr) return;
  say(std::string_view(message), interrupt);
}

void Speech::say(std::string_view message, bool interrupt) {
  const std::string text = normalize_message(message);
  if (text.empty()) return;  // no lock, no clock, no probe
  std::lock_guard guard(lock_);
  BackendHandle* backend = select_backend(false);
  if (backend == nullptr) return;
  try {
    backend->speak(text, interrupt);
    return;
  } catch (...) {
    drop_quietly(true);
  }
  // The screen reader may have gone or been restarted: look again at once and try once more.
  discard_backend();
  backend = select_backend(true);
  if (backend == nullptr) return;
  try {
    backend->speak(text, interrupt);
  } catch (...) {
    drop_quietly(true);
    discard_backend();
  }
}

void Speech::stop() {
  std::lock_guard guard(lock_);
  if (backend_ == nullptr || !backend_supports_stop_) return;
  try {
    backend_->stop();
  } catch (...) {
    drop_quietly(true);
  }
}

void Speech::close() {
  std::lock_guard guard(lock_);
  if (closed_) return;
  closed_ = true;
  stop();
  discard_backend();
  context_.reset();
}

bool Speech::ensure_context() {
  if (context_ != nullptr) return true;
  try {
    context_ = context_factory_();
    return context_ != nullptr;
  } catch (...) {
    drop_quietly(true);
    context_.reset();
    return false;
  }
}

std::vector<prism::BackendId> Speech::ordered_backend_ids() {
  std::vector<prism::BackendId> present;
  for (prism::BackendId id : screen_readers_) {
    try {
      if (context_->exists(id)) present.push_back(id);
    } catch (...) {
      drop_quietly(false);  // an operating-system error reaches the caller
    }
  }
  std::vector<std::pair<long long, prism::BackendId>> ranked;
  ranked.reserve(present.size());
  try {
    for (prism::BackendId id : present) ranked.emplace_back(context_->priority_of(id), id);
  } catch (...) {
    drop_quietly(false);
    return present;  // unreadable priorities: the platform's order
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<prism::BackendId> ordered;
  ordered.reserve(ranked.size());
  for (const auto& entry : ranked) ordered.push_back(entry.second);
  return ordered;
}

Speech::BackendHandle* Speech::select_backend(bool force) {
  if (closed_ || backend_ != nullptr) return backend_.get();
  const double now = clock_->monotonic_seconds();
  if (!force && now < next_probe_at_) return nullptr;
  // Moved on before probing, so a probe that finds nothing holds the next one off too.
  next_probe_at_ = now + REPROBE_INTERVAL_SECONDS;
  if (!ensure_context()) return nullptr;
  for (prism::BackendId id : ordered_backend_ids()) {
    try {
      std::unique_ptr<BackendHandle> candidate = context_->create(id);
      if (candidate == nullptr) continue;
      const prism::BackendFeatures features = candidate->features();
      if (!features.is_supported_at_runtime || !features.supports_speak) continue;
      backend_ = std::move(candidate);
      backend_supports_stop_ = features.supports_stop;
      return backend_.get();
    } catch (...) {
      drop_quietly(true);
    }
  }
  return nullptr;
}

void Speech::discard_backend() {
  backend_.reset();
  backend_supports_stop_ = false;
}

struct SpeechQueue::State {
  std::shared_ptr<Speech> speech;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<std::string, bool>> messages;
  bool closing = false;
  bool closed = false;
  std::shared_ptr<SpawnedThread> thread;

  void run(const std::function<std::shared_ptr<Speech>()>& make) {
    if (make) {
      std::shared_ptr<Speech> made;
      try {
        made = make();
      } catch (...) {
        // Reported as any thread's failure; the queue goes on without speech, dropping each
        // message as it comes rather than keeping them all for nobody.
        report_uncaught_exception("SpeechQueue", std::current_exception());
      }
      std::lock_guard lock(mutex);
      speech = std::move(made);
    }
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return closing || !messages.empty(); });
      if (messages.empty()) return;  // closing, and nothing is left to say
      auto [text, interrupt] = std::move(messages.front());
      messages.pop_front();
      lock.unlock();
      if (speech) speech->say(text, interrupt);
      lock.lock();
    }
  }
};

SpeechQueue::SpeechQueue(std::shared_ptr<Speech> speech) : state_(std::make_shared<State>()) {
  state_->speech = std::move(speech);
  state_->thread = spawn("SpeechQueue", [state = state_] { state->run(nullptr); });
}

SpeechQueue::SpeechQueue(std::function<std::shared_ptr<Speech>()> make) : state_(std::make_shared<State>()) {
  state_->thread = spawn("SpeechQueue", [state = state_, make = std::move(make)] { state->run(make); });
}

SpeechQueue::~SpeechQueue() { close(); }

void SpeechQueue::say(std::string message, bool interrupt) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    state_->messages.emplace_back(std::move(message), interrupt);
  }
  state_->changed.notify_all();
}

void SpeechQueue::close(std::chrono::milliseconds timeout) {
  std::shared_ptr<SpawnedThread> thread;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    state_->closing = true;
    thread = state_->thread;
  }
  state_->changed.notify_all();
  // The thread ends once the queue is spoken. A speech server that hangs is not waited for: the
  // rest of the queue is dropped, and the speech is left to the process's end (closing it would
  // wait for the message that hangs).
  if (thread && !thread->wait_for(timeout)) {
    std::lock_guard lock(state_->mutex);
    state_->messages.clear();
    return;
  }
  std::shared_ptr<Speech> speech;
  {
    std::lock_guard lock(state_->mutex);
    speech = state_->speech;
  }
  // A speech that could not be made has nothing to close.
  if (speech) speech->close();
}

}  // namespace vt
