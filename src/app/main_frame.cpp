// SPDX-License-Identifier: MIT
#include "app/main_frame.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/accelerators.h"
#include "app/search_navigation_controller.h"
#include "app/lifecycle_controller.h"
#include "app/status_controller.h"
#include "config.h"
#include "translations.h"
#include "ui/command_ids.h"
#include "ui/lists/base_media_list_ctrl.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/help_panel.h"
#include "ui/panels/search_panel.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/wx_text.h"
#include "utils/media_items.h"

namespace vt::app {

const std::array<TabDefinition, 9>& tab_definitions() {
  static const std::array<TabDefinition, 9> tabs{{
      {"search", tr_key("tab_search"), 1},
      {"favorites", tr_key("tab_favorites"), 2},
      {"history", tr_key("tab_history"), 3},
      {"queue", tr_key("tab_queue"), 4},
      {"sessions", tr_key("tab_sessions"), 5},
      {"downloads", tr_key("tab_downloads"), 6},
      {"settings", tr_key("tab_settings"), 7},
      {"help", tr_key("tab_help"), 8},
      {"library", tr_key("tab_library"), 9},
  }};
  return tabs;
}

std::string tab_label(const TabDefinition& tab) {
  return _(tab.label_key) + " (Alt+" + std::to_string(tab.digit) + ")";
}

MainFrame::MainFrame(MainServices services)
    : wxFrame(nullptr, wxID_ANY,
              to_wx(std::string(config::APP_NAME) + " v" + std::string(config::APP_VERSION)),
              wxDefaultPosition, wxSize(950, 750)),
      services_(services.with_stand_ins()),
      subscriptions_(services_.data.get()) {
  view_.display_title = _("search_results_label");
  navigation_ = std::make_unique<ui::NavigationController>(*this, dispatcher_);
  media_context_menu_ = std::make_unique<ui::MediaContextMenuController>(*this);
  subscriptions_.load_snapshot();
  if (!services.search) {
    services_.search = std::make_shared<SearchNavigationController>(
        *this, services.dispatcher ? services.dispatcher : std::make_shared<WxDispatcher>());
  }
  // The table goes in before any label gets its Alt key (the Help page labels its own as it is
  // built), so no label takes a letter the frame's Alt accelerators (F, L, D, U, R, T and the
  // digits) already answer.
  setup_accelerators();
  build_pages();
  CreateStatusBar(3);
  const int widths[] = {-1, StatusController::SIGN_IN_FIELD_WIDTH, StatusController::QUEUE_FIELD_WIDTH};
  GetStatusBar()->SetStatusWidths(3, widths);
  auth_status_message_ = _("status_not_logged_in");
  apply_mnemonics_to_window(panel_);
  label_control(_("lbl_search_term"), search_ctrl_);
  label_control(_("lbl_search_type"), search_type_choice_);
  Layout();
  Centre();
  bind_events();
  speak(_("app_ready", {{"app_name", std::string(config::APP_NAME)}}));
  auth_status_message_ = services_.auth->is_signed_in() ? _("status_logged_in") : _("status_not_logged_in");
  status_controller_ = std::make_unique<StatusController>(*this);
  update_status_bar();
  start_startup_timers();
  lifecycle_controller_ = std::make_unique<ApplicationLifecycleController>(*this, *services_.lifecycle);
  // The offer to resume interrupted playback, once the loop runs and the window shows.
  CallAfter([this] {
    if (is_alive()) lifecycle_controller_->prompt_recovery();
  });
}

MainFrame::~MainFrame() {
  auth_timer_.Stop();
  update_check_timer_.Stop();
}

void MainFrame::build_pages() {
  panel_ = new wxPanel(this, wxID_ANY);
  notebook_ = new wxNotebook(panel_, wxID_ANY);
  set_accessible_name(notebook_, _("main_pages_name"));
  const ui::SearchPanelControls search = ui::create_search_panel(notebook_, *this, view_.display_title);
  back_button_ = search.back_button;
  search_ctrl_ = search.search_ctrl;
  search_type_choice_ = search.search_type_choice;
  current_view_label_ = search.current_view_label;
  video_list_ctrl_ = search.video_list_ctrl;
  for (const TabDefinition& tab : tab_definitions()) {
    wxWindow* window = nullptr;
    if (tab.name == "search") {
      window = search.panel;
    } else if (tab.name == "help") {
      ui::HelpPanelHooks hooks;
      hooks.speak = [this](const std::string& message) { speak(message); };
      window = new ui::HelpPanel(notebook_, std::move(hooks));
    } else {
      // Filled by the subsystems that own them; until then a named, empty page.
      window = new wxPanel(notebook_, wxID_ANY);
      set_accessible_name(window, _(tab.label_key));
    }
    pages_.emplace_back(tab.name, window);
    notebook_->AddPage(window, to_wx(tab_label(tab)));
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook_, 1, wxEXPAND | wxALL, 5);
  panel_->SetSizer(sizer);
}

void MainFrame::setup_accelerators() {
  const auto rows = build_accelerator_entries();
  const auto tab_ids = tab_focus_ids();
  for (std::size_t i = 0; i < tab_ids.size(); ++i) {
    const std::string_view name = tab_definitions()[i].name;
    Bind(
        wxEVT_MENU, [this, name](wxCommandEvent&) { focus_tab(name); }, tab_ids[i]);
  }
  const ui::CommandIds& ids = ui::command_ids();
  const auto on_item = [this](auto&& action) {
    return [this, action](wxCommandEvent&) {
      const ui::CommandItem target = focus_controller().get_active_media_item_for_command();
      if (target.item) action(*target.item);
    };
  };
  Bind(wxEVT_MENU, on_item([this](const Record& item) { download_item(item, "best"); }), ids.accel_download);
  Bind(wxEVT_MENU, on_item([this](const Record& item) { download_item(item, "audio"); }),
       ids.accel_download_audio);
  Bind(wxEVT_MENU, on_item([this](const Record& item) { on_add_to_queue(item); }), ids.accel_add_queue);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_rate_video_accelerator("like"); }, ids.accel_like_video);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_rate_video_accelerator("dislike"); }, ids.accel_dislike_video);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_rate_video_accelerator("none"); },
      ids.accel_remove_video_rating);
  std::vector<wxAcceleratorEntry> entries;
  for (const AcceleratorRow& row : rows) entries.emplace_back(row.flags, row.key_code, row.command_id);
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void MainFrame::bind_events() {
  const ui::CommandIds& ids = ui::command_ids();
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { on_search_button_click(); }, ids.search_button);
  // F5 comes as a menu command of the frame on GTK, not as a press of the button.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_search_button_click(); }, ids.search_button);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { on_back_button_click(); }, ids.back_button);
  search_ctrl_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_search_button_click(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { search_ctrl_->SetFocus(); }, ids.accel_search_focus);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        const ui::CommandItem target = focus_controller().get_active_media_item_for_command();
        if (target.item)
          play_video_item(*target.item, false, target.list ? target.list->list_window() : nullptr, "video");
      },
      ids.accel_play_selected);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_toggle_favorite_accelerator(); }, ids.accel_toggle_favorite);
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_app_close, this);
  Bind(wxEVT_NAVIGATION_KEY, [this](wxNavigationKeyEvent& e) { focus_controller().on_navigation_key(e); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { focus_controller().on_char_hook(e); });
  notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    focus_controller().on_tab_changed(e);
    update_status_bar();
  });
  notebook_->Bind(wxEVT_NAVIGATION_KEY,
                  [this](wxNavigationKeyEvent& e) { focus_controller().on_navigation_key(e); });
}

