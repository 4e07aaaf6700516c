// SPDX-License-Identifier: MIT
#include "ui/dialogs/comments/comment_details_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/config.h"
#include "core/translations.h"
#include "services/youtube/comments.h"
#include "services/youtube/read.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/discussion_work.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/navigation/focus_helpers.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/read_only_text.h"
#include "utils/gui/wx_text.h"
#include "utils/web_links.h"

namespace vt::ui {

CommentDetailsDialog::CommentDetailsDialog(wxWindow* parent, SharedDiscussionItem comment,
                                           std::shared_ptr<const services::ApiService> youtube_service,
                                           std::string video_id, SpeakCallback speak_callback)
    : DiscussionDialog(parent, _("comments_details_title"), wxSize(720, 560), std::move(speak_callback)),
      comment_(comment ? std::move(comment) : std::make_shared<Record>(Record::object())),
      youtube_service_(std::move(youtube_service)),
      video_id_(std::move(video_id)) {
  auto* panel = new wxPanel(this);
  auto* vbox = new wxBoxSizer(wxVERTICAL);

  auto* details_label = section_heading(panel, _("comments_details_title"));
  vbox->Add(details_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // A native list box: the toolkit's report list is drawn by hand and a screen reader cannot
  // read its rows.
  details_list_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  details_list_->SetMinSize(wxSize(-1, 115));
  vbox->Add(details_list_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  populate_details_list();

  auto* content_label = section_heading(panel, _("comments_content_label"));
  vbox->Add(content_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // Read-only, yet in the Tab order, so the keyboard reaches every line and link.
  comment_text_ = new FocusableReadOnlyTextCtrl(panel, wxID_ANY, to_wx(item_text(*comment_, "text")),
                                                wxDefaultPosition, wxDefaultSize,
                                                wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_RICH2);
  comment_text_->SetMinSize(wxSize(-1, 110));
  vbox->Add(comment_text_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  replies_label_ = section_heading(panel, _("comments_replies_label"));
  vbox->Add(replies_label_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  replies_list_ctrl_ = new RepliesListCtrl(panel, *this);
  vbox->Add(replies_list_ctrl_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  reply_button_ = add_bottom_row(panel, vbox, {}, _("comments_reply"), [this] { OnReply(); });
  panel->SetSizer(vbox);

  finish_layout(panel);
  // The details' rows, the text and the replies lie in scrolled windows: each is named after
  // its heading with the heading's Alt key, which it alone answers.
  replies_list_ctrl_->set_accessible_label(replies_label_);
  hand_label_key_to_view(details_label, details_list_);
  hand_label_key_to_view(content_label, comment_text_);
  SetEscapeId(wxID_CANCEL);
  comment_text_->Bind(wxEVT_TEXT_URL, &CommentDetailsDialog::OnURLClick, this);
  // Posted to the dialog itself: they run once the modal loop shows it, and die with it.
  CallAfter([this] { comment_text_->SetFocus(); });
  CallAfter([this] { load_next_reply_page(); });
}

void CommentDetailsDialog::populate_details_list() {
  const Record& c = *comment_;
  const std::pair<const char*, std::string> rows[] = {
      {"comments_detail_author", " " + item_text(c, "author")},
      {"comments_detail_published", " " + item_text(c, "published")},
      {"comments_detail_updated", " " + item_text(c, "updated")},
      {"comments_detail_likes", " " + std::to_string(item_count(c, "like_count"))},
      {"comments_detail_replies", " " + std::to_string(item_count(c, "reply_count"))},
      {"comments_item_link", ": " + item_text(c, "comment_url")},
      {"comments_item_author_channel", ": " + item_text(c, "author_channel")},
  };
  for (const auto& [key, value] : rows) details_list_->Append(to_wx(_(key) + value));
}

bool CommentDetailsDialog::retry_failed_page() {
  if (!first_page_failed_) return false;
  load_next_reply_page();
  return true;
}

void CommentDetailsDialog::OnURLClick(wxTextUrlEvent& event) { open_clicked_link(event, *comment_text_); }

void CommentDetailsDialog::show_rows(const SharedDiscussionItem& cursor_to) {
  replies_list_ctrl_->update_replies(rows_.items(), cursor_to);
}

void CommentDetailsDialog::load_next_reply_page() {
  if (is_loading_replies_) return;
  if (first_page_in_ && !next_reply_page_token_) return;
  if (!first_page_in_ && item_count(*comment_, "reply_count") <= 0) {
    first_page_in_ = true;
    show_no_replies_item();
    return;
  }
  if (sign_in_ended()) {
    // Nothing is asked with a sign-in that ended; opened after it, the replies' row says so.
    if (rows_.items().empty()) {
      rows_.show_placeholder(_("auth_sign_in_expired"));
      show_rows();
      set_status(_("auth_sign_in_expired"));
    }
    return;
  }
  is_loading_replies_ = true;
  set_status(_("loading"));
  // The worker makes the rows too: the GUI thread only merges them. The ids and the link are
  // read here, on the GUI thread: the worker touches no shared record.
  run_discussion_work(
      "CommentRepliesLoader", this,
      [parent_id = item_text(*comment_, "id"), parent_url = item_text(*comment_, "comment_url"),
       video_id = video_id_, service = youtube_service_,
       token = first_page_in_ ? next_reply_page_token_ : std::nullopt] {
        return normalized_page(
            services::get_comment_replies(parent_id, service, config::PLAYER_MAX_COMMENTS_TO_FETCH_INITIAL,
                                          token),
            [&](const Record& item) { return normalize_reply(item, video_id, parent_url); });
      },
      [](CommentDetailsDialog& dialog, std::optional<Record> page) { dialog.on_replies_page_loaded(page); });
}

void CommentDetailsDialog::on_replies_page_loaded(const std::optional<Record>& page) {
  is_loading_replies_ = false;
  if (!page || services::read_ended_sign_in(*page)) {
    if (page) {
      // No retry for an ended sign-in, first page or later: the last row says what the status
      // line shows.
      rows_.end_with_placeholder(_("auth_sign_in_expired"));
      show_rows();
    } else if (!first_page_in_) {
      show_retry_row();
    }
    report_read_failure(page);
  } else {
    first_page_in_ = true;
    first_page_failed_ = false;
    // A reply posted here stands first already; a page that lists it again leaves it out.
    next_reply_page_token_ = rows_.append_page(*page);
    // With no row chosen yet the cursor goes to the first reply, where the focus then finds it.
    show_rows(replies_list_ctrl_->GetFirstSelected() < 0 ? first_discussion_item(rows_.items()) : nullptr);
    if (rows_.items().empty()) {
      show_no_replies_item();
    } else {
      set_status({});
    }
  }
  if (pending_reply_) {
    std::string text = std::move(*pending_reply_);
    pending_reply_.reset();
    if (sign_in_ended()) {
      // The page it waited for met the end of the sign-in: it cannot be sent, as the status
      // line shows.
      reply_button_->Enable();
    } else {
      start_post(std::move(text));
    }
  }
}

void CommentDetailsDialog::show_no_replies_item() {
  set_status({});
  first_page_failed_ = false;
  rows_.show_placeholder(_("comments_no_replies"));
  show_rows();
}

void CommentDetailsDialog::show_retry_row() {
  set_status({});
  first_page_failed_ = true;
  rows_.end_with_placeholder(_("comments_load_failed_retry"));
  show_rows();
}

void CommentDetailsDialog::copy_reply_text(const SharedDiscussionItem& reply) {
  if (reply) copy_with_label(item_text(*reply, "text"), "comments_item_reply");
}

void CommentDetailsDialog::copy_reply_details(const SharedDiscussionItem& reply) {
  if (reply) copy_with_label(build_reply_details(*reply), "comments_item_reply_details");
}

void CommentDetailsDialog::copy_reply_link(const SharedDiscussionItem& reply) {
  if (reply) copy_with_label(item_text(*reply, "comment_url"), "comments_item_link");
}

void CommentDetailsDialog::copy_reply_author_channel(const SharedDiscussionItem& reply) {
  if (reply) copy_with_label(item_text(*reply, "author_channel"), "comments_item_author_channel");
}

void CommentDetailsDialog::open_reply(const SharedDiscussionItem& reply) {
  if (reply) (void)open_web_url(item_text(*reply, "comment_url"));
}

void CommentDetailsDialog::open_reply_author_channel(const SharedDiscussionItem& reply) {
  if (reply) (void)open_web_url(item_text(*reply, "author_channel"));
}

void CommentDetailsDialog::OnReply() {
  if (refused_for_ended_sign_in()) return;
  std::optional<std::string> text = ask_for_text("comments_reply");
  if (!text) return;
  // The replies list, where the posted reply comes first, holds the focus meanwhile.
  disable_passing_focus(reply_button_, replies_list_ctrl_);
  if (is_loading_replies_) {
    // A page is loading: the reply waits for it instead of being lost.
    set_status(_("comments_posting"));
    pending_reply_ = std::move(*text);
    return;
  }
  start_post(std::move(*text));
}

void CommentDetailsDialog::start_post(std::string text) {
  is_loading_replies_ = true;
  disable_passing_focus(reply_button_, replies_list_ctrl_);
  set_status(_("comments_posting"));
  run_discussion_work(
      "CommentReplyPoster", this,
      [parent_id = item_text(*comment_, "id"), service = youtube_service_, text = std::move(text)] {
        return services::add_comment_reply(parent_id, service, text);
      },
      [](CommentDetailsDialog& dialog, std::optional<Record> result) { dialog.on_reply_posted(result); });
}

void CommentDetailsDialog::on_reply_posted(const std::optional<Record>& result) {
  is_loading_replies_ = false;
  reply_button_->Enable();
  if (!post_result_ok(result)) {
    report_post_failure(result);
    return;
  }
  add_posted_reply(*result);
}

void CommentDetailsDialog::add_posted_reply(const Record& reply_item) {
  rows_.put_first(normalize_reply(reply_item, video_id_, item_text(*comment_, "comment_url")));
  const SharedDiscussionItem posted = rows_.items().front();
  // The comment shared with the comments list counts the reply: its row says so once this
  // dialog closes.
  (*comment_)["reply_count"] = item_count(*comment_, "reply_count") + 1;
  // The page token stays: later pages still come, and leave out the reply posted here. The
  // other replies are still to come after a failed first page: the retry row stays.
  if (first_page_failed_) rows_.end_with_placeholder(_("comments_load_failed_retry"));
  // The cursor goes to the reply just posted; the row it was on has moved down.
  show_rows(posted);
  report(_("comments_reply_posted"));
}

}  // namespace vt::ui
