// SPDX-License-Identifier: MIT
// The one place where the user interface changes the play queue: adding a video (from a row's
// menu, or the active row with Ctrl+Q), and removing, moving and clearing entries on the Queue
// page. Every route speaks the same texts, refills the Queue page and updates the status bar
// the same way; the queue's own rules (no repeats, positions) are the play queue's.
#pragma once

#include <wx/weakref.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/wiring/main_services.h"
#include "base/json.h"
#include "ui/panels/queue_panel.h"

class wxWindow;

namespace vt::app {

class MainFrame;

/// The controller's seams; an empty one gets the program's own.
struct QueueControllerHooks {
  /// A Yes/No question with No as the default button: wxID_YES to go on.
  std::function<int(wxWindow* parent, const std::string& title, const std::string& message)> ask_yes_no;
};

class QueueController final : public QueuePort, public ui::QueuePageHost {
 public:
  explicit QueueController(QueueControllerHooks hooks = {});

  /// The main window, once it exists; before, and once it is gone, nothing happens.
  void attach(MainFrame* frame) { frame_ = frame; }

  /// Queues a video: true when a new entry was appended; false (said why) when it has no id or
  /// is queued already.
  bool add_item(const Record& item_data);
  /// Ctrl+Q: `add_item` of the active row of the current page when it is a video.
  bool add_selected_item();

  // QueuePort
  void add(const Record& item) override { (void)add_item(item); }
  void add_selected() override { (void)add_selected_item(); }

  // ui::QueuePageHost
  std::optional<std::vector<Record>> queue_items() override;
  /// Removes the entry and says so; false for a position no longer in the queue.
  bool remove(long index) override;
  /// Swaps the entry with its neighbour; once the page is refilled the moved entry is the
  /// selected and focused row. None when it would leave the queue.
  std::optional<long> move(long index, int direction) override;
  /// Asks first; false when the queue is empty or the answer is not Yes.
  bool clear() override;
  void save_session() override;
  void export_queue() override;
  void import_items() override;
  void rate(const Record& item, std::string_view rating) override;

  /// Refills the Queue page when it has been built.
  void refresh_panel();
  /// The Queue page, or null before it is first shown.
  [[nodiscard]] ui::QueuePanel* panel() const;

 private:
  void speak(const std::string& message);

  QueueControllerHooks hooks_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace vt::app
