// SPDX-License-Identifier: MIT
// The Queue page: the play queue in its list, a line that counts it, four buttons (save the
// queue as a session, export it, import a queue, clear it) and the context menu of a row. The
// page keeps no queue of its own: it shows what its host gives and hands every command to it.
#pragma once

#include <wx/panel.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ui/lists/media_list_owner.h"
#include "ui/lists/queue_list_ctrl.h"
#include "ui/lists/selectable_list.h"

class wxButton;
class wxMenu;
class wxStaticText;

namespace vt::ui {

/// What the Queue page asks of the program: the queue to show, the commands on it (the queue
/// controller) and the rating of a row (the main window). GUI thread.
class QueuePageHost {
 public:
  virtual ~QueuePageHost() = default;
  /// Cleaned copies of the queued items in queue order; none while there is no play queue.
  [[nodiscard]] virtual std::optional<std::vector<Record>> queue_items() = 0;
  virtual bool remove(long index) = 0;
  /// The entry's new position; none when it could not move.
  virtual std::optional<long> move(long index, int direction) = 0;
  virtual bool clear() = 0;
  virtual void save_session() = 0;
  virtual void export_queue() = 0;
  virtual void import_items() = 0;
  /// `rating` "like", "dislike" or "none".
  virtual void rate(const Record& item, std::string_view rating) = 0;
};

class QueuePanel final : public wxPanel,
                         public ListPage,
                         public QueueListCommands,
                         public ItemContextMenuHost {
 public:
  /// `main_frame` plays the rows; `host` fills the page and runs its commands.
  QueuePanel(wxWindow* parent, MediaListOwner& main_frame, QueuePageHost& host);

  // ListPage
  /// Refills the list and the count line from the host's queue; nothing changes without one.
  void PopulateList() override;
  [[nodiscard]] SelectableList* GetListCtrl() override { return queue_list_ctrl; }

  // QueueListCommands
  void RemoveFromQueue(long index) override;
  void MoveQueueItem(long index, int direction) override;
  void ClearQueue() override;
  void SaveQueueSession();
  void ExportQueue();
  void ImportQueue();

  /// Builds the row's menu, gives it Alt keys, pops it up on the list and destroys it.
  void ShowItemContextMenu(const Record& item_data, long item_index);
  /// The same for the list's selected row (the list asks with the record alone).
  void ShowItemContextMenu(const Record& item_data) override;
  /// The row's filled menu; the caller owns it. Its entries act on copies of the row's record.
  [[nodiscard]] wxMenu* build_item_context_menu(const Record& item_data, long item_index);

  QueueListCtrl* queue_list_ctrl = nullptr;
  wxStaticText* info_label = nullptr;
  wxButton* save_btn = nullptr;
  wxButton* export_btn = nullptr;
  wxButton* import_btn = nullptr;
  wxButton* clear_btn = nullptr;

 private:
  void init_ui();

  MediaListOwner& main_frame_;
  QueuePageHost& host_;
};

/// The Queue page of the main window when `port` (what runs its commands) is a page host; null
/// otherwise (a window built for a test without a queue controller has no Queue page).
template <class Port>
[[nodiscard]] wxWindow* make_queue_page(wxWindow* parent, MediaListOwner& main_frame, Port* port) {
  auto* host = dynamic_cast<QueuePageHost*>(port);
  return host != nullptr ? new QueuePanel(parent, main_frame, *host) : nullptr;
}

}  // namespace vt::ui
