// SPDX-License-Identifier: MIT
#include "utils/gui/modal.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <optional>

#include "platform/gui/accessible_role.h"
#include "utils/gui/keyboard_focus.h"

namespace vt {

namespace {

ModalAnswerer& answerer() {
  static ModalAnswerer current;
  return current;
}

ChooserAnnouncer& announcer() {
  static ChooserAnnouncer current;
  return current;
}

/// Says what one of the toolkit's open or folder choosers is for, as it opens. Such a chooser
/// puts the focus in its list of files, and whether the screen reader then says its title is a
/// race the program cannot see: the list tells which row holds its cursor as soon as the folder
/// is read, and a key let go meanwhile makes the screen reader look up the active window for
/// itself. Should either reach the screen reader once the chooser is active but before the
/// chooser's own activation does, it takes the chooser for a window it has announced, and the
/// user hears "Files" and never what the chooser is for. So the program says the title before
/// the chooser shows, and the screen reader may say it once more. A save chooser's focus is its
/// name field, which takes the focus only once the chooser is active: the screen reader always
/// says that chooser's title, and the program leaves it to it.
void announce_chooser(const wxDialog& dialog) {
  GtkWidget* widget = dialog.GetHandle();
  if (!announcer() || widget == nullptr || !GTK_IS_FILE_CHOOSER(widget) || !GTK_IS_WINDOW(widget)) return;
  const GtkFileChooserAction action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(widget));
  if (action != GTK_FILE_CHOOSER_ACTION_OPEN && action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) return;
  // The toolkit keeps a native dialog's title in the native window alone.
  const gchar* title = gtk_window_get_title(GTK_WINDOW(widget));
  if (title != nullptr && *title != '\0') announcer()(title);
}

/// Keeps the window under one of the toolkit's native message boxes from taking the keyboard
/// focus back as the box opens. The toolkit asks the window manager to activate that window just
/// before the box maps. A window manager that takes both requests at once focuses that window
/// and hands it the focus by message (WM_TAKE_FOCUS), then does the same for the box; the
/// program answers each message by taking the focus for the window it names, at the message's
/// time. When nothing was typed since the start (the start-up update offer), the request carries
/// no time of the user's and the window manager stamps both messages with the moment it handles
/// them, so when the program reads the first only after the box has the focus (busy as the box
/// opens), the X server does not refuse that late answer as older than the box's focus: the
/// window below takes the focus back and the box's own message returns it, within milliseconds.
/// The screen reader reads these changes after they happened: it cuts its reading of the box
/// when the box loses the focus, and takes the box's return for a window it has announced, so
/// the user hears only the focused button. The window below takes no focus by message until it
/// has lost the focus to the box (the message to it comes first) or until the box ends.
class HeldFocusBelow {
 public:
  explicit HeldFocusBelow(const wxDialog& box) {
    wxWindow* below = box.GetParent() != nullptr ? wxGetTopLevelParent(box.GetParent()) : nullptr;
    GtkWidget* widget = below != nullptr ? below->GetHandle() : nullptr;
    if (widget == nullptr || !GTK_IS_WINDOW(widget) || !gtk_window_get_accept_focus(GTK_WINDOW(widget)))
      return;
    window_ = GTK_WINDOW(g_object_ref(widget));
    gtk_window_set_accept_focus(window_, FALSE);
    active_ = g_signal_connect(window_, "notify::is-active", G_CALLBACK(&on_active), this);
  }
  ~HeldFocusBelow() { release(); }
  HeldFocusBelow(const HeldFocusBelow&) = delete;
  HeldFocusBelow& operator=(const HeldFocusBelow&) = delete;

 private:
  static void on_active(GObject*, GParamSpec*, gpointer data) {
    auto& self = *static_cast<HeldFocusBelow*>(data);
    if (!gtk_window_is_active(self.window_)) self.release();
  }
  void release() {
    if (window_ == nullptr) return;
    g_signal_handler_disconnect(window_, active_);
    gtk_window_set_accept_focus(window_, TRUE);
    g_object_unref(window_);
    window_ = nullptr;
  }

  GtkWindow* window_ = nullptr;
  gulong active_ = 0;
};

}  // namespace

int show_modal(wxDialog& dialog) {
  // A copy: the answerer may put another in its place while it runs.
  if (const ModalAnswerer answer = answerer()) {
    dialog.SetReturnCode(answer(dialog));
    return dialog.GetReturnCode();
  }
  // The window under a modal dialog gets the focus of its first control once the dialog ends
  // (the toolkit disabled it meanwhile): the control that had the focus gets it back, as a
  // desktop's own dialogs leave it. Where the user's keys left it, as the toolkit has it: wx's
  // own answer can still be a control the focus was given back to after a box before, which a
  // key has left since for a choice.
  const wxWeakRef<wxWindow> focused = focused_control();
  announce_chooser(dialog);
  std::optional<HeldFocusBelow> held;
  if (dynamic_cast<const wxMessageDialog*>(&dialog) != nullptr) {
    // Named by its title, as every box of the program is; GTK names it by its kind.
    platform::name_message_boxes_by_title();
    held.emplace(dialog);
  }
  const int result = dialog.ShowModal();
  held.reset();
  if (focused && focused.get() != &dialog && wxGetTopLevelParent(focused.get()) != &dialog &&
      focused->IsEnabled() && focused->IsShownOnScreen()) {
    focused->SetFocus();
  }
  return result;
}

ChooserAnnouncer set_chooser_announcer(ChooserAnnouncer replacement) {
  ChooserAnnouncer previous = std::move(announcer());
  announcer() = std::move(replacement);
  return previous;
}

ModalAnswerer set_modal_answerer(ModalAnswerer replacement) {
  ModalAnswerer previous = std::move(answerer());
  answerer() = std::move(replacement);
  return previous;
}

}  // namespace vt
