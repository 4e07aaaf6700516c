// SPDX-License-Identifier: MIT
// The speech facade against a fake library context and a test clock, and the queue that speaks
// through it on a thread of its own.
#include "prism/speech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "base/threads.h"
#include "prism/native/prism.h"

using vt::Speech;
using vt::prism::BackendFeatures;
using vt::prism::BackendId;

namespace {

// Drives the speech facade with scripted fakes, then the speech queue with a server that the test
// can hold. In the first half a World holds both the script and the log: the factory, context and
// backends write each call to it before they act or fail, and tests compare entries such as "speak
// JAWS#1 x !". Time moves only when a test changes World::now. In the second half real threads
// run, so HeldServer guards its record with a mutex and blocks speakers until let_pass().
const std::vector<BackendId> NINE = {
    BackendId::NVDA,          BackendId::BOY_PC_READER, BackendId::PC_TALKER,
    BackendId::ZDSR,          BackendId::JAWS,          BackendId::SENSE_READER,
    BackendId::SYSTEM_ACCESS, BackendId::WINDOW_EYES,   BackendId::ZOOM_TEXT};

/// What the fake library holds for one screen reader.
struct Reader {
  // With these defaults a reader is accepted by the probe, so each test sets only the field it is
  // about.
  long long priority = 100;
  bool running = true;
  bool speaks = true;
  bool stops = true;
  int speak_failures = 0;  // the next this many speak calls fail
  bool create_fails = false;
  bool stop_fails = false;
};

/// Shared by the fake contexts a test's factory makes: the script and the record of calls.
struct World {
  std::map<std::string, Reader> readers;  // by BackendId name
  std::vector<std::string> log;
  int contexts_made = 0;
  // Counted down by the factory, so 1 means that the first attempt throws and the second succeeds.
  int context_failures = 0;  // the next this many factory calls fail
  std::string exists_fails_for;
  bool priority_fails = false;
  bool priority_os_error = false;
  double now = 100.0;

  // Returns a pointer into the map, not a copy: a change a test makes to a reader also reaches
  // backends that already exist. Null means that the reader is not installed.
  Reader* reader(BackendId id) {
    auto it = readers.find(std::string(id.name()));
    return it == readers.end() ? nullptr : &it->second;
  }
  // Counts entries equal to the whole string, so "create NVDA" does not match "create NVDA#1".
  std::size_t count(const std::string& entry) const { return std::count(log.begin(), log.end(), entry); }
};

class FakeBackend final : public Speech::BackendHandle {
 public:
  // The serial tells handles of one reader apart: "NVDA#1" and "NVDA#2" are two creations by the
  // same context.
  FakeBackend(World& w, BackendId id, int serial)
      : w_(w), id_(id), tag_(std::string(id.name()) + "#" + std::to_string(serial)) {}
  // Logging the destructor lets tests check when a handle is released and in what order. The World
  // must therefore outlive every handle.
  ~FakeBackend() override { w_.log.push_back("drop " + tag_); }
  BackendFeatures features() override {
    w_.log.push_back("features " + tag_);
    // Dereferenced without a check: tests must not remove a reader from the map while a backend
    // for it is alive.
    const Reader& r = *w_.reader(id_);
    return BackendFeatures{
        .is_supported_at_runtime = r.running, .supports_speak = r.speaks, .supports_stop = r.stops};
  }
  void speak(const std::string& text, bool interrupt) override {
    // Logged before the possible throw, so failed attempts also show up in spoken().
    w_.log.push_back("speak " + tag_ + " " + text + (interrupt ? " !" : ""));
    Reader& r = *w_.reader(id_);
    if (r.speak_failures > 0) {
      --r.speak_failures;
      throw vt::prism::PrismSpeakError(PRISM_ERROR_SPEAK_FAILURE, "speak failed");
    }
  }
  void stop() override {
    w_.log.push_back("stop " + tag_);
    if (w_.reader(id_)->stop_fails) throw vt::Error("stop failed");
  }

