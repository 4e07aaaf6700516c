// SPDX-License-Identifier: MIT
#include "prism/availability_dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "base/threads.h"
#include "prism/logger.h"

using namespace std::chrono_literals;
using vt::prism::AvailabilityDispatcher;
using vt::prism::BackendId;
using vt::prism::DeferredPtr;
using vt::prism::DeferredResult;
using vt::prism::DispatchLoop;

namespace {

/// What happened, in order, with a bounded wait for a given entry.
class Journal {
 public:
  // Notifies after the lock is released, so a woken waiter does not run straight into a held
  // mutex.
  void add(std::string entry) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    cv_.notify_all();
  }
  // Searches the whole history, so an entry added before the call counts and returns at once. With
  // a timeout of 0 ms it is a plain check for something that must already have happened.
  bool wait_for(const std::string& entry, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout,
                        [&] { return std::find(entries_.begin(), entries_.end(), entry) != entries_.end(); });
  }
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> entries_;
};

/// Deferred work that starts, then stays suspended until the test opens it (or cancels it).
class Gate final : public DeferredResult {
 public:
  // Keeps a reference to the journal and writes to it even when destroyed. Tests therefore declare
  // the journal before the dispatcher, so that it is still there when the dispatcher lets go of
  // its last results.
  Gate(Journal& j, std::string name, bool ignore_cancel = false)
      : j_(j), name_(std::move(name)), ignore_cancel_(ignore_cancel) {}
  ~Gate() override { j_.add("gone " + name_); }
  void start(DispatchLoop& loop, Done done) override {
    // The loop and the callback must be stored before the entry is written: a test that waits for
    // "start" may call open() immediately, and open() uses both.
    loop_ = &loop;
    done_ = std::move(done);
    j_.add("start " + name_);
  }
  // Normally reports the cancellation at once, which completes the work. With ignore_cancel it
  // only notes the request and stays unfinished, so that a close has to run into its timeout.
  void cancel() override {
    j_.add("cancel " + name_);
    if (!ignore_cancel_) done_(Outcome::Cancelled, nullptr);
  }
  void close() noexcept override { j_.add("close " + name_); }
  /// From the test thread: resumes the work on the loop, which then ends it.
  void open(bool fail = false) {
    // Goes through the loop so that done_ is called on the dispatch thread, like all other steps
    // of the work. The posted step holds a bare pointer, so the gate must still be running when it
    // is opened.
    loop_->post([this, fail] {
      j_.add("end " + name_);
      done_(fail ? Outcome::Failed : Outcome::Finished,
            fail ? std::make_exception_ptr(std::runtime_error("deferred failed")) : nullptr);
    });
  }

 private:
  Journal& j_;
  std::string name_;
  bool ignore_cancel_;
  DispatchLoop* loop_ = nullptr;
  Done done_;
};

/// Captures the binding's log records for the life of the object.
struct LogCapture {
  std::mutex mutex;
  std::vector<vt::prism::logger::Record> records;
  vt::prism::logger::Sink previous;
  LogCapture() {
    previous = vt::prism::logger::set_sink([this](const vt::prism::logger::Record& r) {
      std::lock_guard lock(mutex);
      records.push_back(r);
    });
  }
  ~LogCapture() { vt::prism::logger::set_sink(previous); }
  std::vector<vt::prism::logger::Record> taken() {
    std::lock_guard lock(mutex);
    return records;
  }
};

const BackendId A = BackendId::NVDA;
const BackendId B = BackendId::JAWS;

}  // namespace

TEST(AvailabilityDispatcherTest, EventsReachTheCallbackInOrderOnTheDispatchThread) {
  Journal j;
  AvailabilityDispatcher d;
  auto cb = [&](BackendId id, const std::string& name, bool available) -> DeferredPtr {
    j.add(vt::current_thread_name() + " " + std::string(id.name()) + " " + name +
          (available ? " up" : " down"));
    return nullptr;
  };
  d.submit(cb, A, "NVDA", true);  // right after construction: the loop already runs
  for (int i = 0; i < 20; ++i) d.submit(cb, B, std::to_string(i), i % 2 == 0);
  // Event 19 is odd, hence "down", and it was submitted last. As the order is kept, its arrival
  // means that all 1 + 20 = 21 entries are there.
  ASSERT_TRUE(j.wait_for("prism-availability-dispatch JAWS 19 down"));
  const auto entries = j.entries();
  ASSERT_EQ(entries.size(), 21u);
  EXPECT_EQ(entries[0], "prism-availability-dispatch NVDA NVDA up");
  // Shifted by one because the first event comes before the numbered ones. The blanks around the
  // number keep 1 from matching 11.
  for (int i = 0; i < 20; ++i)
    EXPECT_NE(entries[i + 1].find(" " + std::to_string(i) + " "), std::string::npos);
  d.close();
}

