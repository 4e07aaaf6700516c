// SPDX-License-Identifier: MIT
// The shared result list with 10,000 rows and a fake owner and searcher. The labels under the
// list count the page requests and name the owner's last action, so a screen-reader test can
// read them.
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/lists/video_list_ctrl.h"
#include "windows/window_main.h"

namespace {

constexpr int ROWS = 10000;

struct FakeSearcher final : vt::ui::PageTokenSource {
  std::optional<std::string> next_page_token() const override { return "NEXT_PAGE"; }
};

/// Behaves as the main window does for paging: a request sets the loading flag, which stays set
/// because no page ever arrives here.
class ProbeOwner final : public vt::ui::MediaListOwner {
 public:
  ProbeOwner(wxStaticText*& requests, wxStaticText*& action) : requests_(requests), action_(action) {}
  void open_collection_item(const vt::Record& item) override { show("open " + item.value("id", "")); }
  void play_video_item(const vt::Record& item, vt::ui::BaseMediaListCtrl*, std::string_view mode) override {
    show("play " + item.value("id", "") + " " + std::string(mode));
  }
  void show_media_item_context_menu(const vt::Record& item, vt::ui::BaseMediaListCtrl*) override {
    show("menu " + item.value("id", ""));
  }
  bool on_back_button_click() override {
    show("back");
    return true;
  }
  bool is_loading_more_batch() const override { return loading_; }
  const vt::ui::PageTokenSource* youtube_searcher() const override { return &searcher_; }
  void fetch_more_search_results_batch() override {
    if (loading_) return;
    loading_ = true;
    ++count_;
    requests_->SetLabel(wxString::Format("Page requests: %d", count_));
  }

 private:
  void show(const std::string& what) { action_->SetLabel(wxString::FromUTF8("Last action: " + what)); }

  wxStaticText*& requests_;
  wxStaticText*& action_;
  FakeSearcher searcher_;
  bool loading_ = false;
  int count_ = 0;
};

class MediaListFrame final : public wxFrame {
 public:
  MediaListFrame() : wxFrame(nullptr, wxID_ANY, "Media list probe", wxDefaultPosition, wxSize(900, 600)), owner_(requests_, action_) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* list = new vt::ui::VideoListCtrl(panel, wxID_ANY, owner_);
    requests_ = new wxStaticText(panel, wxID_ANY, "Page requests: 0");
    action_ = new wxStaticText(panel, wxID_ANY, "Last action: none");
    sizer->Add(list, 1, wxEXPAND);
    sizer->Add(requests_, 0, wxALL, 4);
    sizer->Add(action_, 0, wxALL, 4);
    panel->SetSizer(sizer);
    std::vector<vt::Record> items;
    items.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
      items.push_back({{"type", "video"}, {"id", "id" + std::to_string(i)}, {"title", "Video " + std::to_string(i)},
                       {"channel", "Channel " + std::to_string(i % 7)}, {"duration", "4:0" + std::to_string(i % 10)},
                       {"view_count_formatted", std::to_string(i) + " views"}, {"publish_time_formatted", "1 day ago"}});
    }
    list->set_media_items(items);
    list->SetFocus();
  }

 private:
  wxStaticText* requests_ = nullptr;
  wxStaticText* action_ = nullptr;
  ProbeOwner owner_;
};

}  // namespace

VT_WINDOW_PROGRAM(new MediaListFrame)
