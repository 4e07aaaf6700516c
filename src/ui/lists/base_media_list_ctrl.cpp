// SPDX-License-Identifier: MIT
#include "ui/lists/base_media_list_ctrl.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include <utility>

#include "base/errors.h"
#include "core/translations.h"
#include "platform/gui/native_list.h"
#include "ui/lists/media_list_texts.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

/// The play queue keeps only a weak reference to this, and a holder that outlives the control
/// gets a failure instead of a dangling read.
class ListControlSource final : public services::PlayListSource {
 public:
  explicit ListControlSource(BaseMediaListCtrl* list) : list_(list) {}
  std::optional<std::uint64_t> content_generation() const override { return live().content_generation(); }
  std::optional<std::vector<Record>> media_items() const override { return live().media_items(); }

 private:
  // Both reads of the source pass through here. The weak reference empties only late in the
  // control's destruction, so IsBeingDeleted() also refuses a control whose deletion has begun.
  const BaseMediaListCtrl& live() const {
    const BaseMediaListCtrl* list = list_.get();
    if (list == nullptr || list->IsBeingDeleted()) throw Error(ErrorKind::State, "the media list is gone");
    return *list;
  }
  wxWeakRef<BaseMediaListCtrl> list_;
};

// `shown` stays true once rows have been seen, which is what limits the hook to one run per
// process.
struct FirstRowsHook {
  std::function<void()> hook;
  bool shown = false;
};

FirstRowsHook& first_rows_hook() {
  static FirstRowsHook state;  // GUI thread only
  return state;
}

}  // namespace

void on_first_media_rows_shown(std::function<void()> hook) {
  FirstRowsHook& state = first_rows_hook();
  // A hook set while another still waits replaces it; one set after the moment is dropped.
  if (!state.shown) state.hook = std::move(hook);
}

void forget_first_media_rows_shown_for_testing() { first_rows_hook() = FirstRowsHook{}; }

BaseMediaListCtrl::BaseMediaListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                                     const std::string& accessible_name)
    : RowListCtrl(parent, list_id, base_columns(),
                  accessible_name.empty() ? _("accessible_media_list") : accessible_name),
      main_frame_(main_frame_ref) {
  // The source holds the list weakly, so sharing it with others never extends the control's life.
  play_list_source_ = std::make_shared<ListControlSource>(this);
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &BaseMediaListCtrl::OnItemActivated, this);
  Bind(wxEVT_CHAR_HOOK, &BaseMediaListCtrl::OnBaseListCharHook, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    // Skipping the event lets the control do its own focus handling as well.
    event.Skip();
    report_rows_shown();
  });
}

void BaseMediaListCtrl::report_rows_shown() {
  FirstRowsHook& state = first_rows_hook();
  // Filling a hidden list does not use up the moment; the focus handler or a later fill reports it
  // once the list is on screen.
  if (state.shown || media_items_.empty() || !IsShownOnScreen()) return;
  // The flag is set and the hook taken out before it runs, so a hook that fills or focuses a list
  // cannot start itself again.
  state.shown = true;
  if (const std::function<void()> hook = std::exchange(state.hook, nullptr)) hook();
}

BaseMediaListCtrl::~BaseMediaListCtrl() = default;

std::string BaseMediaListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount()) return {};
  return base_cell_text(media_items_[static_cast<std::size_t>(row)], static_cast<int>(column));
}

void BaseMediaListCtrl::set_columns(const std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) set_column(static_cast<int>(i), columns[i]);
}

Record BaseMediaListCtrl::get_selected_item_data() const {
  const long row = action_row();
  if (row < 0 || row >= GetItemCount()) return Record();
  return media_items_[static_cast<std::size_t>(row)];
}

long BaseMediaListCtrl::action_row() const {
  if (const auto owned = main_frame_.resolve_list_command_index(*this)) return *owned;
  return RowListCtrl::action_row();
}

bool BaseMediaListCtrl::activate_media_item(long idx, bool shift_pressed) {
  // -1 stands for the row a command acts on, as action_row() finds it; it may still be negative,
  // hence the range test after it.
  if (idx == -1) idx = action_row();
  if (idx < 0 || idx >= GetItemCount()) return false;
  // A copy, not a reference: the owner's handler may replace the rows, which would leave a
  // reference into media_items_ dangling.
  const Record item = media_items_[static_cast<std::size_t>(idx)];
  const std::string type = media_item_type(item);
  if (type == "playlist" || type == "channel") {
    // Shift asks for audio, which applies to single items only. On a playlist or channel it opens
    // nothing, yet the call returns true, so Enter still counts as handled.
    if (!shift_pressed) main_frame_.open_collection_item(item);
  } else {
    main_frame_.play_video_item(item, this, shift_pressed ? "audio" : "video");
  }
  return true;
}