void MainFrame::start_startup_timers() {
  auth_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (is_alive()) services_.auth->prepare_after_startup();
  });
  update_check_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (is_alive()) services_.tools->schedule_startup_update_check();
  });
  auth_timer_.StartOnce(STARTUP_AUTH_DELAY_MS);
  update_check_timer_.StartOnce(STARTUP_UPDATE_CHECK_DELAY_MS);
}

bool MainFrame::startup_timers_running() const {
  return auth_timer_.IsRunning() || update_check_timer_.IsRunning();
}

bool MainFrame::is_alive() const { return !is_closing_ && !IsBeingDeleted(); }

void MainFrame::on_app_close(wxCloseEvent& event) { lifecycle_controller().close(&event); }

void MainFrame::stop_startup_timers() {
  auth_timer_.Stop();
  update_check_timer_.Stop();
}

wxWindow* MainFrame::page(std::string_view name) const {
  for (const auto& [page_name, window] : pages_) {
    if (page_name == name) return window;
  }
  return nullptr;
}

wxButton* MainFrame::search_button() const {
  return dynamic_cast<wxButton*>(FindWindow(ui::command_ids().search_button));
}

void MainFrame::focus_tab(std::string_view name) {
  wxWindow* window = page(name);
  if (window == nullptr) return;
  const int index = notebook_->FindPage(window);
  if (index != wxNOT_FOUND) notebook_->SetSelection(static_cast<size_t>(index));
}

