// SPDX-License-Identifier: MIT
// Small steps every dialog of this folder shares.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <initializer_list>
#include <string_view>

#include "utils/gui/wx_text.h"

class wxStaticText;
class wxTextCtrl;
class wxTextUrlEvent;

namespace vt::ui {

/// A bold 10-point static text on `parent` heading a section of a dialog, showing `text`
/// unchanged (see label_text).
[[nodiscard]] wxStaticText* section_heading(wxWindow* parent, std::string_view text);

/// Opens the link of a URL event of `text` in the browser, an http or https address only (one
/// written without a scheme gets "https://"). GTK reports every mouse event over a link,
/// hovering included: only the release of a left click opens it.
void open_clicked_link(wxTextUrlEvent& event, const wxTextCtrl& text);

/// The Select and Close buttons of a chooser, Select the default, added to `sizer` as one row
/// placed by `align` (a wxALIGN_* flag).
struct ChooserButtons {
  wxButton* select = nullptr;
  wxButton* close = nullptr;
};
ChooserButtons add_select_close_buttons(wxWindow* panel, wxSizer* sizer, int align);

/// Finishes a chooser laid out on `panel` with `sizer`: the panel fills the dialog, Escape
/// cancels, labels get their Alt keys, the dialog is centred and `first` takes the focus.
void finish_chooser_layout(wxDialog& dialog, wxWindow* panel, wxSizer* sizer, wxWindow* first);

/// The choosers' keys: Enter chooses wherever the focus is (on Close too), Escape cancels, every
/// other key goes on to the focused control.
void handle_chooser_key(wxKeyEvent& event, const std::function<void()>& choose,
                        const std::function<void()>& cancel);

/// What a screen reader takes a dialog for.
enum class DialogKind {
  dialog,  ///< asks for something (a choice, a text): read with its title and its loose texts
  alert,   ///< a message or question box: read whole, message included, as soon as it opens
};

/// Gives `dialog` the role a screen reader announces it by and makes each of `messages` (static
/// texts on it) a text read when it opens, with no Alt key, rather than the name of the control
/// after it. Every
/// dialog of the program calls it once its controls and Alt keys are in place.
void present_dialog(wxDialog& dialog, DialogKind kind, std::initializer_list<wxWindow*> messages = {});

/// Ends `dialog` with `result_id`: the modal loop when one runs, else only its return code.
void end_dialog(wxDialog& dialog, int result_id);

/// Destroys a dialog when the scope ends, whichever way it ends.
class DestroyOnExit {
 public:
  explicit DestroyOnExit(wxWindow* window) : window_(window) {}
  ~DestroyOnExit() {
    if (window_) window_->Destroy();
  }
  DestroyOnExit(const DestroyOnExit&) = delete;
  DestroyOnExit& operator=(const DestroyOnExit&) = delete;

 private:
  wxWeakRef<wxWindow> window_;
};

}  // namespace vt::ui
