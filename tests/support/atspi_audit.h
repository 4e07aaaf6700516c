// SPDX-License-Identifier: MIT
// The walk every window gets over AT-SPI: what a screen-reader user needs of any window, checked
// the same way for each page and dialog. Every focusable control that shows has a name (its own
// or a label's), every labelled control (a button or a box by its text, a field by its label)
// announces an Alt key, no Alt key is announced twice (nor one the window answers itself), a
// list's key said in its name counting with the others, a group that holds controls is named so
// its name is spoken on entering it, and every Alt key announced on a field or on a label (a
// page's title) moves the keyboard focus onto the field, or onto the control the label names.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/atspi_session.h"

namespace vt::test {

/// The faults of one reading of a window, one line each; empty when there are none: an unnamed
/// focusable control or group, a labelled control without an Alt key, and an Alt key that
/// answers two controls (a key said in a name, as a list, a table or a multi-line text says it,
/// "Queue Alt+q", among them).
/// `reserved_alt_keys`: the keys (one character each, UTF-8) the window answers without
/// announcing them on a control (a frame's own accelerators).
[[nodiscard]] std::vector<std::string> accessibility_faults(const std::vector<AccessibleNode>& nodes,
                                                            std::string_view reserved_alt_keys = {});

/// The Alt keys announced in `nodes` (a control's binding, or a list's, a table's or a
/// multi-line text's name ending in "Alt+<key>") that the usual keyboard of `language` ("en", "es", "fr",
/// "ar", "tr") does not type with Alt in one chord: a letter behind a dead key (Spanish í), behind Shift
/// (French digits), or a character no key types (İ's lower case), one line each.
[[nodiscard]] std::vector<std::string> keys_beyond_one_chord(const std::vector<AccessibleNode>& nodes,
                                                             std::string_view language);

/// The names (and descriptions) of showing controls in `nodes` that hold a word of `words`
/// (lower-case runs of ASCII letters: "list", "latest"), one line each. Rows and cells are left
/// out: they hold what the user's data says.
[[nodiscard]] std::vector<std::string> names_with_words(const std::vector<AccessibleNode>& nodes,
                                                        const std::set<std::string>& words);

/// The lower-case runs of ASCII letters of `text`.
[[nodiscard]] std::set<std::string> ascii_words(std::string_view text);

/// Presses every Alt key announced on a field of the window titled `window` (a text field, a
/// list, a table, a combo box, a spin button, a slider) or on a label (a page's title among
/// them), twice each, every time from another control (Tab takes the focus off the field
/// first), and lists the keys that left the focus off the field or the control the label names
/// (on a list's frame round its rows, say), and the labels whose key names no control. Buttons
/// and check boxes are left out: their Alt key acts rather than moves, and acting changes what
/// the user stored.
[[nodiscard]] std::vector<std::string> alt_keys_that_do_not_move_the_focus(AtspiSession& session,
                                                                           const std::string& window);

/// The walk every window gets, over the window titled `window` as it shows now: the faults of
/// `accessibility_faults` (with `reserved_alt_keys`), then those of
/// `alt_keys_that_do_not_move_the_focus`; empty when there are none.
[[nodiscard]] std::vector<std::string> window_walk_faults(AtspiSession& session, const std::string& window,
                                                          std::string_view reserved_alt_keys = {});

}  // namespace vt::test