 private:
  World& w_;
  BackendId id_;
  std::string tag_;
};

class FakeContext final : public Speech::ContextHandle {
 public:
  explicit FakeContext(World& w) : w_(w) {}
  ~FakeContext() override { w_.log.push_back("drop context"); }
  bool exists(BackendId id) override {
    w_.log.push_back("exists " + std::string(id.name()));
    if (w_.exists_fails_for == id.name()) throw vt::Error(vt::ErrorKind::InvalidValue, "exists failed");
    return w_.reader(id) != nullptr;
  }
  long long priority_of(BackendId id) override {
    w_.log.push_back("priority " + std::string(id.name()));
    // A std::system_error stands for trouble outside the library. Ranking must let it through,
    // unlike the Prism error below, which only costs the reader its priority.
    if (w_.priority_os_error) throw std::system_error(std::make_error_code(std::errc::io_error));
    if (w_.priority_fails) throw vt::prism::PrismInternalError(PRISM_ERROR_INTERNAL);
    return w_.reader(id)->priority;
  }
  std::unique_ptr<Speech::BackendHandle> create(BackendId id) override {
    w_.log.push_back("create " + std::string(id.name()));
    if (w_.reader(id)->create_fails)
      throw vt::Error(vt::ErrorKind::InvalidValue, "Invalid or unsupported backend");
    // The serial rises only when creation succeeds; a reader whose create throws uses up no
    // number.
    return std::make_unique<FakeBackend>(w_, id, ++serial_);
  }

 private:
  World& w_;
  int serial_ = 0;
};

/// Monotonic seconds read from the world, which the test moves.
class WorldClock : public vt::Clock {
 public:
  // Holds a reference, so a test that moves World::now changes what an existing Speech reads next.
  explicit WorldClock(const World& w) : w_(w) {}
  [[nodiscard]] double monotonic_seconds() const override { return w_.now; }

 private:
  const World& w_;
};

struct SpeechTest : ::testing::Test {
  // A fixture member outlives the locals of the test body, so the fakes can still log while a
  // Speech is being destroyed.
  World w;
  Speech::ContextFactory factory() {
    return [this]() -> std::unique_ptr<Speech::ContextHandle> {
      // Logged before the failure check: "make context" counts attempts, while contexts_made
      // counts successes.
      w.log.push_back("make context");
      if (w.context_failures > 0) {
        --w.context_failures;
        throw vt::Error("Prism could not be initialized");
      }
      ++w.contexts_made;
      return std::make_unique<FakeContext>(w);
    };
  }
  // The constructor already probes once, at time 100.0 unless the test moved the clock. Readers
  // must be set up before this call to be found by that first probe.
  std::unique_ptr<Speech> make(std::vector<BackendId> readers = NINE) {
    return std::make_unique<Speech>(factory(), std::make_shared<WorldClock>(w), std::move(readers));
  }
  std::vector<std::string> spoken() const {
    std::vector<std::string> out;
    for (const auto& e : w.log) {
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      if (e.rfind("speak ", 0) == 0) out.push_back(e);
    }
    return out;
  }
};

}  // namespace

TEST_F(SpeechTest, OnLinuxTheScreenReaderIsOrcaAlone) {
  EXPECT_EQ(Speech::screen_reader_backends(), std::vector<BackendId>{BackendId::ORCA});
}

TEST_F(SpeechTest, EqualPrioritiesAreTriedInTheListOrder) {
  for (BackendId id : NINE) w.readers[std::string(id.name())] = Reader{};
  w.readers["NVDA"].running = false;
  auto speech = make();
  speech->say("hello");
  // NVDA comes first in the list and is created as #1, but it is not running, so the next
  // candidate becomes #2.
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak BOY_PC_READER#2 hello !"});
  EXPECT_EQ(w.count("create NVDA"), 1u);
  EXPECT_EQ(w.count("create PC_TALKER"), 0u) << "the first accepted candidate ends the probe";
}

