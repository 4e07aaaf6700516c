// SPDX-License-Identifier: MIT
#include "ui/panels/favorites_panel.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/page_title.h"
#include "utils/error_logger.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

FavoritesPanel::FavoritesPanel(wxWindow* parent, ListPageHost& host, std::shared_ptr<LocalListsStore> store,
                               std::shared_ptr<Dispatcher> dispatcher)
    : wxPanel(parent, wxID_ANY), host_(host), store_(std::move(store)), reads_(std::move(dispatcher)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The label comes right before the list, so its Alt key moves the focus there.
  wxStaticText* label = add_page_title(this, sizer, _("fav_panel_label"), wxALL, 5);
  favorites_list_ctrl_ = new FavoritesListCtrlForPanel(this, wxID_ANY, host_, *this);
  sizer->Add(favorites_list_ctrl_, 1, wxEXPAND | wxALL, 5);
  SetSizer(sizer);
  apply_mnemonics_to_window(this);
  give_title_key_to_list(label, favorites_list_ctrl_, _("accessible_favorites_list"));
}

void FavoritesPanel::PopulateList() { fill(reads_.place_kept(favorites_list_ctrl_)); }

void FavoritesPanel::fill(ListRestoreState place) {
  favorites_list_ctrl_->clear_all_items();
  std::function<std::vector<Record>()> read;
  if (store_) read = [store = store_] { return store->favorites(); };
  reads_.start(*this, &FavoritesPanel::show_read, "FavoritesRead", "The favorites could not be read",
               std::move(read), std::move(place));
}

void FavoritesPanel::show_read(std::uint64_t generation, PreparedMediaItems records, bool failed) {
  const std::optional<ListRestoreState> place = reads_.settle(generation);
  if (!place) return;
  if (failed) host_.speak(_("fav_load_failed"));
  show_rows_at(*favorites_list_ctrl_, std::move(records), *place);
  Layout();
  // The repair works on the list's own records, which it later corrects in place.
  if (!failed) host_.repair_missing_channel_ids(favorites_list_ctrl_->media_items());
}

void FavoritesPanel::on_favorite_row_delete(long row) {
  const std::vector<Record>& items = favorites_list_ctrl_->media_items();
  if (!store_ || row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
  const Record item = items[static_cast<std::size_t>(row)];
  const Record* stored_title = find_value(item, "title");
  const std::string title = clean_display_string(stored_title ? *stored_title : Record(), _("unknown_video"));
  const int answer = confirm_localized(wxGetTopLevelParent(this), _("fav_confirm_title"),
                                       _("fav_confirm_remove", {{"title", title}}));
  if (answer != wxID_YES) return;
  // The question was whether to remove: a favourite removed meanwhile elsewhere is not stored
  // again, as a toggle would.
  bool removed = false;
  try {
    const std::string id = get_string(item, "id");
    removed = !id.empty() && store_->remove_favorite(id);
  } catch (...) {
    ErrorLogger::exception("A favorite could not be removed");
  }
  host_.speak(_(removed ? tr_key("fav_removed") : tr_key("fav_remove_failed"), {{"title", title}}));
  // The favourite kept, or the one that takes the removed one's place, keeps the user's place.
  fill(ListRestoreState{media_item_identity_for_restore(item), row});
}

}  // namespace vt::ui
