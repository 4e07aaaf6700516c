// SPDX-License-Identifier: MIT
#include "app/application.h"

#include <wx/bookctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <atomic>
#include <iostream>

#include "app/account_controller.h"
#include "app/account_window.h"
#include "app/lifecycle_controller.h"
#include "app/main_frame.h"
#include "app/main_frame_launch_host.h"
#include "app/media_playback.h"
#include "app/player_access.h"
#include "app/player_dialogs.h"
#include "app/settings_controller.h"
#include "app/settings_state.h"
#include "app_errors.h"
#include "base/threads.h"
#include "config.h"
#include "persistence/data_manager.h"
#include "platform/private_folder.h"
#include "platform/self_restart.h"
#include "player_components/player_window.h"
#include "prism/speech.h"
#include "services/playlist_navigation.h"
#include "services/youtube_auth.h"
#include "services/youtube_search.h"
#include "translations.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/settings_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/toolkit_locale.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"
#include "utils/uncaught_exception_hooks.h"

namespace vt::app {

namespace {

// Kept outside App because wxEntry deletes the App object before run_application reads the status.
// OnInit overwrites the starting value as its first act.
std::atomic<int> g_exit_status{EXIT_OK};

/// A modal error box without a parent, as start-up and the hooks show it.
void show_error_box(const std::string& message) {
  (void)ui::show_localized_message(nullptr, _("app_error_title"), message);
}

/// The signed-in account as the main window's timers and status bar ask about it.
class AuthManagerPort final : public AuthPort {
 public:
  // Either pointer may be null: the account then counts as signed out, and preparation does
  // nothing.
  AuthManagerPort(std::shared_ptr<services::YouTubeAuthManager> manager,
                  std::shared_ptr<AccountController> controller)
      : manager_(std::move(manager)), controller_(std::move(controller)) {}
  [[nodiscard]] bool is_signed_in() const override { return manager_ && manager_->is_logged_in(); }
  void prepare_after_startup() override {
    if (controller_) controller_->prepare_after_startup();
  }
  // Without a manager this returns false and on_prepared is dropped uncalled, so a caller must act
  // on the return value and not only wait for the callback.
  bool wait_for_service(std::function<void(bool ready)> on_prepared) override {
    return manager_ && manager_->wait_for_service(services::CompletionCallback(std::move(on_prepared)));
  }

 private:
  std::shared_ptr<services::YouTubeAuthManager> manager_;
  std::shared_ptr<AccountController> controller_;
};

/// The database as the main window's menus and subscription cache read it.
class DataManagerPort final : public DataPort {
 public:
  explicit DataManagerPort(std::shared_ptr<persistence::DataManager> data) : data_(std::move(data)) {}
  bool is_favorite(const std::string& video_id) override { return data_->is_favorite(video_id); }
  bool is_saved_playlist(const std::string& playlist_id) override {
    return data_->is_saved_playlist(Record(playlist_id));
  }
  bool clear_all_app_data() override { return data_->clear_all_app_data(); }
  Record get_channel_subscriptions() override { return data_->get_channel_subscriptions(); }
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override {
    return data_->replace_channel_subscriptions(subscriptions, complete);
  }
  bool mark_channel_subscriptions_incomplete() override {
    return data_->mark_channel_subscriptions_incomplete();
  }

 private:
  std::shared_ptr<persistence::DataManager> data_;
};

/// The live player window as the close and the snapshot read it.
class PlayerWindowAdapter final : public OpenPlayer {
 public:
  // `window` must not be null, since its hub is fetched at once. The shared hub outlives the
  // window, so the playback state and the native shutdown thread can still be read after
  // force_close().
  explicit PlayerWindowAdapter(player::YoutubePlayerBase* window) : window_(window), hub_(window->hub()) {}
  void set_preserve_recovery_on_close(bool preserve) override {
    hub_->state.preserve_recovery_on_close = preserve;
  }
  // Close(true) tells the window's close handler that it may not veto. The pointer is cleared
  // afterwards, so a second call does nothing instead of touching a closed window.
  void force_close() override {
    if (window_ != nullptr) window_->Close(true);
    window_ = nullptr;
  }
  std::shared_ptr<SpawnedThread> native_shutdown_thread() override { return hub_->native_shutdown_thread; }
  // Describes what is playing as one record, or an empty object when there is neither a video id
  // nor a source URL. A direct URL without an id gives a null "id" and the item type "url"; as
  // soon as an id is present the type is "video", whatever the URL holds.
  Record current_item() override {
    Record item = Record::object();
    const auto& state = hub_->state;
    const auto id = state.current_video_id.get();
    const std::string url = state.current_source_url.get();
    if (!id && url.empty()) return item;
    item["id"] = id ? Record(*id) : Record(nullptr);
    item["source_url"] = url;
    item["title"] = state.current_title.get();
    item["channel"] = state.current_channel.get();
    item["item_type"] = id ? "video" : "url";
    item["position"] = state.last_known_position.load();
    item["media_mode"] = state.current_media_mode.get();
    return item;
  }

