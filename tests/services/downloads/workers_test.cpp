// SPDX-License-Identifier: MIT
// The worker threads: their names and number, the stop within one deadline for all of them,
// items taken after the stop dropped, and a failing handler that reaches the error callback
// with its item while the worker goes on.
#include "services/downloads/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/gate.h"

namespace {

using namespace std::chrono_literals;
using vt::services::DownloadItem;
using vt::services::DownloadItemPtr;
using vt::services::DownloadQueue;
using vt::services::DownloadWorkerPool;

DownloadItemPtr item(const std::string& name) {
  return std::make_shared<DownloadItem>("https://a/" + name, name);
}

TEST(DownloadWorkers, TwoNamedWorkersByDefaultAndAtLeastOne) {
  auto queue = std::make_shared<DownloadQueue>();
  DownloadWorkerPool pool(queue, [](const DownloadItemPtr&) {});
  pool.start();
  pool.start();
  EXPECT_EQ(pool.worker_names(), (std::vector<std::string>{"DownloadWorker-1", "DownloadWorker-2"}));
  pool.shutdown();
  EXPECT_TRUE(pool.all_ended());
  EXPECT_TRUE(queue->wait_until_handled(1s)) << "every end marker was marked handled";

  DownloadWorkerPool single(
      std::make_shared<DownloadQueue>(), [](const DownloadItemPtr&) {}, 0);
  EXPECT_EQ(single.max_workers(), 1);
  single.shutdown();  // before start: nothing queued, nothing waited for
  single.shutdown();
  EXPECT_TRUE(single.worker_names().empty());
}

TEST(DownloadWorkers, OneDeadlineForAllWorkersAndLaterItemsDropped) {
  auto queue = std::make_shared<DownloadQueue>();
  vt::test::Gate gate;
  std::atomic<int> handled{0};
  DownloadWorkerPool pool(queue, [&](const DownloadItemPtr&) {
    ++handled;
    gate.pass();
  });
  pool.start();
  for (const char* name : {"a", "b", "c", "d"}) queue->put(item(name));
  gate.wait_for_waiting(2);

  // Both workers are held: the stop waits once for both, not once per worker.
  const auto started = std::chrono::steady_clock::now();
  pool.shutdown(300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_FALSE(pool.all_ended());

  gate.release();
  EXPECT_TRUE(queue->wait_until_handled(10s));
  EXPECT_EQ(handled.load(), 2) << "the items taken after the stop were dropped unhandled";
  pool.shutdown(5s);  // a second stop queues no more markers and waits again
  EXPECT_TRUE(pool.all_ended());
}

TEST(DownloadWorkers, AFailingHandlerReachesTheErrorCallbackAndTheWorkerGoesOn) {
  auto queue = std::make_shared<DownloadQueue>();
  std::mutex mutex;
  std::vector<std::string> failed;
  std::vector<std::string> handled;
  DownloadWorkerPool pool(
      queue,
      [&](const DownloadItemPtr& entry) {
        if (entry->title() == "bad") throw std::runtime_error("broken");
        std::lock_guard lock(mutex);
        handled.push_back(entry->title());
      },
      1,
      [&](const DownloadItemPtr& entry, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          std::lock_guard lock(mutex);
          failed.push_back(entry->title() + ": " + e.what());
        }
      });
  pool.start();
  queue->put(item("bad"));
  queue->put(item("good"));
  ASSERT_TRUE(queue->wait_until_handled(10s));
  pool.shutdown();
  EXPECT_EQ(failed, (std::vector<std::string>{"bad: broken"}));
  EXPECT_EQ(handled, (std::vector<std::string>{"good"}));
  EXPECT_TRUE(pool.all_ended());
}

}  // namespace
