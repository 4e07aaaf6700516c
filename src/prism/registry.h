// SPDX-License-Identifier: MIT
// A frozen registry of custom backends, as the custom-backend builder hands it out; a Context
// made with it offers those backends beside the built-in ones.
#pragma once

#include "prism/native/prism.h"

namespace vt::prism {

class Registry {
 public:
  /// Takes over one reference to `raw` (may be null).
  explicit Registry(PrismRegistry* raw) noexcept : raw_(raw) {}
  ~Registry() { close(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  /// The native registry, null once closed.
  [[nodiscard]] PrismRegistry* ptr() const noexcept { return raw_; }
  /// Releases the native registry; contexts made with it keep their own reference.
  void close() noexcept;

 private:
  PrismRegistry* raw_;
};

}  // namespace vt::prism