 private:
  player::YoutubePlayerBase* window_;
  std::shared_ptr<player::PlayerHub> hub_;
};

// Looks the player up afresh on every call, because the window can open and close while this
// object lives. The returned pointer belongs to adapter_: it is valid until the next find_open()
// that finds a window, so callers must not keep it.
class LivePlayerWindow final : public PlayerWindowPort {
 public:
  OpenPlayer* find_open() override {
    player::YoutubePlayerBase* window = player::get_instance({}, false);
    if (window == nullptr) return nullptr;
    adapter_ = std::make_unique<PlayerWindowAdapter>(window);
    return adapter_.get();
  }

 private:
  std::unique_ptr<PlayerWindowAdapter> adapter_;
};

// Saving and clearing both take the asynchronous calls, so neither makes the caller wait; only the
// read uses the direct one.
class DataManagerRecovery final : public RecoveryStore {
 public:
  explicit DataManagerRecovery(std::shared_ptr<persistence::DataManager> data) : data_(std::move(data)) {}
  // The player saves its snapshot as it starts each track: the writes go to the database's
  // writer, so the start never waits for the disk.
  bool save_recovery_state(const Record& payload) override {
    return data_->save_recovery_state_async(payload);
  }
  std::optional<Record> get_recovery_state() override { return data_->get_recovery_state(); }
  bool clear_recovery_state() override { return data_->clear_recovery_state_async(); }

 private:
  std::shared_ptr<persistence::DataManager> data_;
};

/// The settings controller's side of the close and the recovery prompt.
class StoredLifecycleSettings final : public LifecycleSettings {
 public:
  explicit StoredLifecycleSettings(std::shared_ptr<SettingsController> settings)
      : settings_(std::move(settings)) {}
  // Called once the main window exists. Before that, and again after the window is destroyed,
  // frame_ is null and refresh_settings_page() does nothing.
  void attach(MainFrame* frame) { frame_ = frame; }
  bool playback_recovery_enabled() override {
    return settings::read_bool(config(), settings::Setting::PlaybackRecoveryEnabled);
  }
  // Flushes straight after the write, so the choice does not wait for a later save of the other
  // settings.
  void set_playback_recovery_enabled(bool enabled) override {
    (void)settings::write_bool(config(), settings::Setting::PlaybackRecoveryEnabled, enabled);
    (void)config().Flush();
  }
  void save_main_app_settings() override { settings_->save_main(); }
  // Returns a copy, unlike values() below, which hands out the controller's own object. Changing
  // the copy has no effect until it is passed to save_player_settings().
  PlayerSettingsValues player_settings_values() override { return settings_->player_settings_values(); }
  /// The values the player window changes in place.
  [[nodiscard]] PlayerSettingsValues& values() { return settings_->player_settings_values(); }
  [[nodiscard]] RegistryConfig& config() { return settings_->app_config(); }
  void save_player_settings(const PlayerSettingsValues& values) override {
    // MainWindowPlayerLink passes the controller's own object here after the player changed it in
    // place, so the addresses match and no copy is made. A caller holding its own copy has it
    // stored first, since save_player() takes no values and works on what the controller holds.
    if (&values != &settings_->player_settings_values()) settings_->player_settings_values() = values;
    settings_->save_player();
  }
  void refresh_settings_page() override {
    if (ui::SettingsPanel* page = frame_ ? frame_->settings_panel() : nullptr) page->RefreshSettingsValues();
  }

