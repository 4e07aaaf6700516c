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

#include "app/library/list_pages.h"
#include "app/playback/media_playback.h"
#include "app/search/collection_navigation_controller.h"
#include "app/search/search_navigation_controller.h"
#include "app/settings/account_controller.h"
#include "app/settings/main_window_settings.h"
#include "app/wiring/accelerators.h"
#include "app/wiring/lifecycle_controller.h"
#include "app/wiring/status_controller.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/youtube/search.h"
#include "ui/command_ids.h"
#include "ui/lists/base_media_list_ctrl.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/focus_helpers.h"
#include "ui/panels/help_panel.h"
#include "ui/panels/library_panel.h"
#include "ui/panels/queue_panel.h"
#include "ui/panels/search_panel.h"
#include "ui/panels/sessions_panel.h"
#include "ui/panels/settings_panel.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/accessible_status_bar.h"
#include "utils/gui/keyboard_focus.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/shortcut_keys.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_text.h"
#include "utils/media_items.h"

namespace vt::app {

// Builds the program's main window and passes what the user does in it, by key, button, menu or
// page, on to the services held in services_. The constructor fixes the order: settings,
// controllers, shortcut table, pages, status bar, event handlers, then the start-up timers. A page
// other than Search starts as an empty holder and is filled by its registered builder when its tab
// is shown. The order of this table is also the order of pages_ and of the notebook's tabs, so one
// index serves all three. While a search runs, its controls are disabled and the Search button
// cancels it. Once closing begins, is_alive() is false, and the timers and the delayed row count
// check it before they act.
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

// Joins the translated label and the tab's digit: a tab with digit 4 ends in " (Alt+4)". Both the
// notebook's tabs and the announcement in on_page_key use this text, so what is shown and what is
// spoken stay the same.
std::string tab_label(const TabDefinition& tab) {
  return _(tab.label_key) + " (Alt+" + std::to_string(tab.digit) + ")";
}

// The member initialisers depend on each other: subscriptions_ takes a raw pointer out of
// services_.data, so services_ has to be initialised before it, and the cache must not be used
// after that data service is gone.
MainFrame::MainFrame(MainServices services)
    : wxFrame(nullptr, wxID_ANY,
              to_wx(std::string(config::APP_NAME) + " v" + std::string(config::APP_VERSION)),
              wxDefaultPosition, wxSize(950, 750)),
      services_(services.with_stand_ins()),
      settings_host_(std::make_unique<MainWindowSettings>(*this)),
      subscriptions_(services_.data.get()) {
  // The settings service reaches the window through this raw pointer, so it is attached before the
  // two load calls below, which go through the same service. The destructor detaches it again.
  services_.settings->attach(settings_host_.get());
  load_main_app_settings();
  load_player_settings();
  // build_pages() passes this title to the search panel as it is created, so it has to be set
  // before the pages are built.
  view_.display_title = _("search_results_label");
  navigation_ = std::make_unique<ui::NavigationController>(*this, dispatcher_);
  media_context_menu_ = std::make_unique<ui::MediaContextMenuController>(*this);
  // Loaded before any page exists: the Library page's hook later records the subscriptions it
  // lists into this same cache, on top of the stored snapshot.
  subscriptions_.load_snapshot();
  // This check and the two below read the constructor's argument, not services_, which has already
  // been through with_stand_ins(): what counts is whether the caller supplied the service. A
  // dispatcher the caller gave is shared by the search, the collections and the list pages;
  // otherwise one WxDispatcher is made for all of them.
  const std::shared_ptr<Dispatcher> controllers_dispatcher =
      services.dispatcher ? services.dispatcher : std::make_shared<WxDispatcher>();
  if (!services.search)
    services_.search = std::make_shared<SearchNavigationController>(*this, controllers_dispatcher);
  if (!services.collections)
    services_.collections = std::make_shared<CollectionNavigationController>(*this, controllers_dispatcher);
  // Must be set before build_pages(), which hands it to the list pages at once. Delayed work of
  // the frame, such as the row count for the status bar, is posted through it too.
  library_dispatcher_ = controllers_dispatcher;
  // The table goes in before any label gets its Alt key (the Help page labels its own as it is
  // built), so no label takes a letter the frame's Alt accelerators (F, L, D, U, R, T and the
  // digits) already answer.
  setup_accelerators();
  build_pages();
  // The toolkit calls OnCreateStatusBar from here. Inside this constructor the call already
  // reaches MainFrame's override, so the bar that GetStatusBar() returns next is the accessible
  // one.
  CreateStatusBar(3);
  // A negative width is a share of the space left over and a positive one is in pixels: the first
  // field stretches with the window, while the sign-in and queue fields keep their fixed widths.
  const int widths[] = {-1, StatusController::SIGN_IN_FIELD_WIDTH, StatusController::QUEUE_FIELD_WIDTH};
  GetStatusBar()->SetStatusWidths(3, widths);
  auth_status_message_ = _("status_not_logged_in");
  // Covers the controls that exist by now. A page built later gets its Alt keys in build_page_at,
  // once its controls are there.
  apply_mnemonics_to_window(panel_);
  label_control(_("lbl_search_term"), search_ctrl_);
  label_control(_("lbl_search_type"), search_type_choice_);
  Layout();
  Centre();
  bind_events();
  // That the program is ready is said once, by start-up's first look at the sign-in (the
  // sentence names the account): two sentences so close together were heard once or twice as
  // the speech server met them.
  auth_status_message_ = services_.auth->is_signed_in() ? _("status_logged_in") : _("status_not_logged_in");
  // Until this exists, a change of rows is not counted: both row-change handlers test the pointer
  // first. It is made after the status bar and its widths, which it fills.
  status_controller_ = std::make_unique<StatusController>(*this);
  update_status_bar();
  start_startup_timers();
  lifecycle_controller_ = std::make_unique<ApplicationLifecycleController>(*this, *services_.lifecycle);
  // The fallback refers to lifecycle_controller_, so it can be made only after that controller.
  // Calls that save or restore playback go through services_.recovery without a null check and
  // rely on this line.
  if (!services_.recovery) services_.recovery = std::make_shared<LifecycleRecovery>(*lifecycle_controller_);
}

// settings_host_ belongs to this window while the settings service may be held elsewhere too, so
// the service has to let go of the pointer first. Stopping the timers keeps a start-up task from
// firing into a half-destroyed frame.
MainFrame::~MainFrame() {
  services_.settings->attach(nullptr);
  auth_timer_.Stop();
  update_check_timer_.Stop();
  // The notebook's pages are removed one by one as it goes, and the toolkit shows the next
  // one each time: no page may be built then.
  for (PageSlot& slot : pages_) slot.builder = nullptr;
}

// The toolkit's hook for supplying a status bar of one's own; the style, id and name it offers are
// ignored. The bar is a child of the frame, so the toolkit deletes it with the frame.
wxStatusBar* MainFrame::OnCreateStatusBar(int number, long, wxWindowID, const wxString&) {
  return new AccessibleStatusBar(this, number);
}

// Creates the notebook with a tab for each entry of the table, then registers the builders. Only
// the Search page is made here in full; its controls are kept in members because the search, focus
// and Back code uses them directly. The member pointers do not own anything: the windows belong to
// their parents.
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
    PageSlot slot{tab.name};
    if (tab.name == "search") {
      // For Search the tab and its content are one window. Because built is set, register_page and
      // build_page_at pass this slot by, so the panel cannot be built a second time.
      slot.tab = slot.built = search.panel;
    } else {
      // An empty, named holder; the page's builder fills it when the tab is first shown.
      slot.tab = new wxPanel(notebook_, wxID_ANY);
      slot.tab->SetSizer(new wxBoxSizer(wxVERTICAL));
      set_accessible_name(slot.tab, _(tab.label_key));
    }
    notebook_->AddPage(slot.tab, to_wx(tab_label(tab)));
    // Pushed right after AddPage, in the same loop, so that pages_[i] is the notebook's page i.
    // build_page_at gets its index from notebook events and relies on this; a page inserted or
    // removed in just one of the two would make a tab build another tab's content.
    pages_.push_back(std::move(slot));
  }
  // Made before the first registration, because register_page may run a builder at once when its
  // tab is the one showing, and the favourites and history builders use list_pages_. No builder is
  // registered here for "downloads": its holder stays empty until register_page is called with
  // one.
  list_pages_ = std::make_unique<MainWindowListPages>(*this, services_.local_lists, library_dispatcher_);
  register_page("favorites", [this](wxWindow* parent) { return list_pages_->make_favorites_page(parent); });
  register_page("history", [this](wxWindow* parent) { return list_pages_->make_history_page(parent); });
  register_page("library", [this](wxWindow* parent) { return build_library_page(parent); });
  register_page("settings", [this](wxWindow* parent) { return make_settings_page(parent, *this); });
  register_page("help", [this](wxWindow* parent) {
    ui::HelpPanelHooks hooks;
    hooks.speak = [this](const std::string& message) { speak(message); };
    return new ui::HelpPanel(parent, std::move(hooks));
  });
  // The queue and sessions pages get plain pointers to their services, so they share no ownership:
  // services_ has to keep these objects for as long as the pages use them.
  register_page("queue", [this](wxWindow* parent) {
    return ui::make_queue_page(parent, *this, services_.queue.get());
  });
  register_page("sessions", [this](wxWindow* parent) {
    return ui::make_sessions_page(parent, services_.sessions.get());
  });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook_, 1, wxEXPAND | wxALL, 5);
  panel_->SetSizer(sizer);
}