void BaseMediaListCtrl::update_items(std::vector<Record> new_items_list) {
  replace_items(clean_media_items(std::move(new_items_list)));
}

void BaseMediaListCtrl::update_items(PreparedMediaItems prepared) {
  replace_items(std::move(prepared).take());
}

void BaseMediaListCtrl::replace_items(std::vector<Record> cleaned) {
  // The number is captured by the delayed selection below. If updates 5 and 6 come within one
  // event, the call holding 5 finds 6 current and does nothing, and only the second selects a row.
  const std::uint64_t generation = ++content_generation_;
  // GetItemCount() reads this vector, so the new records must be in place before the rows are
  // reset.
  media_items_ = std::move(cleaned);
  reset_rows();
  forget_focused_row();
  Refresh();
  if (!media_items_.empty()) {
    // Pending calls die with the control, so a list closed meanwhile is never touched.
    CallAfter([this, generation] { select_first_item_for_generation(generation); });
  }
  report_rows_shown();
  main_frame_.on_list_rows_changed(*this);
}

void BaseMediaListCtrl::clear_all_items() {
  // Raising the generation also cancels a first-row selection still pending from an earlier
  // update.
  ++content_generation_;
  media_items_.clear();
  reset_rows();
  forget_focused_row();
  Refresh();
  main_frame_.on_list_rows_changed(*this);
}

void BaseMediaListCtrl::change_item(long row, const std::function<void(Record&)>& change) {
  // An empty `change` is ignored as well, since calling it would throw.
  if (row < 0 || row >= GetItemCount() || !change) return;
  change(media_items_[static_cast<std::size_t>(row)]);
  row_changed(row);
}

// The content generation stays as it is, so a pending selection of the first row remains valid.
// The records are stored as given, without the cleaning that update_items does.
void BaseMediaListCtrl::append_rows(std::vector<Record> records) {
  for (Record& record : records) {
    media_items_.push_back(std::move(record));
    // Told after each record, so that GetItemCount() already includes the row being announced.
    row_appended();
  }
  report_rows_shown();
  main_frame_.on_list_rows_changed(*this);
}

void BaseMediaListCtrl::select_first_item_for_generation(std::uint64_t generation) {
  if (generation != content_generation_ || media_items_.empty()) return;
  // Clearing first leaves row 0 as the only selected row.
  UnselectAll();
  Select(0);
  Focus(0);
  EnsureRowVisible(0);
}

bool BaseMediaListCtrl::type_ahead(const wxKeyEvent& event) {
  // Shift is not tested, so capital letters can be typed, while shortcuts with the other modifiers
  // pass through.
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) return false;
  const wxChar key = event.GetUnicodeKey();
  if (key == WXK_NONE) return false;
  const auto now = static_cast<std::uint32_t>(event.GetTimestamp());
  const auto c = static_cast<char32_t>(key);
  if (!type_ahead_.takes(c, now)) return false;
  // Matches against the first column through the virtual OnGetItemText, so a derived list is
  // searched by the text it shows.
  const auto row = type_ahead_.type(c, now, GetFocusedItem(), GetItemCount(),
                                    [this](long r) { return OnGetItemText(r, 0); });
  // Without a match, or with the cursor already there, nothing moves, but the key still counts as
  // used.
  if (row && *row != GetFocusedItem()) move_cursor_to(*row);
  return true;
}

void BaseMediaListCtrl::OnItemActivated(wxDataViewEvent& event) {
  const wxDataViewItem item = event.GetItem();
  if (!item.IsOk()) return;
  (void)activate_media_item(row_of(item), wxGetKeyState(WXK_SHIFT));
}

// Sees keys before the control does. A handled key returns without Skip(), so Enter is not also
// turned into an item activation by the control. Enter with no row to act on, or Backspace that
// the owner declines, goes on to normal handling.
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

void BaseMediaListCtrl::show_row_menu(long row) {
  if (row < 0 || row >= GetItemCount()) return;
  // A row that is already selected is left alone, so opening the menu on it keeps the current
  // selection.
  if (!IsSelected(row)) Select(row);
  // Copied because a command chosen from the menu may change or replace the rows while the record
  // is in use.
  const Record item = media_items_[static_cast<std::size_t>(row)];
  // A parent that can host the menu takes precedence over the owner; with no parent the cast gives
  // null and the owner shows it.
  if (auto* host = dynamic_cast<ItemContextMenuHost*>(GetParent())) {
    host->ShowItemContextMenu(item);
  } else {
    main_frame_.show_media_item_context_menu(item, this);
  }
}

}  // namespace vt::ui
