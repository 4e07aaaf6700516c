// SPDX-License-Identifier: MIT
// The two lists in which a discussion is read: the comments list of the comments dialog and the
// replies list of the comment details dialog. Both are virtual native list views (a screen
// reader reads each row whole, cell by cell: author, text, likes, [replies,] age) over discussion
// items (ui/comments/presentation.h). They decide nothing themselves: every action goes to the
// dialog that hosts the list, through the owner interface below that the dialog implements.
//
// Hosting a list (what a dialog does):
//   1. Implement CommentsListOwner (or RepliesListOwner) and construct the list with a panel of
//      the dialog as parent and the dialog as owner; the list keeps a reference to the owner.
//   2. Once the dialog's labels have their Alt keys (apply_mnemonics_to_window), call
//      set_accessible_label with the static text over the list ("&Comments"): the list is
//      named "Comments Alt+c" and that Alt key, which the list alone answers, moves the focus
//      into the rows.
//   3. Keep the rows in the dialog as DiscussionItems (shared records) and hand the whole
//      sequence to update_comments / update_replies after every change, on the GUI thread:
//      a page appended, a posted item put first, a count raised in a shared record, or the
//      sequence replaced by one placeholder record (discussion_placeholder). Selection and
//      cursor stay on the record they were on (on their row number when it is gone), unless
//      the dialog names the record the cursor goes to: the first comment of a first page, a
//      posted comment or reply. The cursor is then moved as a key moves it, so a screen reader
//      reads that row.
//
// What the list calls on its owner (GUI thread, from inside the key, focus or menu event):
//   - load more: every time the cursor lands on one of the last two rows (also when it moves
//     between them), at once, with no flag of the list's own; the owner ignores calls while it
//     loads or posts, or when it holds rows and has no next-page token. A cursor the dialog
//     placed through update_comments / update_replies asks for nothing.
//   - activate (Enter, keypad Enter with any modifier, double click): with the row's item,
//     only for a real item (never a placeholder, never without a row). Enter is consumed
//     either way.
//   - Escape: the comments list calls close_dialog(wxID_CANCEL) of its owner; the replies list
//     ends its modal dialog with wxID_CANCEL (Close() when it is not modal). Consumed.
//   - context menu (the menu key, Shift+F10, a right click): one entry per action, each calling
//     the owner with the item resolved when the menu opened (the very shared record the
//     dialog holds). No menu on a placeholder or without a row.
// The row an action means is the selected row, else the cursor's row (resolve_discussion_item).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ui/lists/row_list_ctrl.h"

class wxMenu;

namespace vt::ui {

/// A discussion item shared by the dialog's rows, the list's own copy and a details dialog
/// opened on it: a field the dialog changes (a comment's raised reply_count) shows at the
/// list's next update.
using SharedDiscussionItem = std::shared_ptr<Record>;
using DiscussionItems = std::vector<SharedDiscussionItem>;

/// The comments dialog as its comments list reaches it.
class CommentsListOwner {
 public:
  virtual ~CommentsListOwner() = default;
  /// The cursor is on one of the last two rows: fetch the next page if there is one and
  /// nothing else runs.
  virtual void load_next_page() = 0;
  /// Enter or a double click on a comment.
  virtual void show_comment_details(const SharedDiscussionItem& comment) = 0;
  // The context menu's entries, in menu order.
  virtual void copy_comment_text(const SharedDiscussionItem& comment) = 0;
  virtual void copy_comment_details(const SharedDiscussionItem& comment) = 0;
  virtual void copy_comment_link(const SharedDiscussionItem& comment) = 0;
  virtual void copy_author_channel(const SharedDiscussionItem& comment) = 0;
  virtual void reply_to_comment(const SharedDiscussionItem& comment) = 0;
  virtual void open_comment(const SharedDiscussionItem& comment) = 0;
  virtual void open_author_channel(const SharedDiscussionItem& comment) = 0;
  /// Escape in the list: close the dialog with `return_code` (wxID_CANCEL); the modeless
  /// comments dialog closes itself (close_discussion_dialog shows the usual way).
  virtual void close_dialog(int return_code) = 0;
};

/// The comment details dialog as its replies list reaches it. Escape ends the dialog itself.
class RepliesListOwner {
 public:
  virtual ~RepliesListOwner() = default;
  /// The cursor is on one of the last two rows.
  virtual void load_next_reply_page() = 0;
  /// Enter or a double click on a reply, and the menu's first entry.
  virtual void copy_reply_text(const SharedDiscussionItem& reply) = 0;
  // The rest of the context menu, in menu order.
  virtual void copy_reply_details(const SharedDiscussionItem& reply) = 0;
  virtual void copy_reply_link(const SharedDiscussionItem& reply) = 0;
  virtual void copy_reply_author_channel(const SharedDiscussionItem& reply) = 0;
  virtual void open_reply(const SharedDiscussionItem& reply) = 0;
  virtual void open_reply_author_channel(const SharedDiscussionItem& reply) = 0;
};

/// The item at `selected_index`, or, when nothing is selected (-1), at `focused_index`; null
/// for an index outside `items` (a selected index out of range does not fall back).
[[nodiscard]] SharedDiscussionItem resolve_discussion_item(const DiscussionItems& items, long selected_index,
                                                           long focused_index);

/// The first of `items` that is an item the user can act on (no placeholder), or null.
[[nodiscard]] SharedDiscussionItem first_discussion_item(const DiscussionItems& items);

/// Closes the dialog of a discussion list: through `own_close` (with wxID_CANCEL) when given,
/// else ends its modal loop when it runs modally, else Close(). Null windows are ignored.
void close_discussion_dialog(wxWindow* dialog, const std::function<void(int)>& own_close = {});

/// What both lists share: rows, paging, Enter, Escape, the accessible name, the context menu.
/// The row helpers (GetFirstSelected, GetFocusedItem, Select, Focus, EnsureRowVisible) come
/// from the row list every list of the program is built on.
class DiscussionListCtrl : public RowListCtrl {
 public:
  ~DiscussionListCtrl() override;

