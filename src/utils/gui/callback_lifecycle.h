// SPDX-License-Identifier: MIT
// Callbacks that know the object they act on, so a dispatcher can drop a call whose object is
// gone instead of calling into freed memory.
#pragma once

#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>

namespace vt {

/// What a callback is bound to: nothing (a free function or a lambda with no object), a window
/// (held weakly: a destroyed window reads as gone) or an object owned by a shared_ptr.
class CallbackTarget {
 public:
  CallbackTarget() = default;
  /// A null window means no target.
  explicit CallbackTarget(wxWindow* window);
  /// An empty pointer means no target.
  template <class T>
  explicit CallbackTarget(const std::shared_ptr<T>& object)
      : kind_(object ? Kind::object : Kind::none), object_(std::shared_ptr<const void>(object)) {}

  /// True for no target and for a live object; false for a window being deleted, without a
  /// native widget or destroyed, and for an object already released.
  [[nodiscard]] bool alive() const;

 private:
  enum class Kind { none, window, object };
  Kind kind_ = Kind::none;
  wxWeakRef<wxWindow> window_;
  std::weak_ptr<const void> object_;
};

/// A callable together with the object it acts on.
template <class Signature>
struct TargetedCallback {
  std::function<Signature> function;
  CallbackTarget target;
};

/// False for an empty callback and for one whose target is gone; true otherwise.
template <class Signature>
[[nodiscard]] bool is_callback_target_alive(const TargetedCallback<Signature>& callback) {
  return static_cast<bool>(callback.function) && callback.target.alive();
}

}  // namespace vt
