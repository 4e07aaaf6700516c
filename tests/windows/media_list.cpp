// SPDX-License-Identifier: MIT
// The shared result list with 10,000 rows and a fake owner and searcher, after a button (the
// control before the list in Tab order). The labels under the list count the page requests
// and name the owner's last action, so a screen-reader test can read them. "&Refill" (Alt+R)
// replaces the rows with 5,000 others ("Clip 0" ...). The list has the focus from the start;
// with the argument "--focus-before" the button before it has it instead.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "support/fake_media_list_owner.h"
#include "ui/lists/video_list_ctrl.h"
#include "windows/window_main.h"

namespace {

constexpr int ROWS = 10000;

class MediaListFrame final : public wxFrame {
 public:
  MediaListFrame() : wxFrame(nullptr, wxID_ANY, "Media list probe", wxDefaultPosition, wxSize(900, 600)) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* before = new wxButton(panel, wxID_ANY, "Before the list");
    list_ = new vt::ui::VideoListCtrl(panel, wxID_ANY, owner_);
    auto* refill = new wxButton(panel, wxID_ANY, "&Refill");
    refill->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { list_->set_media_items(make_items("Clip", 5000)); });
    requests_ = new wxStaticText(panel, wxID_ANY, "Page requests: 0");
    action_ = new wxStaticText(panel, wxID_ANY, "Last action: none");
    // No page ever arrives here, so the loading flag stays set after the first request.
    owner_.searcher.token = "NEXT_PAGE";
    owner_.changed = [this] {
      requests_->SetLabel(wxString::Format("Page requests: %d", owner_.fetches));
      if (!owner_.calls.empty()) action_->SetLabel(wxString::FromUTF8("Last action: " + owner_.calls.back()));
    };
    sizer->Add(before, 0, wxALL, 4);
    sizer->Add(list_, 1, wxEXPAND);
    sizer->Add(refill, 0, wxALL, 4);
    sizer->Add(requests_, 0, wxALL, 4);
    sizer->Add(action_, 0, wxALL, 4);
    panel->SetSizer(sizer);
    list_->set_media_items(make_items("Video", ROWS));
    const bool focus_before = wxTheApp->argc > 1 && wxTheApp->argv[1] == "--focus-before";
    if (focus_before) {
      before->SetFocus();
    } else {
      list_->SetFocus();
    }
  }

 private:
  static std::vector<vt::Record> make_items(const std::string& title, int rows) {
    std::vector<vt::Record> items;
    items.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      items.push_back({{"type", "video"},
                       {"id", "id" + std::to_string(i)},
                       {"title", title + " " + std::to_string(i)},
                       {"channel", "Channel " + std::to_string(i % 7)},
                       {"duration", "4:0" + std::to_string(i % 10)},
                       {"view_count_formatted", std::to_string(i) + " views"},
                       {"publish_time_formatted", "1 day ago"}});
    }
    return items;
  }

  vt::ui::VideoListCtrl* list_ = nullptr;
  wxStaticText* requests_ = nullptr;
  wxStaticText* action_ = nullptr;
  vt::test::FakeMediaListOwner owner_;
};

}  // namespace

VT_WINDOW_PROGRAM(new MediaListFrame)
