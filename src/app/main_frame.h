// SPDX-License-Identifier: MIT
// The main window: the notebook of the nine pages, the Search page with the shared media list,
// the accelerator table, the status bar and the start-up timers. It is thin: every operation
// hands on, in one line, to the controller or service that owns it (MainServices).
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/channel_subscription_cache.h"
#include "app/main_services.h"
#include "app/request_guard.h"
#include "ui/lists/media_list_owner.h"
#include "ui/menus/media_context_menu.h"
#include "ui/navigation/focus_controller.h"
#include "ui/navigation/navigation_controller.h"
#include "utils/gui/wx_dispatcher.h"

class wxButton;
class wxChoice;
class wxNotebook;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace vt::ui {
class VideoListCtrl;
}

namespace vt::app {

class ApplicationLifecycleController;
class StatusController;

/// One page of the notebook: its name, the key of its tab label and its Alt digit.
struct TabDefinition {
  std::string_view name;
  std::string_view label_key;
  int digit;
};

/// The pages in notebook order; Alt+digit selects each.
[[nodiscard]] const std::array<TabDefinition, 9>& tab_definitions();

/// A tab's label: its text and " (Alt+digit)".
[[nodiscard]] std::string tab_label(const TabDefinition& tab);

class MainFrame final : public wxFrame,
                        public ui::MediaListOwner,
                        public ui::PageTokenSource,
                        public ui::FocusHost,
                        public ui::NavigationHost,
                        public ui::MediaMenuHost {
 public:
  static constexpr int STARTUP_AUTH_DELAY_MS = 1500;
  static constexpr int STARTUP_UPDATE_CHECK_DELAY_MS = 8000;

  explicit MainFrame(MainServices services);
  ~MainFrame() override;

  // Pages and controls.
  [[nodiscard]] wxWindow* page(std::string_view name) const;
  [[nodiscard]] wxTextCtrl* search_ctrl() const { return search_ctrl_; }
  [[nodiscard]] wxChoice* search_type_choice() const { return search_type_choice_; }
  [[nodiscard]] wxButton* back_button() const { return back_button_; }
  [[nodiscard]] wxButton* search_button() const;
  [[nodiscard]] wxStaticText* current_view_label() const { return current_view_label_; }
  [[nodiscard]] ui::VideoListCtrl* results_list() const { return video_list_ctrl_; }
  [[nodiscard]] wxPanel* main_panel() const { return panel_; }

  // State the Search page's list shares with searches, collections and Back.
  [[nodiscard]] ChannelSubscriptionCache& subscription_cache() { return subscriptions_; }
  [[nodiscard]] const std::shared_ptr<RequestGenerationGuard>& request_guard() const {
    return request_guard_;
  }
  [[nodiscard]] const std::string& auth_status_message() const { return auth_status_message_; }
  [[nodiscard]] services::PlaylistManager& playlist_manager() { return *services_.playlist_manager; }
  [[nodiscard]] bool is_closing() const { return is_closing_; }
  [[nodiscard]] bool is_alive() const;
  [[nodiscard]] bool startup_timers_running() const;

  /// Selects the page called `name`; an unknown name does nothing.
  void focus_tab(std::string_view name);
  /// Disables or enables the search box, type choice and Search button while a search runs.
  /// The keyboard focus on one of them is remembered and put back when they are enabled.
  void set_search_controls_enabled(bool enabled);

  void update_status_bar(const std::string& message);
  void update_status_bar_auth_message(const std::string& auth_msg);

  // MediaListOwner
  bool on_back_button_click() override;
  void open_collection_item(const Record& item) override;
  void play_video_item(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source,
                       std::string_view media_mode) override;
  void show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source) override;
  [[nodiscard]] std::string current_view_state() const override { return view_.view_state; }
  [[nodiscard]] bool is_loading_more_batch() const override { return is_loading_more_batch_; }
  [[nodiscard]] const ui::PageTokenSource* youtube_searcher() const override { return this; }
  void fetch_more_search_results_batch() override;

  // FocusHost
  [[nodiscard]] wxBookCtrlBase* notebook() override;
  [[nodiscard]] wxWindow* search_page_panel() override { return page("search"); }
  [[nodiscard]] ui::SelectableList* video_list_ctrl() override;
  [[nodiscard]] const ui::ShownView& shown_view() const override { return view_; }

