// SPDX-License-Identifier: MIT
// The Favorites page's list: the stored favourites with their title, channel, duration and the
// time they were added. Rows play and open their menu as on any media list; Delete asks the
// page to remove the favourite.
#pragma once

#include "ui/lists/base_media_list_ctrl.h"

namespace vt::ui {

/// What the Favorites list hands to its page.
class FavoritesListHandler {
 public:
  virtual ~FavoritesListHandler() = default;
  /// Delete was pressed on the command row.
  virtual void on_favorite_row_delete(long row) = 0;
};

class FavoritesListCtrlForPanel final : public BaseMediaListCtrl {
 public:
  FavoritesListCtrlForPanel(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                            FavoritesListHandler& handler, const std::string& accessible_name = {});
  /// Writes `channel_ids` (video id -> channel id) into every row of a listed video, in place,
  /// and repaints the list.
  void apply_channel_ids(const Record& channel_ids);

  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;

 private:
  void on_char_hook(wxKeyEvent& event);

  FavoritesListHandler& handler_;
};

}  // namespace vt::ui
