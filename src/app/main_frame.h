// SPDX-License-Identifier: MIT
// The main window: the notebook of the nine pages, the Search page with the shared media list,
// the accelerator table, the status bar and the start-up timers. It is thin: every operation
// hands on, in one line, to the controller or service that owns it (MainServices).
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/channel_subscription_cache.h"
#include "app/search/request_guard.h"
#include "app/settings/account_window.h"
#include "app/wiring/accelerators.h"
#include "app/wiring/main_services.h"
#include "ui/lists/media_list_owner.h"
#include "ui/menus/media_context_menu.h"
#include "ui/navigation/focus_controller.h"
#include "ui/navigation/navigation_controller.h"
#include "utils/gui/keyboard_activity.h"
#include "utils/gui/wx_dispatcher.h"

class wxButton;
class wxChoice;
class wxNotebook;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace vt::ui {
class LibraryPanel;
class SettingsPanel;
class VideoListCtrl;
}  // namespace vt::ui

namespace vt::app {

class AccountController;
class ApplicationLifecycleController;
class MainWindowListPages;
class MainWindowSettings;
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
                        public ui::MediaMenuHost,
                        public AccountWindow {
 public:
  static constexpr int STARTUP_AUTH_DELAY_MS = 1500;
  static constexpr int STARTUP_UPDATE_CHECK_DELAY_MS = 8000;

  explicit MainFrame(MainServices services);
  ~MainFrame() override;

  // Pages and controls.
  /// Pages are built when first shown: one line in build_pages, `register_page("name", [this](wxWindow*
  /// parent) { return new MyPage(parent, ...); });`, gives a tab the builder run on its first selection.
  using PageBuilder = std::function<wxWindow*(wxWindow* parent)>;
  void register_page(std::string_view name, PageBuilder builder);
  /// The page `name` once its builder has run (the Search page from the start); nullptr before.
  [[nodiscard]] wxWindow* built_page(std::string_view name) const;
  /// The notebook page of the tab `name` (the holder a built page sits in).
  [[nodiscard]] wxWindow* page(std::string_view name) const;
  /// The name of the notebook page `tab` ("library"); none for a window that is no page.
  [[nodiscard]] std::optional<std::string> page_name(const wxWindow* tab) const;
  [[nodiscard]] wxTextCtrl* search_ctrl() const { return search_ctrl_; }
  [[nodiscard]] wxChoice* search_type_choice() const { return search_type_choice_; }
  [[nodiscard]] wxButton* back_button() const { return back_button_; }
  [[nodiscard]] wxButton* search_button() const;
  [[nodiscard]] wxStaticText* current_view_label() const { return current_view_label_; }
  [[nodiscard]] ui::VideoListCtrl* results_list() const { return video_list_ctrl_; }
  [[nodiscard]] wxPanel* main_panel() const { return panel_; }
  /// The Library page once it has been shown; nullptr before.
  [[nodiscard]] ui::LibraryPanel* library_panel() const;
  /// Makes the Library page fetch `section` again (now when it is on screen); nothing before
  /// the page has been shown.
  void reload_library_section(const std::string& section);
  /// The Settings page, once it is built; null before.
  [[nodiscard]] ui::SettingsPanel* settings_panel() const;

  // State the Search page's list shares with searches, collections and Back.
  [[nodiscard]] ChannelSubscriptionCache& subscription_cache() { return subscriptions_; }
  /// The History and Favorites pages.
  [[nodiscard]] MainWindowListPages& list_pages() { return *list_pages_; }
  [[nodiscard]] const std::shared_ptr<RequestGenerationGuard>& request_guard() const {
    return request_guard_;
  }
  [[nodiscard]] const std::string& auth_status_message() const { return auth_status_message_; }
  [[nodiscard]] services::PlaylistManager& playlist_manager() { return *services_.playlist_manager; }
  [[nodiscard]] bool is_closing() const { return is_closing_; }
  [[nodiscard]] bool is_alive() const override;
  /// A check of the program's own update: the start-up timer's is silent, the Settings page's
  /// button asks with `silent_no_update` false and `manual` true.
  void check_for_app_updates(bool silent_no_update = true, bool manual = false) {
    (void)services_.updates->check_for_app_updates(silent_no_update, manual);
  }
  [[nodiscard]] bool startup_timers_running() const;
  /// How long the keyboard rests before something unasked is shown.
  static constexpr std::chrono::milliseconds KEYBOARD_REST{3000};
  /// Runs `show` once the user is not busy here: this window has the focus (no dialog, no
  /// player over it) and no key has been pressed for KEYBOARD_REST. One waits at a time; a later
  /// one takes its place. Nothing runs once the window closes.
  void when_keyboard_rests(std::function<void()> show);

  /// Selects the page called `name`; an unknown name does nothing.
  void focus_tab(std::string_view name);
  /// Shows the Settings page with the keyboard focus on its Sign in button (Sign out while a
  /// sign-in is held), where every action that needs the account sends a signed-out user.
  void focus_sign_in();
  /// Alt with the page's digit: selects the page `name`; for the page shown, says it and puts
  /// the focus where a change of page puts it.
  void on_page_key(std::string_view name);
  /// While a search runs (false) the search box and type choice are disabled and the Search
  /// button becomes its Cancel button, taking the keyboard focus from the search controls; true
  /// puts the controls back, and the focus too unless `return_focus` is false (the caller then
  /// gives it elsewhere).
  void set_search_controls_enabled(bool enabled, bool return_focus = true);
  /// The search that disabled the search controls is still running.
  [[nodiscard]] bool search_running() const { return searching_; }
  /// Stops the running search (the button while it is relabelled, or Escape): its page will be
  /// dropped, the controls come back, and "search_cancelled" is said and shown.
  void cancel_search();
  /// Gives `target` the keyboard focus: now while this window is active, else once it is
  /// activated again. A window that comes back after a dialog over it closed would otherwise
  /// put the focus on its first control (the Back button).
  void focus_when_active(wxWindow* target);
  /// The control with the keyboard focus, or while this window is not active the one waiting
  /// for its activation (if any).
  [[nodiscard]] wxWindow* focus_or_pending();

  /// `first_field` takes the place of the list summary in the first field until the next update.
  void update_status_bar(const std::optional<std::string>& first_field) override;
  void update_status_bar_auth_message(const std::string& auth_msg);

  // MediaListOwner
  bool on_back_button_click() override;
  void open_collection_item(const Record& item) override;
  void play_video_item(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source,
                       std::string_view media_mode) override;
  void show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source) override;
  void on_list_rows_changed(const ui::BaseMediaListCtrl& list) override;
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
  [[nodiscard]] int num_results_setting() const override { return services_.settings->num_results_setting(); }
  [[nodiscard]] ui::ListRestoreState capture_list_restore_state(ui::SelectableList* list_ctrl) override;
  void set_media_items(ui::PreparedMediaItems items) override;
  /// Records as a service or a store holds them: cleaned here, on the GUI thread.
  void set_media_items(std::vector<Record> raw) {
    set_media_items(ui::PreparedMediaItems::clean(std::move(raw)));
  }
  void speak(const std::string& message) override;
  void enable_back_button(bool enable) override;
  bool cancel_pending_requests() override;
  void set_search_text(const std::string& text) override;
  void select_search_type(int index) override;
  void update_status_bar() override { update_status_bar(std::nullopt); }
  void show_search_page() override { focus_tab("search"); }
  [[nodiscard]] std::string show_page(std::string_view name) override;
  void start_new_search(bool push_history = true, bool offer_link_actions = true) override;

