// SPDX-License-Identifier: MIT
#include "ui/panels/queue_panel.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "ui/menus/menu_entries.h"
#include "ui/panels/page_title.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"
#include "utils/media_items.h"

namespace vt::ui {

namespace {

/// One toolkit id for the Queue page's list, reserved once for the run.
wxWindowID queue_list_ctrl_id() {
  // The static reference holds the reserved id for the rest of the run. wxWidgets counts the
  // references to an automatic id and frees it when the last one goes, so without this holder the
  // number could pass to another control once the list is destroyed.
  static const wxWindowIDRef id = wxWindow::NewControlId();
  return id;
}

}  // namespace

// The page keeps both references without owning them, so the two objects must outlive it.
// Construction builds the controls but asks the host for no rows: the list stays empty, with the
// empty hint below it, until PopulateList runs.
QueuePanel::QueuePanel(wxWindow* parent, MediaListOwner& main_frame, QueuePageHost& host)
    : wxPanel(parent), main_frame_(main_frame), host_(host) {
  init_ui();
}

// The list is created before the buttons, and the Tab key follows that creation order. In the
// outer sizer only the list has proportion 1, so it takes the spare height while the title and the
// bottom row keep their own.
void QueuePanel::init_ui() {
  set_accessible_name(this, _("queue_panel_label"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticText* title = add_page_title(this, sizer, _("queue_panel_label"), wxALL, 5);
  queue_list_ctrl = new QueueListCtrl(this, queue_list_ctrl_id(), main_frame_);
  sizer->Add(queue_list_ctrl, 1, wxEXPAND | wxALL, 5);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  info_label = new wxStaticText(this, wxID_ANY, to_wx(_("queue_empty_hint")));
  bottom->Add(info_label, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // Makes a button, ties it to a member function and adds it to the bottom row. The handler keeps
  // `this` and the member pointer but not `bottom`, which is needed only while the page is built.
  // The buttons are children of the page, so they do not outlive the object their handlers call.
  const auto button = [this, bottom](std::string_view label_key, void (QueuePanel::*command)()) {
    auto* created = new wxButton(this, wxID_ANY, to_wx(_(label_key)));
    created->Bind(wxEVT_BUTTON, [this, command](wxCommandEvent&) { (this->*command)(); });
    bottom->Add(created, 0, wxALL, 5);
    return created;
  };
  save_btn = button(tr_key("queue_save_session"), &QueuePanel::SaveQueueSession);
  export_btn = button(tr_key("queue_export"), &QueuePanel::ExportQueue);
  import_btn = button(tr_key("queue_import"), &QueuePanel::ImportQueue);
  clear_btn = button(tr_key("queue_clear_btn"), &QueuePanel::ClearQueue);
  sizer->Add(bottom, 0, wxEXPAND);
  SetSizer(sizer);
  // Runs after the last button exists, because letters are given out over the whole window; the
  // title's letter can be handed to the list only after this pass.
  apply_mnemonics_to_window(this);
  give_title_key_to_list(title, queue_list_ctrl, _("accessible_queue_list"));
}

void QueuePanel::PopulateList() {
  const std::optional<std::vector<Record>> items = host_.queue_items();
  // No queue and an empty queue differ here: without one the old rows and count stay, while an
  // empty vector clears the list and brings back the empty hint.
  if (!items) return;
  const std::size_t count = items->size();
  if (queue_list_ctrl != nullptr) queue_list_ctrl->update_items(std::move(*items));
  const std::string hint = count > 0 ? counted(tr_key("queue_count_hint"), tr_key("queue_count_hint_one"),
                                               static_cast<long long>(count))
                                     : _("queue_empty_hint");
  if (info_label != nullptr) info_label->SetLabelText(to_wx(hint));
  // The new hint can be wider or narrower than the last one, so the sizers must place the row
  // again.
  Layout();
}

// The host's answers to these commands are dropped, and none of them refills the list: the rows
// shown change only when PopulateList is called.
void QueuePanel::RemoveFromQueue(long index) { (void)host_.remove(index); }
void QueuePanel::MoveQueueItem(long index, int direction) { (void)host_.move(index, direction); }
void QueuePanel::ClearQueue() { (void)host_.clear(); }
void QueuePanel::SaveQueueSession() { host_.save_session(); }
void QueuePanel::ExportQueue() { host_.export_queue(); }
void QueuePanel::ImportQueue() { host_.import_items(); }

// The menu stays in a unique_ptr while it is filled, so an exception on the way frees it; only the
// finished menu is released to the caller.
wxMenu* QueuePanel::build_item_context_menu(const Record& item_data, long item_index) {
  auto menu = std::make_unique<wxMenu>();
  const Record item = item_data;
  // Calling this with a mode gives the action for one entry, which carries its own copy of the
  // record. The mode is kept as a view, which is sound because the callers pass string literals.
  const auto play = [this, item](std::string_view mode) {
    return [this, item, mode] { main_frame_.play_video_item(item, queue_list_ctrl, mode); };
  };
  append_menu_entry(menu.get(), wxID_ANY, _("menu_play_video"), play("video"));
  append_menu_entry(menu.get(), wxID_ANY, _("menu_play_audio"), play("audio"));
  // Only video records get the rating entries. The separator is added inside the branch, so other
  // records do not end up with two in a row.
  if (media_type(item) == MediaType::VIDEO) {
    menu->AppendSeparator();
    const auto rate = [this, item](std::string_view rating) {
      return [this, item, rating] { host_.rate(item, rating); };
    };
    append_menu_entry(menu.get(), wxID_ANY, label_with_shortcut(tr_key("interaction_like"), "Alt+L"),
                      rate("like"));
    append_menu_entry(menu.get(), wxID_ANY, label_with_shortcut(tr_key("interaction_dislike"), "Alt+D"),
                      rate("dislike"));
    append_menu_entry(menu.get(), wxID_ANY, label_with_shortcut(tr_key("interaction_remove_rating"), "Alt+U"),
                      rate("none"));
  }
  menu->AppendSeparator();
  // Removing and moving act on the position taken when the menu was built, not on the record, so
  // the index must still name the same row when the entry is chosen.
  append_menu_entry(menu.get(), wxID_ANY, label_with_shortcut(tr_key("queue_menu_remove"), "Delete"),
                    [this, item_index] { RemoveFromQueue(item_index); });
  // Entries that would push a row past an end are left out. With 3 rows, row 0 gets only the move
  // down, row 1 gets both, row 2 only the move up; a single row gets neither.
  const long rows = queue_list_ctrl != nullptr ? queue_list_ctrl->GetItemCount() : 0;
  if (item_index > 0) {
    append_menu_entry(menu.get(), wxID_ANY, _("queue_menu_move_up"),
                      [this, item_index] { MoveQueueItem(item_index, -1); });
  }
  if (item_index < rows - 1) {
    append_menu_entry(menu.get(), wxID_ANY, _("queue_menu_move_down"),
                      [this, item_index] { MoveQueueItem(item_index, 1); });
  }
  menu->AppendSeparator();
  append_menu_entry(menu.get(), wxID_ANY, _("queue_save_session"), [this] { SaveQueueSession(); });
  append_menu_entry(menu.get(), wxID_ANY, _("queue_export"), [this] { ExportQueue(); });
  append_menu_entry(menu.get(), wxID_ANY, label_with_shortcut(tr_key("queue_menu_clear_all"), "Ctrl+C"),
                    [this] { ClearQueue(); });
  return menu.release();
}

// PopupMenu returns once the menu is closed and does not take ownership, so the local pointer can
// destroy the menu on leaving.
void QueuePanel::ShowItemContextMenu(const Record& item_data, long item_index) {
  std::unique_ptr<wxMenu> menu(build_item_context_menu(item_data, item_index));
  apply_mnemonics_to_menu(menu.get());
  if (queue_list_ctrl != nullptr) queue_list_ctrl->PopupMenu(menu.get());
}

void QueuePanel::ShowItemContextMenu(const Record& item_data) {
  // The list selects the row before it asks, and shows one selected row at most.
  const long row = queue_list_ctrl != nullptr ? queue_list_ctrl->GetFirstSelected() : -1;
  // The record alone does not say where the row stands, and the remove and move entries need that
  // position.
  ShowItemContextMenu(item_data, row);
}

}  // namespace vt::ui
