// SPDX-License-Identifier: MIT
#include "ui/dialogs/comments/comments_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "base/threads.h"
#include "config.h"
#include "services/youtube_comments.h"
#include "translations.h"
#include "ui/comments/actions.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/comment_details_dialog.h"
#include "ui/dialogs/comments/comment_entry.h"
#include "ui/dialogs/comments/discussion_work.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/error_logger.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"
#include "utils/web_links.h"

namespace vt::ui {

CommentsDialog::CommentsDialog(wxWindow* parent, std::string video_id, std::string video_title,
                               std::shared_ptr<const services::ApiService> youtube_service,
                               SpeakCallback speak_callback)
    : wxDialog(parent, wxID_ANY, to_wx(_("dlg_comments_title", {{"title", clean_display_text(video_title)}})),
               wxDefaultPosition, wxSize(700, 500), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      video_id_(std::move(video_id)),
      video_title_(clean_display_text(video_title)),
      youtube_service_(std::move(youtube_service)),
      speak_callback_(std::move(speak_callback)) {
  auto* panel = new wxPanel(this);
  auto* vbox = new wxBoxSizer(wxVERTICAL);
  info_label_ = new wxStaticText(
      panel, wxID_ANY,
      label_text(_("dlg_comments_title", {{"title", video_title_}, {"video_id", video_id_}})));
  vbox->Add(info_label_, 0, wxALL | wxEXPAND, 10);
  comments_list_ctrl_ = new CommentsListCtrl(panel, *this);
  vbox->Add(comments_list_ctrl_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  status_label_ = new wxStaticText(panel, wxID_ANY, label_text(_("comments_loading")));
  bottom->Add(status_label_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  add_comment_button_ = new wxButton(panel, wxID_ANY, label_text(_("comments_add_comment")));
  add_comment_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddComment(); });
  bottom->Add(add_comment_button_, 0, wxALL, 5);
  close_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_dialog(wxID_CANCEL); });
  bottom->Add(close_button_, 0, wxALL, 5);
  vbox->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(vbox);

  apply_mnemonics_to_window(panel);
  // The status line changes with every page: read as a live text, never as a label.
  exclude_from_mnemonics(status_label_);
  // Read as "<heading> list Alt+<key>": the heading's key moves the focus into the rows.
  comments_list_ctrl_->set_accessible_label(from_wx(info_label_->GetLabel()));
  present_dialog(*this, DialogKind::dialog);
  if (parent != nullptr) {
    CentreOnParent(wxBOTH);
  } else {
    CentreOnScreen(wxBOTH);
  }
  Layout();
  panel->Bind(wxEVT_CHAR_HOOK, &CommentsDialog::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CommentsDialog::OnClose, this);
  // Posted to the dialog itself: they run once the creator has shown it, and die with it.
  CallAfter([this] { comments_list_ctrl_->SetFocus(); });
  CallAfter([this] { load_next_page(); });
}

