// SPDX-License-Identifier: MIT
// The one player window of the process. A caller with the six collaborators gets the live
// window (raised when asked) or a new one; a caller without them only asks whether one
// exists. The slot is guarded by a mutex: the query also comes from worker threads, and there
// it answers from the window's liveness flag without touching native windows.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "player_components/player_core.h"

namespace vt::player {

/// What the instance manager needs of a player window.
class ManagedPlayerWindow {
 public:
  virtual ~ManagedPlayerWindow() = default;
  /// The window's native liveness test (not being deleted, has a native handle). GUI thread.
  [[nodiscard]] virtual bool is_alive_natively() = 0;
  /// The liveness flag the GUI thread keeps; safe on any thread.
  [[nodiscard]] virtual bool is_alive_flag() const = 0;
  virtual void raise() = 0;  ///< brings it to the front; may throw
  virtual void show() = 0;
  /// Runs its close sequence at once (a forced close); afterwards it is no longer alive.
  virtual void close_now() = 0;
  [[nodiscard]] virtual bool is_being_deleted() = 0;
  virtual void destroy() = 0;
};

class PlayerInstanceManager {
 public:
  /// Builds a window from the six collaborators; throws on failure.
  using Factory = std::function<std::shared_ptr<ManagedPlayerWindow>(const PlayerDependencies&)>;
  /// Shows the error box (message, caption) over the main window.
  using ErrorBox =
      std::function<void(const std::string& message, const std::string& caption, PlayerMainWindow* parent)>;

  PlayerInstanceManager(Factory factory, ErrorBox error_box);

  /// The live window, raised when `raise_window`; else a new one when every collaborator is
  /// given and no creation is under way, shown unless `show_new` is false (its caller shows
  /// it); else none. Off the GUI thread it only answers the query: it never creates, raises,
  /// closes or destroys a window there.
  std::shared_ptr<ManagedPlayerWindow> get_or_create(const PlayerDependencies& dependencies = {},
                                                     bool raise_window = true, bool show_new = true);
  /// Drops the registration of `instance` (when it is the registered one) and clears the
  /// creation flag.
  void release(const ManagedPlayerWindow* instance);
  /// The same for the registered window that `is_it` recognises.
  void release_matching(const std::function<bool(const ManagedPlayerWindow&)>& is_it);
  /// Destroys a window left over by a failed creation; errors are swallowed.
  static void destroy_partial_instance(const std::shared_ptr<ManagedPlayerWindow>& instance);

  [[nodiscard]] bool creating() const;
  [[nodiscard]] std::shared_ptr<ManagedPlayerWindow> registered() const;

 private:
  std::shared_ptr<ManagedPlayerWindow> query_off_gui_thread();

  Factory factory_;
  ErrorBox error_box_;
  mutable std::mutex mutex_;
  std::shared_ptr<ManagedPlayerWindow> instance_;
  bool creating_instance_ = false;
};

}  // namespace vt::player
