// SPDX-License-Identifier: MIT
// A frozen registry of custom backends, as the custom-backend builder hands it out; a Context
// made with it offers those backends beside the built-in ones.
#pragma once

#include "prism/native/prism.h"

namespace vt::prism {

class Registry {
 public:
  using ReleaseFn = void (*)(PrismRegistry*);
  /// Takes over one reference to `raw` (may be null), let go with `release` (the library's
  /// prism_registry_release when none is given).
  explicit Registry(PrismRegistry* raw, ReleaseFn release = nullptr) noexcept
      : raw_(raw), release_(release) {}
  ~Registry() { close(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  /// The native registry, null once closed.
  [[nodiscard]] PrismRegistry* ptr() const noexcept { return raw_; }
  /// Releases the native registry; contexts made with it keep their own reference.
  void close() noexcept;

 private:
  PrismRegistry* raw_;
  ReleaseFn release_;
};

}  // namespace vt::prism