// One result per backend runs and at most one waits. D1 is running, D2 waits, and D3 takes its
// place, so D2 is closed without having started and D3 follows when D1 ends.
TEST(AvailabilityDispatcherTest, ABurstRunsTheFirstAndTheNewestDeferredResult) {
  Journal j;
  std::map<std::string, Gate*> gates;
  AvailabilityDispatcher d;
  auto cb = [&](BackendId, const std::string& name, bool) -> DeferredPtr {
    auto gate = std::make_unique<Gate>(j, name);
    // Written on the dispatch thread and read by the test only after the matching "start" entry;
    // the journal's lock orders the two. Gates that were closed or are gone must not be used
    // through this map.
    gates[name] = gate.get();
    return gate;
  };
  d.submit(cb, A, "D1", true);
  ASSERT_TRUE(j.wait_for("start D1"));
  d.submit(cb, A, "D2", true);
  d.submit(cb, A, "D3", true);
  ASSERT_TRUE(j.wait_for("close D2")) << "the older waiting result is closed unrun";
  gates["D1"]->open();
  ASSERT_TRUE(j.wait_for("start D3"));
  gates["D3"]->open();
  ASSERT_TRUE(j.wait_for("gone D3"));
  // Idle again: a later event starts a new task at once.
  d.submit(cb, A, "D4", true);
  ASSERT_TRUE(j.wait_for("start D4"));
  gates["D4"]->open();
  ASSERT_TRUE(j.wait_for("gone D4"));
  const auto e = j.entries();
  EXPECT_EQ(std::count(e.begin(), e.end(), "start D2"), 0);
  EXPECT_LT(std::find(e.begin(), e.end(), "end D1"), std::find(e.begin(), e.end(), "start D3"));
  d.close();
}

// Differs from the burst above in its timing: both events are queued before either is handled. E1
// must count as the running result even though it has not taken its first step, or E2 would
// replace it.
TEST(AvailabilityDispatcherTest, TwoQueuedEventsRunOneAfterTheOther) {
  Journal j;
  std::latch blocked(1);
  std::map<std::string, Gate*> gates;
  AvailabilityDispatcher d;
  d.submit(
      [&](BackendId, const std::string&, bool) -> DeferredPtr {
        blocked.wait();  // holds the loop until both events are queued
        return nullptr;
      },
      B, "block", true);
  auto cb = [&](BackendId, const std::string& name, bool) -> DeferredPtr {
    auto gate = std::make_unique<Gate>(j, name);
    gates[name] = gate.get();
    return gate;
  };
  d.submit(cb, A, "E1", true);
  d.submit(cb, A, "E2", true);
  blocked.count_down();
  ASSERT_TRUE(j.wait_for("start E1"));
  gates["E1"]->open();
  ASSERT_TRUE(j.wait_for("start E2")) << "the second waited although the task had not started when it came";
  gates["E2"]->open();
  ASSERT_TRUE(j.wait_for("gone E2"));
  d.close();
}

// A's work is suspended for the whole time that B's runs, which shows that the waiting rule
// applies to each backend on its own and not to the loop.
TEST(AvailabilityDispatcherTest, BackendsProgressIndependently) {
  Journal j;
  Gate* a_gate = nullptr;
  AvailabilityDispatcher d;
  d.submit(
      [&](BackendId, const std::string&, bool) -> DeferredPtr {
        auto gate = std::make_unique<Gate>(j, "A");
        a_gate = gate.get();
        return gate;
      },
      A, "a", true);
  ASSERT_TRUE(j.wait_for("start A"));
  d.submit(
      [&](BackendId, const std::string&, bool) { return vt::prism::make_deferred([&] { j.add("B ran"); }); },
      B, "b", true);
  EXPECT_TRUE(j.wait_for("B ran")) << "B's work runs while A's is suspended";
  a_gate->open();
  ASSERT_TRUE(j.wait_for("gone A"));
  d.close();
}

