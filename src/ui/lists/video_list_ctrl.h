// SPDX-License-Identifier: MIT
// The main window's shared result list: search results, collections and liked videos. Headers
// follow the kind of items shown, every row shows its own type's cells, and focusing one of the
// last two rows asks the owner for the next page, which is appended without repeats.
#pragma once

#include "ui/lists/base_media_list_ctrl.h"

namespace vt::ui {

class VideoListCtrl : public BaseMediaListCtrl {
 public:
  VideoListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                const std::string& accessible_name = {});

  /// Chooses the header set for the records, then replaces the content (update_items). The
  /// records are taken over: pass them with std::move where the caller no longer needs them.
  void set_media_items(std::vector<Record> new_items_list);
  /// The same with records made ready where they were read: no pass over them here.
  void set_media_items(PreparedMediaItems prepared);
  /// Adds the records not shown yet at the end; true when rows were added. The content
  /// generation, headers, selection and focused row stay as they are. The records are taken
  /// over as by set_media_items.
  bool append_media_items(std::vector<Record> additional_results);
  /// Applies the "channel", "playlist" or (for any other text) "video" header set.
  void update_column_headers(std::string_view item_type);

  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;

 protected:
  void on_row_focused(long row) override;
};

}  // namespace vt::ui
