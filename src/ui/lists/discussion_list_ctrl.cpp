// SPDX-License-Identifier: MIT
#include "ui/lists/discussion_list_ctrl.h"

#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/menu.h>

#include <algorithm>

#include "core/translations.h"
#include "platform/gui/native_list.h"
#include "ui/comments/presentation.h"
#include "ui/lists/media_list_texts.h"
#include "ui/menus/menu_entries.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

namespace {

/// A menu entry that calls `method` of `owner` with the entry's item.
template <class Owner>
DiscussionListCtrl::MenuEntry menu_entry(std::string_view label_key, Owner& owner,
                                         void (Owner::*method)(const SharedDiscussionItem&)) {
  // The lambda keeps a reference to the owner and copies only the member pointer, so an entry must
  // not be run after its owner is gone.
  return {label_key, [&owner, method](const SharedDiscussionItem& item) { (owner.*method)(item); }};
}

}  // namespace

namespace {

/// The record of a row; a row without one reads as an empty record.
const Record& row_record(const DiscussionItems& items, long row) {
  // Static, because the function returns a reference: a local empty record would be gone by the
  // time the caller reads it. The row is not checked here; the caller must pass one inside
  // `items`.
  static const Record empty = Record::object();
  const SharedDiscussionItem& item = items[static_cast<std::size_t>(row)];
  return item ? *item : empty;
}

}  // namespace

SharedDiscussionItem resolve_discussion_item(const DiscussionItems& items, long selected_index,
                                             long focused_index) {
  // Only -1 means that nothing is selected. With five items, selected -1 and focused 2 gives item
  // 2, while selected 7 and focused 2 gives null.
  const long index = selected_index != -1 ? selected_index : focused_index;
  // Also covers the case where both indexes are -1, and an empty list, for which no index passes.
  if (index < 0 || index >= static_cast<long>(items.size())) return nullptr;
  return items[static_cast<std::size_t>(index)];
}

SharedDiscussionItem first_discussion_item(const DiscussionItems& items) {
  const auto found = std::find_if(items.begin(), items.end(), [](const SharedDiscussionItem& item) {
    return is_actionable_discussion_item(item.get());
  });
  return found != items.end() ? *found : nullptr;
}

void close_discussion_dialog(wxWindow* dialog, const std::function<void(int)>& own_close) {
  // The caller's own way of closing wins and `dialog` is not looked at, which is why the comments
  // list can pass a null window.
  if (own_close) {
    own_close(wxID_CANCEL);
    return;
  }
  if (dialog == nullptr) return;
  // EndModal is valid only while a modal loop runs, so a modeless dialog, or a window that is no
  // wxDialog, falls through to Close(), which goes through the window's close event.
  if (auto* modal = dynamic_cast<wxDialog*>(dialog); modal != nullptr && modal->IsModal()) {
    modal->EndModal(wxID_CANCEL);
    return;
  }
  dialog->Close();
}

namespace {

std::vector<ColumnHeader> headers_of(const std::vector<DiscussionListCtrl::Column>& columns) {
  // One header for each column, in the same order: OnGetItemText uses the view's column number
  // directly as an index into columns_.
  std::vector<ColumnHeader> headers;
  // The counts and the dates are the program's own texts: their columns fit them.
  for (const auto& c : columns)
    headers.push_back({c.title, c.align_right, c.width, c.align_right || c.field == "published"});
  return headers;
}

}  // namespace

// The headers are built from the `columns` parameter and not from columns_, since the base class
// is constructed before any member. The base gets an empty name here; the real one follows from
// set_accessible_label.
DiscussionListCtrl::DiscussionListCtrl(wxWindow* parent, const std::vector<Column>& columns,
                                       std::function<void()> load_more,
                                       std::function<void(const SharedDiscussionItem&)> activate,
                                       std::function<void()> close)
    : RowListCtrl(parent, wxID_ANY, headers_of(columns), std::string()),
      columns_(columns),
      load_more_(std::move(load_more)),
      activate_(std::move(activate)),
      close_(std::move(close)) {
  // Enter is handled in the key hook and not passed on, so this event serves the activations that
  // do not come through that key, such as a double click.
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &DiscussionListCtrl::on_activated, this);
  Bind(wxEVT_CHAR_HOOK, &DiscussionListCtrl::on_char_hook, this);
}

