// SPDX-License-Identifier: MIT
#include "ui/lists/sessions_list_ctrl.h"

#include <wx/menu.h>

#include <memory>

#include "platform/gui/native_list.h"
#include "translations.h"
#include "ui/lists/session_texts.h"
#include "ui/menus/menu_entries.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

class SessionsListModel final : public wxDataViewVirtualListModel {
 public:
  explicit SessionsListModel(const SessionsListCtrl& list) : wxDataViewVirtualListModel(0), list_(list) {}
  unsigned int GetColumnCount() const override { return 3; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
    value = to_wx(list_.cell_text(static_cast<long>(row), static_cast<long>(column)));
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

 private:
  const SessionsListCtrl& list_;
};

SessionsListCtrl::SessionsListCtrl(wxWindow* parent, SessionListCommands& commands)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES),
      commands_(commands) {
  model_ = new SessionsListModel(*this);
  AssociateModel(model_);
  model_->DecRef();  // the control holds the model now
  const struct {
    std::string_view title_key;
    int width;
  } columns[] = {{tr_key("sessions_column_name"), 220},
                 {tr_key("sessions_column_track"), 320},
                 {tr_key("sessions_column_updated"), 160}};
  for (unsigned int i = 0; i < 3; ++i) {
    AppendTextColumn(to_wx(_(columns[i].title_key)), i, wxDATAVIEW_CELL_INERT, columns[i].width, wxALIGN_LEFT,
                     wxDATAVIEW_COL_RESIZABLE);
  }
  set_accessible_name(this, _("accessible_sessions_list"));
  platform::settle_native_list_keys(this);
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &SessionsListCtrl::on_activated, this);
  Bind(wxEVT_CONTEXT_MENU, &SessionsListCtrl::on_context_menu, this);
  Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &SessionsListCtrl::on_item_context_menu, this);
  Bind(wxEVT_CHAR_HOOK, &SessionsListCtrl::on_char_hook, this);
}

void SessionsListCtrl::update_sessions(std::vector<Record> sessions) {
  sessions_ = std::move(sessions);
  const std::uint64_t generation = ++generation_;
  model_->Reset(static_cast<unsigned int>(sessions_.size()));
  Refresh();
  if (sessions_.empty()) return;
  // Pending calls die with the control; a later refill makes this one stale.
  CallAfter([this, generation] {
    if (generation != generation_ || sessions_.empty()) return;
    Select(0);
    EnsureRowVisible(0);
  });
}

std::string SessionsListCtrl::cell_text(long row, long column) const {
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

long SessionsListCtrl::row_of(const wxDataViewItem& item) const {
  return item.IsOk() ? static_cast<long>(model_->GetRow(item)) : -1;
}

long SessionsListCtrl::GetFirstSelected() const { return row_of(GetSelection()); }

long SessionsListCtrl::GetFocusedItem() const { return row_of(GetCurrentItem()); }

void SessionsListCtrl::Select(long row, bool on) {
  if (row < 0 || row >= GetItemCount()) return;
  const wxDataViewItem item = model_->GetItem(static_cast<unsigned int>(row));
  if (on) {
    wxDataViewCtrl::Select(item);
  } else {
    wxDataViewCtrl::Unselect(item);
  }
}

void SessionsListCtrl::Focus(long row) {
  if (row >= 0 && row < GetItemCount()) SetCurrentItem(model_->GetItem(static_cast<unsigned int>(row)));
}

void SessionsListCtrl::EnsureRowVisible(long row) {
  if (row >= 0 && row < GetItemCount()) EnsureVisible(model_->GetItem(static_cast<unsigned int>(row)));
}

std::optional<Record> SessionsListCtrl::get_selected_session() const {
  long row = GetFirstSelected();
  if (row == -1) row = GetFocusedItem();
  if (row < 0 || row >= GetItemCount()) return std::nullopt;
  return sessions_[static_cast<std::size_t>(row)];
}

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

void SessionsListCtrl::show_context_menu() {
  std::unique_ptr<wxMenu> menu(build_context_menu());
  if (!menu) return;
  apply_mnemonics_to_menu(menu.get());
  PopupMenu(menu.get());
}

void SessionsListCtrl::on_activated(wxDataViewEvent&) { commands_.restore_selected(); }

void SessionsListCtrl::on_item_context_menu(wxDataViewEvent& event) {
  const long row = row_of(event.GetItem());
  if (row != -1) {
    Select(row);
    Focus(row);
  }
  show_context_menu();
}

void SessionsListCtrl::on_context_menu(wxContextMenuEvent& event) {
  // A mouse click has its position and comes as an item context menu event as well.
  if (event.GetPosition() != wxDefaultPosition) return;
  show_context_menu();
}

void SessionsListCtrl::on_char_hook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      commands_.restore_selected();
      return;
    case WXK_DELETE:
      commands_.delete_selected();
      return;
    default:
      event.Skip();
  }
}

}  // namespace vt::ui