void CommentsDialog::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      close_dialog(wxID_CANCEL);
      return;
    case WXK_F5:
      // A failed first page leaves no row whose focus would ask again.
      if (first_page_failed_) {
        load_next_page();
        return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void CommentsDialog::OnClose(wxCloseEvent& event) {
  // A modeless dialog is done once closed; a handler bound by the creator has run before.
  if (IsModal()) {
    event.Skip();
    return;
  }
  Destroy();
}

void CommentsDialog::close_dialog(int result_id) {
  if (IsModal()) {
    EndModal(result_id);
  } else {
    Close();
  }
}

void CommentsDialog::speak(const std::string& message) const {
  if (speak_callback_) speak_callback_(message, false);
}

void CommentsDialog::set_status(const std::string& text) { status_label_->SetLabelText(to_wx(text)); }

void CommentsDialog::show_rows() { comments_list_ctrl_->update_comments(comments_data_); }

bool CommentsDialog::holds_placeholder() const {
  return comments_data_.size() == 1 && comments_data_[0] && get_bool(*comments_data_[0], "is_placeholder");
}

void CommentsDialog::load_next_page() {
  if (is_loading_) return;
  const bool no_comments_yet = comments_data_.empty() || (first_page_failed_ && holds_placeholder());
  if (!no_comments_yet && (!next_page_token_ || next_page_token_->empty())) return;
  is_loading_ = true;
  set_status(_("comments_loading"));
  run_discussion_work(
      "CommentsPageLoader", this,
      [video_id = video_id_, service = youtube_service_, token = next_page_token_, order = order_] {
        return services::get_comments(video_id, service, config::PLAYER_MAX_COMMENTS_TO_FETCH_INITIAL, token,
                                      order);
      },
      [](CommentsDialog& dialog, std::optional<Record> page) { dialog.on_comments_page_loaded(page); });
}

void CommentsDialog::on_comments_page_loaded(const std::optional<Record>& page) {
  is_loading_ = false;
  if (!page) {
    const std::string text = _("player_comments_failed");
    if (comments_data_.empty() || (first_page_failed_ && holds_placeholder())) {
      // Nothing to focus would ask again: the row says how to, and F5 or its focus does.
      show_no_comments_item(_("comments_load_failed_retry"), true);
    }
    set_status(text);
    speak(text);
    run_pending_post();
    return;
  }
  first_page_failed_ = false;
  if (get_string(*page, "error") == "commentsDisabled") {
    show_no_comments_item(_("comments_disabled"));
    run_pending_post();
    return;
  }
  // A placeholder never counts as a comment: the page's rows replace it.
  if (holds_placeholder()) comments_data_.clear();
  for (const Record& item : get_array(*page, "items")) {
    comments_data_.push_back(std::make_shared<Record>(normalize_comment(item, video_id_)));
  }
  const std::string token = get_string(*page, "nextPageToken");
  next_page_token_ = token.empty() ? std::nullopt : std::optional<std::string>(token);
  show_rows();
  if (comments_data_.empty()) {
    show_no_comments_item();
  } else {
    set_status(_("comments_loaded_count", {{"count", std::to_string(comments_data_.size())}}));
  }
  run_pending_post();
}

void CommentsDialog::show_no_comments_item(const std::string& message, bool failed) {
  const std::string text = message.empty() ? _("comments_none") : message;
  first_page_failed_ = failed;
  if (!failed) set_status(text);
  comments_data_ = {std::make_shared<Record>(discussion_placeholder(text))};
  show_rows();
  if (!failed) speak(text);
}

void CommentsDialog::show_comment_details(const SharedDiscussionItem& comment) {
  if (!comment) return;
  auto* details = new CommentDetailsDialog(this, comment, youtube_service_, video_id_, speak_callback_);
  const DestroyOnExit destroy(details);
  (void)show_modal(*details);
}

void CommentsDialog::copy_comment_text(const SharedDiscussionItem& comment) {
  if (comment)
    copy_text(get_string(*comment, "text"), _("comments_item_comment"),
              [this](const std::string& m) { speak(m); });
}

void CommentsDialog::copy_comment_details(const SharedDiscussionItem& comment) {
  if (comment)
    copy_text(build_comment_details(*comment), _("comments_item_details"),
              [this](const std::string& m) { speak(m); });
}

void CommentsDialog::copy_comment_link(const SharedDiscussionItem& comment) {
  if (comment)
    copy_text(get_string(*comment, "comment_url"), _("comments_item_link"),
              [this](const std::string& m) { speak(m); });
}

void CommentsDialog::copy_author_channel(const SharedDiscussionItem& comment) {
  if (comment)
    copy_text(get_string(*comment, "author_channel"), _("comments_item_author_channel"),
              [this](const std::string& m) { speak(m); });
}

void CommentsDialog::open_comment(const SharedDiscussionItem& comment) {
  if (comment) (void)open_web_url(get_string(*comment, "comment_url"));
}

void CommentsDialog::open_author_channel(const SharedDiscussionItem& comment) {
  if (comment) (void)open_web_url(get_string(*comment, "author_channel"));
}

void CommentsDialog::OnAddComment() {
  const std::optional<std::string> text =
      prompt_for_discussion_text(this, _("comments_add_comment"), _("comments_text_label"));
  if (!text) return;
  if (text->empty()) {
    speak(_("comments_empty_text"));
    return;
  }
  post(PendingPost{*text, nullptr});
}

void CommentsDialog::reply_to_comment(const SharedDiscussionItem& comment) {
  if (!comment) return;
  const std::optional<std::string> text =
      prompt_for_discussion_text(this, _("comments_reply"), _("comments_text_label"));
  if (!text) return;
  if (text->empty()) {
    speak(_("comments_empty_text"));
    return;
  }
  post(PendingPost{*text, comment});
}

void CommentsDialog::post(PendingPost post) {
  if (!post.parent) add_comment_button_->Disable();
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
      [parent_id = get_string(*post.parent, "id"), service = youtube_service_, text = std::move(post.text)] {
        return services::add_comment_reply(parent_id, service, text);
      },
      [parent = post.parent](CommentsDialog& dialog, std::optional<Record> result) {
        dialog.on_comment_reply_posted(parent, result);
      });
}

void CommentsDialog::on_comment_posted(const std::optional<Record>& result) {
  is_loading_ = false;
  const bool more_comments_waiting = std::any_of(pending_posts_.begin(), pending_posts_.end(),
                                                 [](const PendingPost& p) { return !p.parent; });
  if (!more_comments_waiting) add_comment_button_->Enable();
  if (!post_result_ok(result)) {
    const std::string text = post_error_message(result);
    set_status(text);
    speak(text);
    run_pending_post();
    return;
  }
  if (holds_placeholder()) comments_data_.clear();
  comments_data_.insert(comments_data_.begin(),
                        std::make_shared<Record>(normalize_comment(*result, video_id_)));
  first_page_failed_ = false;
  show_rows();
  const std::string text = _("comments_comment_posted");
  set_status(text);
  speak(text);
  run_pending_post();
}

void CommentsDialog::on_comment_reply_posted(const SharedDiscussionItem& comment,
                                             const std::optional<Record>& result) {
  is_loading_ = false;
  if (!post_result_ok(result)) {
    const std::string text = post_error_message(result);
    set_status(text);
    speak(text);
    run_pending_post();
    return;
  }
  (*comment)["reply_count"] = get_int(*comment, "reply_count") + 1;
  show_rows();
  const std::string text = _("comments_reply_posted");
  set_status(text);
  speak(text);
  run_pending_post();
}

}  // namespace vt::ui
