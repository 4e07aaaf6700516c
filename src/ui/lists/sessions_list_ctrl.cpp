// SPDX-License-Identifier: MIT
#include "ui/lists/sessions_list_ctrl.h"

#include <wx/menu.h>

#include <array>
#include <memory>

#include "core/translations.h"
#include "platform/gui/native_list.h"
#include "ui/lists/session_texts.h"
#include "ui/menus/menu_entries.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

namespace {

// Shows saved sessions as rows, row i standing for record i of the list's own copy, and hands each
// command to the commands object given at construction. A refill replaces the records, tells the
// model, then queues the selection of the first row. Keys, row activation and menu entries all end
// in the same command calls, which carry no row. The commands object is held by reference and must
// outlive the list's use of it.
std::array<ColumnHeader, 3> session_columns() {
  return {{{_("sessions_column_name"), false, 220},
           {_("sessions_column_track"), false, 320},
           {_("sessions_column_updated"), false, 160, true}}};
}

}  // namespace

SessionsListCtrl::SessionsListCtrl(wxWindow* parent, SessionListCommands& commands)
    : RowListCtrl(parent, wxID_ANY, session_columns(), _("accessible_sessions_list")), commands_(commands) {
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &SessionsListCtrl::on_activated, this);
  Bind(wxEVT_CHAR_HOOK, &SessionsListCtrl::on_char_hook, this);
}

void SessionsListCtrl::update_sessions(std::vector<Record> sessions) {
  // The records go in before the reset, which reads the row count to size the model.
  sessions_ = std::move(sessions);
  const std::uint64_t generation = ++generation_;
  reset_rows();
  Refresh();
  // The generation has already moved on, so a selection still queued by an earlier refill is
  // dropped even when this one is empty.
  if (sessions_.empty()) return;
  // Pending calls die with the control; a later refill makes this one stale.
  CallAfter([this, generation] {
    // With two refills in a row, the first call holds 7 while the member is already 8, so only the
    // second selects.
    if (generation != generation_ || sessions_.empty()) return;
    Select(0);
    EnsureRowVisible(0);
  });
}

std::string SessionsListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount()) return {};
  const Record& session = sessions_[static_cast<std::size_t>(row)];
  switch (column) {
    case 0:
      return session_name_text(session);
    case 1:
      return session_track_text(session);
    case 2: {
      const Record* updated = find_value(session, "updated_at");
      return session_time_text(updated != nullptr ? *updated : Record(nullptr));
    }
    default:
      return {};
  }
}

std::optional<Record> SessionsListCtrl::get_selected_session() const {
  const long row = action_row();
  if (row < 0) return std::nullopt;
  // The row helper answers an existing row or -1, so no further range check is made. The record is
  // copied out and stays valid after a refill.
  return sessions_[static_cast<std::size_t>(row)];
}

// The caller owns the returned menu; null means there is no session to act on, and no menu is
// shown.
wxMenu* SessionsListCtrl::build_context_menu() {
  const std::optional<Record> session = get_selected_session();
  if (!session || !is_set(*session)) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  // Each entry acts on the session selected when it is chosen, as the keys do.
  append_menu_entry(menu.get(), wxID_ANY, _("sessions_restore"), [this] { commands_.restore_selected(); });
  append_menu_entry(menu.get(), wxID_ANY, _("sessions_delete"), [this] { commands_.delete_selected(); });
  append_menu_entry(menu.get(), wxID_ANY, _("sessions_export"), [this] { commands_.export_saved(); });
  return menu.release();
}

void SessionsListCtrl::show_row_menu(long) {
  // The menu acts on the selected session, as the keys do.
  std::unique_ptr<wxMenu> menu(build_context_menu());
  if (!menu) return;
  apply_mnemonics_to_menu(menu.get());
  // The popup runs until the menu closes, so the menu has to stay owned here until the call
  // returns.
  PopupMenu(menu.get());
}

void SessionsListCtrl::on_activated(wxDataViewEvent&) { commands_.restore_selected(); }

void SessionsListCtrl::on_char_hook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      commands_.restore_selected();
      // Returning without Skip ends the key here; passed on, Enter could also activate the row and
      // restore a second time.
      return;
    case WXK_DELETE:
      commands_.delete_selected();
      return;
    default:
      event.Skip();
  }
}

}  // namespace vt::ui
