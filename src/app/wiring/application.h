// SPDX-License-Identifier: MIT
// The application object and the composition root. `prepare_process` runs before the toolkit
// starts: configuration, the error log, the language. `App` is the toolkit's application:
// its start-up installs the exception hooks, checks the tools (running the first-run component
// dialog when one is missing) and builds the real services and the main window. `Application`
// owns those services for the whole run and shuts the database down on every way out: the
// window's close, a signal and the loss of the display (app/wiring/outside_ends.h) included.
#pragma once

#include <wx/app.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring/lifecycle_services.h"
#include "app/wiring/main_services.h"
#include "utils/gui/dead_keys.h"
#include "utils/gui/window_token.h"

namespace vt {
class Dispatcher;
class RegistryConfig;
class SpeechQueue;
}  // namespace vt
namespace vt::persistence {
class DataManager;
}
namespace vt::services {
class DownloadManager;
class YouTubeAuthManager;
}  // namespace vt::services

namespace vt::app {

class AccountController;
class EndingBound;
class MainFrame;
class MainWindowAccount;
class OutsideEnds;
class SettingsController;

/// Exit statuses of the program. A signal that ends it (SIGTERM, SIGINT, SIGHUP) ends it by
/// that signal once its data is stored, as the signal's default action would have ended it
/// (a shell reads 128 + its number), so that a script, a session or a service manager reads the
/// cause it knows.
inline constexpr int EXIT_OK = 0;
/// Start-up failed, or the tools it needs are missing.
inline constexpr int EXIT_START_FAILED = 1;
/// The shutdown did not finish within its time limit.
inline constexpr int EXIT_SHUTDOWN_TIMED_OUT = 3;
/// A second Ctrl+C this long or longer after the first is a person asking again, and ends the
/// process at once; closer to the first it is the same press passed on twice (a wrapper that
/// forwards the signal to the process group it is in), part of the one end.
inline constexpr std::chrono::milliseconds DELIBERATE_REPEAT{std::chrono::seconds(1)};
/// The display went away (its X server ended); the data was stored first. The toolkit's own
/// handler would have ended the process with 1, which reads as a failed start.
inline constexpr int EXIT_DISPLAY_LOST = 4;

/// Loads the configuration, configures the error log right after it, installs the toolkit's
/// locale and loads the language. Runs on the main thread before the toolkit starts; throws
/// when the application-data folder cannot be used.
void prepare_process();

/// The text an uncaught failure shows: a user-facing error's own message, the translation of
/// "app_unexpected_error" for any other.
[[nodiscard]] std::string uncaught_error_message(const std::exception_ptr& error);

/// Logs `error` and posts the "app_error_title" box to the GUI thread. The exception hooks
/// call it from the thread that failed.
void report_uncaught_error(const std::exception_ptr& error);

/// The tool check and the first-run road, as start-up sees them; tests replace parts.
struct StartupTools {
  std::function<bool()> ytdlp_installed;
  std::function<bool()> deno_installed;
  /// Runs the first-run component dialog modally; true when it ended with OK.
  std::function<bool()> run_component_dialog;
  /// Starts a new instance of the program; true when one was started.
  std::function<bool()> restart;
};

/// The real tool folder, component dialog and self-restart.
[[nodiscard]] StartupTools default_startup_tools();

/// What start-up decided.
enum class StartupRoad {
  main_window,          ///< the main window is shown; the event loop runs
  components_required,  ///< the component dialog was cancelled or failed
  restart_declined,     ///< the tools arrived; the user chose not to restart now
  restarted,            ///< the tools arrived; a new instance was started
  restart_failed,       ///< the tools arrived; no new instance could be started
  failed,               ///< building the main window failed
};

/// Says that the program is ready, with the sign-in state, in one message (the start's only
/// announcement of it), refreshes the state in the status bar and, with `move_focus`, puts the
/// focus into the page on show (the search box on the Search page). Run once per start, after
/// the offer to resume playback.
void initial_login_check(MainFrame& frame, services::YouTubeAuthManager& auth, AccountController* controller,
                         bool move_focus = true);

/// The longest the offer to resume playback waits for the desktop to make the main window active.
inline constexpr std::chrono::milliseconds RECOVERY_QUESTION_WAIT{1500};
/// The longest a player the answer to that offer starts waits for the main window to have the
/// focus back from the question.
inline constexpr std::chrono::milliseconds PLAYER_AFTER_QUESTION_WAIT{1500};

/// Shows the main window, then, once the event loop runs, the start's steps in turn: the offer
/// to resume playback cut short (a question, when the last run left something to resume, once
/// the window is active or RECOVERY_QUESTION_WAIT has passed), and only when it has been
/// answered, `initial_login_check`, which leaves the focus to a player the answer started.
void open_main_window(MainFrame& frame, std::shared_ptr<services::YouTubeAuthManager> auth,
                      std::weak_ptr<AccountController> controller);

/// Starts the process's download engine (its two workers) with the stored download settings;
/// a stored folder that cannot be made leaves the default one.
std::shared_ptr<services::DownloadManager> start_download_engine(
    std::function<void(const std::string&, bool interrupt)> speak, std::shared_ptr<Dispatcher> dispatcher,
    const RegistryConfig& app_config);

/// The composition root: builds and owns the services of the run.
class Application {
 public:
  explicit Application(StartupTools tools = default_startup_tools());
  /// Shuts the data manager down (its accepted writes reach the database) if nothing did.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// The tool check, then the main window; boxes are shown here (each runs its own loop).
  StartupRoad start();
  /// The exit status for the road taken.
  [[nodiscard]] static int exit_status(StartupRoad road);

