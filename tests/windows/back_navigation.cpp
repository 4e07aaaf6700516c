// SPDX-License-Identifier: MIT
// The Search page's shared result list in a notebook, with Back and the page focus wired as
// the main window wires them. Enter on a row opens a new view of three rows (pushing the one
// shown, as opening a channel does); Backspace goes Back.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/focus_controller.h"
#include "ui/navigation/navigation_controller.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_dispatcher.h"
#include "windows/window_main.h"

namespace {

// Builds a window around one shared result list and lets the real focus and navigation controllers
// drive it through the host interfaces. Playing a row pushes the current view onto the history and
// fills the list with three new rows; going back, by button or by the list's own key handling,
// hands the old view to the controller to restore. Notebook, character and navigation key events
// are passed straight to the focus controller. The view, the history and the page token live in
// the frame, so both controllers work on the same state.
std::vector<vt::Record> rows(const std::string& title, int n) {
  std::vector<vt::Record> out;
  for (int i = 0; i < n; ++i) {
    // Number i goes into both id and title: rows("Video", 20) gives ids "Video0" to "Video19" and
    // titles "Video 0" to "Video 19".
    out.push_back({{"type", "video"},
                   {"id", title + std::to_string(i)},
                   {"title", title + " " + std::to_string(i)},
                   {"channel", "Channel"},
                   {"duration", "1:00"}});
  }
  return out;
}

class BackProbeFrame final : public wxFrame,
                             public vt::ui::MediaListOwner,
                             public vt::ui::FocusHost,
                             public vt::ui::NavigationHost {
 public:
  BackProbeFrame() : wxFrame(nullptr, wxID_ANY, "Back probe", wxDefaultPosition, wxSize(900, 600)) {
    notebook_ = new wxNotebook(this, wxID_ANY);
    search_page_ = new wxPanel(notebook_);
    auto* label = new wxStaticText(search_page_, wxID_ANY, "Search");
    search_box_ = new wxTextCtrl(search_page_, wxID_ANY);
    vt::label_control(label, search_box_);
    back_button_ = new wxButton(search_page_, wxID_ANY, "Back");
    // There is nothing to go back to at the start. The navigation controller switches the button
    // through enable_back_button.
    back_button_->Disable();
    back_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { navigation_.back(); });
    results_ = new vt::ui::VideoListCtrl(search_page_, wxID_ANY, *this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label);
    sizer->Add(search_box_, 0, wxEXPAND);
    sizer->Add(back_button_);
    sizer->Add(results_, 1, wxEXPAND);
    search_page_->SetSizer(sizer);
    auto* settings = new wxPanel(notebook_);
    auto* settings_sizer = new wxBoxSizer(wxVERTICAL);
    settings_sizer->Add(new wxCheckBox(settings, wxID_ANY, "Autoplay"));
    settings_sizer->Add(new wxButton(settings, wxID_ANY, "Save settings"));
    settings->SetSizer(settings_sizer);
    // The order matters: Search becomes page 0 and Settings page 1, and show_page relies on that
    // number.
    notebook_->AddPage(search_page_, "Search");
    notebook_->AddPage(settings, "Settings");
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) { focus_.on_tab_changed(e); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { focus_.on_char_hook(e); });
    Bind(wxEVT_NAVIGATION_KEY, [this](wxNavigationKeyEvent& e) { focus_.on_navigation_key(e); });
    // Runs after both pages are filled, so the controls on the hidden Settings page are there to
    // be labelled too.
    vt::apply_mnemonics_to_window(this);
    view_.display_title = "Results";
    results_->set_media_items(rows("Video", 20));
    results_->SetFocus();
  }

  // MediaListOwner: Enter opens a view of its own, Backspace goes Back.
  void open_collection_item(const vt::Record&) override {}
  void play_video_item(const vt::Record& item, vt::ui::BaseMediaListCtrl*, std::string_view) override {
    // The push has to come before view_ and the list change, because it saves the title, rows and
    // row count now shown. Enter on "Video 4" saves "Results" with 20 rows; Enter again on a row
    // of the new view saves "Video 4" with 3 rows.
    navigation_.push({view_.view_state, view_.display_title, results_->media_items(),
                      static_cast<long long>(results_->GetItemCount())});
    view_.view_state = "channel_contents";
    // The title is read before the list gets new rows, as the item may belong to the rows about to
    // be replaced.
    view_.display_title = item.value("title", "");
    results_->set_media_items(rows("Channel video", 3));
  }
  void show_media_item_context_menu(const vt::Record&, vt::ui::BaseMediaListCtrl*) override {}
  bool on_back_button_click() override {
    navigation_.back();
    return true;
  }

  // FocusHost and NavigationHost
  wxBookCtrlBase* notebook() override { return notebook_; }
  wxWindow* search_page_panel() override { return search_page_; }
  vt::ui::SelectableList* video_list_ctrl() override { return results_; }
  const vt::ui::ShownView& shown_view() const override { return view_; }
  wxWindow* host_window() override { return this; }
  vt::ui::ShownView& shown_view() override { return view_; }
  vt::ui::NavigationHistory& navigation_history() override { return history_; }
  std::optional<std::string> next_page_token() const override { return token_; }
  void set_next_page_token(std::optional<std::string> token) override { token_ = std::move(token); }
  // The focus controller knows how to record the list's position, so the navigation controller
  // gets it through the host and the two need not know each other.
  vt::ui::ListRestoreState capture_list_restore_state(vt::ui::SelectableList* list) override {
    return focus_.capture_list_restore_state(list);
  }
  void set_media_items(vt::ui::PreparedMediaItems items) override {
    results_->set_media_items(std::move(items));
  }
  void speak(const std::string&) override {}
  void enable_back_button(bool enable) override { back_button_->Enable(enable); }
  // Nothing is loaded in the background here, so there is never a request to cancel.
  bool cancel_pending_requests() override { return true; }
  void set_search_text(const std::string& text) override {
    // ChangeValue, unlike SetValue, sends no text event, so a restored search text does not look
    // like typing.
    search_box_->ChangeValue(wxString::FromUTF8(text));
  }
  void select_search_type(int) override {}
  void update_status_bar() override {}
  void show_search_page() override {
    // Looks the page up by its window, so this keeps working if pages are added before it.
    notebook_->SetSelection(static_cast<size_t>(notebook_->FindPage(search_page_)));
  }
  std::string show_page(std::string_view name) override {
    // An empty name tells the caller that no page was shown. Settings is the only page reachable
    // this way.
    if (name != "settings") return {};
    notebook_->SetSelection(1);
    return "Settings";
  }
  void start_new_search(bool, bool) override {}

 private:
  wxNotebook* notebook_ = nullptr;
  wxPanel* search_page_ = nullptr;
  wxTextCtrl* search_box_ = nullptr;
  wxButton* back_button_ = nullptr;
  vt::ui::VideoListCtrl* results_ = nullptr;
  vt::ui::ShownView view_;
  vt::ui::NavigationHistory history_;
  std::optional<std::string> token_;
  // Must stay above the two controllers, which keep to the declaration order: they are built with
  // this dispatcher and destroyed before it.
  vt::WxDispatcher dispatcher_;
  vt::ui::FocusController focus_{*this, dispatcher_};
  // Both controllers are built before the constructor body runs, while the window pointers above
  // are still null. The host functions return usable windows only once that body has created them.
  vt::ui::NavigationController navigation_{*this, dispatcher_};
};

}  // namespace

VT_WINDOW_PROGRAM(new BackProbeFrame)
