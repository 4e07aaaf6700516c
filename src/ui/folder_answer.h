// SPDX-License-Identifier: MIT
// The wait of a look at a folder. A folder may not answer: a hung network mount holds every
// look below it (stat, open, listing) for as long as its server is silent, so the window never
// looks itself. Its look runs on a worker the caller starts; once the answer is late the user
// is told the folder does not answer, and the answer still counts when it comes.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/dispatcher.h"
#include "core/translations.h"
#include "utils/gui/window_token.h"

namespace vt::ui {

/// How long a look at a folder may take before the user is told that the folder does not answer.
inline constexpr std::chrono::milliseconds FOLDER_ANSWER_WAIT{2000};

/// What the user is told once a look at `folder` is late.
[[nodiscard]] inline std::string folder_not_answering_text(const std::string& folder) {
  return _("dl_folder_not_answering", {{"folder", folder}});
}

/// Whether the answer of one look has come. Copies share it: the look's answer marks it, the
/// wait reads it; a worker may carry it.
class FolderAnswer {
 public:
  void mark() const { came_->store(true); }
  [[nodiscard]] bool came() const { return came_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> came_ = std::make_shared<std::atomic<bool>>(false);
};

namespace detail {
template <class T>
T* live_owner(const WindowToken<T>& owner) {
  return owner.get();
}
template <class T>
std::shared_ptr<T> live_owner(const std::weak_ptr<T>& owner) {
  return owner.lock();
}
}  // namespace detail

/// Once FOLDER_ANSWER_WAIT has passed without `answer` marked, runs `late(owner)` on the
/// dispatcher's thread, while `owner` (a window's token, or a weak pointer) lives.
template <class Owner, class Late>
void when_folder_late(Dispatcher& dispatcher, const FolderAnswer& answer, Owner owner, Late late) {
  dispatcher.post_later(FOLDER_ANSWER_WAIT,
                        [answer, owner = std::move(owner), late = std::move(late)]() mutable {
                          if (answer.came()) return;
                          if (auto live = detail::live_owner(owner)) late(*live);
                        });
}

}  // namespace vt::ui
