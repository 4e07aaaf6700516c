// SPDX-License-Identifier: MIT
#include "app/wiring/application.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <atomic>
#include <iostream>
#include <optional>
#include <utility>

#include "app/downloads/download_controller.h"
#include "app/library/playlist_controller.h"
#include "app/library/subscription_controller.h"
#include "app/main_frame.h"
#include "app/playback/main_frame_launch_host.h"
#include "app/playback/media_playback.h"
#include "app/playback/player_access.h"
#include "app/playback/player_dialogs.h"
#include "app/playback/queue_controller.h"
#include "app/playback/session_controller.h"
#include "app/settings/account_controller.h"
#include "app/settings/analytics_controller.h"
#include "app/settings/component_update_runner.h"
#include "app/settings/settings_controller.h"
#include "app/settings/settings_state.h"
#include "app/settings/update_controller.h"
#include "app/wiring/application_ports.h"
#include "app/wiring/ending_bound.h"
#include "app/wiring/lifecycle_controller.h"
#include "app/wiring/outside_ends.h"
#include "base/threads.h"
#include "core/app_errors.h"
#include "core/config.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "platform/gui/display_check.h"
#include "platform/private_folder.h"
#include "platform/self_restart.h"
#include "platform/termination_signals.h"
#include "player_components/player_window.h"
#include "prism/speech.h"
#include "services/downloads/download_manager.h"
#include "services/playback/playlist_navigation.h"
#include "services/program/analytics.h"
#include "services/sign_in/youtube_auth.h"
#include "services/youtube/search.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/lists/base_media_list_ctrl.h"
#include "ui/panels/database_lists_store.h"
#include "ui/panels/settings_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/modal.h"
#include "utils/gui/toolkit_locale.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"
#include "utils/settings_writer.h"
#include "utils/uncaught_exception_hooks.h"

namespace vt::app {

namespace {

std::atomic<int> g_exit_status{EXIT_OK};
std::atomic<int> g_ending_signal{0};

/// A modal error box without a parent, as start-up and the hooks show it.
void show_error_box(const std::string& message) {
  (void)ui::show_localized_message(nullptr, _("app_error_title"), message, ui::MessageIcon::error);
}

}  // namespace

void prepare_process() {
  mark_main_thread();
  platform::remember_running_image();
  // History, favorites, sessions and the log are the user's alone.
  config::set_app_data_folder_check(
      [](const std::filesystem::path& folder) { platform::ensure_private_folder(folder); });
  config::load();
  ErrorLogger::configure();
  install_toolkit_locale();
  set_translation_fault_logger([](std::string_view message) { ErrorLogger::warning(message); });
  if (!set_language("en")) {
    ErrorLogger::warning("The English language pack could not be loaded; texts show their keys.");
  }
}

std::string uncaught_error_message(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AppFriendlyError& friendly) {
    return friendly.to_user_message();
  } catch (...) {
  }
  return _("app_unexpected_error");
}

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

Application::Application(StartupTools tools)
    : ending_{std::make_shared<EndingBound>(
          EndingBound::Parts{SHUTDOWN_TIME_LIMIT, {}, [](int status) { std::_Exit(status); }})},
      tools_(std::move(tools)) {}

Application::~Application() { shut_down_data(); }

Application::FinishesEnding::~FinishesEnding() {
  if (bound) bound->finish();
}

void Application::shut_down_data() {
  // Shutting down twice is harmless: the writer is drained once. Within the end's time limit
  // once the end has begun: past it the process ends.
  if (data_manager_) (void)data_manager_->shutdown(ending_.bound->left());
}

bool Application::main_window_open() const { return frame_token_.get() != nullptr; }

void Application::close_unattended() {
  if (MainFrame* frame = frame_token_.get()) frame->lifecycle_controller().close_unattended();
}

bool Application::shutdown_running() const {
  // A main window that was built and is gone has been shut down.
  if (frame_ == nullptr) return false;
  MainFrame* frame = frame_token_.get();
  return frame == nullptr || frame->lifecycle_controller().shutdown_started();
}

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

