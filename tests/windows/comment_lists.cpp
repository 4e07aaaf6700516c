// SPDX-License-Identifier: MIT
// The comments list as the comments dialog hosts it: a labelled list of three comments made
// from Data API resources, after a button (the control before it in Tab order). The labels
// under the list count the dialog's page requests and name its last action, so a screen-reader
// test can read them.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <chrono>
#include <ctime>

#include "ui/comments/presentation.h"
#include "ui/lists/discussion_list_ctrl.h"
#include "utils/gui/mnemonic.h"
#include "windows/window_main.h"

namespace {

using vt::Record;
using vt::ui::SharedDiscussionItem;

/// A commentThread as the Data API sends it, published `days` days ago.
Record thread(const std::string& id, const std::string& author, const std::string& html, int likes,
              int replies, int days) {
  // Counting back from the present keeps the age of a comment the same on every run, where a fixed
  // date would make it grow. A day is taken as 24 hours, so three days are 259,200 seconds.
  const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) -
                           static_cast<std::time_t>(days) * 24 * 3600;
  std::tm utc{};
  gmtime_r(&when, &utc);
  // The format gives 20 characters, such as "2024-01-02T03:04:05Z", and a closing nul, so 32 bytes
  // are enough.
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The same id is used for the thread and its top comment, and the same time for publishing and
  // updating, so the comment does not count as edited by its dates.
  return {{"id", id},
          {"snippet",
           {{"totalReplyCount", replies},
            {"topLevelComment",
             {{"id", id},
              {"snippet",
               {{"authorDisplayName", author},
                {"authorChannelUrl", "http://www.youtube.com/" + author},
                {"textDisplay", html},
                {"publishedAt", time},
                {"updatedAt", time},
                {"likeCount", likes}}}}}}}};
}

// Hosts the list and answers its requests by changing two labels instead of loading pages, using
// the clipboard or opening a browser. Each action leaves a text that can be read from outside the
// process.
class CommentsFrame final : public wxFrame, public vt::ui::CommentsListOwner {
 public:
  CommentsFrame() : wxFrame(nullptr, wxID_ANY, "Comments probe", wxDefaultPosition, wxSize(900, 500)) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* before = new wxButton(panel, wxID_ANY, "Before the list");
    auto* heading = new wxStaticText(panel, wxID_ANY, "Comments on Otters at play");
    list_ = new vt::ui::CommentsListCtrl(panel, *this);
    requests_ = new wxStaticText(panel, wxID_ANY, "Page requests: 0");
    action_ = new wxStaticText(panel, wxID_ANY, "Last action: none");
    // These labels are status texts whose wording is compared, so they must not get a mnemonic
    // marker. The exclusion has to come before the mnemonics are applied to the window.
    vt::exclude_from_mnemonics(requests_);
    vt::exclude_from_mnemonics(action_);
    sizer->Add(before, 0, wxALL, 4);
    sizer->Add(heading, 0, wxALL, 4);
    sizer->Add(list_, 1, wxEXPAND);
    sizer->Add(requests_, 0, wxALL, 4);
    sizer->Add(action_, 0, wxALL, 4);
    panel->SetSizer(sizer);
    vt::apply_mnemonics_to_window(this);
    list_->set_accessible_label(heading);
    // The first text holds a tag, a reference and a line break, the third an encoded "<" that must
    // show as a character. Like and reply counts cover zero, one and more, and 1234 is large
    // enough for digit grouping.
    for (const Record& resource :
         {thread("Ugc1", "@ana", "Lovely <b>otters</b> &amp; music<br>Second line", 1234, 2, 3),
          thread("Ugc2", "@bo", "Short one", 0, 0, 3), thread("Ugc3", "@cy", "Last &lt;3", 7, 1, 3)}) {
      // Each comment is held by a shared pointer, so the frame and the list can refer to the same
      // record.
      comments_.push_back(std::make_shared<Record>(vt::ui::normalize_comment(resource, "otterVid001")));
    }
    list_->update_comments(comments_);
    // Starts on the button, so that one Tab moves into the list.
    before->SetFocus();
  }

  void load_next_page() override {
    // Counts up before showing, so the first request reads 1. No comments are added, which makes a
    // repeated request visible as a higher number.
    requests_->SetLabel(wxString::Format("Page requests: %d", ++requests_count_));
  }
  void show_comment_details(const SharedDiscussionItem& c) override { act("details", c); }
  void copy_comment_text(const SharedDiscussionItem& c) override { act("copy", c); }
  void copy_comment_details(const SharedDiscussionItem& c) override { act("copy details", c); }
  void copy_comment_link(const SharedDiscussionItem& c) override { act("copy link", c); }
  void copy_author_channel(const SharedDiscussionItem& c) override { act("copy channel", c); }
  void reply_to_comment(const SharedDiscussionItem& c) override { act("reply", c); }
  void open_comment(const SharedDiscussionItem& c) override { act("open", c); }
  void open_author_channel(const SharedDiscussionItem& c) override { act("open channel", c); }
  // Only notes the request and leaves the window open, so the label can still be read.
  void close_dialog(int) override { action_->SetLabel("Last action: close"); }

 private:
  void act(const std::string& what, const SharedDiscussionItem& c) {
    // The id tells which row was acted on: copying the second comment gives "Last action: copy
    // Ugc2". The item is dereferenced without a check, so it must not be null.
    action_->SetLabel(wxString::FromUTF8("Last action: " + what + " " + vt::get_string(*c, "id")));
  }

  vt::ui::CommentsListCtrl* list_ = nullptr;
  wxStaticText* requests_ = nullptr;
  wxStaticText* action_ = nullptr;
  vt::ui::DiscussionItems comments_;
  int requests_count_ = 0;
};

}  // namespace

VT_WINDOW_PROGRAM(new CommentsFrame())
