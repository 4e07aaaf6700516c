// SPDX-License-Identifier: MIT
#include "ui/lists/queue_list_ctrl.h"

#include <wx/utils.h>

#include "core/translations.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

/// A display text cleaned; "not_applicable" only when the key is absent (none gives "").
std::string cleaned_cell(const Record& item, const char* key) {
  const Record* value = find_value(item, key);
  if (value == nullptr) return _("not_applicable");
  return clean_display_string(*value);
}

/// A value as stored; "not_applicable" only when the key is absent.
std::string stored_cell(const Record& item, const char* key) {
  const Record* value = find_value(item, key);
  if (value == nullptr) return _("not_applicable");
  if (value->is_null()) return {};
  return value->is_string() ? value->get<std::string>() : to_text(*value);
}

}  // namespace

QueueListCtrl::QueueListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                             const std::string& accessible_name)
    : BaseMediaListCtrl(parent, list_id, main_frame_ref,
                        accessible_name.empty() ? _("accessible_queue_list") : accessible_name) {
  set_column(0, {"#", true, 40});
  set_column(1, {_("list_title"), false, 300});
  set_column(2, {_("list_channel"), false, 150});
  set_column(3, {_("list_duration"), true, 80, true});
  set_column(4, {_("list_hidden_id"), false, 0});
  set_column(5, {"", false, 0});
  // Bound after the shared list's own handlers, so these run first.
  Bind(wxEVT_CHAR_HOOK, &QueueListCtrl::on_char_hook, this);
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &QueueListCtrl::on_item_activated, this);
}

std::string QueueListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount()) return {};
  const Record& item = media_items()[static_cast<std::size_t>(row)];
  switch (column) {
    case 0:
      return std::to_string(row + 1);
    case 1:
      return cleaned_cell(item, "title");
    case 2:
      return cleaned_cell(item, "channel");
    case 3:
      return stored_cell(item, "duration");
    case 4:
      return stored_cell(item, "id");
    default:
      return {};
  }
}

void QueueListCtrl::set_key_state_reader(KeyStateReader reader) { key_state_ = std::move(reader); }

bool QueueListCtrl::held(wxKeyCode key) const { return key_state_ ? key_state_(key) : wxGetKeyState(key); }

QueueListCommands* QueueListCtrl::commands() const { return dynamic_cast<QueueListCommands*>(GetParent()); }

bool QueueListCtrl::play_row(long row, bool as_audio) {
  if (row < 0 || row >= GetItemCount()) return false;
  const Record item = media_items()[static_cast<std::size_t>(row)];
  main_frame().play_video_item(item, this, as_audio ? "audio" : "video");
  return true;
}

void QueueListCtrl::on_item_activated(wxDataViewEvent& event) {
  // The activated row itself (a double click), not the selection.
  (void)play_row(row_of(event.GetItem()), held(WXK_SHIFT));
}

void QueueListCtrl::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const long rows = GetItemCount();
  switch (key) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      (void)play_row(action_row(), event.ShiftDown());
      return;
    case WXK_DELETE: {
      const long row = action_row();
      if (row >= 0 && row < rows) {
        if (QueueListCommands* page = commands()) page->RemoveFromQueue(row);
      }
      return;
    }
    // The modifiers are the key's own, as the display had them when it was pressed: a busy
    // program reads Alt+Down after the hand has let go of Alt, and the keyboard's state then
    // would take it for Down.
    case 'C':
    case 'c':
      if (!event.ControlDown()) break;
      if (QueueListCommands* page = commands()) page->ClearQueue();
      return;
    case WXK_UP:
    case WXK_DOWN: {
      if (!event.AltDown()) break;
      const long row = action_row();
      const int direction = key == WXK_UP ? -1 : 1;
      const bool inside = key == WXK_UP ? row > 0 : row >= 0 && row < rows - 1;
      if (inside) {
        if (QueueListCommands* page = commands()) page->MoveQueueItem(row, direction);
      }
      return;
    }
    case WXK_BACK:
      // Back belongs to the Search page's list; here it does nothing.
      return;
    default:
      break;
  }
  event.Skip();
}

}  // namespace vt::ui
