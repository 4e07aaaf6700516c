// SPDX-License-Identifier: MIT
#include "ui/lists/base_media_list_ctrl.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include "base/errors.h"
#include "platform/gui/native_list.h"
#include "translations.h"
#include "ui/lists/media_list_texts.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

/// Rows are made on demand: the control asks for the text of each cell it draws.
class MediaListModel final : public wxDataViewVirtualListModel {
 public:
  explicit MediaListModel(const BaseMediaListCtrl& list) : wxDataViewVirtualListModel(0), list_(list) {}
  unsigned int GetColumnCount() const override { return MEDIA_LIST_COLUMN_COUNT; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
    value = to_wx(list_.OnGetItemText(static_cast<long>(row), static_cast<long>(column)));
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

 private:
  const BaseMediaListCtrl& list_;
};

namespace {

/// The play queue keeps only a weak reference to this, and a holder that outlives the control
/// gets a failure instead of a dangling read.
class ListControlSource final : public services::PlayListSource {
 public:
  explicit ListControlSource(BaseMediaListCtrl* list) : list_(list) {}
  std::optional<std::uint64_t> content_generation() const override { return live().content_generation(); }
  std::optional<std::vector<Record>> media_items() const override { return live().media_items(); }

 private:
  const BaseMediaListCtrl& live() const {
    const BaseMediaListCtrl* list = list_.get();
    if (list == nullptr || list->IsBeingDeleted()) throw Error(ErrorKind::State, "the media list is gone");
    return *list;
  }
  wxWeakRef<BaseMediaListCtrl> list_;
};

}  // namespace

BaseMediaListCtrl::BaseMediaListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                                     const std::string& accessible_name)
    : wxDataViewCtrl(parent, list_id, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES),
      main_frame_(main_frame_ref) {
  play_list_source_ = std::make_shared<ListControlSource>(this);
  model_ = new MediaListModel(*this);
  AssociateModel(model_);
  model_->DecRef();  // the control holds the model now
  const auto columns = base_columns();
  for (unsigned int i = 0; i < columns.size(); ++i) {
    const ColumnHeader& c = columns[i];
    AppendTextColumn(to_wx(c.header), i, wxDATAVIEW_CELL_INERT, c.width.value_or(wxCOL_WIDTH_DEFAULT),
                     c.align_right ? wxALIGN_RIGHT : wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    if (c.width == 0) GetColumn(i)->SetHidden(true);
  }
  set_accessible_name(this, accessible_name.empty() ? _("accessible_media_list") : accessible_name);
  platform::settle_native_list_keys(this);

  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &BaseMediaListCtrl::OnItemActivated, this);
  Bind(wxEVT_CONTEXT_MENU, &BaseMediaListCtrl::OnContextMenuShow, this);
  Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &BaseMediaListCtrl::OnItemContextMenu, this);
  Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &BaseMediaListCtrl::OnSelectionChanged, this);
  Bind(wxEVT_CHAR_HOOK, &BaseMediaListCtrl::OnBaseListCharHook, this);
}

BaseMediaListCtrl::~BaseMediaListCtrl() = default;

std::string BaseMediaListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount()) return {};
  return base_cell_text(media_items_[static_cast<std::size_t>(row)], static_cast<int>(column));
}

long BaseMediaListCtrl::GetItemCount() const { return static_cast<long>(media_items_.size()); }

long BaseMediaListCtrl::GetFirstSelected() const {
  const wxDataViewItem item = GetSelection();
  return item.IsOk() ? static_cast<long>(model_->GetRow(item)) : -1;
}

long BaseMediaListCtrl::GetFocusedItem() const {
  const wxDataViewItem item = GetCurrentItem();
  return item.IsOk() ? static_cast<long>(model_->GetRow(item)) : -1;
}

bool BaseMediaListCtrl::IsSelected(long row) const {
  return row >= 0 && row < GetItemCount() &&
         wxDataViewCtrl::IsSelected(model_->GetItem(static_cast<unsigned int>(row)));
}

void BaseMediaListCtrl::Select(long row, bool on) {
  if (row < 0 || row >= GetItemCount()) return;
  const wxDataViewItem item = model_->GetItem(static_cast<unsigned int>(row));
  if (on) {
    wxDataViewCtrl::Select(item);
  } else {
    wxDataViewCtrl::Unselect(item);
  }
}

void BaseMediaListCtrl::Focus(long row) {
  if (row >= 0 && row < GetItemCount()) SetCurrentItem(model_->GetItem(static_cast<unsigned int>(row)));
}

void BaseMediaListCtrl::EnsureRowVisible(long row) {
  if (row >= 0 && row < GetItemCount()) EnsureVisible(model_->GetItem(static_cast<unsigned int>(row)));
}

void BaseMediaListCtrl::set_column(int column, const std::string& header, bool align_right,
                                   std::optional<int> width) {
  wxDataViewColumn* c = GetColumn(static_cast<unsigned int>(column));
  if (c == nullptr) return;
  c->SetTitle(to_wx(header));
  c->SetAlignment(align_right ? wxALIGN_RIGHT : wxALIGN_LEFT);
  if (width) {
    // A width of 0 hides the column: hidden columns are not read out either.
    c->SetHidden(*width == 0);
    if (*width > 0) c->SetWidth(*width);
  }
  platform::settle_native_list_keys(this);
}

void BaseMediaListCtrl::set_columns(const std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    set_column(static_cast<int>(i), columns[i].header, columns[i].align_right, columns[i].width);
  }
}

long BaseMediaListCtrl::row_of(const wxDataViewItem& item) const {
  return item.IsOk() ? static_cast<long>(model_->GetRow(item)) : -1;
}

