// SPDX-License-Identifier: MIT
// How the History and Favorites pages read their rows from the database: each refill reads on a
// named worker, so the GUI thread never waits for the disk, and the rows come back by a posted
// call that is dropped when the page has gone or a later refill was asked meanwhile. While a
// read is in flight the page's list stays empty; when the rows show, the cursor goes back to the
// row the refill named.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/dispatcher.h"
#include "base/json.h"
#include "ui/lists/media_list_texts.h"
#include "ui/navigation/list_restore_state.h"
#include "utils/gui/window_token.h"

namespace vt::ui {

class BaseMediaListCtrl;
class SelectableList;

namespace detail {
/// Runs `read` on a worker named `thread_name`, makes its rows ready for a list there, and hands
/// them to `deliver` there (failed: it threw, and was logged with `failure`). A worker that
/// cannot start is logged and delivered as failed on the calling thread.
void spawn_list_read(const char* thread_name, const char* failure, std::function<std::vector<Record>()> read,
                     std::function<void(PreparedMediaItems, bool)> deliver);
}  // namespace detail

/// The refills of one page. GUI thread only; the workers it starts never touch it or the page.
class ListPageReads {
 public:
  /// The page's receiver of the rows of a read: its number, the rows, whether it failed.
  template <class Page>
  using Receiver = void (Page::*)(std::uint64_t, PreparedMediaItems, bool);

  /// The rows come back through `dispatcher` (none: the wx event loop).
  explicit ListPageReads(std::shared_ptr<Dispatcher> dispatcher);

  /// Whether the rows of the last refill asked for have not come yet.
  [[nodiscard]] bool is_filling() const { return filling_; }
  /// Where a refill of the rows `list` shows keeps the user: the place the refill in flight
  /// holds, else the list's command row and its record.
  [[nodiscard]] ListRestoreState place_kept(SelectableList* list) const;

  /// Starts a refill whose rows, when they show, put the cursor on `place`: `read` runs on a
  /// worker named `thread_name`, and what it brings reaches `(page.*receive)` on the GUI thread
  /// while the page lives. Without `read` (no database) the rows come at once, empty.
  template <class Page>
  void start(Page& page, Receiver<Page> receive, const char* thread_name, const char* failure,
             std::function<std::vector<Record>()> read, ListRestoreState place) {
    const std::uint64_t generation = begin(std::move(place));
    if (!read) {
      (page.*receive)(generation, {}, false);
      return;
    }
    // The worker holds the page by its token only: it never touches the window.
    detail::spawn_list_read(thread_name, failure, std::move(read),
                            [dispatcher = dispatcher_, token = WindowToken<Page>(&page), receive, generation](
                                PreparedMediaItems rows, bool failed) {
                              post_to_window(
                                  *dispatcher, token,
                                  [receive, generation, rows = std::move(rows), failed](Page& live) mutable {
                                    (live.*receive)(generation, std::move(rows), failed);
                                  });
                            });
  }

  /// For the rows of the read numbered `generation`: none when a later refill was asked
  /// meanwhile (these rows may be stale, and its own are coming); else the refill is settled
  /// and the answer is where the cursor goes.
  [[nodiscard]] std::optional<ListRestoreState> settle(std::uint64_t generation);

 private:
  std::uint64_t begin(ListRestoreState place);

  std::shared_ptr<Dispatcher> dispatcher_;
  /// The number of the last refill asked for; a read of another number is stale.
  std::uint64_t generation_ = 0;
  bool filling_ = false;
  /// Where the cursor goes when the rows of the refill in flight come.
  ListRestoreState pending_place_;
};

/// Shows `rows` in `list`, and once the list's own selection of its first row has run, puts
/// the cursor on `place` (its record, else its row kept within the rows); a place that names
/// none leaves the first row.
void show_rows_at(BaseMediaListCtrl& list, PreparedMediaItems rows, const ListRestoreState& place);

}  // namespace vt::ui