TEST(AvailabilityDispatcherTest, FailuresAreLoggedAndTheNextWorkStillRuns) {
  LogCapture log;
  Journal j;
  std::map<std::string, Gate*> gates;
  AvailabilityDispatcher d;
  auto cb = [&](BackendId, const std::string& name, bool) -> DeferredPtr {
    if (name == "throw") throw std::runtime_error("callback failed");
    auto gate = std::make_unique<Gate>(j, name);
    gates[name] = gate.get();
    return gate;
  };
  d.submit(cb, A, "F1", true);
  ASSERT_TRUE(j.wait_for("start F1"));
  d.submit(cb, A, "F2", true);
  d.submit(cb, B, "throw", true);
  d.submit(
      [&](BackendId, const std::string&, bool) -> DeferredPtr {
        j.add("next event");
        return nullptr;
      },
      B, "x", true);
  // Waiting here also fixes the order of the log: the throwing callback was logged before F1 is
  // allowed to fail, so records[0] and records[1] can be checked by position.
  ASSERT_TRUE(j.wait_for("next event"));
  gates["F1"]->open(/*fail=*/true);
  ASSERT_TRUE(j.wait_for("start F2"));
  gates["F2"]->open();
  ASSERT_TRUE(j.wait_for("gone F2"));
  d.close();

  const auto records = log.taken();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.logger, "prism.dispatch");
    EXPECT_EQ(r.level, vt::prism::logger::ERROR);
    EXPECT_EQ(r.message, "availability callback raised an exception, which is not allowed");
  }
  EXPECT_NE(records[0].detail.find("callback failed"), std::string::npos);
  EXPECT_NE(records[1].detail.find("deferred failed"), std::string::npos);
}

TEST(AvailabilityDispatcherTest, CloseCancelsRunningWorkDropsWaitingWorkAndEndsTheThread) {
  Journal j;
  AvailabilityDispatcher d;
  auto cb = [&](BackendId, const std::string& name, bool) -> DeferredPtr {
    // The gates are not remembered, as none is opened: R ends through cancel() and W is closed
    // without a start.
    return std::make_unique<Gate>(j, name);
  };
  d.submit(cb, A, "R", true);
  ASSERT_TRUE(j.wait_for("start R"));
  d.submit(cb, A, "W", true);
  d.close();
  const auto e = j.entries();
  EXPECT_NE(std::find(e.begin(), e.end(), "cancel R"), e.end());
  EXPECT_NE(std::find(e.begin(), e.end(), "close W"), e.end());
  EXPECT_EQ(std::find(e.begin(), e.end(), "start W"), e.end());
  const auto names = vt::running_spawned_thread_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "prism-availability-dispatch"), 0);

  // An event submitted after the close is dropped. The flag would reveal a callback that ran
  // anyway, on whatever thread.
  bool called = false;
  d.submit(
      [&](BackendId, const std::string&, bool) -> DeferredPtr {
        called = true;
        return nullptr;
      },
      A, "late", true);
  d.close();  // a second close returns at once
  EXPECT_FALSE(called);
}

TEST(AvailabilityDispatcherTest, CloseGivesUpOnWorkThatIgnoresCancellation) {
  LogCapture log;
  Journal j;
  AvailabilityDispatcher d;
  d.submit([&](BackendId, const std::string&,
               bool) -> DeferredPtr { return std::make_unique<Gate>(j, "stubborn", true); },
           A, "s", true);
  ASSERT_TRUE(j.wait_for("start stubborn"));
  // The work never reports an end, so close() waits 0.2 seconds, logs one warning and returns. The
  // cancellation was requested before that, which the check with a timeout of 0 ms confirms.
  d.close(std::chrono::duration<double>(0.2));
  EXPECT_TRUE(j.wait_for("cancel stubborn", 0ms));
  const auto records = log.taken();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vt::prism::logger::WARNING);
  EXPECT_EQ(records[0].message, "availability dispatcher shutdown timed out; forcing");
}

TEST(AvailabilityDispatcherTest, WorkCancelledBeforeItsFirstStepNeverRuns) {
  Journal j;
  // Holds the loop so that three steps line up: the blocking event, the event that creates "first"
  // and the shutdown. Once released, the gate is created but cancelled before its first step, so
  // it is closed and not started.
  std::latch blocked(1);
  AvailabilityDispatcher d;
  d.submit(
      [&](BackendId, const std::string&, bool) -> DeferredPtr {
        blocked.wait();
        return nullptr;
      },
      B, "block", true);
  d.submit(
      [&](BackendId, const std::string&, bool) -> DeferredPtr { return std::make_unique<Gate>(j, "first"); },
      A, "f", true);
  // Closing needs its own thread, because close() waits for a loop that is still held by the
  // latch.
  std::thread closer([&] { d.close(); });
  // Once the shutdown step is queued behind the two events, let them go.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!d.shutdown_queued() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The result is kept and asserted only after the release and the join. A failed assertion before
  // them would leave the test with the loop blocked and the thread unjoined, which ends the whole
  // program.
  const bool queued = d.shutdown_queued();
  blocked.count_down();
  closer.join();
  ASSERT_TRUE(queued);
  const auto e = j.entries();
  EXPECT_EQ(std::find(e.begin(), e.end(), "start first"), e.end());
  EXPECT_NE(std::find(e.begin(), e.end(), "close first"), e.end());
}