TEST_F(SpeechTest, HigherPriorityWinsAndEachPriorityIsAskedOnce) {
  // operator[] inserts a default Reader first, so these three exist and differ only in priority.
  w.readers["JAWS"].priority = 50;
  w.readers["ZOOM_TEXT"].priority = 90;
  w.readers["ZDSR"].priority = 10;
  auto speech = make();
  speech->say("x", false);
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak ZOOM_TEXT#1 x"});
  EXPECT_EQ(w.count("priority ZOOM_TEXT"), 1u);
  EXPECT_EQ(w.count("exists NVDA"), 1u) << "absent readers are asked whether they exist, not ranked";
  EXPECT_EQ(w.count("priority NVDA"), 0u);
}

TEST_F(SpeechTest, FailingPriorityReadFallsBackToTheListOrder) {
  w.readers["ZOOM_TEXT"].priority = 90;
  w.readers["JAWS"].priority = 50;
  w.priority_fails = true;
  auto speech = make();
  speech->say("x");
  // ZOOM_TEXT has the higher number, 90 against 50, but no priority can be read. JAWS stands
  // earlier in the list and wins.
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak JAWS#1 x !"});
}

TEST_F(SpeechTest, FailingExistsPassesOverThatReaderOnly) {
  w.readers["NVDA"] = Reader{};
  w.readers["JAWS"] = Reader{};
  w.exists_fails_for = "NVDA";
  auto speech = make();
  speech->say("x");
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak JAWS#1 x !"});
}

TEST_F(SpeechTest, OperatingSystemErrorWhileRankingReachesTheCaller) {
  w.readers["JAWS"] = Reader{};
  w.priority_os_error = true;
  // Ranking happens in the probe made by the constructor, so make() itself throws.
  EXPECT_THROW(make(), std::system_error);
}

TEST_F(SpeechTest, UnusableCandidatesAreSkippedWithinOneProbe) {
  w.readers["NVDA"] = Reader{.create_fails = true};
  w.readers["PC_TALKER"] = Reader{.speaks = false};
  w.readers["ZDSR"] = Reader{.running = false};
  w.readers["JAWS"] = Reader{.stops = false};
  auto speech = make();
  speech->say("x");
  // JAWS is #3: NVDA failed in create and took no number, PC_TALKER was #1 and ZDSR #2.
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak JAWS#3 x !"});
  speech->stop();
  EXPECT_EQ(w.count("stop JAWS#3"), 0u) << "a reader without stop is accepted, and never told to stop";
}

TEST_F(SpeechTest, NothingToSayCostsNothing) {
  auto speech = make();  // no reader: the first probe finds nothing
  const auto calls = w.log.size();
  w.now += 10;  // a probe would be due
  speech->say("");
  speech->say(nullptr);
  // The explicit length keeps both NULs in the view. Once they are removed the text is empty, and
  // it is treated like the two calls above.
  speech->say(std::string_view("\0\0", 2));
  EXPECT_EQ(w.log.size(), calls);
}

TEST_F(SpeechTest, NulsAreRemovedAndNothingElseChanges) {
  w.readers["NVDA"] = Reader{};
  auto speech = make();
  // Five bytes, a NUL b NUL c; without the length the literal would end after the "a".
  speech->say(std::string_view("a\0b\0c", 5));
  // Blank text is still text: the three spaces are passed on, which gives five in a row in the log
  // entry together with its separators.
  speech->say("   ");
  speech->say(42);
  speech->say(2.5);
  EXPECT_EQ(spoken(), (std::vector<std::string>{"speak NVDA#1 abc !", "speak NVDA#1     !",
                                                "speak NVDA#1 42 !", "speak NVDA#1 2.5 !"}));
}

