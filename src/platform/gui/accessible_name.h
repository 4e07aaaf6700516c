// SPDX-License-Identifier: MIT
// The name a screen reader reads for a control. wxWidgets has no accessibility objects on GTK,
// so the name goes on the ATK object of the native widget.
#pragma once

#include <string>

class wxWindow;

namespace vt::platform {

/// Sets the accessible name of `window`'s native widget and, where the window wraps a view in a
/// scrolled window (lists, multi-line text), of that inner view too. Null windows are ignored.
void set_native_accessible_name(wxWindow* window, const std::string& name);

/// The accessible name of the widget that receives the keyboard focus for `window` (the inner
/// view where there is one); empty when there is none.
[[nodiscard]] std::string native_accessible_name(wxWindow* window);

}  // namespace vt::platform
