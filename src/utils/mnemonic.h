// SPDX-License-Identifier: MIT
// Automatic Alt-key mnemonics. Translated texts carry no "&" marker: these functions choose one
// letter or digit of each label, keep the keys distinct among the labels of one menu or one
// parent window, and remember per label text the key it got last, so the same text tends to
// keep its key from one window to the next. A label that already has a marker keeps it.
//
// Labels follow wxWidgets: "&x" marks x, "&&" is a literal ampersand, and in a menu item a tab
// separates the visible text from the accelerator text. Texts are UTF-8. GUI thread only; the
// controls are labelled by utils/gui/mnemonic_controls.h.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vt {

/// Keys already taken in one scope, each as the lower-case form of the key.
using UsedKeys = std::set<std::string>;

/// `label` with a marker placed before a free letter or digit (or unchanged when it already has
/// one). A `preferred_key` is taken when it is a free letter or digit that occurs in the label.
/// The key marked is added to `used_keys` when given, and remembered for the label's text.
[[nodiscard]] std::string apply_mnemonic(std::string_view label, std::string_view preferred_key = {},
                                         UsedKeys* used_keys = nullptr);

/// The spoken name of a control labelled `label`: the visible text, then `control_type`, then
/// "Alt+" and the key ("&Replies" with "list" gives "Replies list Alt+r").
[[nodiscard]] std::string mnemonic_accessible_name(std::string_view label,
                                                   std::string_view control_type = {});

/// The visible text of a label: "&&" becomes "&", every other "&" is dropped.
[[nodiscard]] std::string strip_mnemonic_markers(std::string_view label);

/// Forgets every remembered key (tests only; the program keeps the table for its whole run).
void reset_mnemonic_cache_for_testing();

}  // namespace vt