TEST_F(SpeechTest, ReprobesAtMostEveryTwoSeconds) {
  auto speech = make();
  ASSERT_EQ(w.count("exists NVDA"), 1u);
  w.readers["NVDA"] = Reader{};  // started after the first probe
  // Now 101.999, just short of the 102.0 at which the next probe is due.
  w.now += 1.999;
  speech->say("early");
  EXPECT_EQ(w.count("exists NVDA"), 1u);
  EXPECT_TRUE(spoken().empty());
  w.now = 102.0;  // exactly the start of the last probe plus two seconds
  speech->say("due");
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak NVDA#1 due !"});
  w.now += 100;
  speech->say("again");
  EXPECT_EQ(w.count("exists NVDA"), 2u) << "a selected reader is used with no clock read or probe";
}

TEST_F(SpeechTest, FailedContextIsMadeAgainAtTheNextDueProbe) {
  w.readers["NVDA"] = Reader{};
  w.context_failures = 1;
  auto speech = make();
  EXPECT_EQ(w.contexts_made, 0);
  // The clock still reads 100.0, so no probe is due and the message is lost rather than kept for
  // later.
  speech->say("dropped");
  w.now += 2.0;
  speech->say("spoken");
  EXPECT_EQ(w.contexts_made, 1);
  EXPECT_EQ(spoken(), std::vector<std::string>{"speak NVDA#1 spoken !"});
}

TEST_F(SpeechTest, SpeakFailureForcesOneReprobeAndOneRetry) {
  w.readers["NVDA"] = Reader{};
  w.readers["JAWS"] = Reader{.priority = 200};
  // JAWS is selected here as #1, with 200 against NVDA's 100.
  auto speech = make();
  w.readers["JAWS"].speak_failures = 1;
  w.readers["NVDA"].priority = 300;  // now preferred, but only looked at after a failure
  w.now += 0.5;
  // JAWS#1 fails, the forced probe at 100.5 ranks NVDA first with 300, and the same message is
  // said again through NVDA#2.
  speech->say("one");
  EXPECT_EQ(spoken(), (std::vector<std::string>{"speak JAWS#1 one !", "speak NVDA#2 one !"}));
  EXPECT_EQ(w.count("drop JAWS#1"), 1u);

  // The forced probe moved the next unforced one to two seconds after it.
  w.readers["NVDA"].speak_failures = 2;
  w.readers["JAWS"].speak_failures = 0;
  w.readers["NVDA"].priority = 0;
  w.now += 1.0;
  // At 101.5 an ordinary probe would have to wait until 102.5. NVDA#2 fails, and the forced probe
  // now finds JAWS ahead, 200 against 0.
  speech->say("two");
  EXPECT_EQ(spoken().back(), "speak JAWS#3 two !") << "the forced reprobe ignores the interval";
}

TEST_F(SpeechTest, TwoFailuresDropTheMessageAndHoldTheNextProbe) {
  w.readers["NVDA"] = Reader{};
  auto speech = make();
  // One failure for the first try and one for the retry on the new handle, so the message has no
  // attempt left.
  w.readers["NVDA"].speak_failures = 2;
  w.now += 0.1;
  speech->say("lost");
  EXPECT_EQ(spoken(), (std::vector<std::string>{"speak NVDA#1 lost !", "speak NVDA#2 lost !"}))
      << "the same reader may come back as a new handle";
  EXPECT_EQ(w.count("drop NVDA#2"), 1u) << "nothing stays selected";
  const auto creates = w.count("create NVDA");
  // Now 102.0. That is two seconds after the first probe, but the forced one ran at 100.1, so the
  // next is due at 102.1.
  w.now += 1.9;
  speech->say("too soon");
  EXPECT_EQ(w.count("create NVDA"), creates);
  w.now += 0.1;
  speech->say("now");
  EXPECT_EQ(spoken().back(), "speak NVDA#3 now !");
}

TEST_F(SpeechTest, StopOnlyWhenSupportedAndAFailingStopKeepsTheReader) {
  auto none = make();
  none->stop();
  EXPECT_EQ(w.count("make context"), 1u) << "stop never probes";

  w.readers["NVDA"] = Reader{.stop_fails = true};
  // This Speech makes a context of its own, whose serials start again, hence NVDA#1 below.
  auto speech = make();
  speech->stop();
  EXPECT_EQ(w.count("stop NVDA#1"), 1u);
  speech->say("still here");
  EXPECT_EQ(spoken().back(), "speak NVDA#1 still here !");
}