// Stores the builder for a page that has no content yet, and builds it straight away if that tab
// is showing, since no page change would come to trigger it. An unknown name, or a page already
// built, leaves everything as it was and the builder is dropped. A second registration before the
// page is built replaces the first.
void MainFrame::register_page(std::string_view name, PageBuilder builder) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].name != name || pages_[i].built != nullptr) continue;
    pages_[i].builder = std::move(builder);
    if (notebook_->GetSelection() == static_cast<int>(i)) build_page_at(static_cast<int>(i));
    return;
  }
}

// Fills a holder once, however often it is called: the notebook's two page events both lead here,
// and the second finds built set and returns. An index out of range, such as the -1 of an empty
// selection, is ignored.
void MainFrame::build_page_at(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) return;
  PageSlot& slot = pages_[static_cast<std::size_t>(index)];
  if (slot.built != nullptr || !slot.builder) return;
  // The builder is taken out of the slot before it runs. If building the page causes another page
  // event for the same tab, the nested call finds no builder and returns instead of building a
  // second copy. It also means that a builder which gives null is not tried again.
  const PageBuilder builder = std::move(slot.builder);
  slot.builder = nullptr;
  slot.built = builder(slot.tab);
  if (slot.built == nullptr) return;
  slot.tab->GetSizer()->Add(slot.built, 1, wxEXPAND);
  // The tab names the page now; the holder stays out of what a screen reader reads.
  set_accessible_name(slot.tab, "");
  // Done after the page is in the holder, so that its controls are found and given their Alt keys;
  // Layout then sizes the new content, which was added after the holder had its size.
  apply_mnemonics_to_window(slot.tab);
  slot.tab->Layout();
}

