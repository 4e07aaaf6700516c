// SPDX-License-Identifier: MIT
#include "app/playback/queue_controller.h"

#include "app/downloads/download_actions.h"
#include "app/main_frame.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/media_items.h"
#include "utils/text_utils.h"

namespace vt::app {

// Carries out the user's changes to the play queue through the main window's playlist manager,
// then refills the Queue page so that it shows the result. The window is held by a weak reference,
// so a command given before `attach` or after the window is gone ends without effect. Saving,
// exporting, importing and rating are passed on to the window. An empty question hook is filled in
// at construction, so `clear` calls it without a test.
QueueController::QueueController(QueueControllerHooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.ask_yes_no) {
    hooks_.ask_yes_no = [](wxWindow* parent, const std::string& title, const std::string& message) {
      return ui::confirm_localized(parent, title, message);
    };
  }
}

void QueueController::speak(const std::string& message) {
  if (frame_) frame_->speak(message);
}

ui::QueuePanel* QueueController::panel() const {
  // The page is looked up on each call and not kept, so no stale pointer can remain. The cast
  // passes a null page through and gives null for a page of another type.
  return frame_ ? dynamic_cast<ui::QueuePanel*>(frame_->built_page("queue")) : nullptr;
}

void QueueController::refresh_panel() {
  if (ui::QueuePanel* page = panel()) page->PopulateList();
}

bool QueueController::add_item(const Record& item_data) {
  if (!frame_) return false;
  const std::string not_applicable = _("not_applicable");
  const QueueTarget target =
      resolve_queue_target(item_data, _("unknown_video"), not_applicable, not_applicable);
  // Tested before `item_id` is dereferenced below.
  if (!target.ok()) {
    speak(_("cannot_add_to_queue"));
    return false;
  }
  MainFrame* frame = frame_.get();
  const bool added = frame->playlist_manager().add_to_queue(
      *target.item_id, target.title, [frame](const std::string& text) { frame->speak(text); }, target.channel,
      target.duration);
  // Runs whether or not an entry was added; only the returned value tells the two apart.
  frame->update_status_bar();
  refresh_panel();
  return added;
}

bool QueueController::add_selected_item() {
  if (!frame_) return false;
  const ui::CommandItem target = frame_->focus_controller().get_active_media_item_for_command();
  if (!target.item) {
    speak(_("no_item_selected"));
    return false;
  }
  // Playlists and channels are not queued, and saying so on every Ctrl+Q would only be noise.
  if (!is_video_item(*target.item)) return false;
  return add_item(*target.item);
}

// None means there is no window; an empty queue is an empty vector.
std::optional<std::vector<Record>> QueueController::queue_items() {
  if (!frame_) return std::nullopt;
  return frame_->playlist_manager().get_queue();
}

bool QueueController::remove(long index) {
  if (!frame_) return false;
  const std::optional<Record> removed = frame_->playlist_manager().remove_queue_item(index);
  // No record and a record without a set value both count as nothing removed: no message, no
  // refill.
  if (!removed || !is_set(*removed)) return false;
  const Record* title = find_value(*removed, "title");
  speak(_("queue_removed", {{"title", clean_display_string(title != nullptr ? *title : Record(nullptr),
                                                           _("unknown_video"))}}));
  refresh_panel();
  frame_->update_status_bar();
  return true;
}

std::optional<long> QueueController::move(long index, int direction) {
  if (!frame_) return std::nullopt;
  const auto moved = frame_->playlist_manager().move_queue_item(index, direction);
  if (!moved) return std::nullopt;
  // The row is the position the queue reports after the move, not one worked out here from `index`
  // and `direction`.
  const long row = static_cast<long>(*moved);
  refresh_panel();
  ui::QueuePanel* page = panel();
  if (ui::QueueListCtrl* list = page != nullptr ? page->queue_list_ctrl : nullptr) {
    // Posted after the refill's own first-row selection, so the moved entry is the one that
    // stays selected. Calls posted to the list die with it.
    list->CallAfter([list, row] {
      // The refill's own selection is cleared first, or it could stay beside the moved row in a
      // list that allows several.
      list->UnselectAll();
      list->Select(row);
    });
    // Posted calls run in the order they were posted: select, focus, then scroll. `row` is
    // captured by value because this function has returned by then.
    list->CallAfter([list, row] { list->Focus(row); });
    list->CallAfter([list, row] { list->EnsureRowVisible(row); });
  }
  return row;
}

bool QueueController::clear() {
  if (!frame_) return false;
  const std::size_t count = frame_->playlist_manager().get_queue_length();
  // An empty queue ends here, so no question is asked about zero entries.
  if (count == 0) return false;
  const int answer =
      hooks_.ask_yes_no(frame_.get(), _("queue_confirm_title"),
                        counted(tr_key("queue_confirm_clear"), tr_key("queue_confirm_clear_one"),
                                static_cast<long long>(count)));
  // The question lets events run while it is open, so the window may be gone when it returns;
  // `frame_` is tested again before it is used.
  if (answer != wxID_YES || !frame_) return false;
  frame_->playlist_manager().clear_queue();
  speak(_("queue_cleared"));
  refresh_panel();
  frame_->update_status_bar();
  return true;
}

void QueueController::save_session() {
  if (frame_) frame_->save_queue_session_from_prompt();
}

void QueueController::export_queue() {
  if (frame_) frame_->export_queue();
}

void QueueController::import_items() {
  if (frame_) frame_->import_queue();
}

void QueueController::rate(const Record& item, std::string_view rating) {
  if (frame_) frame_->rate_video_item(item, rating);
}

}  // namespace vt::app