  /// Names the list "<label> Alt+<key>" after the visible static text `label` over it, once
  /// the label has its Alt key, and lets that key move the focus into the rows: the list
  /// answers the key alone and the label shows its text. A label that kept its own key would
  /// answer it too: the toolkit takes the two in turn, and every other press would land on the
  /// list's frame, where no key reaches the rows.
  void set_accessible_label(wxWindow* label);
  /// The name set last; empty before set_accessible_label.
  [[nodiscard]] const std::string& accessible_label() const { return accessible_label_; }

  /// The list's own copy of the dialog's rows (the same shared records).
  [[nodiscard]] const DiscussionItems& items() const { return items_; }
  /// The text of one cell as stored in its record (counts in bare digits); a placeholder
  /// shows its message in the first column; empty outside the rows and columns.
  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;
  /// The item an action means (selected row, else the cursor's row), or null.
  [[nodiscard]] SharedDiscussionItem selected_item() const;

  /// The context menu for the item actions would mean now, or null when there is none (or it
  /// is a placeholder); each entry acts on that item. The caller owns the menu.
  [[nodiscard]] std::unique_ptr<wxMenu> build_context_menu();

  [[nodiscard]] long GetItemCount() const override { return static_cast<long>(items_.size()); }
  /// None: the rows are comments, not media items.
  [[nodiscard]] const std::vector<Record>* list_media_items() const override { return nullptr; }

  /// A column: its header, width, alignment and the record key it shows.
  struct Column {
    std::string title;
    int width = 0;
    bool align_right = false;  // a count: right-aligned
    std::string_view field;    // the record's key shown in the column
    /// A count's text, in the plural and for 1 ("40 likes", "1 like"): a row read aloud says
    /// what each number counts. Empty: bare digits.
    std::string_view count_key = {};
    std::string_view count_one_key = {};
  };
  /// An entry of the context menu: its label's key and what it does with the item.
  struct MenuEntry {
    std::string_view label_key;
    std::function<void(const SharedDiscussionItem&)> action;
  };

 protected:
  /// `load_more`, `activate` and `close` are the owner's operations the base calls.
  DiscussionListCtrl(wxWindow* parent, const std::vector<Column>& columns, std::function<void()> load_more,
                     std::function<void(const SharedDiscussionItem&)> activate, std::function<void()> close);
  /// Replaces the rows with `items` (the same records). The cursor goes to `cursor_to` when it
  /// is one of them, selected and read as a key would move it there; otherwise selection and
  /// cursor stay on their records, or on their row numbers where their records are gone.
  void update_items(const DiscussionItems& items, const SharedDiscussionItem& cursor_to = nullptr);
  /// The context menu's entries, in order.
  [[nodiscard]] virtual std::vector<MenuEntry> menu_entries() = 0;

 private:
  void on_activated(wxDataViewEvent& event);
  void on_char_hook(wxKeyEvent& event);
  void activate_current();
  /// A cursor on one of the last two rows asks the owner for more.
  void on_row_focused(long row) override;
  void show_row_menu(long row) override;
  void refresh_accessible_name();

  std::vector<Column> columns_;
  std::function<void()> load_more_;
  std::function<void(const SharedDiscussionItem&)> activate_;
  std::function<void()> close_;
  DiscussionItems items_;
  std::string accessible_label_;
  bool placing_cursor_ = false;  // update_items moves the cursor to the record it was given
};

/// The comments of a video: author, text, likes, replies, published.
class CommentsListCtrl final : public DiscussionListCtrl {
 public:
  CommentsListCtrl(wxWindow* parent, CommentsListOwner& dialog);
  /// Hands the list the dialog's whole sequence of comments (see the top of this file), the
  /// cursor going to `cursor_to` when given.
  void update_comments(const DiscussionItems& comments_data, const SharedDiscussionItem& cursor_to = nullptr);
  /// The list's rows.
  [[nodiscard]] const DiscussionItems& comments_data() const { return items(); }
  [[nodiscard]] SharedDiscussionItem selected_comment() const { return selected_item(); }
  [[nodiscard]] CommentsListOwner& dialog() const { return dialog_; }

 private:
  [[nodiscard]] std::vector<MenuEntry> menu_entries() override;
  CommentsListOwner& dialog_;
};

/// The replies to a comment: author, text, likes, published.
class RepliesListCtrl final : public DiscussionListCtrl {
 public:
  RepliesListCtrl(wxWindow* parent, RepliesListOwner& dialog);
  /// Hands the list the dialog's whole sequence of replies, the cursor going to `cursor_to` when
  /// given.
  void update_replies(const DiscussionItems& replies_data, const SharedDiscussionItem& cursor_to = nullptr);
  [[nodiscard]] const DiscussionItems& replies_data() const { return items(); }
  [[nodiscard]] SharedDiscussionItem selected_reply() const { return selected_item(); }
  [[nodiscard]] RepliesListOwner& dialog() const { return dialog_; }

 private:
  [[nodiscard]] std::vector<MenuEntry> menu_entries() override;
  RepliesListOwner& dialog_;
};

}  // namespace vt::ui
