// SPDX-License-Identifier: MIT
#include "utils/gui/modal.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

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

}  // namespace

int show_modal(wxDialog& dialog) {
  // A copy: the answerer may put another in its place while it runs.
  if (const ModalAnswerer answer = answerer()) {
    dialog.SetReturnCode(answer(dialog));
    return dialog.GetReturnCode();
  }
  // The window under a modal dialog gets the focus of its first control once the dialog ends
  // (the toolkit disabled it meanwhile): the control that had the focus gets it back, as a
  // desktop's own dialogs leave it.
  const wxWeakRef<wxWindow> focused = wxWindow::FindFocus();
  announce_chooser(dialog);
  const int result = dialog.ShowModal();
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
