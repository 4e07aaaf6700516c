// SPDX-License-Identifier: MIT
// The Favorites page: the favourite videos stored in the database, newest first, under a bold
// label. Rows play, queue and open their menu as on any media list; Delete removes a favourite
// after a question. Each refill reads the database anew and then asks for the background repair
// of the channel ids the favourites lack. A database that fails is said, never thrown on.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "ui/lists/favorites_list_ctrl.h"
#include "ui/lists/selectable_list.h"
#include "ui/panels/list_page_host.h"

namespace vt::ui {

class FavoritesPanel final : public wxPanel, public ListPage, private FavoritesListHandler {
 public:
  /// `store` may be none (no database): the list stays empty.
  FavoritesPanel(wxWindow* parent, ListPageHost& host, std::shared_ptr<LocalListsStore> store);

  // ListPage
  [[nodiscard]] SelectableList* GetListCtrl() override { return favorites_list_ctrl_; }
  /// Refills the list from the database, then asks for the channel-id repair; when the
  /// database fails the list keeps what it showed.
  void PopulateList() override;

  [[nodiscard]] FavoritesListCtrlForPanel* favorites_list_ctrl() const { return favorites_list_ctrl_; }

 private:
  void on_favorite_row_delete(long row) override;

  ListPageHost& host_;
  std::shared_ptr<LocalListsStore> store_;
  FavoritesListCtrlForPanel* favorites_list_ctrl_ = nullptr;
};

}  // namespace vt::ui
