// SPDX-License-Identifier: MIT
#include "platform/free_memory.h"

#include <malloc.h>

namespace vt::platform {

// Trims glibc's heap with no extra padding kept on top, ignoring whether anything was released;
// without glibc it does nothing.
void return_free_memory() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

}  // namespace vt::platform
