// SPDX-License-Identifier: MIT
#include "prism/registry.h"

#include "prism/native_library.h"

namespace vt::prism {

void Registry::close() noexcept {
  if (raw_ == nullptr) return;
  if (!process_finalizing()) (release_ != nullptr ? release_ : native().prism_registry_release)(raw_);
  // Cleared on both paths, so the destructor running after an explicit close() releases nothing
  // twice.
  raw_ = nullptr;
}

}  // namespace vt::prism
