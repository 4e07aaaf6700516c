// SPDX-License-Identifier: MIT
// Automatic Alt-key mnemonics. Translated texts carry no "&" marker: these functions choose one
// letter or digit of each label, keep the keys distinct among the labels of one menu, of one
// menu bar's titles and of what one window shows together, and remember per label text the key
// it got last, so the same text tends to keep its key from one window to the next. A label that
// already has a marker keeps it. Keys are those the usual keyboard of the current language
// types with Alt in one chord: a-z first, then the language's own letters (ñ, é, ş); on the
// Arabic keyboard its letters first, then a-z (a Latin layout beside it types them); a dead-key
// letter (Spanish í) or İ (its toolkit key takes Shift) gets none.
//
// Labels follow wxWidgets: "&x" marks x, "&&" is a literal ampersand, and in a menu item a tab
// separates the visible text from the accelerator text. Texts are UTF-8. GUI thread only.
#pragma once

#include <set>
#include <string>
#include <string_view>

class wxMenu;
class wxMenuBar;
class wxWindow;
class wxTopLevelWindow;

namespace vt {

/// Keys already taken in one scope, each as the lower-case form of the key.
using UsedKeys = std::set<std::string>;

/// `label` with a marker placed before a free letter or digit (or unchanged when it already has
/// one). A `preferred_key` is taken when it is a free letter or digit that occurs in the label.
/// The key marked is added to `used_keys` when given, and remembered for the label's text.
[[nodiscard]] std::string apply_mnemonic(std::string_view label, std::string_view preferred_key = {},
                                         UsedKeys* used_keys = nullptr);

/// Labels every item of `menu` (distinct keys within the menu), then each submenu on its own.
void apply_mnemonics_to_menu(wxMenu* menu);
/// Labels the titles of `menubar` with distinct keys, then the items of each menu.
void apply_mnemonics_to_menubar(wxMenuBar* menubar);
/// Labels `root` and every descendant button, check box, radio button, static text and static
/// box, with keys distinct among all that shows together: the whole of `root`, nested panels
/// and static boxes included, where each page of a notebook is a group of its own (the pages
/// show one at a time) that avoids the keys of the groups round it.
/// Keys that already answer in the window are taken from the start in every group: the keys of
/// the frame's menu-bar titles and its Alt accelerators (the toolkit's mnemonics work across the
/// whole window, and a label sharing a title's key would never be reached), and, in every group
/// that shows with their own, the keys bound to named controls (`set_accessible_name` with a
/// role). Among siblings the control created last picks first; a label left without a free
/// letter then takes one from labels it shows with that can move to others of their own, with
/// as few moves as can be: a label of an enclosing group too, to a key free in every group
/// inside it, and labels on two pages that share a key both, each to another.
void apply_mnemonics_to_window(wxWindow* root);
/// The same, but within a group the label that comes first in the Tab order picks first, and
/// static box titles pick after the controls: for a long form whose first controls matter most
/// and whose short labels would otherwise find every letter taken. A group inside another (a
/// notebook's page on the form) avoids the keys of the groups round it, which pick first (and
/// give one up to a label of the page left without a letter, when they can move to another
/// free on every page); groups side by side, shown one at a time, may share keys.
void apply_mnemonics_in_tab_order(wxWindow* root);

/// Keeps `text`, a static text or box title that labels no control (a note read as text, a
/// group's title), out of the mnemonic walks: an Alt key there would move the focus nowhere, or
/// press a button of the group. Set its text with `SetLabelText`, so an "&" in it shows as it
/// is. Lasts as long as the window.
void exclude_from_mnemonics(wxWindow* text);

/// Sets the label of the labelled control `control` (a static text, a button ...) to `label`
/// with an Alt key of its own: one that no other label of its group and none of the window's
/// own Alt keys use (`preferred_key` when that is free). For a label that changes while its
/// window shows, after apply_mnemonics_to_window labelled the others.
void relabel_with_mnemonic(wxWindow* control, std::string_view label, std::string_view preferred_key = {});

/// The spoken name of a control labelled `label`: the visible text, then "Alt+" and the key
/// ("&Replies" gives "Replies Alt+r"). The screen reader says the control's role itself, in the
/// user's language: the name adds no word of its own.
[[nodiscard]] std::string mnemonic_accessible_name(std::string_view label);

/// The key `mnemonic_accessible_name` announces for `label`, lower-case: the marked letter or
/// digit, else the first that a keyboard of the language types in one chord (a-z first); empty
/// when there is none.
[[nodiscard]] std::string mnemonic_key(std::string_view label);

/// The visible text of a label: "&&" becomes "&", every other "&" is dropped.
[[nodiscard]] std::string strip_mnemonic_markers(std::string_view label);

/// The Alt keys that already answer anywhere in `window`: its menu-bar titles (with the key a
/// title without a marker is about to get) and its accelerators and menu items on Alt plus a
/// letter or digit, each with the letter the usual keyboard of the language types on that
/// shortcut's key where it does not type the shortcut's own there: the key pressed matches
/// the shortcut then (Arabic ب on the key of F, AZERTY é on the key of 2).
[[nodiscard]] UsedKeys window_wide_keys(wxTopLevelWindow* window);

/// Forgets every remembered key (tests only; the program keeps the table for its whole run).
void reset_mnemonic_cache_for_testing();

}  // namespace vt
