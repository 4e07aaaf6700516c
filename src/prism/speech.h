// SPDX-License-Identifier: MIT
// The program's one way to speak a message: through the running screen reader, chosen by the
// speech library's priorities among the platform's screen readers. Nothing else speaks: with
// no screen reader running, messages are dropped without a trace. Thread-safe.
#pragma once

#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/thread_annotations.h"
#include "prism/common.h"

namespace vt {

/// Thread-safe screen-reader speech output backed by Prism.
class Speech {
 public:
  /// What the facade needs of one backend handle.
  class BackendHandle {
   public:
    virtual ~BackendHandle() = default;
    [[nodiscard]] virtual prism::BackendFeatures features() = 0;
    virtual void speak(const std::string& text, bool interrupt) = 0;
    virtual void stop() = 0;
  };
  /// What the facade needs of the library's context.
  class ContextHandle {
   public:
    virtual ~ContextHandle() = default;
    [[nodiscard]] virtual bool exists(prism::BackendId id) = 0;
    [[nodiscard]] virtual long long priority_of(prism::BackendId id) = 0;
    [[nodiscard]] virtual std::unique_ptr<BackendHandle> create(prism::BackendId id) = 0;
  };
  using ContextFactory = std::function<std::unique_ptr<ContextHandle>()>;

  static constexpr double REPROBE_INTERVAL_SECONDS = 2.0;
  /// The screen readers the facade ever tries, in order (from the platform layer).
  [[nodiscard]] static std::vector<prism::BackendId> screen_reader_backends();

  /// Defaults: a library context with no custom registry and no availability callback, the
  /// system clock (its monotonic seconds time the probes) and the platform's screen readers.
  /// Runs a first probe for a screen reader. `context_factory` runs on the thread that speaks,
  /// a speech queue's own.
  explicit Speech(VT_RUNS_ON_ITS_OWN_THREAD ContextFactory context_factory = {},
                  std::shared_ptr<const Clock> clock = {}, std::vector<prism::BackendId> screen_readers = {});
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  /// Speaks `message` (NUL characters removed; empty text speaks nothing). With `interrupt`
  /// the screen reader stops what it is saying first. The caller is never told whether the
  /// message was spoken.
  void say(std::string_view message, bool interrupt = true);
  /// A null message speaks nothing.
  void say(const char* message, bool interrupt = true);
  /// A number is spoken as its text.
  template <class T>
  requires std::is_arithmetic_v<T> &&(!std::same_as<T, bool>)void say(T value, bool interrupt = true) {
    std::ostringstream text;
    text << value;
    say(std::string_view(text.str()), interrupt);
  }
  /// Tells the selected screen reader to stop speaking, when it can.
  void stop();
  /// Stops, and ends the facade's service for good. Later calls return at once.
  void close();

  /// The text `say` speaks for `message`: every NUL removed, nothing else changed.
  [[nodiscard]] static std::string normalize_message(std::string_view message);

 private:
  bool ensure_context();
  std::vector<prism::BackendId> ordered_backend_ids();
  BackendHandle* select_backend(bool force);
  void discard_backend();

  ContextFactory context_factory_;
  std::shared_ptr<const Clock> clock_;
  const std::vector<prism::BackendId> screen_readers_;
  std::recursive_mutex lock_;
  std::unique_ptr<ContextHandle> context_;
  std::unique_ptr<BackendHandle> backend_;
  bool backend_supports_stop_ = false;
  double next_probe_at_ = 0.0;
  bool closed_ = false;
};

/// Speaks through a `Speech` on a thread of its own, in the order asked: `say` returns at once,
/// so the thread that asks (the GUI thread above all) never waits for the screen reader's speech
/// server, a round trip of several milliseconds, and more on a busy machine. Thread-safe.
class SpeechQueue {
 public:
  explicit SpeechQueue(std::shared_ptr<Speech> speech);
  /// Makes its speech with `make` on its own thread, before the first message is spoken: the
  /// first look for a screen reader (it reads every process of the user) keeps no caller
  /// waiting, the GUI thread at start-up above all. Messages asked for meanwhile wait their turn.
  explicit SpeechQueue(VT_RUNS_ON_ITS_OWN_THREAD std::function<std::shared_ptr<Speech>()> make);
  /// Closes (see `close`).
  ~SpeechQueue();
  SpeechQueue(const SpeechQueue&) = delete;
  SpeechQueue& operator=(const SpeechQueue&) = delete;

  /// Queues `message` to be spoken as `Speech::say` speaks it; dropped once closing has begun.
  void say(std::string message, bool interrupt = true);
  /// Speaks what is still queued, waiting at most `timeout` for it, then closes the speech for
  /// good. Later calls return at once.
  void close(std::chrono::milliseconds timeout = std::chrono::seconds(2));

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vt
