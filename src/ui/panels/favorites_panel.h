// SPDX-License-Identifier: MIT
// The Favorites page: the favourite videos stored in the database, newest first, under a bold
// label. Rows play, queue and open their menu as on any media list; Delete removes a favourite
// after a question. Each refill reads the database anew on a named worker, so a large table
// never holds the GUI thread, and once the rows show asks for the background repair of the
// channel ids the favourites lack; rows that come after the page has gone or a later refill was
// asked are dropped. A database that fails is said, never thrown on.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/dispatcher.h"
#include "ui/lists/favorites_list_ctrl.h"
#include "ui/lists/selectable_list.h"
#include "ui/navigation/list_restore_state.h"
#include "ui/panels/list_page_host.h"
#include "ui/panels/list_page_reads.h"

namespace vt::ui {

class FavoritesPanel final : public wxPanel, public ListPage, private FavoritesListHandler {
 public:
  /// `store` may be none (no database): the list stays empty. The rows read on a worker come
  /// back through `dispatcher` (none: the wx event loop).
  FavoritesPanel(wxWindow* parent, ListPageHost& host, std::shared_ptr<LocalListsStore> store,
                 std::shared_ptr<Dispatcher> dispatcher = nullptr);

  // ListPage
  [[nodiscard]] SelectableList* GetListCtrl() override { return favorites_list_ctrl_; }
  /// Empties the list and reads the favourites on a worker; their rows show when they come, on
  /// the row the user was on (its favourite, else the row kept within the list), and then the
  /// channel-id repair is asked for.
  void PopulateList() override;
  /// Whether the rows of the last refill asked for have not come yet.
  [[nodiscard]] bool is_filling() const { return reads_.is_filling(); }

  [[nodiscard]] FavoritesListCtrlForPanel* favorites_list_ctrl() const { return favorites_list_ctrl_; }

 private:
  void on_favorite_row_delete(long row) override;
  /// Refills the list; when the rows come the cursor goes to `place`.
  void fill(ListRestoreState place);
  /// The rows of the read numbered `generation`, on the GUI thread; `failed`: it threw.
  void show_read(std::uint64_t generation, PreparedMediaItems records, bool failed);

  ListPageHost& host_;
  std::shared_ptr<LocalListsStore> store_;
  ListPageReads reads_;
  FavoritesListCtrlForPanel* favorites_list_ctrl_ = nullptr;
};

}  // namespace vt::ui