StartupRoad Application::start() {
  // The language first: the first-run dialog is the first thing a new user reads and hears.
  app_config_ = std::make_shared<RegistryConfig>(config::APP_NAME);
  (void)choose_interface_language(*app_config_);
  // A missing yt-dlp opens the dialog without asking about Deno at all.
  const bool tools_present = tools_.ytdlp_installed() && tools_.deno_installed();
  if (!tools_present) return run_first_run_road();
  try {
    build_main_window();
  } catch (...) {
    // Without the main window the program cannot run; say so instead of ending silently.
    ErrorLogger::exception("The main window could not be built");
    show_error_box(uncaught_error_message(std::current_exception()));
    if (frame_ != nullptr) {
      frame_->Destroy();
      frame_ = nullptr;
    }
    shut_down_data();
    return StartupRoad::failed;
  }
  return StartupRoad::main_window;
}

StartupRoad Application::run_first_run_road() {
  if (!tools_.run_component_dialog()) {
    (void)ui::show_localized_message(nullptr, _("dlg_components_required_title"),
                                     _("dlg_components_required"), ui::MessageIcon::error);
    return StartupRoad::components_required;
  }
  const int answer = ui::ask_localized_yes_no(nullptr, _("dlg_components_restart_title"),
                                              _("dlg_components_restart_prompt"));
  if (answer != wxID_YES) return StartupRoad::restart_declined;
  if (tools_.restart()) return StartupRoad::restarted;
  show_error_box(_("app_unexpected_error"));
  return StartupRoad::restart_failed;
}

