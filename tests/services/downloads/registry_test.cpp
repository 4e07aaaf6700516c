// SPDX-License-Identifier: MIT
// The engine's bookkeeping: the bounded history, removal and clearing, the signature that
// makes two requests the same download, and the display order of the Downloads page.
#include "services/downloads/registry.h"

#include <gtest/gtest.h>

namespace {

using vt::DownloadStatus;
using vt::services::DownloadItem;
using vt::services::DownloadItemPtr;
using vt::services::DownloadRegistry;

// Drives a registry that keeps at most three finished entries, using items put straight into the
// state a test needs, so no worker or real download takes part. The registry is built on the
// fixture's own mutex: calls ending in `_locked` are made with it held, while the snapshot,
// removal and clearing calls are made without it. Items are shared pointers, so a test can still
// compare or read one after the registry has dropped it.
struct RegistryFixture : ::testing::Test {
  std::mutex lock;
  // Declared after `lock`, so the mutex is constructed before the registry built on it and
  // destroyed after it.
  DownloadRegistry registry{lock, 3};

  DownloadItemPtr add(const std::string& url, DownloadStatus status = DownloadStatus::QUEUED,
                      const std::string& title = "Title") {
    auto item = std::make_shared<DownloadItem>(url, title);
    item->set_status(status);
    // Held until the return, so registering and filing the item happen as one step. A test must
    // not hold `lock` when it calls this: std::mutex is not recursive.
    std::lock_guard guard(lock);
    registry.register_locked(item);
    // A QUEUED item is only registered; the other statuses used here also put it in the active
    // list or the history.
    if (status == DownloadStatus::DOWNLOADING) registry.add_active_locked(item);
    if (status == DownloadStatus::COMPLETED || status == DownloadStatus::FAILED ||
        status == DownloadStatus::CANCELLED) {
      registry.append_completed_locked(item);
    }
    return item;
  }
  DownloadItemPtr find(const DownloadItemPtr& item) {
    std::lock_guard guard(lock);
    return registry.find_locked(item->id());
  }
};

TEST_F(RegistryFixture, TheHistoryKeepsTheNewestUpToItsLimit) {
  const auto first = add("https://a/1", DownloadStatus::COMPLETED);
  const auto second = add("https://a/2", DownloadStatus::FAILED);
  const auto third = add("https://a/3", DownloadStatus::CANCELLED);
  const auto fourth = add("https://a/4", DownloadStatus::COMPLETED);
  // Newest first: with a limit of 3, the fourth finished item pushes out `first`.
  EXPECT_EQ(registry.completed_snapshot(), (std::vector<DownloadItemPtr>{fourth, third, second}));
  EXPECT_EQ(find(first), nullptr) << "the oldest left the map with the history";
  EXPECT_FALSE(registry.remove(first->id()));

  std::mutex other_lock;
  // With a limit of 0 an item leaves the map as soon as it is filed as finished.
  DownloadRegistry none(other_lock, 0);
  auto item = std::make_shared<DownloadItem>("https://a/x");
  std::lock_guard guard(other_lock);
  none.register_locked(item);
  none.append_completed_locked(item);
  EXPECT_EQ(none.find_locked(item->id()), nullptr);
}

TEST_F(RegistryFixture, RemovalTakesWaitingAndFinishedItemsOnly) {
  const auto queued = add("https://a/q");
  const auto running = add("https://a/r", DownloadStatus::DOWNLOADING);
  const auto done = add("https://a/d", DownloadStatus::COMPLETED);
  const auto ending = add("https://a/e", DownloadStatus::DOWNLOADING);
  // Set on the item alone, so it is still in the active list; that, not its status, is why
  // removing it fails below.
  ending->set_status(DownloadStatus::CANCELLED);  // cancelled, its run not over yet

  EXPECT_FALSE(registry.remove("no such id"));
  EXPECT_FALSE(registry.remove(running->id()));
  EXPECT_FALSE(registry.remove(ending->id()));
  EXPECT_TRUE(registry.remove(done->id()));
  EXPECT_TRUE(registry.completed_snapshot().empty());
  EXPECT_TRUE(registry.remove(queued->id()));
  EXPECT_EQ(queued->status(), DownloadStatus::CANCELLED) << "the worker that takes it must not run it";
  EXPECT_TRUE(registry.queue_items().empty());
  EXPECT_EQ(registry.all_for_display(), (std::vector<DownloadItemPtr>{running, ending}));
}

TEST_F(RegistryFixture, ClearingDropsOnlyFinishedItems) {
  const auto queued = add("https://a/q");
  const auto failed = add("https://a/f", DownloadStatus::FAILED);
  const auto odd = add("https://a/o", DownloadStatus::COMPLETED);
  odd->set_status(DownloadStatus::DOWNLOADING);  // a history entry in an unfinished state stays
  registry.clear_terminal();
  EXPECT_EQ(registry.completed_snapshot(), (std::vector<DownloadItemPtr>{odd}));
  EXPECT_EQ(find(failed), nullptr);
  EXPECT_EQ(find(queued), queued);
}

TEST_F(RegistryFixture, SignaturesAndPendingDuplicates) {
  // Empty fields fall back to "video" and "best", and a missing number becomes an empty string.
  EXPECT_EQ(DownloadRegistry::signature("", "", "", std::nullopt, ""),
            (vt::services::DownloadSignature{"", "video", "best", "", ""}));
  // Outer blanks go, the no-break space included; "Playlist" and the quality "mp3" give way to the
  // defaults, and 0 counts as no number.
  EXPECT_EQ(DownloadRegistry::signature(" https://a/x \u00a0", "Playlist", "mp3", 0, " mp3 "),
            (vt::services::DownloadSignature{"https://a/x", "video", "best", "", "mp3"}));
  EXPECT_NE(DownloadRegistry::signature("https://a/X", "video", "best", 720, "mp3"),
            DownloadRegistry::signature("https://a/x", "video", "best", 720, "mp3"));

  const auto first = add("https://a/x", DownloadStatus::QUEUED, "First");
  const auto second = add("https://a/x", DownloadStatus::DOWNLOADING, "Second");
  const auto done = add("https://a/y", DownloadStatus::COMPLETED);
  // Taken only after the last `add`, which locks the same mutex itself.
  std::lock_guard guard(lock);
  // `first` is returned although `second` is already downloading: order of arrival decides, not
  // status.
  EXPECT_EQ(registry.find_pending_duplicate_locked(
                DownloadRegistry::signature(" https://a/x", "video", "best", std::nullopt, "mp3")),
            first)
      << "the title is not part of it, and the earlier of two wins";
  // A finished item is not pending, so even its own signature finds nothing.
  EXPECT_EQ(registry.find_pending_duplicate_locked(DownloadRegistry::signature(*done)), nullptr);
}

TEST_F(RegistryFixture, PendingAndTheDisplayOrder) {
  EXPECT_FALSE(registry.has_pending());
  EXPECT_TRUE(registry.all_for_display().empty());
  const auto done = add("https://a/d", DownloadStatus::COMPLETED);
  EXPECT_FALSE(registry.has_pending());
  const auto waiting_1 = add("https://a/1");
  EXPECT_TRUE(registry.has_pending()) << "a waiting item is pending with nothing downloading";
  const auto running = add("https://a/r", DownloadStatus::DOWNLOADING);
  const auto waiting_2 = add("https://a/2");
  const auto newer = add("https://a/n", DownloadStatus::FAILED);
  // Active items lead, then waiting ones in order of arrival, then finished ones newest first:
  // `running` precedes the earlier `waiting_1`, and `newer` precedes `done`.
  EXPECT_EQ(registry.all_for_display(),
            (std::vector<DownloadItemPtr>{running, waiting_1, waiting_2, newer, done}));
  EXPECT_EQ(registry.queue_items(), (std::vector<DownloadItemPtr>{waiting_1, waiting_2}));
  EXPECT_EQ(registry.active_snapshot(), (std::vector<DownloadItemPtr>{running}));
}

}  // namespace
