// SPDX-License-Identifier: MIT
// The native window a media engine draws into: on GTK the X11 window id of a realised widget.
#pragma once

#include <cstdint>

class wxWindow;

namespace vt::platform {

/// The X11 window id of `window` (realised first when needed); 0 when there is none, as under
/// a display that is not X11.
[[nodiscard]] std::int64_t native_window_id(wxWindow* window);

}  // namespace vt::platform
