// SPDX-License-Identifier: MIT
#include "ui/lists/video_list_ctrl.h"

#include "base/stdout_lines.h"
#include "core/config.h"
#include "core/translations.h"
#include "ui/lists/media_list_texts.h"
#include "utils/media_items.h"
#include "utils/text_utils.h"

namespace vt::ui {

// Fills and extends a list of media records and asks for more as the focus nears its end. Both
// forms of set_media_items end in one path, which picks the headers and then replaces the rows,
// while append_media_items leaves the headers alone. Focusing a row close to the end posts a fetch
// to the owner, provided that the view can be paged and a next page token exists.
VideoListCtrl::VideoListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                             const std::string& accessible_name)
    : BaseMediaListCtrl(parent, list_id, main_frame_ref,
                        accessible_name.empty() ? _("accessible_search_results") : accessible_name) {
  set_column(3, {_("list_views_column"), true, std::nullopt, true});
  set_column(4, {_("list_published_column"), false, std::nullopt, true});
}

void VideoListCtrl::set_media_items(std::vector<Record> new_items_list) {
  set_media_items(PreparedMediaItems::clean(std::move(new_items_list)));
}

void VideoListCtrl::set_media_items(PreparedMediaItems prepared) {
  // The header set is read before take() gives the records away; without one, the headers stay as
  // they are.
  if (const auto set = prepared.header_set()) {
    update_column_headers(*set == HeaderSet::channel    ? "channel"
                          : *set == HeaderSet::playlist ? "playlist"
                                                        : "video");
  }
  replace_items(std::move(prepared).take());
}

void VideoListCtrl::update_column_headers(std::string_view item_type) {
  const auto columns = header_set_columns(header_set_for_type(item_type));
  // Column 0 is left alone: entry 0 of the set goes to column 1 and entry 3 to column 4.
  for (int i = 0; i < 4; ++i) set_column(i + 1, columns[static_cast<std::size_t>(i)]);
}

bool VideoListCtrl::append_media_items(std::vector<Record> additional_results) {
  if (additional_results.empty()) return false;
  // Taken before the append, the old count is the index of the first new row: with 20 rows shown,
  // the new ones start at row 20.
  const long old_count = GetItemCount();
  std::vector<Record> fresh =
      dedupe_media_items(media_items(), clean_media_items(std::move(additional_results)));
  // A page made up only of repeats changes nothing and returns false, as an empty page does.
  if (fresh.empty()) return false;
  append_rows(std::move(fresh));
  if (HasFocus()) CallAfter([this, old_count] { EnsureRowVisible(old_count); });
  return true;
}

std::string VideoListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount()) return {};
  return result_cell_text(media_items()[static_cast<std::size_t>(row)], static_cast<int>(column));
}

void VideoListCtrl::on_row_focused(long row) {
  if (!is_near_list_end(row, GetItemCount())) return;
  MediaListOwner& owner = main_frame();
  const std::string view = owner.current_view_state();
  // Other views never fetch from here, and a batch under way is not asked for twice.
  if ((view != "search_results" && view != "library_liked_videos") || owner.is_loading_more_batch()) return;
  const PageTokenSource* searcher = owner.youtube_searcher();
  const auto token = searcher != nullptr ? searcher->next_page_token() : std::nullopt;
  // A missing token and an empty one both mean that there is no next page to ask for.
  if (!token || token->empty()) return;
  if (config::DEBUG_VIDEO_LIST_CTRL) {
    print_line("VideoListCtrl: Focused on item ", row, " (near end), requesting fetch more batch.");
  }
  // After the focus event: the owner checks and sets its loading flag, so several posted
  // calls start one fetch.
  CallAfter([this] { main_frame().fetch_more_search_results_batch(); });
}

}  // namespace vt::ui
