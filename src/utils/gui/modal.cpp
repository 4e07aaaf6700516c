// SPDX-License-Identifier: MIT
#include "utils/gui/modal.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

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
/// list says which row holds its cursor as soon as the folder is read, often before the window
/// manager has made the chooser the active window. A screen reader that reads that news once the
/// chooser is active finds the list focused, takes the row for the focus of a window it has not
/// announced, and the chooser's activation for one it has: the user would hear "Files" and never
/// the chooser's title. So when the chooser becomes active with the focus in a list that told a
/// row before, its title is said. A list read after the activation (an empty folder, a slow one)
/// and a save chooser, whose focus is its name field, are announced by the screen reader.
class ChooserAnnouncement {
 public:
  explicit ChooserAnnouncement(wxDialog& dialog) {
    GtkWidget* widget = dialog.GetHandle();
    if (!announcer() || widget == nullptr || !GTK_IS_FILE_CHOOSER(widget) || !GTK_IS_WINDOW(widget)) return;
    window_ = GTK_WINDOW(widget);
    g_object_ref(window_);
    collect_lists(widget);
    // Connected once the list is complete: the vector no longer moves its entries.
    for (List& list : lists_)
      list.handler =
          g_signal_connect(list.accessible, "active-descendant-changed", G_CALLBACK(&on_descendant), &list);
    active_ = g_signal_connect(widget, "notify::is-active", G_CALLBACK(&on_active), this);
  }
  ~ChooserAnnouncement() {
    if (window_ == nullptr) return;
    g_signal_handler_disconnect(window_, active_);
    for (List& list : lists_) {
      g_signal_handler_disconnect(list.accessible, list.handler);
      g_object_unref(list.accessible);
      g_object_unref(list.widget);
    }
    g_object_unref(window_);
  }
  ChooserAnnouncement(const ChooserAnnouncement&) = delete;
  ChooserAnnouncement& operator=(const ChooserAnnouncement&) = delete;

 private:
  struct List {
    GtkWidget* widget;
    GObject* accessible;
    gulong handler;
    bool told_before_active;
  };

  /// Finds each list inside `widget`, the chooser's own parts included.
  void collect_lists(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) {
      GObject* accessible = G_OBJECT(gtk_widget_get_accessible(widget));
      lists_.push_back({GTK_WIDGET(g_object_ref(widget)), G_OBJECT(g_object_ref(accessible)), 0, false});
    }
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(
          GTK_CONTAINER(widget),
          [](GtkWidget* child, gpointer self) {
            static_cast<ChooserAnnouncement*>(self)->collect_lists(child);
          },
          this);
    }
  }

  static void on_descendant(AtkObject*, gpointer, gpointer data) {
    auto& list = *static_cast<List*>(data);
    if (GtkWidget* top = gtk_widget_get_toplevel(list.widget);
        GTK_IS_WINDOW(top) && !gtk_window_is_active(GTK_WINDOW(top)))
      list.told_before_active = true;
  }

  static void on_active(GObject*, GParamSpec*, gpointer data) {
    auto& self = *static_cast<ChooserAnnouncement*>(data);
    if (self.said_ || !gtk_window_is_active(self.window_)) return;
    self.said_ = true;
    GtkWidget* focus = gtk_window_get_focus(self.window_);
    const bool row_told = std::any_of(self.lists_.begin(), self.lists_.end(), [focus](const List& list) {
      return list.widget == focus && list.told_before_active;
    });
    if (!row_told) return;
    // The toolkit keeps a native dialog's title in the native window alone.
    const gchar* title = gtk_window_get_title(self.window_);
    if (title != nullptr && *title != '\0') announcer()(title);
  }

  GtkWindow* window_ = nullptr;
  std::vector<List> lists_;
  gulong active_ = 0;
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
