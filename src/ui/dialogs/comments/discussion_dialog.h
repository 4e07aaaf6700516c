// SPDX-License-Identifier: MIT
// What the comments dialog and the comment details dialog share: speech that never
// interrupts, the status line, the bottom row (status, the dialog's action, Close), the last
// steps of the layout, Escape and F5, asking for the text of a post, copying, and the rows a
// page is merged into.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/json.h"
#include "ui/lists/discussion_list_ctrl.h"

class wxButton;
class wxKeyEvent;
class wxSizer;
class wxStaticText;

namespace vt::ui {

class DiscussionDialog : public wxDialog {
 public:
  /// Speaks a message; the comment dialogs never interrupt (false).
  using SpeakCallback = std::function<void(const std::string& message, bool interrupt)>;

  [[nodiscard]] wxStaticText* status_label() const { return status_label_; }
  [[nodiscard]] wxButton* close_button() const { return close_button_; }
  /// A page or a post met the end of the sign-in the dialog reads and posts with (its refresh
  /// refused for good): nothing more is asked with it while the dialog is open. A details
  /// dialog opened over the comments dialog shares what it knows of this.
  [[nodiscard]] bool sign_in_ended() const { return *sign_in_ended_; }

 protected:
  DiscussionDialog(wxWindow* parent, const std::string& title, const wxSize& size,
                   SpeakCallback speak_callback);

  /// Adds the bottom row to `sizer`: the status line showing `status`, the action button
  /// labelled `action_label` (returned) that runs `on_action`, and Close.
  wxButton* add_bottom_row(wxWindow* panel, wxSizer* sizer, const std::string& status,
                           const std::string& action_label, std::function<void()> on_action);
  /// Alt keys, the role a screen reader announces, centring (on the parent, else the screen)
  /// and the keys, once every control is in place.
  void finish_layout(wxWindow* panel);

  void speak(const std::string& message) const;
  [[nodiscard]] const SpeakCallback& speak_callback() const { return speak_callback_; }
  void set_status(const std::string& text);
  /// Shows `text` in the status line and speaks it.
  void report(const std::string& text);
  /// Reports why a post failed (`result` as the post answered). A sign-in that ended is only
  /// shown: the auth manager said it as it ended it.
  void report_post_failure(const std::optional<Record>& result);
  /// Reports a page that could not be read (`page` as the read answered: none, or a failure
  /// page) the way every page reports a failed read (services::read_failure_notice): a sign-in
  /// that ended is only shown, anything else is shown and said as "player_comments_failed".
  void report_read_failure(const std::optional<Record>& page);
  /// For what the user asks once the sign-in ended (a comment, a reply): shows and says that
  /// it ended, and is true; false while the sign-in holds.
  bool refused_for_ended_sign_in();
  /// Ends the modal loop with `result_id`, or asks a modeless dialog to close.
  void end_or_close(int result_id);
  /// The text of a new comment or reply from the entry dialog titled by `title_key`; none when
  /// the user cancelled or left it blank (which is said).
  [[nodiscard]] std::optional<std::string> ask_for_text(const char* title_key);
  /// Copies `text` and says so with the label of `label_key`; an empty text does nothing.
  void copy_with_label(const std::string& text, const char* label_key) const;
  /// F5: asks again for a first page that failed; false when none did.
  virtual bool retry_failed_page() = 0;

 private:
  void OnCharHook(wxKeyEvent& event);

  SpeakCallback speak_callback_;
  std::shared_ptr<bool> sign_in_ended_;
  wxStaticText* status_label_ = nullptr;
  wxButton* close_button_ = nullptr;
};

/// The rows of a discussion list: its items in list order and the ids among them, so a page is
/// merged with one lookup per entry however many rows are kept. At most one placeholder row:
/// alone (nothing to show), or last after posted items (a first page that failed).
class DiscussionRows {
 public:
  [[nodiscard]] const DiscussionItems& items() const { return items_; }
  /// True when the rows are only a placeholder.
  [[nodiscard]] bool holds_placeholder() const { return placeholder_ && items_.size() == 1; }
  /// Replaces every row by one placeholder saying `text`.
  void show_placeholder(std::string_view text);
  /// Ends the rows with one placeholder saying `text` (in place of one shown before), after
  /// the items there are.
  void end_with_placeholder(std::string_view text);
  /// Puts an item the API created (already a discussion item) first; a placeholder goes.
  void put_first(Record item);
  /// Appends the entries of `page`'s "items", discussion items already, in order: a
  /// placeholder goes, and an entry whose id is there already is left out (a posted item
  /// listed again by a later page); entries without an id all stay. The page's next token,
  /// none on the last page.
  std::optional<std::string> append_page(Record page);

 private:
  void drop_placeholder();
  void remember(const Record& item);

  DiscussionItems items_;
  std::unordered_set<std::string> ids_;
  bool placeholder_ = false;
};

}  // namespace vt::ui
