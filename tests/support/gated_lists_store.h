// SPDX-License-Identifier: MIT
// The real database's store for the History and Favorites pages' reads, whose reads note their
// thread and can be held, once they have read, until the test lets them return: a held read
// brings what the database held then. The three reads share one count.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "persistence/data_manager.h"
#include "ui/panels/database_lists_store.h"

namespace vt::test {

class GatedListsStore final : public ui::LocalListsStore {
 public:
  GatedListsStore(std::shared_ptr<persistence::DataManager> data, std::thread::id gui_thread)
      : inner_(std::move(data)), gui_thread_(gui_thread) {}

  /// Reads are numbered from 0 in the order they start; those in `reads` wait at the gate.
  void hold(std::set<int> reads) {
    std::lock_guard lock(mutex_);
    held_ = std::move(reads);
  }
  void release(int read) {
    std::lock_guard lock(mutex_);
    held_.erase(read);
    changed_.notify_all();
  }
  /// Read number `read` throws once it passes the gate.
  void fail(int read) {
    std::lock_guard lock(mutex_);
    failing_.insert(read);
  }
  /// Waits (bounded) until `count` reads have read the database.
  bool wait_for_reads(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return static_cast<int>(threads_.size()) >= count; });
  }
  /// The thread of every read, in the order they started.
  [[nodiscard]] std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

  std::vector<Record> search_history() override { return gated(inner_.search_history()); }
  std::vector<Record> playback_history() override { return gated(inner_.playback_history()); }
  std::vector<Record> favorites() override { return gated(inner_.favorites()); }
  bool remove_search_entry(const std::string& query, const std::string& type) override {
    return inner_.remove_search_entry(query, type);
  }
  bool remove_playback_entry(const std::string& id) override { return inner_.remove_playback_entry(id); }
  bool remove_favorite(const std::string& id) override { return inner_.remove_favorite(id); }
  void clear_search_history() override { inner_.clear_search_history(); }
  void clear_playback_history() override { inner_.clear_playback_history(); }

 private:
  std::vector<Record> gated(std::vector<Record> rows) {
    std::unique_lock lock(mutex_);
    const int read = static_cast<int>(threads_.size());
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
    // A read on the GUI thread is never held: it would hold the test itself.
    if (std::this_thread::get_id() != gui_thread_) {
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_.count(read) == 0; });
    }
    if (failing_.count(read) != 0) throw Error(ErrorKind::Database, "database disk image is malformed");
    return rows;
  }

  ui::DatabaseListsStore inner_;
  std::thread::id gui_thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> held_;
  std::set<int> failing_;
  std::vector<std::thread::id> threads_;
};

}  // namespace vt::test