void Application::build_main_window() {
  auto dispatcher = std::make_shared<WxDispatcher>();
  if (!app_config_) {
    app_config_ = std::make_shared<RegistryConfig>(config::APP_NAME);
    (void)choose_interface_language(*app_config_);
  }
  const std::shared_ptr<RegistryConfig> app_config = app_config_;
  data_manager_ = std::make_shared<persistence::DataManager>();
  // Every message is spoken on the speech queue's own thread: the GUI thread hands it over and
  // goes on (a search's request, a track's load) instead of waiting for the speech server. The
  // speech is made there too, so its first look for the screen reader holds up no window.
  speech_ = std::make_shared<SpeechQueue>([] { return std::make_shared<Speech>(); });
  std::weak_ptr<SpeechQueue> weak_speech = speech_;
  auto speak = [weak_speech](const std::string& text) {
    if (const auto speech = weak_speech.lock()) speech->say(text);
  };
  const auto say = [weak_speech](const std::string& text, bool interrupt) {
    if (const auto speech = weak_speech.lock()) speech->say(text, interrupt);
  };
  set_chooser_announcer(speak);

  // The engine takes its stored preferences before the Settings page can change them. It says a
  // download's end without stopping the screen reader: the end comes at a moment of its own,
  // maybe as a question opens, whose reading a message that interrupts would cut short.
  download_manager_ = start_download_engine(say, dispatcher, *app_config);
  auto download_engine = std::make_shared<DownloadEnginePort>(download_manager_);
  auto downloads = std::make_shared<DownloadController>(download_manager_);

  SettingsControllerParts settings_parts;
  settings_parts.downloads = download_engine;
  settings_parts.open_player = []() -> player::PlayerSettingsTarget* {
    player::YoutubePlayerBase* window = player::get_instance({}, false);
    return window != nullptr ? &window->player() : nullptr;
  };
  settings_controller_ = std::make_shared<SettingsController>(app_config, std::move(settings_parts));
  settings_controller_->load_ytdlp_channel();

  const ApiServiceSource signed_in_service = [this]() -> std::shared_ptr<const services::ApiReadService> {
    const auto manager = auth_manager_;
    return manager ? manager->get_authenticated_service() : nullptr;
  };
  services::SearcherOptions searcher_options;
  searcher_options.dispatcher = dispatcher;
  searcher_options.auth = signed_in_service;
  auto searcher = services::YoutubeSearcher::create(speak, nullptr, std::move(searcher_options));

  account_window_ = std::make_shared<MainWindowAccount>();
  account_controller_ = std::make_shared<AccountController>(*account_window_);
  services::AuthManagerOptions auth_options;
  auth_options.dispatcher = dispatcher;
  auth_options.sign_in_withdrawn = [weak = std::weak_ptr<AccountController>(account_controller_)] {
    if (const auto controller = weak.lock()) controller->on_sign_in_withdrawn();
  };
  auth_manager_ = services::YouTubeAuthManager::get_instance(
      speak, account_controller_->status_update_callback(), std::move(auth_options));

  auto lifecycle = std::make_shared<LifecycleServices>();
  lifecycle->player_window = std::make_shared<LivePlayerWindow>();
  auto recovery = std::make_shared<DataManagerRecovery>(data_manager_);
  lifecycle->recovery = recovery;
  auto stored_settings = std::make_shared<StoredLifecycleSettings>(settings_controller_);
  lifecycle->settings = stored_settings;
  lifecycle->downloads = download_engine;
  std::shared_ptr<services::YouTubeAuthManager> auth = auth_manager_;
  std::shared_ptr<persistence::DataManager> data = data_manager_;
  std::shared_ptr<SpeechQueue> speech = speech_;
  // Usage statistics: sent only by the installed program (or one started under its own name)
  // while the user shares them; the session's end is posted at shutdown, waited for briefly.
  auto analytics = std::make_shared<vt::services::AnalyticsService>(RegistryConfig(config::APP_NAME),
                                                                    [] { return get_language(); });
  // The player preferences the last keys changed may still be on their way to the disk.
  std::shared_ptr<SettingsWriter> settings_writer = settings_controller_->settings_writer();
  const ShutdownStep settings_step{"settings", [settings_writer] { (void)settings_writer->flush(); }};
  // The queued writes drain for as long as the end's time limit allows, not a fixed while: what
  // a slow disk still holds is what a quit keeps.
  const std::shared_ptr<EndingBound> ending = ending_.bound;
  const ShutdownStep data_step{"data", [data, ending] { (void)data->shutdown(ending->left()); }};
  lifecycle->service_steps = {
      settings_step,
      {"authentication", [auth] { auth->shutdown(); }},
      {"usage statistics", [analytics] { analytics->shutdown(); }},
      data_step,
      {"speech", [speech] { speech->close(); }},
  };
  // An end that leaves the player open stores where it stands first, as its close would have,
  // and the recovery snapshot with it.
  const ShutdownStep player_step{"player position", [recovery] {
                                   if (const auto standpoint = player::store_open_player_position())
                                     (void)recovery->store_again_at(standpoint->video_id,
                                                                    standpoint->position);
                                 }};
  data_steps_ = {player_step,
                 {"downloads", [download_engine] { download_engine->shutdown(true); }},
                 settings_step,
                 data_step};
  ending->set_store_data([settings_writer, data, ending] {
    // Briefly: a hung disk must leave the database its own chance.
    (void)settings_writer->flush(std::chrono::seconds(1));
    (void)data->shutdown(ending->left());
  });
  lifecycle->ending = ending;
  lifecycle->exit_process = [](int status) { std::_Exit(status); };

  // The player window: built on the first launch from what the main window owns, as a child
  // of the main window (it stays above it and goes with it).
  auto playlist_manager = std::make_shared<services::PlaylistManager>();
  auto player_link = std::make_shared<MainWindowPlayerLink>(stored_settings);
  player_link_ = player_link;
  auto player = std::make_shared<PlayerWindowAccess>(
      [player_link, playlist_manager, data, auth, say]() -> player::PlayerDependencies {
        player::PlayerDependencies deps;
        deps.parent_frame = player_link.get();
        deps.parent_window = player_link->frame();
        deps.speak_callback = say;
        deps.playlist_manager = playlist_manager.get();
        deps.data_manager = data.get();
        deps.auth_manager = auth.get();
        deps.list_source = player_link;
        return deps;
      });
  MediaPlaybackHooks playback_hooks;
  playback_hooks.video_details = video_details_lookup(signed_in_service);
  auto playback = std::make_shared<MediaPlaybackController>(player, dispatcher, std::move(playback_hooks));
  std::weak_ptr<MediaPlaybackController> weak_playback = playback;
  lifecycle->launch_player = [weak_playback](const PlayerLaunchRequest& request) {
    const auto controller = weak_playback.lock();
    if (!controller) return;
    auto text = [](const std::string& value) {
      return value.empty() ? std::nullopt : std::optional<std::string>(value);
    };
    controller->launch(request.id_or_url, request.item_type_hint, text(request.title), text(request.channel),
                       static_cast<double>(request.resume_from_seconds), request.media_mode);
  };
  install_player_dialogs();
  // libmpv (and the ~160 libraries it brings) loads on a worker once the user first has something
  // to play, a list of rows shown (or sooner, a search typed: below), so the first Enter finds it
  // loaded; not at start, which keeps the start and the memory of a program that plays nothing
  // small.
  ui::on_first_media_rows_shown([] { (void)player::player_mpv_layer(); });

  MainServices services;
  services.speak = speak;
  services.auth = std::make_shared<AuthManagerPort>(auth_manager_, account_controller_);
  services.auth_manager = auth_manager_;
  services.searcher = searcher;
  services.playlist_manager = playlist_manager;
  const auto data_port = std::make_shared<DataManagerPort>(data_manager_);
  services.data = data_port;
  services.saved_playlists = data_port;
  services.local_lists = std::make_shared<ui::DatabaseListsStore>(data_manager_);
  services.component_updates = real_component_update_backends();
  services.player = player;
  services.playback = playback;
  services.lifecycle = lifecycle;
  auto subscriptions = std::make_shared<SubscriptionController>(
      std::make_shared<ApiSubscriptionRequests>(auth_manager_, searcher), dispatcher);
  auto subscriptions_window = std::make_shared<MainWindowSubscriptions>();
  services.subscriptions = subscriptions;
  services.dispatcher = dispatcher;
  services.downloads = downloads;
  // The search navigation and collection controllers and the recovery operations are the main
  // window's own.
  // The update controller reaches the main window once it exists.
  auto update_frame = std::make_shared<WindowToken<MainFrame>>();
  UpdateHost update_host =
      UpdateHost::for_window([update_frame]() -> wxWindow* { return update_frame->get(); },
                             [update_frame] {
                               const MainFrame* window = update_frame->get();
                               return window != nullptr && window->is_alive();
                             },
                             speak,
                             [update_frame] {
                               if (MainFrame* window = update_frame->get()) window->Close(true);
                             });
  update_host.when_keyboard_rests = [update_frame](std::function<void()> show) {
    if (MainFrame* window = update_frame->get()) window->when_keyboard_rests(std::move(show));
  };
  // An answer the save prompt stores shows on the Settings page at once, when it is built; set
  // as a value, so the page writes nothing of its own.
  update_host.show_ask_save_location = [update_frame](bool ask) {
    MainFrame* window = update_frame->get();
    ui::SettingsPanel* page = window != nullptr ? window->settings_panel() : nullptr;
    if (page != nullptr && page->ask_save_update_location != nullptr)
      page->ask_save_update_location->SetValue(ask);
  };
  services.updates = std::make_shared<AppUpdateController>(std::make_shared<vt::services::AppUpdateManager>(),
                                                           dispatcher, std::move(update_host));
  auto queue = std::make_shared<QueueController>();
  services.queue = queue;
  auto favorites = std::make_shared<FavoriteController>(
      data_manager_, std::make_shared<SearcherFavoriteLookups>(searcher, auth_manager_), dispatcher);
  auto favorites_window = std::make_shared<MainWindowFavorites>();
  favorites->attach(favorites_window);
  services.favorites = favorites;
  auto ratings = std::make_shared<VideoRatingController>(
      std::make_shared<ApiRatingRequests>([this]() -> RatingRequests::Service {
        return auth_manager_ ? auth_manager_->get_authenticated_service() : nullptr;
      }),
      dispatcher);
  auto ratings_window = std::make_shared<MainWindowRatings>();
  ratings->attach(ratings_window);
  services.ratings = ratings;
  auto playlists = std::make_shared<PlaylistController>(
      [this]() -> PlaylistController::Service {
        return auth_manager_ ? auth_manager_->get_authenticated_service() : nullptr;
      },
      dispatcher);
  auto playlists_window = std::make_shared<MainWindowPlaylists>(data_manager_);
  playlists->attach(playlists_window);
  services.playlists = playlists;
  services.settings = settings_controller_;
  // The consent question of the Settings page's privacy box; the page shows the answer in force.
  services.usage_statistics = std::make_shared<AnalyticsController>(
      analytics, [update_frame]() -> wxWindow* { return update_frame->get(); }, nullptr);
  auto sessions = std::make_shared<SessionController>(data_manager_);
  services.sessions = sessions;

  frame_ = new MainFrame(std::move(services));
  frame_token_ = WindowToken<MainFrame>(frame_);
  *update_frame = WindowToken<MainFrame>(frame_);
  subscriptions_window->attach(frame_);
  subscriptions->attach(subscriptions_window);
  queue->attach(frame_);
  sessions->attach(frame_);
  (void)analytics->start();
  account_window_->attach(frame_);
  favorites_window->attach(frame_);
  ratings_window->attach(frame_);
  playlists_window->attach(frame_);
  frame_->set_account_controller(account_controller_);
  player_link->attach(frame_);
  downloads->attach(frame_);
  stored_settings->attach(frame_);
  playback->attach(std::make_shared<MainFrameLaunchHost>(
      *frame_, [stored_settings] { return stored_settings->player_settings_values(); }));
  // A search typed brings its rows next: libmpv starts loading at the first key typed into the
  // search box, so that the load is over before the rows are drawn and a user who presses
  // Enter as soon as they show does not wait for it (the rows shown remain the moment for
  // lists reached otherwise). Text set by the program raises no such event.
  if (wxTextCtrl* box = frame_->search_ctrl()) {
    box->Bind(wxEVT_TEXT, [](wxCommandEvent& event) {
      event.Skip();
      (void)player::player_mpv_layer();
    });
  }
  open_main_window(*frame_, auth, account_controller_);
}

