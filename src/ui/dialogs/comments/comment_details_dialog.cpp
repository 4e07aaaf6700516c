// SPDX-License-Identifier: MIT
#include "ui/dialogs/comments/comment_details_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "config.h"
#include "platform/gui/accessible_name.h"
#include "services/youtube_comments.h"
#include "translations.h"
#include "ui/comments/actions.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/comment_entry.h"
#include "ui/dialogs/comments/discussion_work.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/read_only_text.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/web_links.h"

namespace vt::ui {

namespace {

wxStaticText* section_label(wxWindow* parent, const std::string& text) {
  auto* label = new wxStaticText(parent, wxID_ANY, label_text(text));
  label->SetFont(wxFont(wxFontInfo(10).Bold()));
  return label;
}

}  // namespace

CommentDetailsDialog::CommentDetailsDialog(wxWindow* parent, SharedDiscussionItem comment,
                                           std::shared_ptr<const services::ApiService> youtube_service,
                                           std::string video_id, SpeakCallback speak_callback)
    : wxDialog(parent, wxID_ANY, to_wx(_("comments_details_title")), wxDefaultPosition, wxSize(720, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      comment_(comment ? std::move(comment) : std::make_shared<Record>(Record::object())),
      youtube_service_(std::move(youtube_service)),
      video_id_(std::move(video_id)),
      speak_callback_(std::move(speak_callback)) {
  auto* panel = new wxPanel(this);
  auto* vbox = new wxBoxSizer(wxVERTICAL);

  auto* details_label = section_label(panel, _("comments_details_title"));
  vbox->Add(details_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // A native list box: the toolkit's report list is drawn by hand and a screen reader cannot
  // read its rows.
  details_list_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  details_list_->SetMinSize(wxSize(-1, 115));
  vbox->Add(details_list_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  populate_details_list();

  auto* content_label = section_label(panel, _("comments_content_label"));
  vbox->Add(content_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // Read-only, yet in the Tab order, so the keyboard reaches every line and link.
  comment_text_ = new FocusableReadOnlyTextCtrl(panel, wxID_ANY, to_wx(get_string(*comment_, "text")),
                                                wxDefaultPosition, wxDefaultSize,
                                                wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_RICH2);
  comment_text_->SetMinSize(wxSize(-1, 110));
  vbox->Add(comment_text_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  replies_label_ = section_label(panel, _("comments_replies_label"));
  vbox->Add(replies_label_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  replies_list_ctrl_ = new RepliesListCtrl(panel, *this);
  vbox->Add(replies_list_ctrl_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  replies_status_label_ = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  bottom->Add(replies_status_label_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  reply_button_ = new wxButton(panel, wxID_ANY, label_text(_("comments_reply")));
  reply_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReply(); });
  bottom->Add(reply_button_, 0, wxALL, 5);
  close_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_dialog(wxID_CANCEL); });
  bottom->Add(close_button_, 0, wxALL, 5);
  vbox->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(vbox);

  label_control(details_label, details_list_);
  label_control(content_label, comment_text_);
  apply_mnemonics_to_window(panel);
  exclude_from_mnemonics(replies_status_label_);
  replies_list_ctrl_->set_accessible_label(from_wx(replies_label_->GetLabel()));
  platform::set_label_target(details_label, details_list_);
  platform::set_label_target(content_label, comment_text_);
  present_dialog(*this, DialogKind::dialog);
  SetEscapeId(wxID_CANCEL);
  if (parent != nullptr) {
    CentreOnParent(wxBOTH);
  } else {
    CentreOnScreen(wxBOTH);
  }
  Layout();
  panel->Bind(wxEVT_CHAR_HOOK, &CommentDetailsDialog::OnCharHook, this);
  comment_text_->Bind(wxEVT_TEXT_URL, &CommentDetailsDialog::OnURLClick, this);
  // Posted to the dialog itself: they run once the modal loop shows it, and die with it.
  CallAfter([this] { comment_text_->SetFocus(); });
  CallAfter([this] { load_next_reply_page(); });
}

void CommentDetailsDialog::populate_details_list() {
  const Record& c = *comment_;
  const std::pair<const char*, std::string> rows[] = {
      {"comments_detail_author", " " + get_string(c, "author")},
      {"comments_detail_published", " " + get_string(c, "published")},
      {"comments_detail_updated", " " + get_string(c, "updated")},
      {"comments_detail_likes", " " + std::to_string(get_int(c, "like_count"))},
      {"comments_detail_replies", " " + std::to_string(get_int(c, "reply_count"))},
      {"comments_item_link", ": " + get_string(c, "comment_url")},
      {"comments_item_author_channel", ": " + get_string(c, "author_channel")},
  };
  for (const auto& [key, value] : rows) details_list_->Append(to_wx(_(key) + value));
}

void CommentDetailsDialog::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      close_dialog(wxID_CANCEL);
      return;
    case WXK_F5:
      if (first_page_failed_) {
        load_next_reply_page();
        return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void CommentDetailsDialog::OnURLClick(wxTextUrlEvent& event) {
  // GTK reports every mouse event over a link, hovering included: only the release of a left
  // click opens it, and only an http or https address with a host.
  if (!event.GetMouseEvent().LeftUp()) return;
  const std::string url = from_wx(comment_text_->GetRange(event.GetURLStart(), event.GetURLEnd()));
  if (!url.empty()) (void)open_web_url(url, true);
}

void CommentDetailsDialog::close_dialog(int result_id) {
  if (IsModal()) {
    EndModal(result_id);
  } else {
    Close();
  }
}

void CommentDetailsDialog::speak(const std::string& message) const {
  if (speak_callback_) speak_callback_(message, false);
}

void CommentDetailsDialog::set_status(const std::string& text) {
  replies_status_label_->SetLabelText(to_wx(text));
}

void CommentDetailsDialog::show_rows() { replies_list_ctrl_->update_replies(replies_data_); }

bool CommentDetailsDialog::holds_placeholder() const {
  return replies_data_.size() == 1 && replies_data_[0] && get_bool(*replies_data_[0], "is_placeholder");
}

Record CommentDetailsDialog::normalize_reply(const Record& reply_item) const {
  return vt::ui::normalize_reply(reply_item, video_id_, get_string(*comment_, "comment_url"));
}

void CommentDetailsDialog::load_next_reply_page() {
  if (is_loading_replies_) return;
  const bool no_replies_yet = replies_data_.empty() || (first_page_failed_ && holds_placeholder());
  if (!no_replies_yet && (!next_reply_page_token_ || next_reply_page_token_->empty())) return;
  if (no_replies_yet && get_int(*comment_, "reply_count") <= 0) {
    show_no_replies_item();
    return;
  }
  is_loading_replies_ = true;
  set_status(_("loading"));
  run_discussion_work(
      "CommentRepliesLoader", this,
      [parent_id = get_string(*comment_, "id"), service = youtube_service_, token = next_reply_page_token_] {
        return services::get_comment_replies(parent_id, service, config::PLAYER_MAX_COMMENTS_TO_FETCH_INITIAL,
                                             token);
      },
      [](CommentDetailsDialog& dialog, std::optional<Record> page) { dialog.on_replies_page_loaded(page); });
}

void CommentDetailsDialog::on_replies_page_loaded(const std::optional<Record>& page) {
  is_loading_replies_ = false;
  if (!page) {
    const std::string text = _("player_comments_failed");
    if (replies_data_.empty() || (first_page_failed_ && holds_placeholder())) {
      show_no_replies_item(_("comments_load_failed_retry"));
      first_page_failed_ = true;
    }
    set_status(text);
    speak(text);
  } else {
    first_page_failed_ = false;
    if (holds_placeholder()) replies_data_.clear();
    for (const Record& item : get_array(*page, "items")) {
      Record reply = normalize_reply(item);
      // A reply posted here stands first already; the page that lists it again leaves it out.
      const std::string id = get_string(reply, "id");
      const bool known = !id.empty() && std::any_of(replies_data_.begin(), replies_data_.end(),
                                                    [&](const SharedDiscussionItem& r) {
                                                      return get_string(*r, "id") == id;
                                                    });
      if (!known) replies_data_.push_back(std::make_shared<Record>(std::move(reply)));
    }
    const std::string token = get_string(*page, "nextPageToken");
    next_reply_page_token_ = token.empty() ? std::nullopt : std::optional<std::string>(token);
    show_rows();
    if (replies_data_.empty()) {
      show_no_replies_item();
    } else {
      set_status({});
    }
  }
  if (pending_reply_) {
    std::string text = std::move(*pending_reply_);
    pending_reply_.reset();
    start_post(std::move(text));
  }
}

void CommentDetailsDialog::show_no_replies_item(const std::string& text) {
  set_status({});
  first_page_failed_ = false;
  replies_data_ = {
      std::make_shared<Record>(discussion_placeholder(text.empty() ? _("comments_no_replies") : text))};
  show_rows();
}

void CommentDetailsDialog::copy_reply_text(const SharedDiscussionItem& reply) {
  if (reply)
    copy_text(get_string(*reply, "text"), _("comments_item_reply"),
              [this](const std::string& m) { speak(m); });
}

void CommentDetailsDialog::copy_reply_details(const SharedDiscussionItem& reply) {
  if (reply)
    copy_text(build_reply_details(*reply), _("comments_item_reply_details"),
              [this](const std::string& m) { speak(m); });
}

void CommentDetailsDialog::copy_reply_link(const SharedDiscussionItem& reply) {
  if (reply)
    copy_text(get_string(*reply, "comment_url"), _("comments_item_link"),
              [this](const std::string& m) { speak(m); });
}

void CommentDetailsDialog::copy_reply_author_channel(const SharedDiscussionItem& reply) {
  if (reply)
    copy_text(get_string(*reply, "author_channel"), _("comments_item_author_channel"),
              [this](const std::string& m) { speak(m); });
}

void CommentDetailsDialog::open_reply(const SharedDiscussionItem& reply) {
  if (reply) (void)open_web_url(get_string(*reply, "comment_url"));
}

void CommentDetailsDialog::open_reply_author_channel(const SharedDiscussionItem& reply) {
  if (reply) (void)open_web_url(get_string(*reply, "author_channel"));
}

void CommentDetailsDialog::OnReply() {
  const std::optional<std::string> text =
      prompt_for_discussion_text(this, _("comments_reply"), _("comments_text_label"));
  if (!text) return;
  if (text->empty()) {
    speak(_("comments_empty_text"));
    return;
  }
  post_reply(*text);
}

void CommentDetailsDialog::post_reply(std::string text) {
  reply_button_->Disable();
  set_status(_("comments_posting"));
  if (is_loading_replies_) {
    // A page is loading: the reply waits for it instead of being lost.
    pending_reply_ = std::move(text);
    return;
  }
  start_post(std::move(text));
}

void CommentDetailsDialog::start_post(std::string text) {
  is_loading_replies_ = true;
  reply_button_->Disable();
  set_status(_("comments_posting"));
  run_discussion_work(
      "CommentReplyPoster", this,
      [parent_id = get_string(*comment_, "id"), service = youtube_service_, text = std::move(text)] {
        return services::add_comment_reply(parent_id, service, text);
      },
      [](CommentDetailsDialog& dialog, std::optional<Record> result) { dialog.on_reply_posted(result); });
}

void CommentDetailsDialog::on_reply_posted(const std::optional<Record>& result) {
  is_loading_replies_ = false;
  reply_button_->Enable();
  if (!post_result_ok(result)) {
    const std::string text = post_error_message(result);
    set_status(text);
    speak(text);
    return;
  }
  add_posted_reply(*result);
}

void CommentDetailsDialog::add_posted_reply(const Record& reply_item) {
  if (holds_placeholder()) replies_data_.clear();
  first_page_failed_ = false;
  replies_data_.insert(replies_data_.begin(), std::make_shared<Record>(normalize_reply(reply_item)));
  // The page token stays: later pages still come, and leave out the reply posted here.
  show_rows();
  const std::string text = _("comments_reply_posted");
  set_status(text);
  speak(text);
}

}  // namespace vt::ui
