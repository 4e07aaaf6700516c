// SPDX-License-Identifier: MIT
#include "persistence/async_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_env.h"
#include "utils/error_logger.h"

using namespace vt::persistence;
using namespace std::chrono_literals;

namespace {

/// Parks the writer inside a task until opened.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  // The returned task captures this Gate by pointer, so the Gate has to stay alive until the task
  // has finished running.
  AsyncWriteCoordinator::Task task() {
    return [this] {
      std::unique_lock lock(m);
      entered = true;
      cv.notify_all();
      // Waiting gives up the mutex, which lets wait_entered() and release() take it meanwhile. If
      // release() came first, open is already true and the task returns at once; the 10 s bound
      // keeps a forgotten release from hanging the run.
      cv.wait_for(lock, 10s, [this] { return open; });
    };
  }
  // After this returns the worker has taken the gate's task off the queue and sits inside it, so
  // whatever is submitted next stays queued until release().
  void wait_entered() {
    std::unique_lock lock(m);
    cv.wait_for(lock, 10s, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};

struct Log {
  std::mutex m;
  std::vector<std::string> entries;
  // Called on the writer's thread. The tests read entries without the lock, which is why they do
  // so only after shutdown() has returned true.
  void add(std::string s) {
    std::lock_guard lock(m);
    entries.push_back(std::move(s));
  }
};

/// Sends the error log to a private folder for one test and reads it back.
struct LogCapture {
  vt::test::TempAppData app;
  // The member app is built before this body and destroyed after the destructor's body, so both
  // resets run while the private folder exists.
  LogCapture() { vt::ErrorLogger::reset_for_testing(); }
  ~LogCapture() { vt::ErrorLogger::reset_for_testing(); }
  std::string text() const {
    const auto path = vt::ErrorLogger::active_log_path();
    return path ? vt::test::read_file(*path) : std::string();
  }
};

}  // namespace

TEST(AsyncWriteCoordinator, RunsTasksInOrderAndSurvivesAFailingOne) {
  AsyncWriteCoordinator writer(8, "WriterTest");
  Log log;
  LogCapture errors;
  ASSERT_TRUE(writer.submit([&] { log.add("a"); }));
  // The exception must stay inside the worker: its text ends up in the log together with the
  // writer's name, and "b" still runs.
  ASSERT_TRUE(writer.submit([] { throw std::runtime_error("disk on fire"); }));
  ASSERT_TRUE(writer.submit([&] { log.add("b"); }));
  EXPECT_TRUE(writer.shutdown());
  const std::string err = errors.text();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(err.find("Database background write failed: disk on fire"), std::string::npos) << err;
  EXPECT_NE(err.find("WriterTest"), std::string::npos) << err;
}

TEST(AsyncWriteCoordinator, RefusesAfterShutdownAndASecondShutdownReturnsAtOnce) {
  AsyncWriteCoordinator writer;
  EXPECT_TRUE(writer.shutdown());
  std::atomic<bool> ran{false};
  EXPECT_FALSE(writer.submit([&] { ran = true; }));
  EXPECT_TRUE(writer.shutdown());
  EXPECT_FALSE(ran);
}

TEST(AsyncWriteCoordinator, ShutdownDrainsEverythingEvenPastItsTimeOut) {
  auto writer = std::make_unique<AsyncWriteCoordinator>();
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(writer->submit(gate.task()));
  // The default queue has to hold these 50 tasks behind the parked one; a full queue would block
  // submit() here, before the gate is released.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(writer->submit([&] { ++done; }));
  gate.wait_entered();
  LogCapture errors;
  EXPECT_FALSE(writer->shutdown(0.05));
  // The time-out is printed with one decimal, so 0.05 is rounded to 0.1.
  EXPECT_NE(errors.text().find("Database writes are still draining after 0.1 seconds"), std::string::npos);
  gate.release();
  // A timed-out shutdown drops nothing: join() waits for the rest, and all 50 increments arrive.
  // The gate is released first, or join() would sit out its 10 s.
  writer->join();
  EXPECT_EQ(done, 50);
}

TEST(AsyncWriteCoordinator, WarningShowsAWholeTimeOutWithOneDecimal) {
  AsyncWriteCoordinator writer;
  Gate gate;
  ASSERT_TRUE(writer.submit(gate.task()));
  gate.wait_entered();
  LogCapture errors;
  EXPECT_FALSE(writer.shutdown(0));
  EXPECT_NE(errors.text().find("Database writes are still draining after 0.0 seconds"), std::string::npos);
  gate.release();
}

TEST(AsyncWriteCoordinator, AFullQueueBlocksTheSubmitterUntilTheWorkerTakesOne) {
  AsyncWriteCoordinator writer(2);
  Gate gate;
  ASSERT_TRUE(writer.submit(gate.task()));
  gate.wait_entered();
  // The parked task no longer counts against the capacity of 2, so these two fill the queue and a
  // third has to wait.
  ASSERT_TRUE(writer.submit([] {}));
  ASSERT_TRUE(writer.submit([] {}));
  std::atomic<bool> third_accepted{false};
  std::thread submitter([&] { third_accepted = writer.submit([] {}); });
  // A submitter that starts late also leaves the flag false, so a slow machine cannot fail the
  // next check.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(third_accepted);
  gate.release();
  submitter.join();
  EXPECT_TRUE(third_accepted);
  EXPECT_TRUE(writer.shutdown());
}

// Members are initialised in the order declared, so writer has to stand before buffer, which is
// built from it.
struct CoalescedWriteBufferTest : ::testing::Test {
  AsyncWriteCoordinator writer;
  CoalescedWriteBuffer buffer{writer};
  Gate gate;
  Log log;
  CoalescedWriteBuffer::Writer record = [this](const std::string& key, std::int64_t value) {
    log.add(key + "=" + std::to_string(value));
  };
  // With the worker parked, the values a test submits meet in the buffer before any flush can run.
  void SetUp() override {
    ASSERT_TRUE(writer.submit(gate.task()));
    gate.wait_entered();
  }
  std::vector<std::string> drain() {
    gate.release();
    EXPECT_TRUE(writer.shutdown());
    return log.entries;
  }
};

TEST_F(CoalescedWriteBufferTest, ManySubmitsWhileWaitingGiveOneWriteOfTheNewest) {
  EXPECT_TRUE(buffer.submit("v", 10, record));
  EXPECT_TRUE(buffer.submit("v", 20, record));
  EXPECT_TRUE(buffer.submit("v", 30, record));
  EXPECT_EQ(drain(), (std::vector<std::string>{"v=30"}));
}

TEST_F(CoalescedWriteBufferTest, KeysFlushInTheOrderTheyWereFirstScheduled) {
  // The first submit fixes a key's place and the last one its value: b keeps its slot ahead of a
  // but is written as 3.
  EXPECT_TRUE(buffer.submit("b", 1, record));
  EXPECT_TRUE(buffer.submit("a", 2, record));
  EXPECT_TRUE(buffer.submit("b", 3, record));
  EXPECT_EQ(drain(), (std::vector<std::string>{"b=3", "a=2"}));
}

TEST_F(CoalescedWriteBufferTest, AnAbsentValueClearsTheKeyWithoutAWrite) {
  EXPECT_TRUE(buffer.submit("v", 10, record));
  EXPECT_TRUE(buffer.submit("v", std::nullopt, record));
  EXPECT_EQ(drain(), std::vector<std::string>{});
}

TEST_F(CoalescedWriteBufferTest, ASubmitAfterTheFlushTookItsValuePlansASecondFlush) {
  Gate inner;
  // This writer callback parks the worker in the middle of the flush, when value 1 has already
  // been taken from the buffer. The 2 submitted then needs a flush of its own, or it would be
  // lost.
  EXPECT_TRUE(buffer.submit("v", 1, [&](const std::string& k, std::int64_t v) {
    record(k, v);
    inner.task()();
  }));
  gate.release();
  inner.wait_entered();
  EXPECT_TRUE(buffer.submit("v", 2, record));
  inner.release();
  EXPECT_TRUE(writer.shutdown());
  EXPECT_EQ(log.entries, (std::vector<std::string>{"v=1", "v=2"}));
}

TEST_F(CoalescedWriteBufferTest, RetiringAKeyLeavesItsQueuedFlushEmptyAndLaterValuesQueueBehind) {
  EXPECT_TRUE(buffer.submit("v", 10, record));
  ASSERT_TRUE(writer.submit([&] { log.add("add"); }));
  // Retiring drops the 10 and unties the key from its queued flush. The 70 therefore gets a new
  // flush behind "add"; had it reused the old one, "v=70" would come first.
  buffer.retire("v");
  EXPECT_TRUE(buffer.submit("v", 70, record));
  EXPECT_EQ(drain(), (std::vector<std::string>{"add", "v=70"}));
}

TEST(CoalescedWriteBuffer, RefusedAfterShutdownAndTheKeyStaysIdle) {
  AsyncWriteCoordinator writer;
  CoalescedWriteBuffer buffer(writer);
  EXPECT_TRUE(writer.shutdown());
  int writes = 0;
  auto count = [&](const std::string&, std::int64_t) { ++writes; };
  EXPECT_FALSE(buffer.submit("v", 1, count));
  // The second refusal matters: had the first left the key marked as scheduled, this submit would
  // merely replace the value and report success with no flush to come.
  EXPECT_FALSE(buffer.submit("v", 2, count));
  EXPECT_EQ(writes, 0);
}
