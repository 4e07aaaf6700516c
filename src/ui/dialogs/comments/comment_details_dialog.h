// SPDX-License-Identifier: MIT
// One comment in full, shown modally over the comments dialog: a details list (author, ages,
// counts, link, channel), the comment's text with its links, the replies filled page by page
// from the Data API, a status line, Reply and Close. A posted reply goes to the top of the
// replies; later pages leave it out when they list it again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "ui/dialogs/comments/discussion_dialog.h"
#include "ui/lists/discussion_list_ctrl.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;
class wxTextUrlEvent;

namespace vt::services {
class ApiService;
}

namespace vt::ui {

class CommentDetailsDialog : public DiscussionDialog, public RepliesListOwner {
 public:
  /// `comment` is the comments dialog's own record (read only here). Built hidden; once shown,
  /// the comment text takes the focus and the first reply page is asked for.
  CommentDetailsDialog(wxWindow* parent, SharedDiscussionItem comment,
                       std::shared_ptr<const services::ApiService> youtube_service, std::string video_id,
                       SpeakCallback speak_callback = {});

  // What the replies list asks of its dialog.
  void load_next_reply_page() override;
  void copy_reply_text(const SharedDiscussionItem& reply) override;
  void copy_reply_details(const SharedDiscussionItem& reply) override;
  void copy_reply_link(const SharedDiscussionItem& reply) override;
  void copy_reply_author_channel(const SharedDiscussionItem& reply) override;
  void open_reply(const SharedDiscussionItem& reply) override;
  void open_reply_author_channel(const SharedDiscussionItem& reply) override;

  /// Puts a reply the Data API created at the top of the replies.
  void add_posted_reply(const Record& reply_item);

  [[nodiscard]] const SharedDiscussionItem& comment() const { return comment_; }
  [[nodiscard]] const DiscussionItems& replies_data() const { return rows_.items(); }
  [[nodiscard]] const std::optional<std::string>& next_reply_page_token() const {
    return next_reply_page_token_;
  }
  [[nodiscard]] bool is_loading_replies() const { return is_loading_replies_; }
  [[nodiscard]] wxListBox* details_list() const { return details_list_; }
  [[nodiscard]] wxTextCtrl* comment_text() const { return comment_text_; }
  [[nodiscard]] RepliesListCtrl* replies_list_ctrl() const { return replies_list_ctrl_; }
  [[nodiscard]] wxStaticText* replies_label() const { return replies_label_; }
  [[nodiscard]] wxStaticText* replies_status_label() const { return status_label(); }
  [[nodiscard]] wxButton* reply_button() const { return reply_button_; }

 private:
  bool retry_failed_page() override;
  void OnURLClick(wxTextUrlEvent& event);
  void OnReply();
  void populate_details_list();
  /// Hands the rows to the replies list, its cursor going to `cursor_to` when given.
  void show_rows(const SharedDiscussionItem& cursor_to = nullptr);
  void on_replies_page_loaded(const std::optional<Record>& page);
  void show_no_replies_item();
  /// The first page failed: a row after any posted reply says so, and its focus or F5 asks
  /// again.
  void show_retry_row();
  void start_post(std::string text);
  void on_reply_posted(const std::optional<Record>& result);

  SharedDiscussionItem comment_;
  std::shared_ptr<const services::ApiService> youtube_service_;
  std::string video_id_;
  DiscussionRows rows_;
  std::optional<std::string> next_reply_page_token_;
  bool is_loading_replies_ = false;
  /// A first page has come (or the comment has no replies to ask for): until then every page
  /// asked for is the first, whatever was posted meanwhile.
  bool first_page_in_ = false;
  /// The last ask for the first page failed: the retry row says so, and F5 asks again.
  bool first_page_failed_ = false;
  /// A reply written while a page was loading: posted once the page is in.
  std::optional<std::string> pending_reply_;

  wxListBox* details_list_ = nullptr;
  wxTextCtrl* comment_text_ = nullptr;
  wxStaticText* replies_label_ = nullptr;
  RepliesListCtrl* replies_list_ctrl_ = nullptr;
  wxButton* reply_button_ = nullptr;
};

}  // namespace vt::ui