void open_main_window(MainFrame& frame, std::shared_ptr<services::YouTubeAuthManager> auth,
                      std::weak_ptr<AccountController> controller) {
  frame.Show();
  // What the last run left to resume, read before anything of this run can play and store its
  // own.
  std::optional<Record> offer = frame.lifecycle_controller().recovery_offer();
  // The start's steps, one after another in one call, each once the one before has returned:
  // the offer to resume playback is a question whose modal loop runs whatever else is posted,
  // so nothing else of the start is posted beside it to speak over it or take its focus. Then
  // the ready sentence and the focus into the page, which a player the answer started keeps.
  auto steps = [window = WindowToken<MainFrame>(&frame), auth, controller, offer] {
    MainFrame* live = window.get();
    if (live == nullptr || !live->is_alive()) return;
    const bool player_started = offer && live->lifecycle_controller().prompt_recovery(*offer);
    // The question's loop may have seen the window close.
    live = window.get();
    if (live == nullptr || !live->is_alive()) return;
    initial_login_check(*live, *auth, controller.lock().get(), !player_started);
  };
  if (!offer) {
    frame.CallAfter(std::move(steps));
    return;
  }
  // A question that opens before the desktop has made the new window active is left for the
  // window as it comes and then handed the keyboard back, and a screen reader's reading of it is
  // cut short: the question waits for the window.
  when_first_active(frame, std::move(steps), RECOVERY_QUESTION_WAIT);
}

