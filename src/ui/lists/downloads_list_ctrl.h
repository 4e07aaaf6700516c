// SPDX-License-Identifier: MIT
// The Downloads page's list: every download the engine knows of, one row each (title, status,
// progress, speed, size), on a virtual wxDataViewCtrl so a screen reader reads the rows. The
// rows are copies taken at the last refresh, so a worker never writes what a cell reads. A
// refresh keeps the selection and the cursor on the download they were on, by its id, so Enter
// or Delete never acts on another row after the order changed. Its row actions (open, show in
// folder, cancel, retry, remove) go to the download manager and refresh the page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/downloads/item.h"
#include "ui/lists/row_list_ctrl.h"

class wxMenu;

namespace vt {
class Dispatcher;
}
namespace vt::services {
class DownloadManager;
}

namespace vt::ui {

inline constexpr int DOWNLOAD_LIST_COLUMN_COUNT = 5;

/// The text of one cell: title, status, progress ("12.3%" while downloading, "100%" once
/// completed), speed (while downloading) and size.
[[nodiscard]] std::string download_cell_text(const services::DownloadItemSnapshot& item, int column);
/// The translated name of a status.
[[nodiscard]] std::string format_download_status(DownloadStatus status);
/// Whether the row stands for one file that its default application may open: a single video
/// or audio file in the folder the row's files went into (`download_folder` for a row that
/// recorded none). Looks at the disk, which may not answer: a worker's call.
[[nodiscard]] bool can_open_as_file(const services::DownloadItemSnapshot& item,
                                    const std::string& download_folder);

/// What the list reaches outside itself.
struct DownloadsListHooks {
  /// Speaks an outcome (the main window's speech).
  std::function<void(const std::string& text)> speak;
  /// Reloads the page after an action changed the engine.
  std::function<void()> refresh;
  /// Where the answers of a look at the disk arrive (the GUI thread); none: the wx event loop.
  std::shared_ptr<Dispatcher> dispatcher;
};

class DownloadsListCtrl final : public RowListCtrl {
 public:
  DownloadsListCtrl(wxWindow* parent, wxWindowID list_id, std::shared_ptr<services::DownloadManager> manager,
                    DownloadsListHooks hooks);
  ~DownloadsListCtrl() override;

  /// Replaces the rows. The selection and the cursor stay on the downloads they were on; when
  /// that download is gone they stay at the same place in the list; with none yet, the first
  /// row takes them.
  void update_items(std::vector<services::DownloadItemSnapshot> items);
  [[nodiscard]] const std::vector<services::DownloadItemSnapshot>& download_items() const { return items_; }
  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;
  [[nodiscard]] long GetItemCount() const override { return static_cast<long>(items_.size()); }
  /// None: the rows are downloads, not media items.
  [[nodiscard]] const std::vector<Record>* list_media_items() const override { return nullptr; }
  /// Moves the native cursor too, which is what a screen reader reports as the focus.
  void Focus(long row) override;

  /// The context menu of `row` (none when the row does not exist), its entries bound to their
  /// actions; shown by the Menu key, Shift+F10 and the right button. Built from the row alone,
  /// without a look at the disk (a drive may not answer): Open file is offered for every
  /// finished single-file row, and what it finds is looked at once it is chosen.
  [[nodiscard]] std::unique_ptr<wxMenu> build_context_menu(long row);

  // The row actions. Open file and Show in folder look at the disk on a worker (a drive may not
  // answer) and ask the desktop once it answered, in the folder the row's files went into.
  void open_file(const services::DownloadItemSnapshot& item);
  void open_folder(const services::DownloadItemSnapshot& item);
  void cancel_download(const services::DownloadItemSnapshot& item);
  void retry_download(const services::DownloadItemSnapshot& item);
  void remove_from_list(const services::DownloadItemSnapshot& item);
  /// Speaks the row's title, status and progress (Space): progress is read on request only.
  void speak_progress(const services::DownloadItemSnapshot& item);

 private:
  void on_item_activated(wxDataViewEvent& event);
  void on_char_hook(wxKeyEvent& event);
  void show_row_menu(long row) override;
  void speak(const std::string& text) const;
  void refresh() const;
  void show_on_desktop(const services::DownloadItemSnapshot& item, bool as_file);

  std::shared_ptr<services::DownloadManager> manager_;
  DownloadsListHooks hooks_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::vector<services::DownloadItemSnapshot> items_;
};

}  // namespace vt::ui
