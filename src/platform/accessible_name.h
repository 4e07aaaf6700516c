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

/// Makes the Alt key of the static text `label` move the keyboard focus to `control`, and ties
/// the two for screen readers, also where `control` is a view inside a scrolled window
/// (multi-line text), which the toolkit's own linking misses. Call it once the label carries
/// its mnemonic. Null windows are ignored.
void set_label_target(wxWindow* label, wxWindow* control);

/// The accessible name of the widget that receives the keyboard focus for `window` (the inner
/// view where there is one); empty when there is none.
[[nodiscard]] std::string native_accessible_name(wxWindow* window);

}  // namespace vt::platform
