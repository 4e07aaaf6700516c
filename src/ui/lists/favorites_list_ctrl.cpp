// SPDX-License-Identifier: MIT
#include "ui/lists/favorites_list_ctrl.h"

#include "core/translations.h"

namespace vt::ui {

// Shows the stored favourites through the shared media list: the constructor sets the columns, and
// each cell is worded on request by `favorite_cell_text` from the record at that row. Delete is
// taken here and handed to `handler_`, kept as a reference, so the handler must outlive the list.
FavoritesListCtrlForPanel::FavoritesListCtrlForPanel(wxWindow* parent, wxWindowID list_id,
                                                     MediaListOwner& main_frame_ref,
                                                     FavoritesListHandler& handler,
                                                     const std::string& accessible_name)
    : BaseMediaListCtrl(parent, list_id, main_frame_ref,
                        accessible_name.empty() ? _("accessible_favorites_list") : accessible_name),
      handler_(handler) {
  set_columns(favorites_columns());
  // Runs before the shared list's own key handling, which plays a row on Enter.
  Bind(wxEVT_CHAR_HOOK, &FavoritesListCtrlForPanel::on_char_hook, this);
}

std::string FavoritesListCtrlForPanel::OnGetItemText(long row, long column) const {
  // Checked before the cast, as a negative row would become a huge index.
  if (row < 0 || row >= GetItemCount()) return {};
  return favorite_cell_text(media_items()[static_cast<std::size_t>(row)], static_cast<int>(column));
}

void FavoritesListCtrlForPanel::apply_channel_ids(const Record& channel_ids) {
  if (!channel_ids.is_object()) return;
  for (Record& item : editable_media_items()) {
    const std::string id = get_string(item, "id");
    // Rows with an empty id, or one `channel_ids` lacks, keep what they hold.
    if (auto found = channel_ids.find(id); !id.empty() && found != channel_ids.end())
      item["channel_id"] = *found;
  }
  Refresh();
}

void FavoritesListCtrlForPanel::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key != WXK_DELETE && key != WXK_NUMPAD_DELETE) {
    event.Skip();
    return;
  }
  // Delete is the list's even on an empty list: it is never passed on.
  const long row = action_row();
  // A negative row means there is no row to act on, so the key is swallowed without a call.
  if (row >= 0) handler_.on_favorite_row_delete(row);
}

}  // namespace vt::ui