  [[nodiscard]] MainFrame* frame() const { return frame_; }
  /// The download engine the main window's close and shutdown reach.
  [[nodiscard]] const std::shared_ptr<services::DownloadManager>& download_manager() const {
    return download_manager_;
  }
  /// Shuts the data manager down so its accepted writes reach the database, within what is left
  /// of the end's time limit; repeatable.
  void shut_down_data();
  /// The end's one time limit, shared by every road the end may take (the main window's close,
  /// a signal, the display's end); it stands down once this object and all it owns have gone.
  [[nodiscard]] const std::shared_ptr<EndingBound>& ending() const { return ending_.bound; }
  /// The steps that store the program's data and touch no window, for an end that cannot close
  /// the main window: the downloads stopped as a quit stops them, the settings writer flushed,
  /// the database's queued writes drained and the database closed. Empty until the main window
  /// is built; each step may run on any thread, again, and beside the shutdown's own.
  [[nodiscard]] const std::vector<ShutdownStep>& data_steps() const { return data_steps_; }
  /// True while the main window is up. GUI thread.
  [[nodiscard]] bool main_window_open() const;
  /// Starts the main window's close with nobody to ask, when it is up. GUI thread.
  void close_unattended();
  /// True once the main window's shutdown has begun (or it has gone). GUI thread.
  [[nodiscard]] bool shutdown_running() const;

 private:
  StartupRoad run_first_run_road();
  /// Opens the database, builds the services and shows the main window; throws on failure.
  void build_main_window();

  /// Stands the end's time limit down as it goes.
  struct FinishesEnding {
    std::shared_ptr<EndingBound> bound;
    ~FinishesEnding();
  };
  /// First, so it goes last: the time limit covers the database's last drain in the destructors
  /// of the members below.
  FinishesEnding ending_;
  StartupTools tools_;
  /// The user's settings, read at start for the language before anything shows.
  std::shared_ptr<RegistryConfig> app_config_;
  std::shared_ptr<SettingsController> settings_controller_;
  std::shared_ptr<persistence::DataManager> data_manager_;
  std::shared_ptr<SpeechQueue> speech_;
  std::shared_ptr<services::YouTubeAuthManager> auth_manager_;
  std::shared_ptr<services::DownloadManager> download_manager_;
  std::shared_ptr<MainWindowAccount> account_window_;
  std::shared_ptr<AccountController> account_controller_;
  /// The player window's link to the main window (kept while the program runs).
  std::shared_ptr<void> player_link_;
  std::vector<ShutdownStep> data_steps_;
  MainFrame* frame_ = nullptr;
  /// The main window for as long as it lives.
  WindowToken<MainFrame> frame_token_;
};

/// The toolkit's application object: one per process.
class App final : public wxApp {
 public:
  explicit App(StartupTools tools = default_startup_tools());
  ~App() override;

  bool OnInit() override;
  int OnExit() override;
  /// A failure that escaped an event handler or a posted call: logged, shown, and the loop
  /// goes on.
  bool OnExceptionInMainLoop() override;
  void OnUnhandledException() override;
  /// The direction of the program's language (right to left for Arabic), for every window made
  /// from now on: the toolkit would take the C locale's, which the system may not have.
  wxLayoutDirection GetLayoutDirection() const override;

  /// The exit status of the process once the toolkit has returned.
  [[nodiscard]] static int exit_status();
  static void set_exit_status(int status);
  /// The signal whose close ended the main loop, by which the process then ends; 0 for none.
  [[nodiscard]] static int ending_signal();

 private:
  StartupTools tools_;
  /// Before any window: the first-run dialog is a window without text as well.
  ComposeKeysOutsideText compose_keys_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<OutsideEnds> outside_ends_;
};

/// The whole program: prepares the process, runs the toolkit with `App`, returns the status.
/// Without a display the toolkit could open it says so in one line on standard error and returns
/// EXIT_START_FAILED, before anything is made on disk.
int run_application(int argc, char** argv);

}  // namespace vt::app
