// SPDX-License-Identifier: MIT
#include "ui/dialogs/comments/comments_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "core/config.h"
#include "core/translations.h"
#include "services/youtube/comments.h"
#include "services/youtube/read.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/comment_details_dialog.h"
#include "ui/dialogs/comments/discussion_work.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/navigation/focus_helpers.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"
#include "utils/web_links.h"

namespace vt::ui {

CommentsDialog::CommentsDialog(wxWindow* parent, std::string video_id, std::string video_title,
                               std::shared_ptr<const services::ApiService> youtube_service,
                               SpeakCallback speak_callback)
    : DiscussionDialog(parent, _("dlg_comments_title", {{"title", clean_display_text(video_title)}}),
                       wxSize(700, 500), std::move(speak_callback)),
      video_id_(std::move(video_id)),
      video_title_(clean_display_text(video_title)),
      youtube_service_(std::move(youtube_service)) {
  auto* panel = new wxPanel(this);
  auto* vbox = new wxBoxSizer(wxVERTICAL);
  info_label_ = new wxStaticText(
      panel, wxID_ANY,
      label_text(_("dlg_comments_title", {{"title", video_title_}, {"video_id", video_id_}})));
  vbox->Add(info_label_, 0, wxALL | wxEXPAND, 10);
  comments_list_ctrl_ = new CommentsListCtrl(panel, *this);
  vbox->Add(comments_list_ctrl_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  add_comment_button_ = add_bottom_row(panel, vbox, _("comments_loading"), _("comments_add_comment"),
                                       [this] { OnAddComment(); });
  panel->SetSizer(vbox);
  finish_layout(panel);
  // Read as "<heading> Alt+<key>": the heading's key moves the focus into the rows.
  comments_list_ctrl_->set_accessible_label(info_label_);
  Bind(wxEVT_CLOSE_WINDOW, &CommentsDialog::OnClose, this);
  // Posted to the dialog itself: they run once the creator has shown it, and die with it.
  CallAfter([this] { comments_list_ctrl_->SetFocus(); });
  CallAfter([this] { load_next_page(); });
}

bool CommentsDialog::retry_failed_page() {
  if (!first_page_failed_) return false;
  load_next_page();
  return true;
}

void CommentsDialog::OnClose(wxCloseEvent& event) {
  // A modeless dialog is done once closed; a handler bound by the creator has run before.
  if (IsModal()) {
    event.Skip();
    return;
  }
  Destroy();
}

void CommentsDialog::show_rows(const SharedDiscussionItem& cursor_to) {
  comments_list_ctrl_->update_comments(rows_.items(), cursor_to);
}

void CommentsDialog::load_next_page() {
  // Nothing is asked with a sign-in that ended: the rows and the status line say it ended.
  if (is_loading_ || sign_in_ended()) return;
  if (first_page_in_ && !next_page_token_) return;
  is_loading_ = true;
  set_status(_("comments_loading"));
  // The worker makes the rows too: the GUI thread only merges them.
  run_discussion_work(
      "CommentsPageLoader", this,
      [video_id = video_id_, service = youtube_service_,
       token = first_page_in_ ? next_page_token_ : std::nullopt, order = order_] {
        return normalized_page(
            services::get_comments(video_id, service, config::PLAYER_MAX_COMMENTS_TO_FETCH_INITIAL, token,
                                   order),
            [&video_id](const Record& item) { return normalize_comment(item, video_id); });
      },
      [](CommentsDialog& dialog, std::optional<Record> page) { dialog.on_comments_page_loaded(page); });
}

void CommentsDialog::on_comments_page_loaded(const std::optional<Record>& page) {
  is_loading_ = false;
  if (!page || services::read_ended_sign_in(*page)) {
    if (page) {
      // No retry for an ended sign-in, first page or later: the last row says what the status
      // line shows.
      rows_.end_with_placeholder(_("auth_sign_in_expired"));
      show_rows();
    } else if (!first_page_in_) {
      // Nothing to focus would ask again: the row says how to, and F5 or its focus does.
      show_retry_row();
    }
    report_read_failure(page);
  } else if (get_string(*page, "error") == "commentsDisabled") {
    first_page_in_ = true;
    show_no_comments_item(_("comments_disabled"));
  } else {
    first_page_in_ = true;
    first_page_failed_ = false;
    next_page_token_ = rows_.append_page(*page);
    // The list took the focus before its rows came: with no row chosen yet, the cursor goes to
    // the first comment, which the screen reader then reads (left alone, the first Down would
    // read the second). A row the user or a post chose keeps the cursor.
    show_rows(comments_list_ctrl_->GetFirstSelected() < 0 ? first_discussion_item(rows_.items()) : nullptr);
    if (rows_.items().empty()) {
      show_no_comments_item();
    } else {
      set_status(counted(tr_key("comments_loaded_count"), tr_key("comments_loaded_count_one"),
                         static_cast<long long>(rows_.items().size())));
    }
  }
  run_pending_post();
}

void CommentsDialog::show_no_comments_item(const std::string& message) {
  const std::string text = message.empty() ? _("comments_none") : message;
  first_page_failed_ = false;
  rows_.show_placeholder(text);
  show_rows();
  report(text);
}

void CommentsDialog::show_retry_row() {
  first_page_failed_ = true;
  rows_.end_with_placeholder(_("comments_load_failed_retry"));
  show_rows();
}

void CommentsDialog::show_comment_details(const SharedDiscussionItem& comment) {
  if (!is_actionable_discussion_item(comment.get())) return;
  auto* details = new CommentDetailsDialog(this, comment, youtube_service_, video_id_, speak_callback());
  const DestroyOnExit destroy(details);
  (void)show_modal(*details);
  // A reply posted there raised the comment's count.
  show_rows();
}

void CommentsDialog::copy_comment_text(const SharedDiscussionItem& comment) {
  if (comment) copy_with_label(item_text(*comment, "text"), "comments_item_comment");
}

void CommentsDialog::copy_comment_details(const SharedDiscussionItem& comment) {
  if (comment) copy_with_label(build_comment_details(*comment), "comments_item_details");
}

void CommentsDialog::copy_comment_link(const SharedDiscussionItem& comment) {
  if (comment) copy_with_label(item_text(*comment, "comment_url"), "comments_item_link");
}

void CommentsDialog::copy_author_channel(const SharedDiscussionItem& comment) {
  if (comment) copy_with_label(item_text(*comment, "author_channel"), "comments_item_author_channel");
}

void CommentsDialog::open_comment(const SharedDiscussionItem& comment) {
  if (comment) (void)open_web_url(item_text(*comment, "comment_url"));
}

void CommentsDialog::open_author_channel(const SharedDiscussionItem& comment) {
  if (comment) (void)open_web_url(item_text(*comment, "author_channel"));
}

void CommentsDialog::OnAddComment() {
  if (refused_for_ended_sign_in()) return;
  if (std::optional<std::string> text = ask_for_text("comments_add_comment"))
    post(PendingPost{*text, nullptr});
}

void CommentsDialog::reply_to_comment(const SharedDiscussionItem& comment) {
  if (!is_actionable_discussion_item(comment.get()) || refused_for_ended_sign_in()) return;
  if (std::optional<std::string> text = ask_for_text("comments_reply")) post(PendingPost{*text, comment});
}

void CommentsDialog::post(PendingPost post) {
  // The comments list, where the posted comment comes first, holds the focus meanwhile.
  if (!post.parent) disable_passing_focus(add_comment_button_, comments_list_ctrl_);
  if (is_loading_) {
    // A page (or another post) is in flight: the text waits for it instead of being lost.
    set_status(_("comments_posting"));
    pending_posts_.push_back(std::move(post));
    return;
  }
  start_post(std::move(post));
}

void CommentsDialog::run_pending_post() {
  if (is_loading_ || pending_posts_.empty()) return;
  if (sign_in_ended()) {
    // The page they waited for met the end of the sign-in: they cannot be sent, as the status
    // line shows.
    pending_posts_.clear();
    add_comment_button_->Enable();
    return;
  }
  PendingPost next = std::move(pending_posts_.front());
  pending_posts_.pop_front();
  start_post(std::move(next));
}

void CommentsDialog::start_post(PendingPost post) {
  is_loading_ = true;
  set_status(_("comments_posting"));
  if (!post.parent) {
    run_discussion_work(
        "CommentPoster", this,
        [video_id = video_id_, service = youtube_service_, text = std::move(post.text)] {
          return services::add_comment(video_id, service, text);
        },
        [](CommentsDialog& dialog, std::optional<Record> result) { dialog.on_comment_posted(result); });
    return;
  }
  // The parent's id is read here, on the GUI thread: the worker touches no shared record.
  run_discussion_work(
      "CommentContextReplyPoster", this,
      [parent_id = item_text(*post.parent, "id"), service = youtube_service_, text = std::move(post.text)] {
        return services::add_comment_reply(parent_id, service, text);
      },
      [parent = post.parent](CommentsDialog& dialog, std::optional<Record> result) {
        dialog.on_comment_reply_posted(parent, result);
      });
}

void CommentsDialog::on_comment_posted(const std::optional<Record>& result) {
  is_loading_ = false;
  const bool another_comment_waits = std::any_of(pending_posts_.begin(), pending_posts_.end(),
                                                 [](const PendingPost& p) { return !p.parent; });
  if (!another_comment_waits) add_comment_button_->Enable();
  if (!post_result_ok(result)) {
    report_post_failure(result);
  } else {
    rows_.put_first(normalize_comment(*result, video_id_));
    const SharedDiscussionItem posted = rows_.items().front();
    // The video's other comments are still to come: the retry row stays.
    if (first_page_failed_) rows_.end_with_placeholder(_("comments_load_failed_retry"));
    // The cursor goes to the comment just posted; the row it was on has moved down.
    show_rows(posted);
    report(_("comments_comment_posted"));
  }
  run_pending_post();
}

void CommentsDialog::on_comment_reply_posted(const SharedDiscussionItem& comment,
                                             const std::optional<Record>& result) {
  is_loading_ = false;
  if (!post_result_ok(result)) {
    report_post_failure(result);
  } else {
    (*comment)["reply_count"] = item_count(*comment, "reply_count") + 1;
    // The reply is not a row of this list: the cursor goes to the comment it answers.
    show_rows(comment);
    report(_("comments_reply_posted"));
  }
  run_pending_post();
}

}  // namespace vt::ui
