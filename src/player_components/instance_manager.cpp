// SPDX-License-Identifier: MIT
#include "player_components/instance_manager.h"

#include "base/errors.h"
#include "base/threads.h"
#include "core/translations.h"
#include "player_components/player_debug.h"

namespace vt::player {

PlayerInstanceManager::PlayerInstanceManager(Factory factory, ErrorBox error_box)
    : factory_(std::move(factory)), error_box_(std::move(error_box)) {}

bool PlayerInstanceManager::creating() const {
  std::lock_guard lock(mutex_);
  return creating_instance_;
}

std::shared_ptr<ManagedPlayerWindow> PlayerInstanceManager::registered() const {
  std::lock_guard lock(mutex_);
  return instance_;
}

std::shared_ptr<ManagedPlayerWindow> PlayerInstanceManager::query_off_gui_thread() {
  std::lock_guard lock(mutex_);
  if (instance_ && !instance_->is_alive_flag()) instance_.reset();
  return instance_;
}

std::shared_ptr<ManagedPlayerWindow> PlayerInstanceManager::get_or_create(
    const PlayerDependencies& dependencies, bool raise_window, bool show_new) {
  if (!is_main_thread()) return query_off_gui_thread();

  std::shared_ptr<ManagedPlayerWindow> existing = registered();
  if (existing) {
    bool alive = false;
    try {
      alive = existing->is_alive_flag() && existing->is_alive_natively();
    } catch (...) {
      alive = false;
    }
    if (alive) {
      if (!raise_window) return existing;
      try {
        existing->raise();
        return existing;
      } catch (const std::exception& error) {
        // Forgetting a window that still plays would let a second one be built beside it:
        // close the first through its close sequence, and build nothing if even that fails.
        debug_line(std::string("Could not raise the player window: ") + error.what());
        try {
          existing->close_now();
        } catch (const std::exception& close_error) {
          debug_line(std::string("Could not close the player window: ") + close_error.what());
          return nullptr;
        }
        bool still_alive = true;
        try {
          still_alive = existing->is_alive_natively();
        } catch (...) {
          still_alive = false;
        }
        if (still_alive) return nullptr;
      }
    }
    std::lock_guard lock(mutex_);
    if (instance_ == existing) instance_.reset();
  }

  {
    std::lock_guard lock(mutex_);
    if (creating_instance_) return nullptr;
    if (!dependencies.complete()) return nullptr;
    creating_instance_ = true;
  }
  std::shared_ptr<ManagedPlayerWindow> window;
  try {
    window = factory_(dependencies);
    if (!window) throw Error("The player window was not created.");
    if (show_new) window->show();
    std::lock_guard lock(mutex_);
    instance_ = window;
  } catch (const std::exception& error) {
    debug_line(std::string("Error creating YoutubePlayer instance: ") + error.what());
    if (error_box_) {
      error_box_(_("player_init_failed_runtime", {{"error", std::string(error.what())}}),
                 _("player_error_title"), dependencies.parent_frame);
    }
    destroy_partial_instance(window);
    std::lock_guard lock(mutex_);
    instance_.reset();
  }
  std::lock_guard lock(mutex_);
  creating_instance_ = false;
  return instance_;
}

void PlayerInstanceManager::release(const ManagedPlayerWindow* instance) {
  if (instance == nullptr) return;
  std::lock_guard lock(mutex_);
  if (instance_.get() == instance) instance_.reset();
  creating_instance_ = false;
}

void PlayerInstanceManager::release_matching(const std::function<bool(const ManagedPlayerWindow&)>& is_it) {
  std::lock_guard lock(mutex_);
  if (instance_ && is_it(*instance_)) instance_.reset();
  creating_instance_ = false;
}

void PlayerInstanceManager::destroy_partial_instance(const std::shared_ptr<ManagedPlayerWindow>& instance) {
  if (!instance) return;
  try {
    if (!instance->is_being_deleted()) instance->destroy();
  } catch (...) {
    // A half-built window that cannot be destroyed is left to the toolkit.
  }
}

}  // namespace vt::player
