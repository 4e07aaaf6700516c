// SPDX-License-Identifier: MIT
#include "app/wiring/status_controller.h"

#include <wx/bookctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "app/main_frame.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

/// The tab shown now, or none (no notebook, no page).
const TabDefinition* shown_tab(MainFrame& frame) {
  wxBookCtrlBase* notebook = frame.notebook();
  const int index = notebook != nullptr ? notebook->GetSelection() : wxNOT_FOUND;
  if (index < 0 || static_cast<std::size_t>(index) >= tab_definitions().size()) return nullptr;
  return &tab_definitions()[static_cast<std::size_t>(index)];
}

}  // namespace

std::string StatusController::summary() {
  // The summary tells of the page shown: the Search page's view by its title, any other page by
  // its name, with the rows of that page's own list.
  const TabDefinition* tab = shown_tab(frame_);
  ui::SelectableList* list = frame_.focus_controller().get_active_media_list_ctrl();
  if (tab != nullptr && tab->name != "search" && list == nullptr) return _(tab->label_key);
  // The rows shown, whatever they hold: the Sessions and Downloads lists keep no media items.
  const long long count = list != nullptr ? static_cast<long long>(list->row_count()) : 0;
  const ui::ShownView& view = static_cast<const MainFrame&>(frame_).shown_view();
  const std::string title = tab != nullptr && tab->name != "search" ? _(tab->label_key) : view.display_title;
  return counted(
      tr_key("status_showing_items"), tr_key("status_showing_items_one"), count,
      {{"title", title}, {"nav_count", static_cast<std::int64_t>(frame_.navigation_history().size())}});
}

void StatusController::update(const std::string& message) {
  wxStatusBar* bar = frame_.GetStatusBar();
  if (bar == nullptr) return;
  const ui::ShownView& view = static_cast<const MainFrame&>(frame_).shown_view();
  message_shown_ = !message.empty();
  const std::string main_text = message_shown_ ? message : summary();
  const std::string queue_text =
      _("status_queue", {{"count", static_cast<std::int64_t>(frame_.playlist_manager().get_queue_length())}});
  const std::string auth_text = frame_.auth_status_message();
  // The two fixed fields grow to their texts, which in some languages are longer than the
  // English ones they were sized for ("File d'attente : 0" was drawn "File d'attent...").
  const auto fitted = [bar](const std::string& text, int least) {
    return std::max(least, bar->GetTextExtent(to_wx(text)).GetWidth() + FIELD_TEXT_MARGIN);
  };
  const int widths[] = {-1, fitted(auth_text, SIGN_IN_FIELD_WIDTH), fitted(queue_text, QUEUE_FIELD_WIDTH)};
  if (bar->GetFieldsCount() == 3 &&
      (bar->GetStatusWidth(1) != widths[1] || bar->GetStatusWidth(2) != widths[2]))
    bar->SetStatusWidths(3, widths);
  bar->SetStatusText(to_wx(main_text), 0);
  bar->SetStatusText(to_wx(auth_text), 1);
  bar->SetStatusText(to_wx(queue_text), 2);
  // The status bar's fields draw themselves; only a new view title changes the Search page's
  // layout, and only that page's, so the rest of the window is not laid out again on each call.
  if (wxStaticText* label = frame_.current_view_label()) {
    // Compared as set, so a title marked with an Alt key elsewhere is set plain again.
    const wxString title = wxControl::EscapeMnemonics(to_wx(clean_display_text(view.display_title)));
    if (title != label->GetLabel()) {
      label->SetLabel(title);
      if (wxWindow* page = label->GetParent()) page->Layout();
    }
  }
}

void StatusController::rows_changed() {
  if (!message_shown_) update();
}

}  // namespace vt::app