std::shared_ptr<services::DownloadManager> start_download_engine(
    std::function<void(const std::string&, bool)> speak, std::shared_ptr<Dispatcher> dispatcher,
    const RegistryConfig& app_config) {
  services::DownloadManagerOptions options;
  options.speak = std::move(speak);
  options.dispatcher = std::move(dispatcher);
  auto manager = services::DownloadManager::get_instance(std::move(options));
  services::DownloadSettingsUpdate stored = load_download_settings(app_config);
  const std::optional<std::string> folder = std::exchange(stored.download_path, std::nullopt);
  manager->update_settings(stored);
  // Taken without a look at the disk: a drive that does not answer never holds the window at
  // start. A folder that cannot be made is said when a download starts and on the Downloads
  // page (both look on a worker), never by keeping the program from starting.
  manager->update_settings({.download_path = folder, .make_download_folder = false});
  manager->clean_staging_leftovers();
  return manager;
}

namespace {

/// That the program is ready, with who is signed in (or that nobody is), as one text.
std::string ready_sentence(const services::YouTubeAuthManager& auth) {
  const std::string app_name(config::APP_NAME);
  // The account is named in every run (its name is kept with the sign-in), whether or not the
  // kept access token still runs: the start-up preparation renews it.
  const std::optional<std::string> name = auth.has_sign_in() ? auth.account_name() : std::nullopt;
  if (name) return _("app_ready_signed_in_as", {{"app_name", app_name}, {"channel", *name}});
  const std::string ready = _("app_ready", {{"app_name", app_name}});
  if (auth.is_logged_in()) return ready + " " + _("login_success");
  if (!auth.credentials()) return ready + " " + _("not_logged_in");
  // Stored credentials that are not usable yet: the start-up preparation will tell.
  return ready;
}

}  // namespace

