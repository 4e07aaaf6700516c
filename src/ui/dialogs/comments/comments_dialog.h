// SPDX-License-Identifier: MIT
// The comments of one video: a heading, the list of comment threads filled page by page from
// the Data API (the next page when the focus reaches one of the last two rows), a status line,
// Add comment and Close. Enter on a comment opens its details with the replies; the list's
// context menu copies, opens and replies. A modeless top-level window that the player opens:
// Close, Escape and the close box all end in a close request, after which it destroys itself.
// One network operation at a time (a page or a post); a post asked for meanwhile waits for it.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "ui/dialogs/comments/discussion_dialog.h"
#include "ui/lists/discussion_list_ctrl.h"

class wxButton;
class wxCloseEvent;
class wxStaticText;

namespace vt::services {
class ApiService;
}

namespace vt::ui {

class CommentsDialog : public DiscussionDialog, public CommentsListOwner {
 public:
  /// `parent` null: a top-level window centred on the screen. `youtube_service` is the
  /// authorised Data API service (none makes every request fail). `speak_callback` takes the
  /// message and the interrupt flag (always false here). Built hidden; once shown, the list
  /// takes the focus and the first page is asked for.
  CommentsDialog(wxWindow* parent, std::string video_id, std::string video_title,
                 std::shared_ptr<const services::ApiService> youtube_service,
                 SpeakCallback speak_callback = {});

  // What the comments list asks of its dialog.
  /// Asks for the next page, unless a page or a post is in flight or the last page is in.
  void load_next_page() override;
  /// Shows the comment with its replies, modally over this dialog.
  void show_comment_details(const SharedDiscussionItem& comment) override;
  void copy_comment_text(const SharedDiscussionItem& comment) override;
  void copy_comment_details(const SharedDiscussionItem& comment) override;
  void copy_comment_link(const SharedDiscussionItem& comment) override;
  void copy_author_channel(const SharedDiscussionItem& comment) override;
  /// Asks for the text of a reply and posts it; the comment's reply count goes up by one.
  void reply_to_comment(const SharedDiscussionItem& comment) override;
  void open_comment(const SharedDiscussionItem& comment) override;
  void open_author_channel(const SharedDiscussionItem& comment) override;
  /// Closes the dialog: a close request, or the end of a modal loop.
  void close_dialog(int result_id = wxID_CANCEL) override { end_or_close(result_id); }

  [[nodiscard]] const std::string& video_id() const { return video_id_; }
  [[nodiscard]] const std::string& video_title() const { return video_title_; }
  /// The rows in list order, or one placeholder ("is_placeholder", "text").
  [[nodiscard]] const DiscussionItems& comments_data() const { return rows_.items(); }
  [[nodiscard]] const std::optional<std::string>& next_page_token() const { return next_page_token_; }
  /// True while a page or a post is in flight.
  [[nodiscard]] bool is_loading() const { return is_loading_; }
  [[nodiscard]] wxStaticText* info_label() const { return info_label_; }
  [[nodiscard]] CommentsListCtrl* comments_list_ctrl() const { return comments_list_ctrl_; }
  [[nodiscard]] wxButton* add_comment_button() const { return add_comment_button_; }

 private:
  /// A post waiting for the operation in flight: a new comment, or a reply to `parent`.
  struct PendingPost {
    std::string text;
    SharedDiscussionItem parent;
  };

  bool retry_failed_page() override;
  void OnAddComment();
  void OnClose(wxCloseEvent& event);
  /// Hands the rows to the list, its cursor going to `cursor_to` when given.
  void show_rows(const SharedDiscussionItem& cursor_to = nullptr);
  void on_comments_page_loaded(const std::optional<Record>& page);
  void show_no_comments_item(const std::string& message = {});
  /// The first page failed: a row after any posted comment says so, and its focus or F5 asks
  /// again.
  void show_retry_row();
  void post(PendingPost post);
  void start_post(PendingPost post);
  void on_comment_posted(const std::optional<Record>& result);
  void on_comment_reply_posted(const SharedDiscussionItem& comment, const std::optional<Record>& result);
  /// After a page or a post: the post that waited, if any.
  void run_pending_post();

  std::string video_id_;
  std::string video_title_;
  std::shared_ptr<const services::ApiService> youtube_service_;
  DiscussionRows rows_;
  std::optional<std::string> next_page_token_;
  bool is_loading_ = false;
  /// A first page (comments, none, or turned off) has come: until then every page asked for
  /// is the first, whatever was posted meanwhile.
  bool first_page_in_ = false;
  /// The last ask for the first page failed: the retry row says so, and F5 asks again.
  bool first_page_failed_ = false;
  std::deque<PendingPost> pending_posts_;
  const std::string order_ = "relevance";

  wxStaticText* info_label_ = nullptr;
  CommentsListCtrl* comments_list_ctrl_ = nullptr;
  wxButton* add_comment_button_ = nullptr;
};

}  // namespace vt::ui