void MainFrame::set_search_controls_enabled(bool enabled) {
  wxWindow* controls[] = {search_ctrl_, search_type_choice_, search_button()};
  if (!enabled) {
    // GTK moves a disabled widget's focus nowhere useful: remember where the user was.
    wxWindow* focused = wxWindow::FindFocus();
    focus_before_disable_ = nullptr;
    for (wxWindow* control : controls) {
      if (control != nullptr && control == focused) focus_before_disable_ = control;
    }
  }
  for (wxWindow* control : controls) {
    if (control != nullptr) control->Enable(enabled);
  }
  if (enabled && focus_before_disable_ != nullptr) {
    focus_before_disable_->SetFocus();
    focus_before_disable_ = nullptr;
  }
}

void MainFrame::update_status_bar(const std::string& message) {
  if (!status_controller_) status_controller_ = std::make_unique<StatusController>(*this);
  status_controller_->update(message);
}

void MainFrame::update_status_bar_auth_message(const std::string& auth_msg) {
  auth_status_message_ = auth_msg;
  update_status_bar();
}

ui::FocusController& MainFrame::focus_controller() {
  if (!focus_controller_) focus_controller_ = std::make_unique<ui::FocusController>(*this, dispatcher_);
  return *focus_controller_;
}

void MainFrame::on_toggle_favorite_accelerator() {
  const ui::CommandItem target = focus_controller().get_active_media_item_for_command();
  if (!target.item || !is_video_item(*target.item)) return;
  wxWindow* favorites = page("favorites");
  toggle_favorite_item(*target.item, favorites != nullptr && notebook_->GetCurrentPage() == favorites);
}

void MainFrame::on_rate_video_accelerator(std::string_view rating) {
  const ui::CommandItem target = focus_controller().get_active_media_item_for_command();
  if (target.item && is_video_item(*target.item)) {
    rate_video_item(*target.item, rating);
  } else if (!target.item) {
    speak(_("no_item_selected"));
  }
}

void MainFrame::on_search_button_click() { start_new_search(true, true); }

// MediaListOwner
bool MainFrame::on_back_button_click() {
  navigation_->back();
  return true;
}
void MainFrame::open_collection_item(const Record& item) {
  services_.media_actions->open_collection_item(item);
}
void MainFrame::play_video_item(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source,
                                std::string_view media_mode) {
  services_.media_actions->play_video_item(item, false, static_cast<wxWindow*>(list_ctrl_source), media_mode);
}
void MainFrame::show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source) {
  media_context_menu_->show(item, static_cast<wxWindow*>(list_ctrl_source));
}
void MainFrame::fetch_more_search_results_batch() { services_.search->fetch_more(); }