 private:
  std::shared_ptr<SettingsController> settings_;
  // A weak reference: wxWidgets resets it when the window is destroyed, so a late call finds null
  // and not a dangling pointer.
  wxWeakRef<MainFrame> frame_;
};

/// The player window's view of the main window: the player preferences and the settings store,
/// the recovery row, and the shown list, asked for further rows at its end.
class MainWindowPlayerLink final : public player::PlayerMainWindow, public player::PlayerListSource {
 public:
  explicit MainWindowPlayerLink(std::shared_ptr<StoredLifecycleSettings> settings)
      : settings_(std::move(settings)) {}
  void attach(MainFrame* frame) { frame_ = frame; }

  // Hands out a live reference, which is what lets the player edit preferences in place;
  // save_player_settings() then passes that same object on to be stored.
  PlayerSettingsValues& player_settings_values() override { return settings_->values(); }
  void save_player_settings() override { settings_->save_player_settings(settings_->values()); }
  void save_recovery_state_from_player(player::PlayerCore&) override {
    if (frame_) frame_->save_recovery_state_from_player();
  }
  void clear_playback_recovery_state() override {
    if (frame_) frame_->clear_playback_recovery_state();
  }
  // An empty string stands for a missing key, so a setting stored as "" also reads back as no
  // value.
  std::optional<std::string> read_setting(const std::string& key) override {
    std::string value = settings_->config().Read(key);
    if (value.empty()) return std::nullopt;
    return value;
  }
  // True only when both the write and the flush succeed; after a failed write the flush is not
  // tried.
  bool write_setting(const std::string& key, const std::string& value) override {
    return settings_->config().Write(key, value) && settings_->config().Flush();
  }
  // False when the window is gone or declines the request. With the window gone, `done` is never
  // called.
  bool request_more_for_player(std::function<void(bool)> done) override {
    return frame_ && frame_->request_more_results_for_player_next(std::move(done));
  }

 private:
  std::shared_ptr<StoredLifecycleSettings> settings_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace

/// The account controller's view of the main window, over the window's public operations.
/// Parts the window does not show yet (the Favorites page) are left alone.
class MainWindowAccount final : public AccountWindow {
 public:
  // Takes the address of the manager's shared_ptr and not a copy, because this object must exist
  // before the manager does: the account controller is built on it, and the manager needs a
  // callback from that controller.
  MainWindowAccount(std::shared_ptr<services::YouTubeAuthManager>* manager,
                    std::shared_ptr<services::YoutubeSearcher> searcher)
      : manager_(manager), searcher_(std::move(searcher)) {}
  void attach(MainFrame* frame) { frame_ = frame; }

  bool is_alive() const override { return frame_ != nullptr && frame_->is_alive(); }
  // Read through the pointer on each call, so it gives null until build_main_window() has stored
  // the manager and the real one from then on.
  services::YouTubeAuthManager* auth_manager() override { return manager_->get(); }
  void speak(const std::string& text) override {
    if (frame_ != nullptr) frame_->speak(text);
  }
  void set_auth_status_message(const std::string& text) override {
    if (frame_ != nullptr) frame_->update_status_bar_auth_message(text);
  }
  // A missing first field is passed on as an empty string.
  void update_status_bar(const std::optional<std::string>& first_field) override {
    if (frame_ != nullptr) frame_->update_status_bar(first_field.value_or(std::string()));
  }
  void update_login_buttons(bool logged_in) override {
    if (frame_ != nullptr) frame_->update_login_buttons(logged_in);
  }
  void set_searcher_service(services::ServicePtr service) override {
    if (searcher_) searcher_->set_youtube_service(std::move(service));
  }
  void clear_search_cache() override {
    if (searcher_) searcher_->clear_cache();
  }
  void set_current_display_title(const std::string& title) override {
    if (frame_ != nullptr) frame_->shown_view().display_title = title;
  }
  void sync_channel_subscriptions_async(bool) override {}
  void reset_channel_subscription_cache(bool) override {}
  std::optional<std::vector<Record>> favorites_media_items() override { return std::nullopt; }
  bool has_favorite_controller() const override { return false; }
  void repair_missing_channel_ids(const std::vector<Record>&) override {}
  void clear_search_list() override {
    if (frame_ != nullptr) frame_->set_media_items({});
  }
  void reload_favorites_page() override {}
  void reload_history_page() override {}