  // NavigationHost
  [[nodiscard]] wxWindow* host_window() override { return this; }
  [[nodiscard]] ui::ShownView& shown_view() override { return view_; }
  [[nodiscard]] ui::NavigationHistory& navigation_history() override { return history_; }
  [[nodiscard]] std::optional<std::string> next_page_token() const override { return next_page_token_; }
  void set_next_page_token(std::optional<std::string> token) override { next_page_token_ = std::move(token); }
  [[nodiscard]] ui::ListRestoreState capture_list_restore_state(ui::SelectableList* list_ctrl) override;
  void set_media_items(const std::vector<Record>& items) override;
  void speak(const std::string& message) override;
  void enable_back_button(bool enable) override;
  bool cancel_pending_requests() override;
  void set_search_text(const std::string& text) override;
  void select_search_type(int index) override;
  void update_status_bar() override { update_status_bar(std::string()); }
  void show_search_page() override { focus_tab("search"); }
  void start_new_search(bool push_history, bool offer_link_actions) override;

  // MediaMenuHost
  bool is_favorite(const std::string& video_id) override;
  bool is_saved_playlist(const std::string& playlist_id) override;
  void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) override;
  void play_video_item(const Record& item, bool from_context, wxWindow* list_ctrl_source,
                       std::string_view media_mode) override;
  void on_add_to_queue(const Record& item) override;
  void add_video_to_youtube_playlist(const Record& item) override;
  void remove_video_from_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) override;
  void go_to_item_channel(const Record& item) override;
  void toggle_favorite_item(const Record& item, bool from_favorites_list) override;
  void rate_video_item(const Record& item, std::string_view rating) override;
  void delete_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) override;
  void toggle_saved_playlist_item(const Record& item, wxWindow* list_ctrl_source) override;
  void download_item(const Record& item, std::string_view format) override;
  void copy_to_clipboard(const std::string& text, const std::string& spoken_name) override;
  void show_item_info_dialog(const Record& item) override;
  void replay_search_from_history_item(const Record& item) override;

  [[nodiscard]] ui::FocusController& focus_controller();

  // Searches and paging of the shared list.
  [[nodiscard]] const MainServices& services() const { return services_; }
  void set_loading_more_batch(bool loading) { is_loading_more_batch_ = loading; }
  /// The player's ask for the rows after the last one: true when a request was sent.
  bool request_more_results_for_player_next(std::function<void(bool)> callback);
  /// The close, shutdown and playback-recovery operations.
  [[nodiscard]] ApplicationLifecycleController& lifecycle_controller() { return *lifecycle_controller_; }
  /// From now on the window counts as closing: posted results leave it alone.
  void mark_closing() { is_closing_ = true; }
  /// Stops the start-up timers that have not fired yet.
  void stop_startup_timers();

 private:
  void build_pages();
  void setup_accelerators();
  void bind_events();
  void start_startup_timers();
  void on_search_button_click();
  /// Alt+F: a video only; from the Favorites list when that page is shown.
  void on_toggle_favorite_accelerator();
  /// Alt+L, Alt+D, Alt+U: a video only; with no row at all, says so.
  void on_rate_video_accelerator(std::string_view rating);
  void on_app_close(wxCloseEvent& event);

  MainServices services_;
  WxDispatcher dispatcher_;
  ChannelSubscriptionCache subscriptions_;
  std::shared_ptr<RequestGenerationGuard> request_guard_ = std::make_shared<RequestGenerationGuard>();
  ui::ShownView view_;
  ui::NavigationHistory history_;
  std::optional<std::string> next_page_token_;
  bool is_loading_more_batch_ = false;
  bool is_closing_ = false;
  std::string auth_status_message_;

  wxPanel* panel_ = nullptr;
  wxNotebook* notebook_ = nullptr;
  std::vector<std::pair<std::string_view, wxWindow*>> pages_;
  wxButton* back_button_ = nullptr;
  wxTextCtrl* search_ctrl_ = nullptr;
  wxChoice* search_type_choice_ = nullptr;
  wxStaticText* current_view_label_ = nullptr;
  ui::VideoListCtrl* video_list_ctrl_ = nullptr;
  /// The search control that had the focus when the controls were disabled.
  wxWindow* focus_before_disable_ = nullptr;

  std::unique_ptr<ui::FocusController> focus_controller_;
  std::unique_ptr<ui::NavigationController> navigation_;
  std::unique_ptr<ui::MediaContextMenuController> media_context_menu_;
  std::unique_ptr<StatusController> status_controller_;
  wxTimer auth_timer_;
  wxTimer update_check_timer_;
  std::unique_ptr<ApplicationLifecycleController> lifecycle_controller_;
};

}  // namespace vt::app