DiscussionListCtrl::~DiscussionListCtrl() = default;

std::string DiscussionListCtrl::OnGetItemText(long row, long column) const {
  // This check protects both lookups below: neither row_record nor the columns_ index tests its
  // range.
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= static_cast<long>(columns_.size()))
    return {};
  const Record& item = row_record(items_, row);
  // A placeholder shows its message under the first heading and nothing else.
  if (get_bool(item, "is_placeholder")) return column == 0 ? item_text(item, "text") : std::string();
  const Column& c = columns_[static_cast<std::size_t>(column)];
  if (!c.align_right) return item_text(item, c.field);
  // Counts are right-aligned, and say what they count.
  const std::int64_t count = item_count(item, c.field);
  return c.count_key.empty() ? std::to_string(count) : counted(c.count_key, c.count_one_key, count);
}

void DiscussionListCtrl::set_accessible_label(wxWindow* label) {
  if (label == nullptr) return;
  // Read before the key is handed over, while the label still has its mnemonic, from which the
  // accessible name is made.
  const std::string text = from_wx(label->GetLabel());
  hand_label_key_to_view(label, this);
  // Stored here and put on the list by refresh_accessible_name when a row next gets the cursor.
  accessible_label_ = mnemonic_accessible_name(text);
}

void DiscussionListCtrl::refresh_accessible_name() {
  // Runs at every cursor move, so a name that already matches is not set again.
  if (accessible_label_.empty() || from_wx(GetName()) == accessible_label_) return;
  set_accessible_name(this, accessible_label_);
}

void DiscussionListCtrl::update_items(const DiscussionItems& items, const SharedDiscussionItem& cursor_to) {
  // items_ holds the new rows from here on, while the view still counts in old ones until it is
  // told below; `old` translates between the two.
  const DiscussionItems old = std::exchange(items_, items);
  // Records are matched by pointer, not by content: a record built anew with the same text counts
  // as a different one. If a record occurs twice, the first row wins.
  const auto row_of_item = [this](const SharedDiscussionItem& item) -> long {
    if (!item) return -1;
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found != items_.end() ? static_cast<long>(found - items_.begin()) : -1;
  };
  const long target = row_of_item(cursor_to);
  // The size test must come first, because std::equal would otherwise read past the end of a
  // shorter items_. Old A, B and new A, B, C is growth; new X, A, B is not. An empty old list
  // counts as growth, so a first page is simply appended.
  const bool grows_at_end = old.size() <= items_.size() && std::equal(old.begin(), old.end(), items_.begin());
  if (grows_at_end) {
    // The rows shown stay rows (the cursor and the screen reader stay where they were); their
    // shared records may have changed, so each is read again.
    for (std::size_t i = 0; i < old.size(); ++i) row_changed(static_cast<long>(i));
    for (std::size_t i = old.size(); i < items_.size(); ++i) row_appended();
  } else {
    // The rows move (a posted comment goes first): the cursor follows its record, which a row
    // number would leave on someone else's comment. A record that is gone (a placeholder a page
    // replaced) leaves its row number.
    const auto record_at = [&old](long row) {
      return row >= 0 && row < static_cast<long>(old.size()) ? old[static_cast<std::size_t>(row)] : nullptr;
    };
    const auto kept = [&](long row) {
      // With old rows A, B, C and the cursor on B (row 1), new rows X, A, B, C give row 2. If B is
      // gone, the result stays 1; a row of -1 stays -1.
      const long moved = row_of_item(record_at(row));
      return moved >= 0 ? moved : row;
    };
    // Both positions are read before reset_rows, while the view's row numbers still refer to
    // `old`.
    const long selected = kept(GetFirstSelected());
    const long focused = kept(GetFocusedItem());
    reset_rows();
    forget_focused_row();
    // With a target the cursor is placed further down, so the former position is not restored. The
    // range checks matter when the list shrinks: a cursor kept at row 12 has no place in a list
    // replaced by one placeholder, and is dropped.
    if (target < 0) {
      if (focused >= 0 && focused < GetItemCount()) Focus(focused);
      if (selected >= 0 && selected < GetItemCount()) Select(selected);
    }
  }
  if (target >= 0) {
    // The dialog put the cursor there, not a key: it asks for no page (on a short list after a
    // failed first page it would ask for that page again at once, and say it failed again).
    placing_cursor_ = true;
    move_cursor_to(target);
    // Cleared right after the move, since on_row_focused asks for no page while it is set and
    // later key moves must be able to.
    placing_cursor_ = false;
  }
  Refresh();
}