wxWindow* MainFrame::build_library_page(wxWindow* parent) {
  ui::LibraryPageHooks hooks;
  hooks.speak = [this](const std::string& message) { speak(message); };
  hooks.searcher = services_.searcher;
  // Captures the manager and the searcher themselves and not the frame, so calling it touches no
  // window. With an auth manager the service comes from there; otherwise from the searcher, held
  // weakly here so that this hook does not keep it alive. A searcher that is gone, or whose
  // service is of another type, gives none.
  hooks.service = [manager = services_.auth_manager,
                   searcher = std::weak_ptr<services::YoutubeSearcher>(
                       services_.searcher)]() -> std::shared_ptr<const services::ApiService> {
    if (manager) return manager->get_authenticated_service();
    const auto held = searcher.lock();
    return held ? std::dynamic_pointer_cast<const services::ApiService>(held->signed_in_service()) : nullptr;
  };
  hooks.saved_playlists = services_.saved_playlists;
  // Each subscriptions page the Library shows tells the main window's cache what it holds.
  hooks.subscriptions_page = [this](const std::vector<Record>& items, bool) {
    (void)subscriptions_.record_listed_subscriptions(items);
  };
  hooks.dispatcher = library_dispatcher_;
  return new ui::LibraryPanel(parent, *this, std::move(hooks));
}

// Null until the Library tab has been shown once, since a page that is not built gives a null
// pointer and the cast passes null through. Callers test for it: reload_library_section then does
// nothing.
ui::LibraryPanel* MainFrame::library_panel() const {
  return dynamic_cast<ui::LibraryPanel*>(built_page("library"));
}

void MainFrame::reload_library_section(const std::string& section) {
  if (ui::LibraryPanel* panel = library_panel()) panel->reload_section(section);
}

// Gives the content of a page, which is null until the page is built. page() gives the tab itself,
// the window the notebook knows; for Search the two are the same.
wxWindow* MainFrame::built_page(std::string_view name) const {
  for (const PageSlot& slot : pages_) {
    if (slot.name == name) return slot.built;
  }
  return nullptr;
}

// Binds a handler to each command id used here and installs the table that turns keys into those
// commands. The rows stay in accelerator_rows_, because run_shortcut_key searches the same rows;
// both ways of reading a key thus end in one handler.
void MainFrame::setup_accelerators() {
  accelerator_rows_ = build_accelerator_entries();
  const auto& rows = accelerator_rows_;
  const auto tab_ids = tab_focus_ids();
  // Pairs the ids with the tabs by position, so tab_focus_ids() must keep the table's order and be
  // no longer than it. The name is captured as a view, which stays valid because the table is a
  // static that lives until the program ends.
  for (std::size_t i = 0; i < tab_ids.size(); ++i) {
    const std::string_view name = tab_definitions()[i].name;
    Bind(
        wxEVT_MENU, [this, name](wxCommandEvent&) { on_page_key(name); }, tab_ids[i]);
  }
  const ui::CommandIds& ids = ui::command_ids();
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_download_accelerator(); }, ids.accel_download);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_download_audio_accelerator(); }, ids.accel_download_audio);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_add_to_queue_accelerator(); }, ids.accel_add_queue);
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

// Looks up the pressed key with its modifiers and, on a match, sends the frame the same menu event
// the accelerator table would have sent. False means that no row matched or that no handler took
// the command; the key hook then passes the key on to the focus controller.
bool MainFrame::run_shortcut_key(const wxKeyEvent& event) {
  // The table itself matches the character a key types, which misses AZERTY's digit row and
  // every letter of a layout without Latin letters; the key pressed answers on each layout.
  const auto command = accelerator_command(accelerator_rows_, shortcut_key_code(event), event.GetModifiers());
  if (!command) return false;
  wxCommandEvent menu(wxEVT_MENU, *command);
  menu.SetEventObject(this);
  return ProcessWindowEvent(menu);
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
  // Enter in the search box, the button and F5 all run on_search_button_click, so the choice
  // between starting and cancelling a search is made in one place.
  search_ctrl_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_search_button_click(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { search_ctrl_->SetFocus(); }, ids.accel_search_focus);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_item_selected_from_accelerator(); }, ids.accel_play_selected);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_toggle_favorite_accelerator(); }, ids.accel_toggle_favorite);
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_app_close, this);
  Bind(wxEVT_NAVIGATION_KEY, [this](wxNavigationKeyEvent& e) { focus_controller().on_navigation_key(e); });
  // The order matters. Plain Escape is taken first while a search runs, then the shortcuts, and
  // the focus controller gets what is left. The first two return without Skip, so the focused
  // control does not receive the key as well. Escape with a modifier goes the ordinary way.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    // Escape stops a search that runs, as its relabelled button does.
    if (e.GetKeyCode() == WXK_ESCAPE && searching_ && !e.HasAnyModifiers()) {
      cancel_search();
      return;
    }
    if (run_shortcut_key(e)) return;
    focus_controller().on_char_hook(e);
  });
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    // After the toolkit's own choice of focus for a window that comes back.
    if (e.GetActive() && pending_focus_) {
      // The target is compared again when the delayed call runs: another focus request may have
      // replaced or cleared it, the control may be gone, or the window may have lost activation
      // once more. In the last case pending_focus_ is kept, and the next activation tries again.
      CallAfter([this, target = pending_focus_] {
        if (target && pending_focus_ == target && IsActive()) {
          pending_focus_ = nullptr;
          target->SetFocus();
        }
      });
    }
    e.Skip();
  });
  // A page is built just before its tab is first shown (and, for a change that skips that
  // event, just after).
  notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
    e.Skip();
    build_page_at(e.GetSelection());
  });
  notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    // Runs before on_tab_changed so that the focus controller finds the controls of a page the
    // earlier event did not build. When that event did its work, this call returns at once.
    build_page_at(e.GetSelection());
    focus_controller().on_tab_changed(e);
    update_status_bar();
  });
  // A list whose rows changed on the page shown: the status bar counts them again.
  Bind(ui::EVT_LIST_ROWS_CHANGED, [this](wxCommandEvent& e) {
    ui::SelectableList* list = is_alive() ? focus_controller().get_active_media_list_ctrl() : nullptr;
    if (status_controller_ && list != nullptr && list->list_window() == e.GetEventObject())
      status_controller_->rows_changed();
  });
  notebook_->Bind(wxEVT_NAVIGATION_KEY,
                  [this](wxNavigationKeyEvent& e) { focus_controller().on_navigation_key(e); });
}