TEST_F(SpeechTest, CloseStopsDropsTheReaderThenTheContextOnce) {
  w.readers["NVDA"] = Reader{};
  auto speech = make();
  speech->close();
  // The reader must go before the context that created it, and it is told to stop while its handle
  // still exists.
  const std::vector<std::string> tail(w.log.end() - 3, w.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"stop NVDA#1", "drop NVDA#1", "drop context"}));
  const auto calls = w.log.size();
  speech->close();
  w.now += 100;
  speech->say("after close");
  speech->stop();
  EXPECT_EQ(w.log.size(), calls) << "closed: no clock, no probe, nothing said";
}

TEST_F(SpeechTest, CallsFromManyThreadsNeverOverlap) {
  w.readers["NVDA"] = Reader{};
  auto speech = make();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) speech->say("m", false);
    });
  }
  for (auto& t : threads) t.join();
  // Four threads with 200 messages each.
  EXPECT_EQ(spoken().size(), 800u) << "the fake's log is unguarded: only serialised calls keep it whole";
}

namespace {

/// A speech server that the test holds: every message waits until the test lets them pass.
struct HeldServer {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> said;
  std::set<std::thread::id> threads;

  void speak(const std::string& text, bool interrupt) {
    // The text is recorded before the wait, so a test can see that a message has begun while it is
    // still held. Waiting releases the mutex, which keeps copy() and let_pass() usable meanwhile.
    std::unique_lock lock(mutex);
    said.push_back(text + (interrupt ? " !" : ""));
    threads.insert(std::this_thread::get_id());
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void let_pass() {
    std::lock_guard lock(mutex);
    // Stays true from here on: later messages are recorded and pass straight through.
    open = true;
    changed.notify_all();
  }
  bool wait_for_said(std::size_t count) {
    std::unique_lock lock(mutex);
    // The time limit turns a message that never arrives into a failed assertion instead of a
    // hanging test.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return said.size() >= count; });
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return said;
  }
};

class HeldBackend final : public Speech::BackendHandle {
 public:
  explicit HeldBackend(HeldServer& server) : server_(server) {}
  BackendFeatures features() override {
    return BackendFeatures{.is_supported_at_runtime = true, .supports_speak = true, .supports_stop = true};
  }
  void speak(const std::string& text, bool interrupt) override { server_.speak(text, interrupt); }
  void stop() override {}

 private:
  HeldServer& server_;
};

class HeldContext final : public Speech::ContextHandle {
 public:
  explicit HeldContext(HeldServer& server) : server_(server) {}
  bool exists(BackendId) override { return true; }
  long long priority_of(BackendId) override { return 100; }
  std::unique_ptr<Speech::BackendHandle> create(BackendId) override {
    return std::make_unique<HeldBackend>(server_);
  }

 private:
  HeldServer& server_;
};

// The context and its backends keep a reference to the server, so it must be declared before the
// queue in each test and outlive the queue's thread.
std::shared_ptr<Speech> held_speech(HeldServer& server) {
  return std::make_shared<Speech>([&server] { return std::make_unique<HeldContext>(server); },
                                  std::shared_ptr<const vt::Clock>{},
                                  std::vector<BackendId>{BackendId::ORCA});
}

}  // namespace

TEST(SpeechQueueTest, SpeaksInOrderOnItsOwnThreadWhileTheCallerGoesOn) {
  HeldServer server;
  vt::SpeechQueue queue(held_speech(server));
  // The server holds the first message: the caller is not held with it.
  queue.say("Searching for otters");
  queue.say("Loading", false);
  ASSERT_TRUE(server.wait_for_said(1));
  // "Loading" is queued but not begun, since the first message still occupies the queue's thread.
  EXPECT_EQ(server.copy(), std::vector<std::string>{"Searching for otters !"});
  server.let_pass();
  ASSERT_TRUE(server.wait_for_said(2));
  EXPECT_EQ(server.copy(), (std::vector<std::string>{"Searching for otters !", "Loading"}));
  // The set is read directly, so the lock is needed. Being declared after the queue, it is
  // released before the queue is destroyed.
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.threads.count(std::this_thread::get_id()), 0U);
}

