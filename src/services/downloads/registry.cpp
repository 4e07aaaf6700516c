// SPDX-License-Identifier: MIT
#include "services/downloads/registry.h"

#include <algorithm>

#include "base/utf8.h"

namespace vt::services {

namespace {

// Keeps download items as shared pointers in an id map, an order list, an active list and a
// history, and answers questions about them by reading each item's current status. Registration
// fills the map and the order list together, and erasing empties both together; the active list
// and the history are filled by separate calls. Membership is decided by an item's address, not
// its id, so two items with equal ids are never confused. Public methods lock a plain mutex and
// build on the `_locked` helpers, since calling one another would lock it twice.
bool holds(const std::vector<DownloadItemPtr>& items, const DownloadItem& item) {
  return std::any_of(items.begin(), items.end(),
                     [&](const DownloadItemPtr& entry) { return entry.get() == &item; });
}

}  // namespace

// The mutex is kept by reference, so it must outlive the registry.
DownloadRegistry::DownloadRegistry(std::mutex& lock, std::size_t history_limit)
    : lock_(lock), history_limit_(history_limit) {}

DownloadSignature DownloadRegistry::signature(std::string_view url, std::string_view download_type,
                                              std::string_view output_format,
                                              std::optional<int> video_quality,
                                              std::string_view audio_format) {
  DownloadSignature result;
  result.url = std::string(utf8::strip(url));
  result.download_type = std::string(to_string(coerce<DownloadType>(download_type, DownloadType::VIDEO)));
  result.output_format = std::string(to_string(coerce<OutputFormat>(output_format, OutputFormat::BEST)));
  // No limit and a limit of 0 both become "", so they compare equal; 1080 becomes "1080".
  result.video_quality = video_quality && *video_quality != 0 ? std::to_string(*video_quality) : "";
  result.audio_format = std::string(utf8::strip(audio_format));
  return result;
}

// Goes through the text overload so that stored items and new requests are normalised alike before
// they are compared.
DownloadSignature DownloadRegistry::signature(const DownloadItem& item) {
  return signature(item.url(), to_string(item.download_type()), to_string(item.output_format()),
                   item.video_quality(), item.audio_format());
}

void DownloadRegistry::register_locked(const DownloadItemPtr& item) {
  // A taken id leaves the first item in place and adds nothing to `order_`, which keeps the two
  // containers in step as `erase_locked` needs.
  if (by_id_.emplace(item->id(), item).second) order_.push_back(item);
}

DownloadItemPtr DownloadRegistry::find_locked(std::string_view id) const {
  const auto it = by_id_.find(std::string(id));
  return it == by_id_.end() ? nullptr : it->second;
}

DownloadItemPtr DownloadRegistry::find_pending_duplicate_locked(const DownloadSignature& wanted) const {
  for (const DownloadItemPtr& item : order_) {
    const DownloadStatus status = item->status();
    // Finished items are passed over, so the same download can be asked for again.
    if (status != DownloadStatus::QUEUED && status != DownloadStatus::DOWNLOADING) continue;
    if (signature(*item) == wanted) return item;
  }
  return nullptr;
}

void DownloadRegistry::add_active_locked(const DownloadItemPtr& item) { active_.push_back(item); }

// Does nothing when the item is not active.
void DownloadRegistry::remove_active_locked(const DownloadItem& item) {
  const auto it = std::find_if(active_.begin(), active_.end(),
                               [&](const DownloadItemPtr& e) { return e.get() == &item; });
  if (it != active_.end()) active_.erase(it);
}

bool DownloadRegistry::is_in_history_locked(const DownloadItem& item) const {
  return holds(completed_, item);
}

void DownloadRegistry::append_completed_locked(const DownloadItemPtr& item) {
  completed_.insert(completed_.begin(), item);
  while (completed_.size() > history_limit_) {
    // This copy keeps the item alive after `pop_back`, while its id is still needed. With a limit
    // of 300, the 301st entry pushes out one item; with 0, the new item itself leaves at once.
    const DownloadItemPtr oldest = completed_.back();
    completed_.pop_back();
    // Only the entry of this very item: a later one of the same id is never replaced.
    if (find_locked(oldest->id()) == oldest) erase_locked(oldest->id());
  }
}

std::vector<DownloadItemPtr> DownloadRegistry::queued_locked() const {
  std::vector<DownloadItemPtr> queued;
  for (const DownloadItemPtr& item : order_) {
    if (item->status() == DownloadStatus::QUEUED) queued.push_back(item);
  }
  return queued;
}

std::vector<DownloadItemPtr> DownloadRegistry::active_locked() const { return active_; }

void DownloadRegistry::erase_locked(const std::string& id) {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // Used only as an address to compare; `order_` still holds the item until the erase below, which
  // relies on finding it there.
  const DownloadItem* item = it->second.get();
  by_id_.erase(it);
  order_.erase(
      std::find_if(order_.begin(), order_.end(), [&](const DownloadItemPtr& e) { return e.get() == item; }));
}

bool DownloadRegistry::has_pending() const {
  std::lock_guard lock(lock_);
  const bool downloading = std::any_of(active_.begin(), active_.end(), [](const DownloadItemPtr& item) {
    return item->status() == DownloadStatus::DOWNLOADING;
  });
  return downloading || std::any_of(order_.begin(), order_.end(), [](const DownloadItemPtr& item) {
           return item->status() == DownloadStatus::QUEUED;
         });
}

bool DownloadRegistry::remove(std::string_view id) {
  std::lock_guard lock(lock_);
  const DownloadItemPtr item = find_locked(id);
  // Status alone is not enough: an item that has stopped downloading is still refused until it
  // leaves `active_`.
  if (!item || item->status() == DownloadStatus::DOWNLOADING || holds(active_, *item)) return false;
  const auto it = std::find(completed_.begin(), completed_.end(), item);
  if (it != completed_.end()) completed_.erase(it);
  // Still on the work queue: the worker that takes it must drop it, not run it.
  if (item->status() == DownloadStatus::QUEUED) item->set_status(DownloadStatus::CANCELLED);
  erase_locked(item->id());
  return true;
}

void DownloadRegistry::clear_terminal() {
  std::lock_guard lock(lock_);
  std::vector<DownloadItemPtr> keep;
  for (const DownloadItemPtr& item : completed_) {
    const DownloadStatus status = item->status();
    if (status == DownloadStatus::COMPLETED || status == DownloadStatus::FAILED ||
        status == DownloadStatus::CANCELLED) {
      // Erasing here is sound during the loop because `completed_` is left untouched until the end
      // and still owns each item.
      if (find_locked(item->id()) == item) erase_locked(item->id());
    } else {
      keep.push_back(item);
    }
  }
  completed_ = std::move(keep);
}

std::vector<DownloadItemPtr> DownloadRegistry::queue_items() const {
  std::lock_guard lock(lock_);
  return queued_locked();
}

// The list is a copy but the items are shared, so their status can change after the lock is
// released.
std::vector<DownloadItemPtr> DownloadRegistry::active_snapshot() const {
  std::lock_guard lock(lock_);
  return active_;
}

std::vector<DownloadItemPtr> DownloadRegistry::completed_snapshot() const {
  std::lock_guard lock(lock_);
  return completed_;
}

std::vector<DownloadItemPtr> DownloadRegistry::all_for_display() const {
  std::lock_guard lock(lock_);
  // All three groups are copied under one hold of the lock, so no list changes between them.
  std::vector<DownloadItemPtr> all = active_;
  const std::vector<DownloadItemPtr> queued = queued_locked();
  all.insert(all.end(), queued.begin(), queued.end());
  all.insert(all.end(), completed_.begin(), completed_.end());
  return all;
}

}  // namespace vt::services
