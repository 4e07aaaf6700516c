// SPDX-License-Identifier: MIT
// The walk every window gets over AT-SPI: what a screen-reader user needs of any window, checked
// the same way for each page and dialog. Every focusable control that shows has a name (its own
// or a label's), no Alt key is announced twice (nor one the window answers itself), a group
// that holds controls is named so its name is spoken on entering it, and every Alt key announced
// on a field or on a label (a page's title) moves the keyboard focus onto the field, or onto the
// control the label names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/atspi_session.h"

namespace vt::test {

/// The faults of one reading of a window, one line each; empty when there are none.
/// `reserved_alt_keys`: the keys (one character each) the window answers without announcing
/// them on a control (a frame's own accelerators).
[[nodiscard]] std::vector<std::string> accessibility_faults(const std::vector<AccessibleNode>& nodes,
                                                            std::string_view reserved_alt_keys = {});

/// Presses every Alt key announced on a field of the window titled `window` (a text field, a
/// list, a table, a combo box, a spin button, a slider) or on a label (a page's title among
/// them), twice round so that each is pressed while the focus is elsewhere, and lists the keys
/// that left the focus off the field or the control the label names, and the labels whose key
/// names no control. Buttons and check boxes are left out: their Alt key acts rather than
/// moves, and acting changes what the user stored.
[[nodiscard]] std::vector<std::string> alt_keys_that_do_not_move_the_focus(AtspiSession& session,
                                                                           const std::string& window);

}  // namespace vt::test