TEST(SpeechQueueTest, MakesItsSpeechOnItsOwnThreadWhileTheCallerGoesOn) {
  HeldServer server;
  server.let_pass();
  std::promise<void> caller_went_on;
  std::shared_future<void> went_on = caller_went_on.get_future().share();
  std::thread::id made_on;
  bool waited_for_the_caller = false;
  // Both captured variables are written before the first message can be said. The test reads them
  // only after wait_for_said has seen that message, with the server's mutex ordering the two
  // threads.
  vt::SpeechQueue queue([&]() -> std::shared_ptr<Speech> {
    made_on = std::this_thread::get_id();
    // Made on the caller's thread, this would wait for itself: the bound ends it as a failure.
    waited_for_the_caller = went_on.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    return held_speech(server);
  });
  queue.say("Ready.");  // asked for while the speech is still being made
  // Reached only if neither the constructor nor say() waited for the speech to be made; this lets
  // the factory finish.
  caller_went_on.set_value();
  ASSERT_TRUE(server.wait_for_said(1));
  queue.close();
  EXPECT_TRUE(waited_for_the_caller);
  EXPECT_NE(made_on, std::this_thread::get_id());
  EXPECT_EQ(server.copy(), std::vector<std::string>{"Ready. !"}) << "said once";
}

TEST(SpeechQueueTest, ASpeechThatCannotBeMadeIsReportedOnceAndItsMessagesAreDropped) {
  std::mutex reported_mutex;
  std::vector<std::string> reported;
  // Runs on the thread that failed, hence the mutex around the list.
  vt::set_uncaught_exception_handler([&](const std::string& thread, std::exception_ptr) {
    std::lock_guard lock(reported_mutex);
    reported.push_back(thread);
  });
  {
    vt::SpeechQueue queue([]() -> std::shared_ptr<Speech> { throw std::runtime_error("no speech library"); });
    queue.say("unheard");
    queue.say("unheard too");
    queue.close();  // returns at once: the queue's thread went on, dropping what came
    queue.say("later");
  }
  // The handler refers to locals of this test, so it must be removed before they go out of scope.
  vt::set_uncaught_exception_handler(nullptr);
  std::lock_guard lock(reported_mutex);
  EXPECT_EQ(reported, std::vector<std::string>{"SpeechQueue"});
}

TEST(SpeechQueueTest, CloseSpeaksWhatIsQueuedAndLaterMessagesAreDropped) {
  HeldServer server;
  server.let_pass();
  vt::SpeechQueue queue(held_speech(server));
  for (const char* text : {"one", "two", "three"}) queue.say(text);
  // Returns after the queue has been spoken, so the record can be compared without waiting for it.
  queue.close();
  queue.say("too late");
  queue.close();
  EXPECT_EQ(server.copy(), (std::vector<std::string>{"one !", "two !", "three !"}));
}

TEST(SpeechQueueTest, CloseWaitsABoundedTimeForAServerThatHangs) {
  HeldServer server;
  auto queue = std::make_unique<vt::SpeechQueue>(held_speech(server));
  queue->say("stuck");
  queue->say("never said");
  ASSERT_TRUE(server.wait_for_said(1));
  queue->close(std::chrono::milliseconds(200));  // returns although "stuck" is still being said
  server.let_pass();
  // The queue's thread may still be inside the server, which lives on this stack. It must end
  // before the test returns, and before the check that nothing more was said.
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(10)));
  EXPECT_EQ(server.copy(), std::vector<std::string>{"stuck !"}) << "the rest of the queue was dropped";
}
