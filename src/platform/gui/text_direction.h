// SPDX-License-Identifier: MIT
// The direction the desktop toolkit lays widgets out in. GTK fixes it once, from the C locale
// it starts under; the program chooses its language afterwards, so it sets the direction itself.
#pragma once

namespace vt::platform {

/// Makes every native widget that has no direction of its own lay out right to left (or left
/// to right): the inner parts of lists, file choosers and the toolkit's own dialogs.
void set_default_text_direction(bool right_to_left);

/// True when native widgets lay out right to left by default.
[[nodiscard]] bool default_text_direction_is_right_to_left();

}  // namespace vt::platform