  // MediaMenuHost
  [[nodiscard]] wxWindow* history_list() override;
  [[nodiscard]] bool history_shows_playback() override;
  [[nodiscard]] wxWindow* favorites_list() override;
  bool is_favorite(const std::string& video_id) override;
  bool is_saved_playlist(const std::string& playlist_id) override;
  void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) override;
  /// `from_context` changes nothing: a play from the context menu is the same play.
  void play_video_item(const Record& item, bool from_context = false, wxWindow* list_ctrl_source = nullptr,
                       std::string_view media_mode = "video") override;
  void on_add_to_queue(const Record& item) override;
  void add_video_to_youtube_playlist(const Record& item) override;
  /// The same asked from another window (the player): the playlist dialogs show over it.
  void add_video_to_youtube_playlist(const Record& item, wxWindow* asked_from);
  void remove_video_from_youtube_playlist(const Record& item, wxWindow* list_ctrl_source = nullptr) override;
  void go_to_item_channel(const Record& item) override;
  void toggle_favorite_item(const Record& item, bool from_favorites_list = false) override;
  void rate_video_item(const Record& item, std::string_view rating) override;
  void delete_youtube_playlist(const Record& item, wxWindow* list_ctrl_source = nullptr) override;
  void toggle_saved_playlist_item(const Record& item, wxWindow* list_ctrl_source = nullptr) override;
  void download_item(const Record& item, std::string_view format = "best") override;
  void copy_to_clipboard(const std::string& text, const std::string& spoken_name) override;
  void show_item_info_dialog(const Record& item) override;
  void replay_search_from_history_item(const Record& item) override;

  [[nodiscard]] ui::FocusController& focus_controller();

  // Searches and paging of the shared list.
  [[nodiscard]] const MainServices& services() const { return services_; }
  void set_loading_more_batch(bool loading) { is_loading_more_batch_ = loading; }
  /// The close, shutdown and playback-recovery operations.
  [[nodiscard]] ApplicationLifecycleController& lifecycle_controller() { return *lifecycle_controller_; }
  /// From now on the window counts as closing: posted results leave it alone.
  void mark_closing() { is_closing_ = true; }
  /// Stops the start-up timers that have not fired yet.
  void stop_startup_timers();

  // Media items and the keyboard commands (Ctrl+Enter, Ctrl+Q, Ctrl+D, Ctrl+Shift+D).
  void on_item_selected_from_accelerator();
  void on_add_to_queue_accelerator();
  void on_download_accelerator();
  void on_download_audio_accelerator();
  void refresh_downloads_panel();
  void launch_player_with_id_or_url(const std::string& id_or_url_value,
                                    const std::string& item_type_hint = "video",
                                    const std::optional<std::string>& title_hint = std::nullopt,
                                    const std::optional<std::string>& channel_hint = std::nullopt,
                                    std::optional<double> resume_from_seconds = std::nullopt,
                                    const std::string& media_mode = "video");
  /// The id of the video the player window shows; none without a player or a video.
  [[nodiscard]] std::optional<std::string> get_current_player_video_id() const;
  /// That id when one of `items` has it; none otherwise.
  [[nodiscard]] std::optional<std::string> get_current_player_video_id_in_items(
      const std::vector<Record>& items) const;

  // Searches, paging, collections and Back.
  /// The controller's answer: true when a further page was requested for the player.
  [[nodiscard]] bool request_more_results_for_player_next(std::function<void(bool loaded_any)> callback);
  void finish_player_pagination_request(bool loaded_any);
  void fetch_more_library_collection_batch();
  void process_search_results_callback(const Record& search_data_package);
  void process_library_collection_results_callback(const Record& result);
  void on_go_to_channel_failed();
  void fetch_and_display_liked_videos_collection(
      const std::string& collection_title, const std::optional<std::string>& playlist_id = std::nullopt);
  void display_liked_videos_collection_callback(
      const Record& result, const std::string& collection_title,
      std::optional<std::string> previous_view_state = std::nullopt,
      std::optional<std::string> previous_display_title = std::nullopt,
      std::optional<std::vector<Record>> previous_items = std::nullopt, long long previous_count = 0);
  void fetch_and_display_collection_items(const std::string& item_id, const std::string& collection_type,
                                          const std::string& collection_title);
  void display_collection_items_callback(const Record& item_details_package,
                                         const std::string& collection_type,
                                         const std::string& original_collection_title,
                                         std::optional<std::string> previous_view_state = std::nullopt,
                                         std::optional<std::string> previous_display_title = std::nullopt,
                                         std::optional<std::vector<Record>> previous_items = std::nullopt,
                                         long long previous_count = 0,
                                         std::optional<std::string> previous_search_query = std::nullopt,
                                         std::optional<std::string> previous_search_type = std::nullopt);
  /// Saves a view being left for Back. Exactly the values `view` holds reach the history; one it
  /// leaves out is taken from the shown view, and one given as none stays none.
  void push_to_history(const ui::HistoryPush& view);

  // The account, the settings and playback recovery.
  /// The account controller the account operations hand on to; until one is handed in they do
  /// nothing.
  void set_account_controller(std::shared_ptr<AccountController> controller);
  void on_login();
  void on_login_finished(bool success);
  void on_logout();
  void on_clear_cache();
  void on_num_results_changed(ResultCountChange event_or_value);
  void load_main_app_settings();
  void save_main_app_settings();
  void load_player_settings();
  void save_player_settings();
  void on_player_settings_gui_changed();
  /// The playback snapshot, or none when there is nothing to restore.
  [[nodiscard]] std::optional<Record> build_current_playback_state(
      player::YoutubePlayerBase* player_instance = nullptr);
  void save_recovery_state_from_player(player::YoutubePlayerBase* player_instance = nullptr);
  void clear_playback_recovery_state();
  [[nodiscard]] bool restore_playback_state(const Record& state, bool from_recovery = false);

  // Named sessions and the queue backup file.
  [[nodiscard]] std::optional<Record> get_selected_session();
  void save_current_session_from_prompt();
  void save_queue_session_from_prompt();
  void restore_selected_session();
  void delete_selected_session();
  void clear_saved_sessions();
  void export_saved_sessions();
  void import_saved_sessions();
  void export_queue();
  void import_queue();
  void populate_sessions_list();

  // AccountWindow
  [[nodiscard]] services::YouTubeAuthManager* auth_manager() override { return services_.auth_manager.get(); }
  void set_auth_status_message(const std::string& text) override { auth_status_message_ = text; }
  void update_login_buttons(bool logged_in) override;
  void set_searcher_service(services::ServicePtr service) override;
  void clear_search_cache() override;
  void set_current_display_title(const std::string& title) override { view_.display_title = title; }
  void sync_channel_subscriptions_async(bool force) override;
  void reset_channel_subscription_cache(bool clear_storage) override { subscriptions_.reset(clear_storage); }
  [[nodiscard]] std::optional<std::vector<Record>> favorites_media_items() override;
  [[nodiscard]] bool has_favorite_controller() const override;
  void repair_missing_channel_ids(const std::vector<Record>& items) override;
  void clear_search_list() override { set_media_items(ui::PreparedMediaItems{}); }
  void reload_favorites_page() override;
  void reload_history_page() override;

 protected:
  /// The status bar a screen reader can read.
  wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

 private:
  void build_pages();
  wxWindow* build_library_page(wxWindow* parent);
  /// Runs the builder of the tab at `index` when its page is not built yet.
  void build_page_at(int index);
  void setup_accelerators();
  /// Runs the frame's shortcut that `event` asks for by the key pressed; false when there is
  /// none or its command has no handler.
  bool run_shortcut_key(const wxKeyEvent& event);
  void bind_events();
  void start_startup_timers();
  void on_search_button_click();
  /// Alt+F: a video only; from the Favorites list when that page is shown.
  void on_toggle_favorite_accelerator();
  /// Alt+L, Alt+D, Alt+U: a video only; with no row at all, says so.
  void on_rate_video_accelerator(std::string_view rating);
  void on_app_close(wxCloseEvent& event);

  MainServices services_;
  /// The settings controller's view of this window.
  std::unique_ptr<MainWindowSettings> settings_host_;
  WxDispatcher dispatcher_;
  /// The GUI thread's dispatcher the page controllers and the Library and History pages post
  /// through.
  std::shared_ptr<Dispatcher> library_dispatcher_;
  ChannelSubscriptionCache subscriptions_;
  std::shared_ptr<RequestGenerationGuard> request_guard_ = std::make_shared<RequestGenerationGuard>();
  ui::ShownView view_;
  ui::NavigationHistory history_;
  std::optional<std::string> next_page_token_;
  bool is_loading_more_batch_ = false;
  /// A count of the shown list's rows waits for the next frame.
  bool rows_count_pending_ = false;
  bool is_closing_ = false;
  std::string auth_status_message_;
  std::vector<AcceleratorRow> accelerator_rows_;

  wxPanel* panel_ = nullptr;
  wxNotebook* notebook_ = nullptr;
  struct PageSlot {
    std::string_view name;
    wxWindow* tab = nullptr;  // the notebook page
    PageBuilder builder;
    wxWindow* built = nullptr;
  };
  std::vector<PageSlot> pages_;
  wxButton* back_button_ = nullptr;
  wxTextCtrl* search_ctrl_ = nullptr;
  wxChoice* search_type_choice_ = nullptr;
  wxStaticText* current_view_label_ = nullptr;
  ui::VideoListCtrl* video_list_ctrl_ = nullptr;
  /// The search control that had the focus when the controls were disabled.
  wxWindow* focus_before_disable_ = nullptr;
  /// The search controls are disabled by a running search.
  bool searching_ = false;
  /// The Search button's label while it reads as the Cancel button.
  wxString search_label_;
  /// What takes the focus when this window is activated next.
  wxWeakRef<wxWindow> pending_focus_;

  std::unique_ptr<MainWindowListPages> list_pages_;
  std::unique_ptr<ui::FocusController> focus_controller_;
  std::unique_ptr<ui::NavigationController> navigation_;
  std::unique_ptr<ui::MediaContextMenuController> media_context_menu_;
  std::unique_ptr<StatusController> status_controller_;
  std::shared_ptr<AccountController> account_controller_;
  wxTimer auth_timer_;
  wxTimer update_check_timer_;
  KeyboardActivity keyboard_;
  /// Asks again and again whether the keyboard rests, while `waiting_to_show_` waits.
  wxTimer rest_timer_;
  std::function<void()> waiting_to_show_;
  void on_rest_timer();
  std::unique_ptr<ApplicationLifecycleController> lifecycle_controller_;
};

}  // namespace vt::app
