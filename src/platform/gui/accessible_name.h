// SPDX-License-Identifier: MIT
// The name a screen reader reads for a control. wxWidgets has no accessibility objects on GTK,
// so the name goes on the ATK object of the native widget.
#pragma once

#include <string>

class wxWindow;

namespace vt::platform {

/// Sets the accessible name of `window`'s native widget and, where the window wraps a view in a
/// scrolled window (lists, multi-line text), of that inner view too. Null windows are ignored.
/// A list view that has no accessible object yet gets the name when the object is made (by a
/// screen reader, or at the list's first focus, before that focus is reported): making it early
/// would cost a signal per row and column on every refill.
void set_native_accessible_name(wxWindow* window, const std::string& name);

/// Makes the Alt key of the static text `label` (or of a static box's title) move the keyboard
/// focus to `control`, and ties the two for screen readers, also where `control` is a view
/// inside a scrolled window (multi-line text), which the toolkit's own linking misses. Call it
/// once the label carries its mnemonic. Null windows are ignored.
void set_label_target(wxWindow* label, wxWindow* control);

/// Ties the static text or static box title `label` to nothing, now and from now on. The
/// toolkit ties each label to the window created after it (again as the windows are set up),
/// which for a box's title is the next box: a screen reader then names that box after this one.
void untie_label(wxWindow* label);

/// Makes `control`, on a notebook page that is about to be shown for the first time, the
/// control the page opens on. GTK's notebook opens a page it has shown before where its focus
/// was last, but a page it has never shown at the first control of an order it guesses before
/// the page has a size (on the Settings page, a field of an inner tab). Null windows are
/// ignored.
void set_first_page_focus(wxWindow* control);

/// The accessible name of the widget that receives the keyboard focus for `window` (the inner
/// view where there is one); empty when there is none.
[[nodiscard]] std::string native_accessible_name(wxWindow* window);

/// Makes Alt+`key` (a lower-case letter or digit) move the keyboard focus to `window`, as the
/// mnemonic of a label would, for a control whose spoken name announces a key but which has no
/// label of its own (a list named "Queue Alt+q"). The key follows the control into
/// whatever window holds it and is dropped with it. Binding again replaces the key; an empty
/// key unbinds. Null windows are ignored.
void bind_mnemonic(wxWindow* window, const std::string& key);

/// The key bound by `bind_mnemonic`, or empty.
[[nodiscard]] std::string bound_mnemonic(const wxWindow* window);

}  // namespace vt::platform