// The two start-up tasks run once, after their delays, so that the window can appear first. Each
// handler asks is_alive() because the user may close the window within the delay. rest_timer_ gets
// its handler here but is started by when_keyboard_rests.
void MainFrame::start_startup_timers() {
  auth_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (is_alive()) services_.auth->prepare_after_startup();
  });
  update_check_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (is_alive()) services_.updates->schedule_startup_update_check();
  });
  rest_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_rest_timer(); });
  auth_timer_.StartOnce(STARTUP_AUTH_DELAY_MS);
  update_check_timer_.StartOnce(STARTUP_UPDATE_CHECK_DELAY_MS);
}

// Holds one waiting function; a later call replaces it. The running timer is not restarted, so
// repeated calls cannot push the moment back. With calls at 0 ms and 100 ms, the first look comes
// at about 250 ms and, if the user is idle by then, runs the second function alone.
void MainFrame::when_keyboard_rests(std::function<void()> show) {
  waiting_to_show_ = std::move(show);
  if (!rest_timer_.IsRunning()) rest_timer_.Start(250);
}

// Called at each tick until the function has run. It gives up, and drops the function, when the
// window is closing or nothing waits.
void MainFrame::on_rest_timer() {
  if (!is_alive() || !waiting_to_show_) {
    rest_timer_.Stop();
    waiting_to_show_ = nullptr;
    return;
  }
  // A dialog or the player has the focus, or a key came lately: the user is busy.
  wxWindow* focused = focused_control();
  // True when this window is active and the focused control lies in it. A focused control in a
  // dialog has that dialog as its top-level parent, so the check fails. The early return below
  // leaves the timer running, and the next tick looks again.
  const bool here = IsActive() && focused != nullptr && wxGetTopLevelParent(focused) == this;
  if (!here || keyboard_.idle_for() < KEYBOARD_REST) return;
  rest_timer_.Stop();
  // The timer is stopped and the member emptied before the call, so show() may itself call
  // when_keyboard_rests. Clearing them afterwards would throw away the request it had just made.
  std::function<void()> show = std::move(waiting_to_show_);
  waiting_to_show_ = nullptr;
  show();
}

// Speaks for the two start-up timers alone; a running rest_timer_ does not count.
bool MainFrame::startup_timers_running() const {
  return auth_timer_.IsRunning() || update_check_timer_.IsRunning();
}

// False from the moment closing is flagged, which can be well before the window is destroyed.
// Handlers and delayed calls use it to avoid work on a window that is going away.
bool MainFrame::is_alive() const { return !is_closing_ && !IsBeingDeleted(); }

void MainFrame::on_app_close(wxCloseEvent& event) { lifecycle_controller().close(&event); }

// Also drops the waiting function, so whatever it captured is released now and a later tick has
// nothing to show.
void MainFrame::stop_startup_timers() {
  auth_timer_.Stop();
  update_check_timer_.Stop();
  rest_timer_.Stop();
  waiting_to_show_ = nullptr;
}

// Gives the window that was added to the notebook, so the result can be passed to FindPage or
// compared with GetCurrentPage. It exists from build_pages() on, whether or not the page has been
// filled. An unknown name gives null.
wxWindow* MainFrame::page(std::string_view name) const {
  for (const PageSlot& slot : pages_) {
    if (slot.name == name) return slot.tab;
  }
  return nullptr;
}

std::optional<std::string> MainFrame::page_name(const wxWindow* tab) const {
  for (const PageSlot& slot : pages_) {
    if (tab != nullptr && slot.tab == tab) return std::string(slot.name);
  }
  return std::nullopt;
}

// Brings the page to the front and returns its translated label without the Alt key. An empty
// string tells the caller that there is no such page and that nothing changed.
std::string MainFrame::show_page(std::string_view name) {
  for (const TabDefinition& tab : tab_definitions()) {
    if (tab.name != name || page(name) == nullptr) continue;
    focus_tab(name);
    return _(tab.label_key);
  }
  return {};
}

ui::SettingsPanel* MainFrame::settings_panel() const {
  return dynamic_cast<ui::SettingsPanel*>(built_page("settings"));
}

// Found by its id at each call and not stored, so the result can be null; the code that changes
// the button's label or focus checks for that.
wxButton* MainFrame::search_button() const {
  return dynamic_cast<wxButton*>(FindWindow(ui::command_ids().search_button));
}

void MainFrame::focus_tab(std::string_view name) {
  wxWindow* window = page(name);
  if (window == nullptr) return;
  const int index = notebook_->FindPage(window);
  // SetSelection sends the page-change events, unlike ChangeSelection. They are needed here,
  // because they are what builds the page and updates the focus and the status bar.
  if (index != wxNOT_FOUND) notebook_->SetSelection(static_cast<size_t>(index));
}

void MainFrame::focus_sign_in() {
  focus_tab("settings");
  // The page is built as its tab is first shown, and the toolkit places the page's own focus
  // as the change ends: the button takes it after that.
  library_dispatcher_->post([frame = wxWeakRef<MainFrame>(this)] {
    if (!frame || frame->is_closing()) return;
    ui::SettingsPanel* settings = frame->settings_panel();
    if (settings == nullptr || frame->notebook_->GetCurrentPage() != settings) return;
    if (wxWindow* button = settings->sign_in_control()) frame->focus_when_active(button);
  });
}