Record BaseMediaListCtrl::get_selected_item_data() const {
  const long row = resolve_action_index();
  if (row < 0 || row >= GetItemCount()) return Record();
  return media_items_[static_cast<std::size_t>(row)];
}

long BaseMediaListCtrl::resolve_action_index() const {
  if (const auto owned = main_frame_.resolve_list_command_index(*this)) return *owned;
  long row = GetFirstSelected();
  if (row == -1) row = GetFocusedItem();
  return row >= 0 && row < GetItemCount() ? row : -1;
}

bool BaseMediaListCtrl::activate_media_item(long idx, bool shift_pressed) {
  if (idx == -1) idx = resolve_action_index();
  if (idx < 0 || idx >= GetItemCount()) return false;
  const Record item = media_items_[static_cast<std::size_t>(idx)];
  const std::string type = media_item_type(item);
  if (type == "playlist" || type == "channel") {
    if (!shift_pressed) main_frame_.open_collection_item(item);
  } else {
    main_frame_.play_video_item(item, this, shift_pressed ? "audio" : "video");
  }
  return true;
}

void BaseMediaListCtrl::update_items(std::vector<Record> new_items_list) {
  replace_items(clean_media_items(std::move(new_items_list)));
}

void BaseMediaListCtrl::replace_items(std::vector<Record> cleaned) {
  const std::uint64_t generation = ++content_generation_;
  media_items_ = std::move(cleaned);
  model_->Reset(static_cast<unsigned int>(media_items_.size()));
  last_focused_row_ = -1;
  Refresh();
  if (!media_items_.empty()) {
    // Pending calls die with the control, so a list closed meanwhile is never touched.
    CallAfter([this, generation] { select_first_item_for_generation(generation); });
  }
}

void BaseMediaListCtrl::clear_all_items() {
  ++content_generation_;
  media_items_.clear();
  model_->Reset(0);
  last_focused_row_ = -1;
  Refresh();
}

void BaseMediaListCtrl::append_rows(std::vector<Record> records) {
  for (Record& record : records) {
    media_items_.push_back(std::move(record));
    model_->RowAppended();
  }
}

void BaseMediaListCtrl::select_first_item_for_generation(std::uint64_t generation) {
  if (generation != content_generation_ || media_items_.empty()) return;
  UnselectAll();
  Select(0);
  Focus(0);
  EnsureRowVisible(0);
}

void BaseMediaListCtrl::move_cursor_to(long row) {
  if (row < 0 || row >= GetItemCount()) return;
  // As an arrow key moves it, so the screen reader reads the row; the control's own calls
  // are the fallback.
  if (!platform::move_native_list_cursor(this, row) || GetFocusedItem() != row) {
    UnselectAll();
    Select(row);
    Focus(row);
  }
  EnsureRowVisible(row);
  // A cursor set in code may raise no selection event, so the row is reported here if need be.
  if (last_focused_row_ != row) {
    last_focused_row_ = row;
    on_row_focused(row);
  }
}

bool BaseMediaListCtrl::type_ahead(const wxKeyEvent& event) {
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) return false;
  const wxChar key = event.GetUnicodeKey();
  if (key == WXK_NONE) return false;
  const auto now = static_cast<std::uint32_t>(event.GetTimestamp());
  const auto c = static_cast<char32_t>(key);
  if (!type_ahead_.takes(c, now)) return false;
  const auto row = type_ahead_.type(c, now, GetFocusedItem(), GetItemCount(),
                                    [this](long r) { return OnGetItemText(r, 0); });
  if (row && *row != GetFocusedItem()) move_cursor_to(*row);
  return true;
}

void BaseMediaListCtrl::OnItemActivated(wxDataViewEvent& event) {
  const wxDataViewItem item = event.GetItem();
  if (!item.IsOk()) return;
  (void)activate_media_item(static_cast<long>(model_->GetRow(item)), wxGetKeyState(WXK_SHIFT));
}

void BaseMediaListCtrl::OnBaseListCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    if (activate_media_item(-1, event.ShiftDown())) return;
  } else if (key == WXK_BACK) {
    if (main_frame_.on_back_button_click()) return;
  } else if (type_ahead(event)) {
    return;
  }
  event.Skip();
}

void BaseMediaListCtrl::OnSelectionChanged(wxDataViewEvent& event) {
  event.Skip();
  const long row = GetFocusedItem();
  if (row < 0) return;
  last_focused_row_ = row;
  on_row_focused(row);
}

void BaseMediaListCtrl::OnItemContextMenu(wxDataViewEvent& event) {
  const wxDataViewItem item = event.GetItem();
  if (item.IsOk()) {
    const long row = static_cast<long>(model_->GetRow(item));
    Select(row);
    Focus(row);
  }
  show_context_menu_for_row(resolve_action_index());
}

void BaseMediaListCtrl::OnContextMenuShow(wxContextMenuEvent& event) {
  // A mouse click has its position and comes as an item context menu event as well.
  if (event.GetPosition() != wxDefaultPosition) return;
  show_context_menu_for_row(resolve_action_index());
}

void BaseMediaListCtrl::show_context_menu_for_row(long row) {
  if (row < 0 || row >= GetItemCount()) return;
  if (!IsSelected(row)) Select(row);
  const Record item = media_items_[static_cast<std::size_t>(row)];
  if (auto* host = dynamic_cast<ItemContextMenuHost*>(GetParent())) {
    host->ShowItemContextMenu(item);
  } else {
    main_frame_.show_media_item_context_menu(item, this);
  }
}

}  // namespace vt::ui
