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

/// Says what one of the toolkit's file or folder choosers is for, when the screen reader would
/// not. An open or folder chooser puts the focus in its list of files as it is mapped, and the
/// list says which row holds its cursor as soon as the folder is read, which may be before the
/// window manager has made the chooser the active window: the screen reader then takes that row
/// for the focus of a window it has not announced, and the chooser's activation for one it has,
/// so the user would hear "Files" and never the chooser's title. Exactly then, as the row is
/// told, the chooser's title is said. A list read after the activation (an empty folder, a slow
/// one) and a save chooser, whose focus is its name field, are announced by the screen reader.
class ChooserAnnouncement {
 public:
  explicit ChooserAnnouncement(wxDialog& dialog) {
    GtkWidget* widget = dialog.GetHandle();
    if (!announcer() || widget == nullptr || !GTK_IS_FILE_CHOOSER(widget) || !GTK_IS_WINDOW(widget)) return;
    window_ = GTK_WINDOW(widget);
    g_object_ref(window_);
    set_focus_ = g_signal_connect(widget, "set-focus", G_CALLBACK(&on_set_focus), this);
  }
  ~ChooserAnnouncement() {
    if (window_ == nullptr) return;
    g_signal_handler_disconnect(window_, set_focus_);
    watch(nullptr);
    g_object_unref(window_);
  }
  ChooserAnnouncement(const ChooserAnnouncement&) = delete;
  ChooserAnnouncement& operator=(const ChooserAnnouncement&) = delete;

 private:
  /// Listens to what the list `widget` tells the screen reader (none: stops listening).
  void watch(GtkWidget* widget) {
    if (list_ != nullptr) {
      g_signal_handler_disconnect(list_, descendant_);
      g_object_unref(list_);
      list_ = nullptr;
    }
    if (widget == nullptr) return;
    list_ = G_OBJECT(gtk_widget_get_accessible(widget));
    g_object_ref(list_);
    descendant_ = g_signal_connect(list_, "active-descendant-changed", G_CALLBACK(&on_descendant), this);
  }

  static void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data) {
    auto& self = *static_cast<ChooserAnnouncement*>(data);
    if (!self.said_) self.watch(widget != nullptr && GTK_IS_TREE_VIEW(widget) ? widget : nullptr);
  }

  static void on_descendant(AtkObject*, gpointer, gpointer data) {
    auto& self = *static_cast<ChooserAnnouncement*>(data);
    if (self.said_ || gtk_window_is_active(self.window_)) return;
    self.said_ = true;
    // The toolkit keeps a native dialog's title in the native window alone.
    const gchar* title = gtk_window_get_title(self.window_);
    if (title != nullptr && *title != '\0') announcer()(title);
  }

  GtkWindow* window_ = nullptr;
  GObject* list_ = nullptr;
  gulong set_focus_ = 0;
  gulong descendant_ = 0;
  bool said_ = false;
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
  // desktop's own dialogs leave it.
  const wxWeakRef<wxWindow> focused = wxWindow::FindFocus();
  const ChooserAnnouncement announcement(dialog);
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