// Answers Alt and a digit. From another page it just changes the selection and leaves the rest to
// the page-change handler. For the page already shown it does the announcing and focusing itself.
void MainFrame::on_page_key(std::string_view name) {
  wxWindow* window = page(name);
  if (window == nullptr) return;
  const int index = notebook_->FindPage(window);
  if (index == wxNOT_FOUND) return;
  if (index != notebook_->GetSelection()) {
    notebook_->SetSelection(static_cast<size_t>(index));
    return;
  }
  // The page shown already: no change of page comes to say it and move the focus, and a word
  // typed next would go to whatever had the focus (a list, where Enter plays a row). The key
  // does what it does from another page: the page is said, the focus goes to its first control
  // (the search box on the Search page).
  for (const TabDefinition& tab : tab_definitions()) {
    if (tab.name == name) speak(tab_label(tab));
  }
  wxWindow* target = nullptr;
  // The search box is disabled while a search runs and cannot take the focus then. In that case
  // the page's focus chain supplies the target, as on the other pages; an empty chain leaves the
  // focus where it is.
  if (name == "search" && search_ctrl_->IsEnabled()) {
    target = search_ctrl_;
  } else {
    const std::vector<wxWindow*> chain = ui::get_page_focus_chain(window, notebook_);
    if (!chain.empty()) target = chain.front();
  }
  if (target != nullptr) target->SetFocus();
}

// Switches the search controls between waiting and ready, with searching_ as the record of which
// state holds. A repeated call in either direction returns early. Without that, a second disable
// would save the cancel label as the button's own text and overwrite the remembered focus.
void MainFrame::set_search_controls_enabled(bool enabled, bool return_focus) {
  wxButton* button = search_button();
  if (!enabled) {
    // While the search runs the Search button cancels it, and it holds the keyboard focus of
    // a search box that can take none: GTK moves a disabled widget's focus nowhere useful.
    // A search asked for from the search controls, or from a dialog over this window (the
    // link question), leaves the focus there; the place it came from gets it back.
    if (searching_) return;  // already waiting: the controls and the focus are set
    // Read before anything is disabled, since disabling the focused control can move the focus and
    // the place the search came from would be lost.
    wxWindow* focused = wxWindow::FindFocus();
    const bool on_control =
        focused == search_ctrl_ || focused == search_type_choice_ || (button != nullptr && focused == button);
    const bool elsewhere = focused == nullptr || wxGetTopLevelParent(focused) != this;
    // Three cases. Focus on the box, the type choice or the button: that control is remembered.
    // Focus in another window or nowhere: the search box is remembered. Focus elsewhere in this
    // window, such as in a list: null, which means that the focus is not touched now or
    // afterwards.
    focus_before_disable_ = on_control ? focused : elsewhere ? search_ctrl_ : nullptr;
    search_ctrl_->Disable();
    search_type_choice_->Disable();
    searching_ = true;
    if (button != nullptr) {
      search_label_ = button->GetLabel();
      // The cancel text takes over the Alt key of the label it replaces, so the same key
      // combination works before and during the search. The old label is kept, with its key, for
      // the way back.
      button->SetLabel(to_wx(apply_mnemonic(_("btn_cancel_search"), mnemonic_key(from_wx(search_label_)))));
      button->Enable();
      if (focus_before_disable_ != nullptr) focus_when_active(button);
    }
    return;
  }
  if (!searching_) return;  // nothing was taken away (a search whose page came at once)
  searching_ = false;
  if (button != nullptr && !search_label_.empty()) button->SetLabel(search_label_);
  for (wxWindow* control : {static_cast<wxWindow*>(search_ctrl_), static_cast<wxWindow*>(search_type_choice_),
                            static_cast<wxWindow*>(button)}) {
    if (control != nullptr) control->Enable();
  }
  // Back where the search was asked for, unless the user has gone elsewhere meanwhile.
  wxWindow* focused = focus_or_pending();
  // The focus goes back only if it still rests on the button or nowhere. For example, a search
  // started in the box moves the focus to the button and returns it to the box; if the user has
  // moved to a list meanwhile, it stays in the list. The controls are enabled first, as a disabled
  // one could not take it.
  if (return_focus && focus_before_disable_ != nullptr && (focused == button || focused == nullptr))
    focus_when_active(focus_before_disable_);
  focus_before_disable_ = nullptr;
}

// Sets the focus at once in an active window. Otherwise it remembers the target for the activation
// handler, so that a finished search does not pull the keyboard away from the program the user is
// in. The latest request wins, and a direct one clears any that waits.
void MainFrame::focus_when_active(wxWindow* target) {
  if (target == nullptr) return;
  if (IsActive()) {
    pending_focus_ = nullptr;
    target->SetFocus();
    return;
  }
  pending_focus_ = target;
}

// For an inactive window with a waiting target, that target counts as the focus, because it is
// where the keyboard will be on return. FindFocus alone would miss it, and the end of a search
// could not tell that the button was about to get the focus.
wxWindow* MainFrame::focus_or_pending() {
  if (!IsActive() && pending_focus_) return pending_focus_.get();
  return wxWindow::FindFocus();
}

void MainFrame::cancel_search() {
  // A search whose page has come is over, though its controls come back only after the rows'
  // frame: nothing is left to cancel.
  if (!searching_ || !is_loading_more_batch_) return;
  (void)cancel_pending_requests();
  // The pending work is dropped and the controls are restored first; the message is then set last,
  // so it is what the first field shows once the cancelling is done.
  const std::string text = _("search_cancelled");
  speak(text);
  update_status_bar(text);
}