// FocusHost
wxBookCtrlBase* MainFrame::notebook() { return notebook_; }
ui::SelectableList* MainFrame::video_list_ctrl() { return video_list_ctrl_; }

// NavigationHost
ui::ListRestoreState MainFrame::capture_list_restore_state(ui::SelectableList* list_ctrl) {
  return focus_controller().capture_list_restore_state(list_ctrl);
}
void MainFrame::set_media_items(const std::vector<Record>& items) {
  video_list_ctrl_->set_media_items(items);
}
void MainFrame::speak(const std::string& message) { services_.speak(message); }
void MainFrame::enable_back_button(bool enable) { back_button_->Enable(enable); }
bool MainFrame::cancel_pending_requests() {
  (void)request_guard_->invalidate(MEDIA_VIEW_REQUEST);
  is_loading_more_batch_ = false;
  set_search_controls_enabled(true);
  services_.search->pending_requests_cancelled();
  return true;
}
void MainFrame::set_search_text(const std::string& text) { search_ctrl_->ChangeValue(to_wx(text)); }
void MainFrame::select_search_type(int index) { search_type_choice_->SetSelection(index); }
void MainFrame::start_new_search(bool push_history, bool offer_link_actions) {
  services_.search->start_search(push_history, offer_link_actions);
}

// MediaMenuHost
bool MainFrame::is_favorite(const std::string& video_id) { return services_.data->is_favorite(video_id); }
bool MainFrame::is_saved_playlist(const std::string& playlist_id) {
  return services_.data->is_saved_playlist(playlist_id);
}
void MainFrame::append_channel_subscription_menu_item(wxMenu* menu, const Record& item) {
  services_.media_actions->append_channel_subscription_menu_item(menu, item);
}
void MainFrame::play_video_item(const Record& item, bool from_context, wxWindow* list_ctrl_source,
                                std::string_view media_mode) {
  services_.media_actions->play_video_item(item, from_context, list_ctrl_source, media_mode);
}
void MainFrame::on_add_to_queue(const Record& item) { services_.media_actions->on_add_to_queue(item); }
void MainFrame::add_video_to_youtube_playlist(const Record& item) {
  services_.media_actions->add_video_to_youtube_playlist(item);
}
void MainFrame::remove_video_from_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) {
  services_.media_actions->remove_video_from_youtube_playlist(item, list_ctrl_source);
}
void MainFrame::go_to_item_channel(const Record& item) { services_.media_actions->go_to_item_channel(item); }
void MainFrame::toggle_favorite_item(const Record& item, bool from_favorites_list) {
  services_.media_actions->toggle_favorite_item(item, from_favorites_list);
}
void MainFrame::rate_video_item(const Record& item, std::string_view rating) {
  services_.media_actions->rate_video_item(item, rating);
}
void MainFrame::delete_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) {
  services_.media_actions->delete_youtube_playlist(item, list_ctrl_source);
}
void MainFrame::toggle_saved_playlist_item(const Record& item, wxWindow* list_ctrl_source) {
  services_.media_actions->toggle_saved_playlist_item(item, list_ctrl_source);
}
void MainFrame::download_item(const Record& item, std::string_view format) {
  services_.media_actions->download_item(item, format);
}
void MainFrame::copy_to_clipboard(const std::string& text, const std::string& spoken_name) {
  services_.media_actions->copy_to_clipboard(text, spoken_name);
}
void MainFrame::show_item_info_dialog(const Record& item) {
  services_.media_actions->show_item_info_dialog(item);
}
void MainFrame::replay_search_from_history_item(const Record& item) { navigation_->replay_search(item); }

bool MainFrame::request_more_results_for_player_next(std::function<void(bool)> callback) {
  return services_.search->request_more_for_player(std::move(callback));
}

}  // namespace vt::app
