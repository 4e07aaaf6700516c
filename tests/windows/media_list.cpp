// SPDX-License-Identifier: MIT
// The shared result list with 10,000 rows and a fake owner and searcher, after a button (the
// control before the list in Tab order). The labels under the list count the page requests
// and name the owner's last action, so a screen-reader test can read them.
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
    auto* list = new vt::ui::VideoListCtrl(panel, wxID_ANY, owner_);
    requests_ = new wxStaticText(panel, wxID_ANY, "Page requests: 0");
    action_ = new wxStaticText(panel, wxID_ANY, "Last action: none");
    // No page ever arrives here, so the loading flag stays set after the first request.
    owner_.searcher.token = "NEXT_PAGE";
    owner_.changed = [this] {
      requests_->SetLabel(wxString::Format("Page requests: %d", owner_.fetches));
      if (!owner_.calls.empty()) action_->SetLabel(wxString::FromUTF8("Last action: " + owner_.calls.back()));
    };
    sizer->Add(before, 0, wxALL, 4);
    sizer->Add(list, 1, wxEXPAND);
    sizer->Add(requests_, 0, wxALL, 4);
    sizer->Add(action_, 0, wxALL, 4);
    panel->SetSizer(sizer);
    std::vector<vt::Record> items;
    items.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
      items.push_back({{"type", "video"},
                       {"id", "id" + std::to_string(i)},
                       {"title", "Video " + std::to_string(i)},
                       {"channel", "Channel " + std::to_string(i % 7)},
                       {"duration", "4:0" + std::to_string(i % 10)},
                       {"view_count_formatted", std::to_string(i) + " views"},
                       {"publish_time_formatted", "1 day ago"}});
    }
    list->set_media_items(items);
    list->SetFocus();
  }

 private:
  wxStaticText* requests_ = nullptr;
  wxStaticText* action_ = nullptr;
  vt::test::FakeMediaListOwner owner_;
};

}  // namespace

VT_WINDOW_PROGRAM(new MediaListFrame)