// Without a text, the first field is passed on as an empty string. Clearing the flag also cancels
// a row count that is posted but has not run, since that call checks the flag before it acts.
void MainFrame::update_status_bar(const std::optional<std::string>& first_field) {
  // What is shown from here on is newer than a count of rows still waiting for its frame.
  rows_count_pending_ = false;
  // Made on demand, since this can be called before the constructor reaches the line that creates
  // the controller, for instance from a page change during start-up.
  if (!status_controller_) status_controller_ = std::make_unique<StatusController>(*this);
  status_controller_->update(first_field.value_or(std::string()));
}

void MainFrame::update_status_bar_auth_message(const std::string& auth_msg) {
  auth_status_message_ = auth_msg;
  update_status_bar();
}

ui::FocusController& MainFrame::focus_controller() {
  if (!focus_controller_) focus_controller_ = std::make_unique<ui::FocusController>(*this, dispatcher_);
  return *focus_controller_;
}

// Acts on videos alone and is silent for no item or another kind. The flag passed on says whether
// the Favorites page is the one showing, not where the item is stored.
void MainFrame::on_toggle_favorite_accelerator() {
  const ui::CommandItem target = focus_controller().get_active_media_item_for_command();
  if (!target.item || !is_video_item(*target.item)) return;
  wxWindow* favorites = page("favorites");
  toggle_favorite_item(*target.item, favorites != nullptr && notebook_->GetCurrentPage() == favorites);
}

// A video is rated, and the absence of an item is spoken; an item of another kind is passed over
// in silence. "like", "dislike" and "none" come from the three shortcuts, "none" being the one
// that removes a rating.
void MainFrame::on_rate_video_accelerator(std::string_view rating) {
  const ui::CommandItem target = focus_controller().get_active_media_item_for_command();
  if (target.item && is_video_item(*target.item)) {
    rate_video_item(*target.item, rating);
  } else if (!target.item) {
    speak(_("no_item_selected"));
  }
}

void MainFrame::on_search_button_click() {
  if (searching_) {
    cancel_search();
  } else {
    start_new_search(true, true);
  }
}

// MediaListOwner
bool MainFrame::on_back_button_click() {
  navigation_->back();
  return true;
}
void MainFrame::open_collection_item(const Record& item) { services_.collections->open_collection(item); }
// The overload lists use to play a row. It reports that the request did not come from a context
// menu; the overload that takes from_context lets the menu say that it did.
void MainFrame::play_video_item(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source,
                                std::string_view media_mode) {
  services_.playback->play_video_item(item, false, static_cast<wxWindow*>(list_ctrl_source), media_mode);
}
void MainFrame::show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source) {
  media_context_menu_->show(item, static_cast<wxWindow*>(list_ctrl_source));
}
void MainFrame::fetch_more_search_results_batch() { services_.search->fetch_more(); }

void MainFrame::on_list_rows_changed(const ui::BaseMediaListCtrl& list) {
  // The status bar counts the rows of the page shown; another page's list is counted when that
  // page shows. Before the status bar is set up, and while the window closes, nothing is counted.
  if (!status_controller_ || !is_alive()) return;
  ui::SelectableList* shown = focus_controller().get_active_media_list_ctrl();
  if (shown == nullptr || shown->list_window() != static_cast<const wxWindow*>(&list)) return;
  // Counted after the frame that draws the rows, once for any number of changes before it:
  // the rows come first, and the status bar's own change is not drawn with them.
  // A status set after the change (a search's failure) shows instead, and no count follows it.
  if (rows_count_pending_) return;
  // Lets one posted count stand for many changes: if three batches of rows arrive before the frame
  // is drawn, the first posts the call and the other two return above. update_status_bar resets
  // the flag, which allows the next post.
  rows_count_pending_ = true;
  // The token gives null if the window was destroyed before the call runs, so the frame is not
  // touched then. A captured this could not tell.
  library_dispatcher_->post_after_paint([token = WindowToken<MainFrame>(this)] {
    MainFrame* frame = token.get();
    if (frame != nullptr && frame->rows_count_pending_ && frame->is_alive()) frame->update_status_bar();
  });
}

// FocusHost
wxBookCtrlBase* MainFrame::notebook() { return notebook_; }
ui::SelectableList* MainFrame::video_list_ctrl() { return video_list_ctrl_; }

// NavigationHost
ui::ListRestoreState MainFrame::capture_list_restore_state(ui::SelectableList* list_ctrl) {
  return focus_controller().capture_list_restore_state(list_ctrl);
}
void MainFrame::set_media_items(ui::PreparedMediaItems items) {
  video_list_ctrl_->set_media_items(std::move(items));
}
void MainFrame::speak(const std::string& message) { services_.speak(message); }
// Enabling is direct. Disabling needs an heir for the focus, since a disabled button that held it
// would leave a keyboard user nowhere: the results list if it has rows, otherwise the search box.
void MainFrame::enable_back_button(bool enable) {
  if (enable) {
    back_button_->Enable();
    return;
  }
  // Back pressed on its button may leave nothing to go back to: the rows shown, or the search
  // box when there are none, take the button's focus.
  wxWindow* heir = results_list() != nullptr && results_list()->GetItemCount() > 0
                       ? static_cast<wxWindow*>(results_list())
                       : static_cast<wxWindow*>(search_ctrl_);
  ui::disable_passing_focus(back_button_, heir);
}
bool MainFrame::cancel_pending_requests() {
  (void)request_guard_->invalidate(MEDIA_VIEW_REQUEST);
  // Follows the invalidation of the request, so a result that still arrives is out of date. With
  // this flag off, a further cancel_search() has nothing to do. Restoring the controls does
  // nothing when no search was running, so this can be called for any pending load.
  is_loading_more_batch_ = false;
  set_search_controls_enabled(true);
  services_.search->pending_requests_cancelled();
  return true;
}
// ChangeValue sets the text without sending a text event, unlike SetValue, so filling the box from
// the program is not mistaken for typing.
void MainFrame::set_search_text(const std::string& text) { search_ctrl_->ChangeValue(to_wx(text)); }
void MainFrame::select_search_type(int index) { search_type_choice_->SetSelection(index); }
void MainFrame::start_new_search(bool push_history, bool offer_link_actions) {
  services_.search->start_search(push_history, offer_link_actions);
}