SharedDiscussionItem DiscussionListCtrl::selected_item() const {
  return resolve_discussion_item(items_, GetFirstSelected(), GetFocusedItem());
}

void DiscussionListCtrl::activate_current() {
  // A shared pointer of its own keeps the record alive during the callback, even if the owner
  // replaces the rows meanwhile.
  const SharedDiscussionItem item = selected_item();
  if (is_actionable_discussion_item(item.get()) && activate_) activate_(item);
}

void DiscussionListCtrl::on_row_focused(long row) {
  refresh_accessible_name();
  // The row count is the current one, so after a page is appended the same row may no longer be
  // near the end. In a list of 20 rows, rows 18 and 19 ask for more.
  if (!placing_cursor_ && is_near_list_end(row, GetItemCount()) && load_more_) load_more_();
}

std::unique_ptr<wxMenu> DiscussionListCtrl::build_context_menu() {
  // Resolved once, so the whole menu acts on one record even if the selection changes later.
  const SharedDiscussionItem item = selected_item();
  if (!is_actionable_discussion_item(item.get())) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  // Each entry holds the record itself: a refill while the menu is open does not move it to
  // another comment.
  for (MenuEntry& entry : menu_entries()) {
    // The action can be moved out because menu_entries() returns a fresh vector on each call; the
    // item is copied into each entry.
    append_menu_entry(menu.get(), wxID_ANY, _(entry.label_key),
                      [action = std::move(entry.action), item] { action(item); });
  }
  return menu;
}

void DiscussionListCtrl::show_row_menu(long) {
  // The row the base chose is the one selected_item resolves (a right click selects its row).
  std::unique_ptr<wxMenu> menu = build_context_menu();
  if (!menu) return;
  apply_mnemonics_to_menu(menu.get());
  // PopupMenu returns only once the menu is dismissed, so the local pointer keeps the menu alive
  // for as long as it is shown and frees it afterwards.
  PopupMenu(menu.get());
}

// The event's own row is not used: as with Enter, the selected row counts, else the cursor's.
void DiscussionListCtrl::on_activated(wxDataViewEvent&) { activate_current(); }

void DiscussionListCtrl::on_char_hook(wxKeyEvent& event) {
  // Modifiers are not looked at, so Shift+Enter activates just as Enter does.
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      activate_current();
      return;
    case WXK_ESCAPE:
      if (close_) close_();
      return;
    default:
      // The hook sees keys before the list does; without Skip() the arrows, letters and all other
      // keys would never reach the rows.
      event.Skip();
  }
}

// ---- Comments ----