 private:
  // Points at Application's auth_manager_ member, so that member must outlive the use of this
  // object.
  std::shared_ptr<services::YouTubeAuthManager>* manager_;
  std::shared_ptr<services::YoutubeSearcher> searcher_;
  // Null until attach(). Until then calls meant for the window are dropped, while those for the
  // searcher already work.
  MainFrame* frame_ = nullptr;
};

// Runs before wxEntry, so no dialog can be shown yet: an exception leaves here and
// run_application() prints it. The order matters. The folder check is registered before the
// settings and the log are set up, so it is in place for whatever they do with the data folder,
// and the log is configured before anything below writes to it.
void prepare_process() {
  mark_main_thread();
  platform::remember_running_image();
  // History, favorites, sessions and the log are the user's alone.
  config::set_app_data_folder_check(
      [](const std::filesystem::path& folder) { platform::ensure_private_folder(folder); });
  config::load();
  ErrorLogger::configure();
  install_toolkit_locale();
  // Installed before the language is chosen, so faults met while loading English already reach the
  // log.
  set_translation_fault_logger([](std::string_view message) { ErrorLogger::warning(message); });
  if (!set_language("en")) {
    ErrorLogger::warning("The English language pack could not be loaded; texts show their keys.");
  }
}

// Rethrows the stored exception to recover its type. An AppFriendlyError supplies its own text for
// the user; anything else, and a null pointer, falls through to the general message. A
// std::runtime_error("disk") therefore shows the "app_unexpected_error" text and not "disk".
std::string uncaught_error_message(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AppFriendlyError& friendly) {
    return friendly.to_user_message();
  } catch (...) {
  }
  return _("app_unexpected_error");
}

// Handed to the exception hooks by App::OnInit. It can run on any failing thread while another
// error is being handled, so whatever it throws itself is swallowed.
void report_uncaught_error(const std::exception_ptr& error) {
  // The texts are looked up here, on the failing thread; only the box waits for the GUI
  // thread. Without an application object (the loop has ended) there is nobody to show it to.
  try {
    const std::string message = uncaught_error_message(error);
    if (wxAppConsole* app = wxAppConsole::GetInstance()) {
      app->CallAfter([message] { show_error_box(message); });
    }
  } catch (...) {
  }
}

Application::Application(StartupTools tools) : tools_(std::move(tools)) {}

// Runs from App::OnInit when start-up ends early and from App::OnExit otherwise, so the database
// is shut down on both ways out.
Application::~Application() { shut_down_data(); }

// The manager is null when the first-run road was taken or when the build failed before creating
// it. The lifecycle's steps call shutdown() on the same manager, so this is often not the first
// call.
void Application::shut_down_data() {
  // Shutting down twice is harmless: the writer is drained once.
  if (data_manager_) data_manager_->shutdown();
}

// Declining the restart counts as success because the components were installed and the user chose
// to stop. The switch has no default, which lets compilers warn when a new road is not listed; the
// last return covers a value outside the enumeration.
int Application::exit_status(StartupRoad road) {
  switch (road) {
    case StartupRoad::main_window:
    case StartupRoad::restart_declined:
    case StartupRoad::restarted:
      return EXIT_OK;
    case StartupRoad::components_required:
    case StartupRoad::restart_failed:
    case StartupRoad::failed:
      return EXIT_START_FAILED;
  }
  return EXIT_START_FAILED;
}

// Chooses between the first-run road and the main window and reports the outcome as a value. An
// exception from build_main_window() is caught here, logged, shown and turned into `failed`, so
// App::OnInit only has to look at the road.
StartupRoad Application::start() {
  // A missing yt-dlp opens the dialog without asking about Deno at all.
  const bool tools_present = tools_.ytdlp_installed() && tools_.deno_installed();
  if (!tools_present) return run_first_run_road();
  try {
    build_main_window();
  } catch (...) {
    // Without the main window the program cannot run; say so instead of ending silently.
    ErrorLogger::exception("The main window could not be built");
    show_error_box(uncaught_error_message(std::current_exception()));
    // frame_ is set only after the MainFrame constructor has returned, so this covers failures in
    // the steps after it, such as attaching the services or showing the window.
    if (frame_ != nullptr) {
      frame_->Destroy();
      frame_ = nullptr;
    }
    shut_down_data();
    return StartupRoad::failed;
  }
  return StartupRoad::main_window;
}

// Every outcome ends this process without a main window, even a successful installation: the tools
// are used only by the restarted program. Giving up on the components and failing to restart
// return different roads but the same error status.
StartupRoad Application::run_first_run_road() {
  if (!tools_.run_component_dialog()) {
    (void)ui::show_localized_message(nullptr, _("dlg_components_required_title"),
                                     _("dlg_components_required"));
    return StartupRoad::components_required;
  }
  const int answer = ui::ask_localized_yes_no(nullptr, _("dlg_components_restart_title"),
                                              _("dlg_components_restart_prompt"));
  // Only an explicit yes restarts; any other answer counts as declining.
  if (answer != wxID_YES) return StartupRoad::restart_declined;
  if (tools_.restart()) return StartupRoad::restarted;
  show_error_box(_("app_unexpected_error"));
  return StartupRoad::restart_failed;
}

// Builds the services first, then the window that receives them, and last ties the window back to
// those that need it. Settings come first because the language is read from them. Searcher,
// account window, account controller and sign-in manager follow in that order, each later one
// needing something from those before it. Objects made before the window get it through attach().
void Application::build_main_window() {
  auto dispatcher = std::make_shared<WxDispatcher>();
  SettingsControllerParts settings_parts;
  // Looks for the player on each call and captures no pointer, since the window may open or close
  // at any time; null means no player is open.
  settings_parts.open_player = []() -> player::PlayerSettingsTarget* {
    player::YoutubePlayerBase* window = player::get_instance({}, false);
    return window != nullptr ? &window->player() : nullptr;
  };
  settings_controller_ = std::make_shared<SettingsController>(nullptr, std::move(settings_parts));
  // Before the first text of the window is looked up and before speech starts.
  (void)choose_interface_language(settings_controller_->app_config());
  data_manager_ = std::make_shared<persistence::DataManager>();
  speech_ = std::make_shared<Speech>();
  // The callbacks given to the searcher, the sign-in manager and the player hold speech weakly, so
  // they do not keep it alive; once it is gone their texts are dropped.
  std::weak_ptr<Speech> weak_speech = speech_;
  auto speak = [weak_speech](const std::string& text) {
    if (const auto speech = weak_speech.lock()) speech->say(text);
  };

  // Reads auth_manager_ at the time of the call because the searcher is created before the
  // manager; until then it yields null, meaning no signed-in service. The local copy keeps the
  // manager alive during the call. It captures `this`, so it must not be called once the
  // Application is destroyed.
  const ApiServiceSource signed_in_service = [this]() -> std::shared_ptr<const services::ApiReadService> {
    const auto manager = auth_manager_;
    return manager ? manager->get_authenticated_service() : nullptr;
  };
  services::SearcherOptions searcher_options;
  searcher_options.dispatcher = dispatcher;
  searcher_options.auth = signed_in_service;
  auto searcher = services::YoutubeSearcher::create(speak, nullptr, std::move(searcher_options));

  account_window_ = std::make_shared<MainWindowAccount>(&auth_manager_, searcher);
  // The controller gets the account window by reference and has no share in owning it, so
  // account_window_ must stay alive as long as the controller uses it.
  account_controller_ = std::make_shared<AccountController>(*account_window_);
  services::AuthManagerOptions auth_options;
  auth_options.dispatcher = dispatcher;
  auth_manager_ = services::YouTubeAuthManager::get_instance(
      speak, account_controller_->status_update_callback(), std::move(auth_options));

  auto lifecycle = std::make_shared<LifecycleServices>();
  lifecycle->player_window = std::make_shared<LivePlayerWindow>();
  lifecycle->recovery = std::make_shared<DataManagerRecovery>(data_manager_);
  auto stored_settings = std::make_shared<StoredLifecycleSettings>(settings_controller_);
  lifecycle->settings = stored_settings;
  // Local shared copies for the lambdas below to capture instead of `this`. The closing steps then
  // own the services they shut down and do not depend on the Application object.
  std::shared_ptr<services::YouTubeAuthManager> auth = auth_manager_;
  std::shared_ptr<persistence::DataManager> data = data_manager_;
  std::shared_ptr<Speech> speech = speech_;
  lifecycle->service_steps = {
      {"authentication", [auth] { auth->shutdown(); }},
      {"data", [data] { data->shutdown(); }},
      {"speech", [speech] { speech->close(); }},
  };
  // Calls the same shutdown() as the "data" step above; repeating it is allowed.
  lifecycle->shut_down_data = [data] { data->shutdown(); };
  // std::_Exit ends the process at once, running no destructors or atexit handlers, so everything
  // worth keeping must be written before this is called.
  lifecycle->exit_process = [](int status) { std::_Exit(status); };

  // The player window: built on the first launch from what the main window owns.
  auto playlist_manager = std::make_shared<services::PlaylistManager>();
  auto player_link = std::make_shared<MainWindowPlayerLink>(stored_settings);
  player_link_ = player_link;
  // The lambda assembles the player's dependencies on request. Several of them are raw pointers,
  // so it captures the shared owners: the link, playlist manager, database and sign-in manager
  // stay alive as long as the lambda does.
  auto player = std::make_shared<PlayerWindowAccess>(
      [player_link, playlist_manager, data, auth, weak_speech]() -> player::PlayerDependencies {
        player::PlayerDependencies deps;
        // The same link object serves twice, as the raw parent_frame and as the shared
        // list_source.
        deps.parent_frame = player_link.get();
        deps.speak_callback = [weak_speech](const std::string& text, bool interrupt) {
          if (const auto speech = weak_speech.lock()) speech->say(text, interrupt);
        };
        deps.playlist_manager = playlist_manager.get();
        deps.data_manager = data.get();
        deps.auth_manager = auth.get();
        deps.list_source = player_link;
        return deps;
      });
  MediaPlaybackHooks playback_hooks;
  playback_hooks.video_details = video_details_lookup(signed_in_service);
  auto playback = std::make_shared<MediaPlaybackController>(player, dispatcher, std::move(playback_hooks));
  // The lifecycle sees the playback controller only weakly; the window's services hold it. A
  // launch requested after it is gone does nothing.
  std::weak_ptr<MediaPlaybackController> weak_playback = playback;
  lifecycle->launch_player = [weak_playback](const PlayerLaunchRequest& request) {
    const auto controller = weak_playback.lock();
    if (!controller) return;
    // Turns an empty text into "not given": a request with title "" and channel "News" launches
    // with no title and the channel "News".
    auto text = [](const std::string& value) {
      return value.empty() ? std::nullopt : std::optional<std::string>(value);
    };
    controller->launch(request.id_or_url, request.item_type_hint, text(request.title), text(request.channel),
                       static_cast<double>(request.resume_from_seconds), request.media_mode);
  };
  install_player_dialogs();

  MainServices services;
  services.speak = speak;
  services.auth = std::make_shared<AuthManagerPort>(auth_manager_, account_controller_);
  services.auth_manager = auth_manager_;
  services.searcher = searcher;
  services.playlist_manager = playlist_manager;
  services.data = std::make_shared<DataManagerPort>(data_manager_);
  services.player = player;
  services.media_actions = playback;
  services.lifecycle = lifecycle;
  services.settings = settings_controller_;
  services.usage_statistics = std::make_shared<UsageStatisticsStandIn>(settings_controller_);
  // The services exist: the stored channel and download preferences go to them before the
  // pages that show them are built.
  settings_controller_->load_runtime_preferences();

  // A top-level window is released through Destroy(), never with delete, which is why frame_ is a
  // plain pointer.
  frame_ = new MainFrame(std::move(services));
  // The objects built before the window learn of it here, before Show(), so they are connected by
  // the time the user can act.
  stored_settings->attach(frame_);
  account_window_->attach(frame_);
  frame_->set_account_controller(account_controller_);
  player_link->attach(frame_);
  // The host asks for the player settings through a callback, so a launch gets the values of that
  // moment and not those of start-up.
  playback->attach(std::make_shared<MainFrameLaunchHost>(
      *frame_, [stored_settings] { return stored_settings->player_settings_values(); }));
  frame_->Show();
  // Posted after the window's own recovery offer, so it runs after it.
  std::weak_ptr<AccountController> controller = account_controller_;
  // The raw pointer is enough because the call is queued on the frame itself, and wxWidgets
  // discards an event handler's pending calls when it is destroyed. The controller is held weakly;
  // the temporary made by lock() lasts until initial_login_check() returns.
  MainFrame* frame = frame_;
  frame_->CallAfter(
      [frame, auth, controller] { initial_login_check(*frame, *auth, controller.lock().get()); });
}

// Announces the sign-in state, updates the login buttons and sets the first focus. With stored
// credentials that do not yet count as a login nothing is spoken. A null controller skips only the
// button update; with no notebook or no current page the focus is left alone.
void initial_login_check(MainFrame& frame, services::YouTubeAuthManager& auth,
                         AccountController* controller) {
  if (auth.is_logged_in()) {
    frame.speak(_("login_success"));
  } else if (!auth.credentials()) {
    frame.speak(_("not_logged_in"));
  }
  // Stored credentials that are not usable yet: the start-up preparation will tell.
  if (controller != nullptr) controller->update_login_ui();
  wxBookCtrlBase* notebook = frame.notebook();
  wxWindow* page = notebook != nullptr ? notebook->GetCurrentPage() : nullptr;
  if (page == nullptr) return;
  // The page itself takes the focus, except on the search page, where the search field does so
  // that the user can type at once.
  wxWindow* target = page;
  if (page == frame.search_page_panel()) {
    target = frame.search_ctrl();
  }
  // Setting the focus is queued behind events already waiting, and the control could be destroyed
  // meanwhile. The weak reference is then null and nothing happens; the same holds if there is no
  // search field.
  wxWeakRef<wxWindow> weak_target = target;
  frame.CallAfter([weak_target] {
    if (weak_target) weak_target->SetFocus();
  });
}

// App

App::App(StartupTools tools) : tools_(std::move(tools)) {}

App::~App() = default;

// Static, so it can still be asked after wxEntry has deleted the App.
int App::exit_status() { return g_exit_status.load(); }

void App::set_exit_status(int status) { g_exit_status.store(status); }

bool App::OnInit() {
  // Whatever ends start-up early ends the process with an error status.
  set_exit_status(EXIT_START_FAILED);
  SetAppName(to_wx(std::string(config::APP_NAME)));
  install_uncaught_exception_hooks(report_uncaught_error);
  application_ = std::make_unique<Application>(tools_);
  const StartupRoad road = application_->start();
  set_exit_status(Application::exit_status(road));
  if (road != StartupRoad::main_window) {
    // When OnInit returns false, wxWidgets runs neither the main loop nor OnExit, so the
    // Application is released here and not there.
    application_.reset();
    return false;
  }
  return true;
}

// Reached only after a successful OnInit. Resetting the pointer runs the Application destructor,
// which shuts the database down before the toolkit's own cleanup.
int App::OnExit() {
  // The main window is gone: whatever the shutdown did, the database gets its last writes.
  application_.reset();
  return wxApp::OnExit();
}

// Returning true tells wxWidgets to carry on with the main loop after the error is handled; false
// would end the program.
bool App::OnExceptionInMainLoop() {
  handle_uncaught_exception(std::current_exception());
  return true;
}

// wxWidgets calls this from inside its catch block, which is why std::current_exception() still
// holds the error.
void App::OnUnhandledException() { handle_uncaught_exception(std::current_exception()); }

// A failed preparation is printed to the standard error stream because the toolkit is not running
// yet.
int run_application(int argc, char** argv) {
  try {
    prepare_process();
  } catch (const std::exception& e) {
    std::cerr << config::APP_NAME << ": cannot start: " << e.what() << '\n';
    return EXIT_START_FAILED;
  }
  // wxEntry takes over this object and deletes it at the end, so it must not be deleted here.
  wxApp::SetInstance(new App());
  // An error status set by the App wins over the toolkit's. If the App reports EXIT_OK, a toolkit
  // status of 3 is returned as 3, while 0 and -1 leave EXIT_OK standing. A declined restart, which
  // makes OnInit return false, can thus still end as success when the toolkit answers -1.
  const int toolkit_status = wxEntry(argc, argv);
  // The toolkit gives a status of its own when start-up ended without the loop.
  if (App::exit_status() == EXIT_OK && toolkit_status != 0 && toolkit_status != -1) return toolkit_status;
  return App::exit_status();
}

}  // namespace vt::app