// MediaMenuHost
wxWindow* MainFrame::history_list() { return list_pages_->list_window("history"); }
bool MainFrame::history_shows_playback() { return list_pages_->history_shows_playback(); }
wxWindow* MainFrame::favorites_list() { return list_pages_->list_window("favorites"); }
bool MainFrame::is_favorite(const std::string& video_id) { return services_.data->is_favorite(video_id); }
bool MainFrame::is_saved_playlist(const std::string& playlist_id) {
  return services_.data->is_saved_playlist(playlist_id);
}
void MainFrame::append_channel_subscription_menu_item(wxMenu* menu, const Record& item) {
  services_.subscriptions->append_channel_subscription_menu_item(menu, item);
}
void MainFrame::play_video_item(const Record& item, bool from_context, wxWindow* list_ctrl_source,
                                std::string_view media_mode) {
  services_.playback->play_video_item(item, from_context, list_ctrl_source, media_mode);
}
void MainFrame::on_add_to_queue(const Record& item) { services_.queue->add(item); }
// The form without an asking window passes null for it; both overloads end in the same service
// call.
void MainFrame::add_video_to_youtube_playlist(const Record& item) {
  add_video_to_youtube_playlist(item, nullptr);
}

void MainFrame::add_video_to_youtube_playlist(const Record& item, wxWindow* asked_from) {
  services_.playlists->add_video(item, asked_from);
}
void MainFrame::remove_video_from_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) {
  services_.playlists->remove_video(item, list_ctrl_source);
}
void MainFrame::go_to_item_channel(const Record& item) { services_.collections->go_to_channel(item); }
void MainFrame::toggle_favorite_item(const Record& item, bool from_favorites_list) {
  services_.favorites->toggle(item, from_favorites_list);
}
void MainFrame::rate_video_item(const Record& item, std::string_view rating) {
  services_.ratings->rate(item, rating);
}
void MainFrame::delete_youtube_playlist(const Record& item, wxWindow* list_ctrl_source) {
  services_.playlists->delete_playlist(item, list_ctrl_source);
}
void MainFrame::toggle_saved_playlist_item(const Record& item, wxWindow* list_ctrl_source) {
  services_.playlists->toggle_saved(item, list_ctrl_source);
}
void MainFrame::download_item(const Record& item, std::string_view format) {
  services_.downloads->download(item, format);
}
void MainFrame::copy_to_clipboard(const std::string& text, const std::string& spoken_name) {
  services_.playback->copy_to_clipboard(text, spoken_name);
}
void MainFrame::show_item_info_dialog(const Record& item) { services_.playback->show_item_info_dialog(item); }
void MainFrame::replay_search_from_history_item(const Record& item) { navigation_->replay_search(item); }

// Media items and the keyboard commands
void MainFrame::on_item_selected_from_accelerator() { services_.playback->activate_selected(); }
void MainFrame::on_add_to_queue_accelerator() { services_.queue->add_selected(); }
void MainFrame::on_download_accelerator() { services_.downloads->download_selected("best"); }
void MainFrame::on_download_audio_accelerator() { services_.downloads->download_selected("audio"); }
void MainFrame::refresh_downloads_panel() { services_.downloads->refresh_downloads(); }
void MainFrame::launch_player_with_id_or_url(const std::string& id_or_url_value,
                                             const std::string& item_type_hint,
                                             const std::optional<std::string>& title_hint,
                                             const std::optional<std::string>& channel_hint,
                                             std::optional<double> resume_from_seconds,
                                             const std::string& media_mode) {
  services_.playback->launch(id_or_url_value, item_type_hint, title_hint, channel_hint, resume_from_seconds,
                             media_mode);
}
std::optional<std::string> MainFrame::get_current_player_video_id() const {
  return services_.player->current_video_id();
}
// Passes the playing video's id together with the caller's list, so the answer concerns those
// items and not merely what plays. The list is lent by pointer for the length of the call.
std::optional<std::string> MainFrame::get_current_player_video_id_in_items(
    const std::vector<Record>& items) const {
  return current_video_id_in_items(services_.player->current_video_id(), &items);
}

