// SPDX-License-Identifier: MIT
// Giving the memory the program has freed back to the system. The C library keeps freed heap
// pages for later allocations, so after a large transient user (a playback core with its
// decoders, caches and video buffers) the process would keep the core's peak as its own.
#pragma once

namespace vt::platform {

/// Hands the free pages of every heap arena back to the system; safe on any thread, and cheap
/// enough for the end of a large piece of work (a few milliseconds), not for a hot path.
void return_free_memory();

}  // namespace vt::platform