CommentsListCtrl::CommentsListCtrl(wxWindow* parent, CommentsListOwner& dialog)
    : DiscussionListCtrl(
          parent,
          {{_("comments_col_author"), 170, false, "author"},
           {_("comments_col_comment"), 360, false, "text"},
           {_("comments_col_likes"), 80, true, "like_count", tr_key("comments_likes_count"),
            tr_key("comments_likes_count_one")},
           {_("comments_col_replies"), 80, true, "reply_count", tr_key("comments_replies_count"),
            tr_key("comments_replies_count_one")},
           {_("comments_col_published"), 130, false, "published"}},
          [&dialog] { dialog.load_next_page(); },
          [&dialog](const SharedDiscussionItem& comment) { dialog.show_comment_details(comment); },
          [&dialog] {
            // The owner closes itself with the code it is given, so no window is needed here. The
            // lambdas hold the owner by reference, so it must outlive the list.
            close_discussion_dialog(nullptr, [&dialog](int code) { dialog.close_dialog(code); });
          }),
      dialog_(dialog) {}

void CommentsListCtrl::update_comments(const DiscussionItems& comments_data,
                                       const SharedDiscussionItem& cursor_to) {
  update_items(comments_data, cursor_to);
}

std::vector<DiscussionListCtrl::MenuEntry> CommentsListCtrl::menu_entries() {
  using O = CommentsListOwner;
  // The order of this list is the order in the menu. What Enter does, show_comment_details, has no
  // entry of its own.
  return {menu_entry(tr_key("comments_copy_comment"), dialog_, &O::copy_comment_text),
          menu_entry(tr_key("comments_copy_details"), dialog_, &O::copy_comment_details),
          menu_entry(tr_key("comments_copy_link"), dialog_, &O::copy_comment_link),
          menu_entry(tr_key("comments_copy_author_channel"), dialog_, &O::copy_author_channel),
          menu_entry(tr_key("comments_reply"), dialog_, &O::reply_to_comment),
          menu_entry(tr_key("comments_open_comment"), dialog_, &O::open_comment),
          menu_entry(tr_key("comments_open_author_channel"), dialog_, &O::open_author_channel)};
}

// ---- Replies ----

RepliesListCtrl::RepliesListCtrl(wxWindow* parent, RepliesListOwner& dialog)
    : DiscussionListCtrl(
          parent,
          {{_("comments_col_author"), 170, false, "author"},
           {_("comments_col_reply"), 360, false, "text"},
           {_("comments_col_likes"), 80, true, "like_count", tr_key("comments_likes_count"),
            tr_key("comments_likes_count_one")},
           {_("comments_col_published"), 130, false, "published"}},
          [&dialog] { dialog.load_next_reply_page(); },
          [&dialog](const SharedDiscussionItem& reply) { dialog.copy_reply_text(reply); },
          [this] { close_discussion_dialog(wxGetTopLevelParent(this)); }),
      dialog_(dialog) {}

void RepliesListCtrl::update_replies(const DiscussionItems& replies_data,
                                     const SharedDiscussionItem& cursor_to) {
  // The same path as for comments: a sequence that only grew keeps its rows, any other change
  // resets them and follows the records.
  update_items(replies_data, cursor_to);
}

std::vector<DiscussionListCtrl::MenuEntry> RepliesListCtrl::menu_entries() {
  using O = RepliesListOwner;
  // Some label keys are shared with the comments menu, but each entry is bound to the reply
  // owner's own method.
  return {menu_entry(tr_key("comments_copy_reply"), dialog_, &O::copy_reply_text),
          menu_entry(tr_key("comments_copy_reply_details"), dialog_, &O::copy_reply_details),
          menu_entry(tr_key("comments_copy_link"), dialog_, &O::copy_reply_link),
          menu_entry(tr_key("comments_copy_author_channel"), dialog_, &O::copy_reply_author_channel),
          menu_entry(tr_key("comments_open_reply"), dialog_, &O::open_reply),
          menu_entry(tr_key("comments_open_author_channel"), dialog_, &O::open_reply_author_channel)};
}

}  // namespace vt::ui
