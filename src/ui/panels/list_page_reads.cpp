// SPDX-License-Identifier: MIT
#include "ui/panels/list_page_reads.h"

#include "base/threads.h"
#include "ui/lists/base_media_list_ctrl.h"
#include "ui/navigation/focus_helpers.h"
#include "utils/error_logger.h"
#include "utils/gui/wx_dispatcher.h"

namespace vt::ui {

namespace detail {

void spawn_list_read(const char* thread_name, const char* failure, std::function<std::vector<Record>()> read,
                     std::function<void(PreparedMediaItems, bool)> deliver) {
  try {
    (void)spawn(thread_name, [read = std::move(read), failure, deliver] {
      PreparedMediaItems rows;
      bool failed = false;
      try {
        // Cleaned here rather than on the GUI thread: a long history costs the window no pass.
        rows = PreparedMediaItems::clean(read());
      } catch (...) {
        ErrorLogger::exception(failure);
        failed = true;
      }
      deliver(std::move(rows), failed);
    });
  } catch (...) {
    // The worker never started: settle the refill here, so the page does not stay filling.
    ErrorLogger::exception(failure);
    deliver({}, true);
  }
}

}  // namespace detail

ListPageReads::ListPageReads(std::shared_ptr<Dispatcher> dispatcher)
    : dispatcher_(dispatcher ? std::move(dispatcher) : std::make_shared<WxDispatcher>()) {}

ListRestoreState ListPageReads::place_kept(SelectableList* list) const {
  // While a refill is in flight the list is empty: the place it holds is the user's.
  return filling_ ? pending_place_ : capture_list_restore_state(list, is_descendant_of);
}

std::uint64_t ListPageReads::begin(ListRestoreState place) {
  pending_place_ = std::move(place);
  filling_ = true;
  return ++generation_;
}

std::optional<ListRestoreState> ListPageReads::settle(std::uint64_t generation) {
  if (generation != generation_) return std::nullopt;
  filling_ = false;
  return std::exchange(pending_place_, ListRestoreState{});
}

void show_rows_at(BaseMediaListCtrl& list, PreparedMediaItems rows, const ListRestoreState& place) {
  list.update_items(std::move(rows));
  list.Refresh();
  if (!place.identity && place.index < 0) return;
  // Posted after the list's own selection of the first row, so this one stays; dropped with the
  // list, and when other rows came meanwhile.
  BaseMediaListCtrl* shown = &list;
  const std::uint64_t content = list.content_generation();
  list.CallAfter([shown, content, place] {
    if (shown->content_generation() != content) return;
    const long row = restored_row(shown->media_items(), place);
    if (row >= 0) shown->move_cursor_to(row);
  });
}

}  // namespace vt::ui
