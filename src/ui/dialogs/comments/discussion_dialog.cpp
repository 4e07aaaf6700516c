// SPDX-License-Identifier: MIT
#include "ui/dialogs/comments/discussion_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "services/youtube/action_result.h"
#include "services/youtube/read.h"
#include "ui/comments/actions.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/comment_entry.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Gives the comment dialogs their shared mechanics. add_bottom_row creates the status label, so it
// has to run before finish_layout and before anything is shown as status. Failed reads and posts
// pass through the report functions, which can also raise the sign-in flag that
// refused_for_ended_sign_in tests before a later request. DiscussionRows keeps the list items
// beside a set of their ids, so a merged page adds no id twice.
DiscussionDialog::DiscussionDialog(wxWindow* parent, const std::string& title, const wxSize& size,
                                   SpeakCallback speak_callback)
    : wxDialog(parent, wxID_ANY, to_wx(title), wxDefaultPosition, size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      speak_callback_(std::move(speak_callback)) {
  // The details dialog over the comments dialog reads and posts with the same sign-in.
  const auto* owner = dynamic_cast<const DiscussionDialog*>(parent);
  // The pointer is copied, not the value: whichever of the two dialogs raises the flag, both see
  // it. Under a null parent or another kind of window the cast gives null and the dialog starts
  // its own flag.
  sign_in_ended_ = owner != nullptr ? owner->sign_in_ended_ : std::make_shared<bool>(false);
}

wxButton* DiscussionDialog::add_bottom_row(wxWindow* panel, wxSizer* sizer, const std::string& status,
                                           const std::string& action_label, std::function<void()> on_action) {
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  status_label_ = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  // SetLabelText shows an ampersand as it is, where the constructor's label would take it as a
  // mnemonic mark, so the label is created empty and filled here.
  status_label_->SetLabelText(to_wx(status));
  bottom->Add(status_label_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* action = new wxButton(panel, wxID_ANY, label_text(action_label));
  action->Bind(wxEVT_BUTTON, [on_action = std::move(on_action)](wxCommandEvent&) { on_action(); });
  bottom->Add(action, 0, wxALL, 5);
  close_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  // The handler does not skip the event, so wxDialog's own handling of wxID_CANCEL does not run
  // after it.
  close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_or_close(wxID_CANCEL); });
  bottom->Add(close_button_, 0, wxALL, 5);
  sizer->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  return action;
}

void DiscussionDialog::finish_layout(wxWindow* panel) {
  // The status line changes with every page: read as a live text, never given an Alt key.
  exclude_from_mnemonics(status_label_);
  apply_mnemonics_to_window(panel);
  present_dialog(*this, DialogKind::dialog);
  if (GetParent() != nullptr) {
    CentreOnParent(wxBOTH);
  } else {
    CentreOnScreen(wxBOTH);
  }
  Layout();
  panel->Bind(wxEVT_CHAR_HOOK, &DiscussionDialog::OnCharHook, this);
}

void DiscussionDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    end_or_close(wxID_CANCEL);
    return;
  }
  // A failed first page leaves no row whose focus would ask again.
  if (event.GetKeyCode() == WXK_F5 && retry_failed_page()) return;
  // The char hook comes before the normal key events; without Skip no other key would reach the
  // controls.
  event.Skip();
}

void DiscussionDialog::speak(const std::string& message) const {
  // Calling an empty std::function throws, and the callback is optional.
  if (speak_callback_) speak_callback_(message, false);
}

void DiscussionDialog::set_status(const std::string& text) { status_label_->SetLabelText(to_wx(text)); }

void DiscussionDialog::report(const std::string& text) {
  set_status(text);
  speak(text);
}

void DiscussionDialog::report_post_failure(const std::optional<Record>& result) {
  // An empty `result` fails the first test and goes on to post_error_message, which accepts it.
  if (result && services::sign_in_ended(*result)) {
    *sign_in_ended_ = true;
    set_status(_("auth_sign_in_expired"));
    return;
  }
  report(post_error_message(result));
}

// The flag is only ever raised, so once this refuses it does so for as long as the dialog lives.
bool DiscussionDialog::refused_for_ended_sign_in() {
  if (!sign_in_ended()) return false;
  report(_("auth_sign_in_expired"));
  return true;
}

void DiscussionDialog::report_read_failure(const std::optional<Record>& page) {
  if (page && services::read_ended_sign_in(*page)) *sign_in_ended_ = true;
  // A missing page is passed on as an empty object, so the notice is built the same way for both
  // kinds of failure.
  const services::ReadFailureNotice notice =
      services::read_failure_notice(page.value_or(Record::object()), _("player_comments_failed"));
  set_status(notice.shown);
  if (!notice.spoken.empty()) speak(notice.spoken);
}

void DiscussionDialog::end_or_close(int result_id) {
  // EndModal is valid only inside a modal loop. A modeless dialog gets a close event instead, and
  // `result_id` is dropped.
  if (IsModal()) {
    EndModal(result_id);
  } else {
    Close();
  }
}

std::optional<std::string> DiscussionDialog::ask_for_text(const char* title_key) {
  std::optional<std::string> text = prompt_for_discussion_text(this, _(title_key), _("comments_text_label"));
  // Cancelling gives no value and stays silent; an empty text is spoken about. The caller sees
  // nullopt for both.
  if (text && text->empty()) {
    speak(_("comments_empty_text"));
    return std::nullopt;
  }
  return text;
}

void DiscussionDialog::copy_with_label(const std::string& text, const char* label_key) const {
  (void)copy_text(text, _(label_key), [this](const std::string& message) { speak(message); });
}

void DiscussionRows::show_placeholder(std::string_view text) {
  items_.clear();
  // Ids left behind would make append_page drop entries that are no longer in the rows.
  ids_.clear();
  items_.push_back(std::make_shared<Record>(discussion_placeholder(text)));
  placeholder_ = true;
}

void DiscussionRows::end_with_placeholder(std::string_view text) {
  // Only an earlier placeholder goes. The items and their ids stay, so a later page still leaves
  // out a posted item.
  drop_placeholder();
  items_.push_back(std::make_shared<Record>(discussion_placeholder(text)));
  placeholder_ = true;
}

void DiscussionRows::put_first(Record item) {
  drop_placeholder();
  // The id has to be read before `item` is moved from on the next line.
  remember(item);
  items_.insert(items_.begin(), std::make_shared<Record>(std::move(item)));
}

std::optional<std::string> DiscussionRows::append_page(Record page) {
  drop_placeholder();
  if (Record* entries = page.contains("items") ? &page["items"] : nullptr; entries && entries->is_array()) {
    for (Record& entry : *entries) {
      const std::string id = get_string(entry, "id");
      // insert reports false for a known id. With "a" posted before, a page of "a", "b" and an
      // entry without an id adds the last two.
      if (!id.empty() && !ids_.insert(id).second) continue;
      items_.push_back(std::make_shared<Record>(std::move(entry)));
    }
  }
  // Only the entries were moved out, so the token is still in `page`. It is returned even if every
  // entry was a repeat.
  std::string token = get_string(page, "nextPageToken");
  if (token.empty()) return std::nullopt;
  return token;
}

void DiscussionRows::drop_placeholder() {
  // Without this test pop_back would remove a real item.
  if (!placeholder_) return;
  // The one placeholder is alone or last.
  items_.pop_back();
  placeholder_ = false;
}

void DiscussionRows::remember(const Record& item) {
  if (std::string id = get_string(item, "id"); !id.empty()) ids_.insert(std::move(id));
}

}  // namespace vt::ui
