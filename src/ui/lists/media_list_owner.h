// SPDX-License-Identifier: MIT
// What the media lists ask of the window that owns them (the main window) and of the searcher
// whose page token belongs to the shared result list. The main window implements these; tests
// give fakes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vt::ui {

class BaseMediaListCtrl;

/// The searcher's view of paging: the token of the next page of what the result list shows.
class PageTokenSource {
 public:
  virtual ~PageTokenSource() = default;
  /// Empty or absent: no further page.
  [[nodiscard]] virtual std::optional<std::string> next_page_token() const = 0;
};

/// The owner to which a media list hands every action on a row.
class MediaListOwner {
 public:
  virtual ~MediaListOwner() = default;

  /// The row a command acts on, by the owner's rule; nullopt when the owner has no rule of its
  /// own (the list then resolves the row itself).
  [[nodiscard]] virtual std::optional<long> resolve_list_command_index(const BaseMediaListCtrl& list) {
    (void)list;
    return std::nullopt;
  }
  /// Goes Back; false when the owner offers no Back (the key is then passed on).
  virtual bool on_back_button_click() { return false; }

  virtual void open_collection_item(const Record& item) = 0;
  /// `media_mode` is "video" or "audio".
  virtual void play_video_item(const Record& item, BaseMediaListCtrl* list_ctrl_source,
                               std::string_view media_mode) = 0;
  virtual void show_media_item_context_menu(const Record& item, BaseMediaListCtrl* list_ctrl_source) = 0;
  /// `list` now holds other rows (filled, emptied, appended to or cut), so that what counts
  /// the rows of the page shown can follow; nothing by default.
  virtual void on_list_rows_changed(const BaseMediaListCtrl& list) { (void)list; }

  // Paging of the shared result list.
  [[nodiscard]] virtual std::string current_view_state() const { return "search_results"; }
  [[nodiscard]] virtual bool is_loading_more_batch() const { return false; }
  [[nodiscard]] virtual const PageTokenSource* youtube_searcher() const { return nullptr; }
  virtual void fetch_more_search_results_batch() {}
};

/// A window holding a list may show the row's context menu itself.
class ItemContextMenuHost {
 public:
  virtual ~ItemContextMenuHost() = default;
  virtual void ShowItemContextMenu(const Record& item) = 0;
};

}  // namespace vt::ui