// Searches, paging, collections and Back
bool MainFrame::request_more_results_for_player_next(std::function<void(bool loaded_any)> callback) {
  return services_.search->request_more_for_player(std::move(callback));
}
void MainFrame::finish_player_pagination_request(bool loaded_any) {
  services_.search->finish_player_pagination(loaded_any);
}
void MainFrame::fetch_more_library_collection_batch() { (void)services_.search->fetch_more_library(); }
void MainFrame::process_search_results_callback(const Record& search_data_package) {
  services_.search->process_search_results(search_data_package);
}
void MainFrame::process_library_collection_results_callback(const Record& result) {
  services_.search->process_library_results(result);
}
void MainFrame::on_go_to_channel_failed() { services_.collections->on_go_to_channel_failed(); }
void MainFrame::fetch_and_display_liked_videos_collection(const std::string& collection_title,
                                                          const std::optional<std::string>& playlist_id) {
  services_.collections->fetch_liked(collection_title, playlist_id);
}
// Packs the view that was showing before the load into one PreviousView. The last two fields, the
// search query and type, are empty because this callback is given neither;
// display_collection_items_callback fills them from its own arguments.
void MainFrame::display_liked_videos_collection_callback(const Record& result,
                                                         const std::string& collection_title,
                                                         std::optional<std::string> previous_view_state,
                                                         std::optional<std::string> previous_display_title,
                                                         std::optional<std::vector<Record>> previous_items,
                                                         long long previous_count) {
  services_.collections->display_liked(
      result, collection_title,
      PreviousView{std::move(previous_view_state), std::move(previous_display_title),
                   std::move(previous_items), previous_count, std::nullopt, std::nullopt});
}
void MainFrame::fetch_and_display_collection_items(const std::string& item_id,
                                                   const std::string& collection_type,
                                                   const std::string& collection_title) {
  services_.collections->fetch_collection(item_id, collection_type, collection_title);
}
void MainFrame::display_collection_items_callback(
    const Record& item_details_package, const std::string& collection_type,
    const std::string& original_collection_title, std::optional<std::string> previous_view_state,
    std::optional<std::string> previous_display_title, std::optional<std::vector<Record>> previous_items,
    long long previous_count, std::optional<std::string> previous_search_query,
    std::optional<std::string> previous_search_type) {
  services_.collections->display_collection(
      item_details_package, collection_type, original_collection_title,
      PreviousView{std::move(previous_view_state), std::move(previous_display_title),
                   std::move(previous_items), previous_count, std::move(previous_search_query),
                   std::move(previous_search_type)});
}
void MainFrame::push_to_history(const ui::HistoryPush& view) { navigation_->push(view); }

// The account, the settings and playback recovery
void MainFrame::set_account_controller(std::shared_ptr<AccountController> controller) {
  // The account controller is supplied after construction. Until then, login, logout, the login
  // result and clearing the cache do nothing, because each of those handlers tests the pointer.
  account_controller_ = std::move(controller);
}
void MainFrame::on_login() {
  if (account_controller_) account_controller_->login();
}
void MainFrame::on_login_finished(bool success) {
  if (account_controller_) account_controller_->on_login_finished(success);
}
void MainFrame::on_logout() {
  if (account_controller_) account_controller_->logout();
}
void MainFrame::on_clear_cache() {
  if (account_controller_) account_controller_->clear_search_cache();
}
void MainFrame::on_num_results_changed(ResultCountChange event_or_value) {
  services_.settings->on_result_count_changed(event_or_value);
}
void MainFrame::load_main_app_settings() { services_.settings->load_main(); }
void MainFrame::save_main_app_settings() { services_.settings->save_main(); }
void MainFrame::load_player_settings() { services_.settings->load_player(); }
void MainFrame::save_player_settings() { services_.settings->save_player(); }
void MainFrame::on_player_settings_gui_changed() { services_.settings->on_player_gui_changed(); }
// This and the next three calls depend on services_.recovery, which is certain to be set only once
// the constructor has finished.
std::optional<Record> MainFrame::build_current_playback_state(player::YoutubePlayerBase* player_instance) {
  return services_.recovery->build_playback_state(player_instance);
}
void MainFrame::save_recovery_state_from_player(player::YoutubePlayerBase* player_instance) {
  services_.recovery->save_recovery(player_instance);
}
void MainFrame::clear_playback_recovery_state() { services_.recovery->clear_recovery(); }
bool MainFrame::restore_playback_state(const Record& state, bool from_recovery) {
  return services_.recovery->restore_playback(state, from_recovery);
}

// Named sessions and the queue backup file
std::optional<Record> MainFrame::get_selected_session() { return services_.sessions->get_selected(); }
void MainFrame::save_current_session_from_prompt() { services_.sessions->save_current_from_prompt(); }
void MainFrame::save_queue_session_from_prompt() { services_.sessions->save_queue_from_prompt(); }
void MainFrame::restore_selected_session() { services_.sessions->restore_selected(); }
void MainFrame::delete_selected_session() { services_.sessions->delete_selected(); }
void MainFrame::clear_saved_sessions() { services_.sessions->clear_saved(); }
void MainFrame::export_saved_sessions() { services_.sessions->export_saved(); }
void MainFrame::import_saved_sessions() { services_.sessions->import_saved(); }
void MainFrame::export_queue() { services_.sessions->export_queue(); }
void MainFrame::import_queue() { services_.sessions->import_queue(); }
void MainFrame::populate_sessions_list() { services_.sessions->populate_list(); }

// AccountWindow.
void MainFrame::update_login_buttons(bool /*logged_in*/) {
  // The page asks the sign-in state itself.
  if (ui::SettingsPanel* page = settings_panel()) page->UpdateLoginButtonsState();
}
// A window without a searcher ignores this and clear_search_cache(). The service is moved along,
// so the caller's own copy is used up.
void MainFrame::set_searcher_service(services::ServicePtr service) {
  if (services_.searcher) services_.searcher->set_youtube_service(std::move(service));
}
void MainFrame::clear_search_cache() {
  if (services_.searcher) services_.searcher->clear_cache();
}
void MainFrame::sync_channel_subscriptions_async(bool force) {
  services_.subscriptions->sync_channel_subscriptions_async(force);
}
std::optional<std::vector<Record>> MainFrame::favorites_media_items() {
  return list_pages_->favorites_items();
}
// Lets a caller ask first whether favourites are available; repair_missing_channel_ids makes the
// same test itself and does nothing without them.
bool MainFrame::has_favorite_controller() const { return services_.favorites != nullptr; }
void MainFrame::repair_missing_channel_ids(const std::vector<Record>& items) {
  if (services_.favorites) (void)services_.favorites->repair_missing_channel_ids(items);
}
void MainFrame::reload_favorites_page() { list_pages_->reload("favorites"); }
void MainFrame::reload_history_page() { list_pages_->reload("history"); }

}  // namespace vt::app