void initial_login_check(MainFrame& frame, services::YouTubeAuthManager& auth, AccountController* controller,
                         bool move_focus) {
  // The one announcement of the start, in one message: a second one would cut the first short,
  // or follow it, as the speech server happened to meet them.
  frame.speak(ready_sentence(auth));
  if (controller != nullptr) controller->update_login_ui();
  if (!move_focus) return;
  wxBookCtrlBase* notebook = frame.notebook();
  wxWindow* page = notebook != nullptr ? notebook->GetCurrentPage() : nullptr;
  if (page == nullptr) return;
  wxWindow* target = page;
  if (page == frame.search_page_panel()) {
    target = frame.search_ctrl();
  }
  wxWeakRef<wxWindow> weak_target = target;
  frame.CallAfter([weak_target] {
    if (weak_target) weak_target->SetFocus();
  });
}

// App

App::App(StartupTools tools) : tools_(std::move(tools)) {}

App::~App() = default;

int App::exit_status() { return g_exit_status.load(); }

void App::set_exit_status(int status) { g_exit_status.store(status); }

int App::ending_signal() { return g_ending_signal.load(); }

bool App::OnInit() {
  // Whatever ends start-up early ends the process with an error status.
  set_exit_status(EXIT_START_FAILED);
  SetAppName(to_wx(std::string(config::APP_NAME)));
  install_uncaught_exception_hooks(report_uncaught_error);
  application_ = std::make_unique<Application>(tools_);
  // From here on a signal or the display's end stores what the program holds before it ends
  // (the toolkit has opened its display by now).
  OutsideEndHooks hooks;
  hooks.main_window_open = [this] { return application_ && application_->main_window_open(); };
  hooks.close_main_window = [this](int signal) {
    g_ending_signal.store(signal);
    application_->close_unattended();
  };
  hooks.shutdown_running = [this] { return application_ && application_->shutdown_running(); };
  hooks.end_by_signal = [](int signal) { platform::end_by_signal(signal); };
  hooks.exit_process = [](int status) { std::_Exit(status); };
  hooks.ending = application_->ending();
  outside_ends_ = std::make_unique<OutsideEnds>(
      platform::catch_termination_signals({DELIBERATE_REPEAT, SHUTDOWN_TIME_LIMIT}), std::move(hooks));
  const StartupRoad road = application_->start();
  outside_ends_->set_data_steps(application_->data_steps());
  set_exit_status(Application::exit_status(road));
  if (road != StartupRoad::main_window) {
    outside_ends_.reset();
    application_.reset();
    return false;
  }
  return true;
}

int App::OnExit() {
  // The main window is gone: whatever the shutdown did, the database gets its last writes,
  // within the end's time limit, which stands down once they have been made.
  outside_ends_.reset();
  application_.reset();
  return wxApp::OnExit();
}

bool App::OnExceptionInMainLoop() {
  handle_uncaught_exception(std::current_exception());
  return true;
}

void App::OnUnhandledException() { handle_uncaught_exception(std::current_exception()); }

wxLayoutDirection App::GetLayoutDirection() const { return toolkit_layout_direction(); }

int run_application(int argc, char** argv) {
  // Before anything is made on disk or the toolkit starts: without a display the toolkit would
  // end the process in a crash, and a program that cannot run leaves no folder behind.
  if (const auto why = platform::unreachable_display(std::vector<std::string>(argv, argv + argc))) {
    std::cerr << config::APP_NAME << ' ' << config::APP_VERSION
              << " cannot start without a graphical display: " << *why << ".\n";
    return EXIT_START_FAILED;
  }
  try {
    prepare_process();
  } catch (const std::exception& e) {
    std::cerr << config::APP_NAME << ": cannot start: " << e.what() << '\n';
    return EXIT_START_FAILED;
  }
  wxApp::SetInstance(new App());
  const int toolkit_status = wxEntry(argc, argv);
  // The signal that closed the main window ends the process, as it would have ended it at once.
  if (const int signal = App::ending_signal()) platform::end_by_signal(signal);
  // The toolkit gives a status of its own when start-up ended without the loop.
  if (App::exit_status() == EXIT_OK && toolkit_status != 0 && toolkit_status != -1) return toolkit_status;
  return App::exit_status();
}

}  // namespace vt::app
