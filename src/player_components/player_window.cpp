// SPDX-License-Identifier: MIT
#include "player_components/player_window.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "core/translations.h"
#include "platform/gui/native_window.h"
#include "player_components/audio_device_controller.h"
#include "player_components/bookmark_controller.h"
#include "player_components/event_controller.h"
#include "player_components/interaction_controller.h"
#include "player_components/key_controller.h"
#include "player_components/lifecycle_controller.h"
#include "player_components/lyrics_manager.h"
#include "player_components/media_loading_controller.h"
#include "player_components/mpv/ending_cores.h"
#include "player_components/mpv/libmpv_library.h"
#include "player_components/mpv/mpv_environment.h"
#include "player_components/navigation_controller.h"
#include "player_components/playback_controls.h"
#include "player_components/player_debug.h"
#include "player_components/property_slot.h"
#include "player_components/status_report.h"
#include "player_components/subtitle_manager.h"
#include "player_components/view_builder.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace vt::player {

namespace {

/// How often a closed frame looks whether the cores have let go of its video panel: often at
/// first, when a core usually ends, then seldom for one that takes longer. The frame is never
/// destroyed under a core that still ends; a hung core keeps a hidden frame, not a crash.
constexpr std::chrono::seconds CORE_SHUTDOWN_BRISK_WAIT{10};
// At 20 ms for ten seconds a closed frame looks at most about 500 times, then once a second for as
// long as a core still ends.
constexpr int CORE_SHUTDOWN_POLL_MS = 20;
constexpr int CORE_SHUTDOWN_SLOW_POLL_MS = 1000;

/// True while a core's termination has not returned: its window may lie inside a video panel.
bool a_core_is_ending() { return !ending_cores().empty(); }

/// The player's error box, shown the one way every box of the program is.
void show_player_error_box(wxWindow* parent, const std::string& message, const std::string& caption) {
  wxMessageDialog box(parent, to_wx(message), to_wx(caption), wxOK | wxICON_ERROR);
  (void)show_modal(box);
}

// Adapts a wxTimer to the port. Several of these share one frame as their event handler, so each
// binds its tick to its own timer id; without the id, one timer's event would run another's
// callback.
class WxPlayerTimer final : public PlayerTimer {
 public:
  WxPlayerTimer(wxEvtHandler* owner, std::function<void()> on_tick) : timer_(owner) {
    // The callback moves into the owner's event table and stays there as long as the owner does.
    // The binding is not undone when the timer goes, so the owner and the timer should end
    // together, as they do in the frame.
    owner->Bind(
        wxEVT_TIMER, [on_tick = std::move(on_tick)](wxTimerEvent&) { on_tick(); }, timer_.GetId());
  }
  void start(int interval_ms, bool one_shot) override {
    // Kept here so that the interval can still be read after `stop`, which leaves it unchanged.
    interval_ = interval_ms;
    timer_.Start(interval_ms, one_shot ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
  }
  void stop() override { timer_.Stop(); }
  bool running() const override { return timer_.IsRunning(); }
  int interval_ms() const override { return interval_; }

 private:
  wxTimer timer_;
  int interval_ = 0;
};

/// The slot's view of one window: it follows the frame through a weak reference.
class PlayerWindowHandle final : public ManagedPlayerWindow {
 public:
  // Takes its share of the hub while the frame is certainly alive. From then on the hub can be
  // reached without going through the weak reference, even after the frame is gone.
  explicit PlayerWindowHandle(YoutubePlayerBase* window) : window_(window), hub_(window->hub()) {}
  // Asks the toolkit itself: the frame must still exist, must not be on its way out and must have
  // a native handle. `is_alive_flag` asks the hub's own flag instead and never touches the frame.
  bool is_alive_natively() override {
    return window_ && !window_->IsBeingDeleted() && window_->GetHandle() != nullptr;
  }
  bool is_alive_flag() const override { return hub_ && hub_->is_window_available(); }
  // Throws when the frame is gone, where `show`, `close_now` and `destroy` do nothing, so a caller
  // learns that it has no window to bring forward. A minimised frame is restored first, since
  // raising alone would leave it iconised.
  void raise() override {
    if (!window_) throw Error(ErrorKind::State, "The player window is gone.");
    if (window_->IsIconized()) window_->Iconize(false);
    window_->Raise();
  }
  void show() override {
    if (window_) show_player_window(*window_);
  }
  // The forced close still sends the close event, so the hub's close handling runs, but the
  // handler cannot veto it.
  void close_now() override {
    if (window_) window_->Close(true);
  }
  // A frame that is already gone counts as being deleted, so callers need not tell the two apart.
  bool is_being_deleted() override { return !window_ || window_->IsBeingDeleted(); }
  void destroy() override {
    if (window_) window_->Destroy();
  }
  YoutubePlayerBase* window() const { return window_.get(); }
  /// Set at construction and never changed: any thread.
  [[nodiscard]] const std::shared_ptr<PlayerHub>& hub() const { return hub_; }

 private:
  // Empties itself when the frame is destroyed, because wx deletes the frame and this handle does
  // not own it.
  wxWeakRef<YoutubePlayerBase> window_;
  const std::shared_ptr<PlayerHub> hub_;
};

// Matches by identity, so a window that closes late cannot free a slot a newer window has since
// taken. A handle whose frame is gone yields null and matches no live window.
void release_slot_of(const YoutubePlayerBase* window) {
  player_instance_manager().release_matching([window](const ManagedPlayerWindow& managed) {
    const auto* handle = dynamic_cast<const PlayerWindowHandle*>(&managed);
    return handle != nullptr && handle->window() == window;
  });
}

// Held in a function so that it exists before its first use, whatever the order of static
// initialisation. It starts empty, and calling an empty function would throw, so users test it
// first.
std::function<PlayerWindowOptions()>& options_maker() {
  static std::function<PlayerWindowOptions()> maker;
  return maker;
}

}  // namespace

// PlayerHub

std::optional<PlayerSettingsValues> PlayerHub::player_settings_values() {
  if (main_app_frame == nullptr) return std::nullopt;
  return main_app_frame->player_settings_values();
}

// Gives 0 when there is no view builder, and therefore no panel to draw into.
std::int64_t PlayerHub::video_panel_handle() {
  auto* view = controllers.get_as<ViewBuilderApi>(ControllerSlot::ViewBuilder);
  return view ? platform::native_window_id(view->video_panel()) : 0;
}

void PlayerHub::post_to_gui(std::function<void()> task) {
  // Its own copy: the task may hold the hub's last owner and run before `post` returns.
  const std::shared_ptr<Dispatcher> through = dispatcher;
  if (!through) return;
  // A queued task must not keep the hub alive by itself, so only a weak reference goes into the
  // queue, and a task whose hub has gone by its turn is skipped.
  std::weak_ptr<PlayerHub> self = weak_from_this();
  through->post([self, task = std::move(task)] {
    // The lock only tests that the hub exists and is released before the task starts. A task that
    // uses the hub must hold its own reference.
    if (self.lock()) task();
  });
}

// This and the similar forwarders below look the controller up on each call and do nothing when
// its slot has no match, so a hub with swapped or missing controllers still works.
void PlayerHub::configure_subtitles(MpvCore& core) {
  if (auto* subtitles = controllers.get_as<SubtitleApi>(ControllerSlot::SubtitleManager))
    subtitles->configure_mpv(core);
}

void PlayerHub::setup_subtitle_observers(MpvCore& core) {
  if (auto* subtitles = controllers.get_as<SubtitleApi>(ControllerSlot::SubtitleManager))
    subtitles->setup_observers(core);
}

void PlayerHub::audio_device_handle_mpv_log(const std::string& level, const std::string& component,
                                            const std::string& message) {
  if (auto* audio = controllers.get_as<AudioDeviceApi>(ControllerSlot::AudioDeviceController))
    audio->handle_mpv_log(level, component, message);
}

void PlayerHub::subtitle_handle_mpv_log(const std::string& level, const std::string& component,
                                        const std::string& message) {
  if (auto* subtitles = controllers.get_as<SubtitleApi>(ControllerSlot::SubtitleManager))
    subtitles->handle_mpv_log(level, component, message);
}

void PlayerHub::on_mpv_log_message(const std::string& level, const std::string& component,
                                   const std::string& message) {
  // The backend hands each line to the audio and subtitle listeners and looks for the yt-dlp
  // hook's refusals (an age check, unreadable browser cookies) in it.
  if (auto* slot = controllers.get_as<BackendSlot>(ControllerSlot::BackendController)) {
    slot->backend().log_message(level, component, message);
  } else if (debug_player_enabled()) {
    // Without a backend slot nobody else would see the line, so it goes to the debug output, and
    // only when debugging is on.
    debug_line("[mpv " + level + "] " + component + ": " + message);
  }
}

void PlayerHub::handle_end_file(const MpvValue& event) {
  // The end of a file can be reported while the window is going away. It is dropped then, before
  // the event controller is asked for.
  if (!PlayerCore::is_window_available()) return;
  controller<EventApi>(ControllerSlot::EventController).handle_end_file(event);
}

void PlayerHub::show_error_box(const std::string& message, const std::string& caption) {
  // A supplied box replaces the dialog entirely, so no modal window opens. Otherwise the dialog is
  // parented to the frame, or to nothing once the frame has cleared `window_port`.
  if (error_box) {
    error_box(message, caption);
    return;
  }
  show_player_error_box(window_port ? window_port->frame() : nullptr, message, caption);
}

void PlayerHub::cleanup_instance() {
  if (window_port) window_port->release_instance();
}

// The hub can outlive its frame and can be asked more than once, so both a missing port and a
// deletion already under way end the call here.
void PlayerHub::destroy_window() {
  if (window_port && !window_port->is_being_deleted()) window_port->destroy_window();
}

std::function<void(const std::string&, const std::string&)> PlayerHub::access_failure_handler() {
  // An empty function tells the caller that there is no handler, which it can test before calling.
  if (controllers.get_as<PlayerEventController>(ControllerSlot::EventController) == nullptr) return {};
  // The backend runs this on the GUI thread while it holds the hub.
  return [this](const std::string& video_id, const std::string& source_url) {
    // Looked up again when the signal arrives, since the controller found when the handler was
    // made may no longer be in its slot.
    if (auto* events = controllers.get_as<PlayerEventController>(ControllerSlot::EventController))
      events->handle_access_failure_signal(video_id, source_url);
  };
}

std::optional<std::string> PlayerHub::read_main_setting(const std::string& key) {
  return main_app_frame ? main_app_frame->read_setting(key) : std::nullopt;
}

// False also when there is no main window, so the caller knows that nothing was written.
bool PlayerHub::write_main_setting(const std::string& key, const std::string& value) {
  return main_app_frame && main_app_frame->write_setting(key, value);
}

void PlayerHub::update_download_cookie_browser(const std::string& spec) {
  if (main_app_frame) main_app_frame->update_download_cookie_browser(spec);
}

// YoutubePlayerBase

YoutubePlayerBase::YoutubePlayerBase(const PlayerDependencies& dependencies)
    : wxFrame(dependencies.parent_window, wxID_ANY, to_wx(_("player_window_title")), wxDefaultPosition,
              wxSize(960, 600)),
      hub_(std::make_shared<PlayerHub>(dependencies)),
      destroy_timer_(this) {
  // A window of its own, as a dialog is: its keys and commands stop here. Passed on, they
  // reached the main window's key handler, whose Alt+L, Ctrl+D or Alt+1 act on the main
  // window's selected row and page, not on the video playing, and Alt+L never opened the
  // player's own menu.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
  // Bound by id because the frame's other timers send the same event type to the same frame.
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { destroy_if_core_gone(); }, destroy_timer_.GetId());
}

// The hub may live on in libmpv's thread or in queued calls. Its links to the frame are cut here,
// so that later calls find the window unavailable and no port instead of a dangling pointer.
YoutubePlayerBase::~YoutubePlayerBase() {
  hub_->set_window_alive(false);
  hub_->window_port = nullptr;
  hub_->set_native_liveness_test({});
}

YoutubePlayerBase* YoutubePlayerBase::create(const PlayerDependencies& dependencies,
                                             PlayerWindowOptions options) {
  // A bare pointer, because wx owns top-level windows: they are ended with `Destroy`, never with
  // `delete` or a smart pointer.
  auto* window = new YoutubePlayerBase(dependencies);
  try {
    window->finish_construction(std::move(options));
  } catch (...) {
    // A failing step may already have begun the destruction, so it is asked for only when it has
    // not. The error is then passed on and the caller never receives the frame.
    if (!window->IsBeingDeleted()) window->Destroy();
    throw;
  }
  return window;
}

void YoutubePlayerBase::finish_construction(PlayerWindowOptions options) {
  PlayerHub& hub = *hub_;
  // These links come before the controllers are attached, because the backend's factory reads
  // `backend_host` as it runs and controllers may use the port or the dispatcher.
  hub.window_port = this;
  hub.backend_host = hub_;
  hub.self_ref = hub_;
  hub.dispatcher = options.dispatcher ? options.dispatcher : std::make_shared<WxDispatcher>();
  hub.error_box = options.error_box;
  // The token gives null once the frame is gone, so the test needs no raw pointer to it.
  const WindowToken<YoutubePlayerBase> self(this);
  hub.set_native_liveness_test([self] { return self.get() != nullptr; });
  hub.set_window_alive(true);

  const ControllerFactories factories = default_player_controller_factories(options);
  attach_player_controllers(hub, options.mpv_layer ? options.mpv_layer : player_mpv_layer(), factories);
  // Capturing the hub by reference is sound because the hook is stored in that same hub and so
  // does not outlive it.
  hub.apply_repeat_mode_hook = [&hub] {
    hub.controller<BackendSlot>(ControllerSlot::BackendController).backend().apply_repeat_mode();
  };

  // Each tick takes a strong reference for the length of its call, so the hub cannot vanish
  // midway, while the binding itself does not prolong the hub's life.
  update_timer_ = std::make_unique<WxPlayerTimer>(this, [weak = std::weak_ptr<PlayerHub>(hub_)] {
    if (auto player = weak.lock()) player->on_update_timer();
  });
  loading_timer_ = std::make_unique<WxPlayerTimer>(this, [weak = std::weak_ptr<PlayerHub>(hub_)] {
    if (auto player = weak.lock()) player->on_loading_timeout();
  });
  health_timer_ = std::make_unique<WxPlayerTimer>(this, [weak = std::weak_ptr<PlayerHub>(hub_)] {
    auto player = weak.lock();
    if (!player) return;
    if (auto* audio = player->controllers.get_as<AudioDeviceApi>(ControllerSlot::AudioDeviceController))
      audio->on_health_timer();
  });
  // In milliseconds: 30, 20 and 60 seconds. They are set before the core is created, so they hold
  // from the first load on.
  hub.loading_timeout_ms = 30000;
  hub.stream_start_timeout_ms = 20000;
  hub.authenticated_loading_timeout_ms = 60000;

  // The interface must come before the core: the handle libmpv draws into is that of the video
  // panel, which the view builder supplies through `video_panel_handle`.
  hub.create_ui_elements();
  hub.initialize_mpv();

  // The hook sees a key before the focused child does, so the player's keys work wherever the
  // focus lies in the window.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) { hub_->on_key_event(event); });
  // The event is not skipped, so wx's default handler, which would destroy the frame at once, does
  // not run. The hub decides how the window ends, and `destroy_window` can wait for the core.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { hub_->on_player_close_event(); });
  // Repeats every five seconds, and only with a core, since without one there is no playback to
  // follow.
  if (hub.state.core()) update_timer_->start(5000, false);
}

bool YoutubePlayerBase::Show(bool show) {
  if (show) {
    // Asked on each `Show(true)`, not just the first, and skipped when hiding.
    if (auto* view = hub_->controllers.get_as<ViewBuilderApi>(ControllerSlot::ViewBuilder))
      view->build_menus();
  }
  return wxFrame::Show(show);
}

void YoutubePlayerBase::focus_video_panel() {
  if (auto* view = hub_->controllers.get_as<ViewBuilderApi>(ControllerSlot::ViewBuilder)) {
    if (wxWindow* panel = view->video_panel()) panel->SetFocus();
  }
}

void YoutubePlayerBase::release_instance() { release_slot_of(this); }

void YoutubePlayerBase::destroy_window() {
  if (IsBeingDeleted()) return;
  // libmpv draws into a window of its own inside the video panel and takes it down while its
  // core terminates on a worker. Destroying the panel first pulls that window from under it:
  // the X error then lands on libmpv's display connection after libmpv has reset the process's
  // X error handler to Xlib's default, which ends the program. So the frame is hidden at once
  // (the focus goes back where it came from) and destroyed when the core is gone; so is one
  // whose stalled core a recovery still ends.
  if (a_core_is_ending()) {
    // Hiding first lets the window vanish for the user at once, while its panel stays valid for
    // the core. Calling this again during the wait merely begins a new brisk period.
    Hide();
    destroy_brisk_until_ = std::chrono::steady_clock::now() + CORE_SHUTDOWN_BRISK_WAIT;
    destroy_timer_.Start(CORE_SHUTDOWN_POLL_MS);
    return;
  }
  Destroy();
}

void YoutubePlayerBase::destroy_if_core_gone() {
  // The test covers the cores of the whole process, not just this window's, so a core left ending
  // by another window also delays this frame.
  if (a_core_is_ending()) {
    // The interval test makes the switch happen once. At 20 ms with the ten seconds over, the
    // timer restarts at 1000 ms; on later ticks 1000 < 1000 is false, so it is left to run. A core
    // that ends 12.3 seconds after closing is thus noticed within about a second.
    if (destroy_timer_.GetInterval() < CORE_SHUTDOWN_SLOW_POLL_MS &&
        std::chrono::steady_clock::now() >= destroy_brisk_until_)
      destroy_timer_.Start(CORE_SHUTDOWN_SLOW_POLL_MS);
    return;
  }
  // Stopped first because wx defers the destruction of a frame, and further ticks could arrive
  // before it happens.
  destroy_timer_.Stop();
  if (!IsBeingDeleted()) Destroy();
}

// Starts from the caller's factories and fills only the empty entries, so a supplied one wins. The
// factories run later, when the controllers are attached, so what they need from `options` is
// copied into them and no reference to it is kept.
ControllerFactories default_player_controller_factories(const PlayerWindowOptions& options) {
  ControllerFactories factories = options.factories;
  for (std::size_t i = 0; i < CONTROLLER_COUNT; ++i) {
    if (factories[i]) continue;
    // The index is the slot's enum value, so the values must run from 0 to `CONTROLLER_COUNT` - 1
    // without gaps. A new slot needs a case below, or its entry stays empty.
    const auto slot = static_cast<ControllerSlot>(i);
    switch (slot) {
      case ControllerSlot::LifecycleController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerLifecycleController>(player);
        };
        break;
      case ControllerSlot::ViewBuilder:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerViewBuilder>(player);
        };
        break;
      case ControllerSlot::BackendController:
        // The one default factory that uses the mpv layer. The host is read from the player when
        // the factory runs, which is why it must be set by then. The slot object owns the backend.
        factories[i] = [config = options.backend_config](PlayerCore& player,
                                                         const std::shared_ptr<MpvLayer>& layer) {
          return std::make_unique<BackendSlot>(
              player, std::make_unique<MpvBackendController>(player.backend_host, layer, config));
        };
        break;
      case ControllerSlot::EventController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerEventController>(player);
        };
        break;
      case ControllerSlot::MediaLoadingController:
        // The source is settled when the factories are made, not when the controller is built.
        factories[i] = [source = options.info_source ? options.info_source : extraction_media_info_source()](
                           PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<MediaLoadingController>(player, source);
        };
        break;
      case ControllerSlot::PropertyController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PropertySlot>(player);
        };
        break;
      case ControllerSlot::NavigationController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerNavigationController>(player);
        };
        break;
      case ControllerSlot::PlaybackControls:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlaybackControls>(player);
        };
        break;
      case ControllerSlot::StatusReporter:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerStatusReporter>(player);
        };
        break;
      case ControllerSlot::KeyController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerKeyController>(player);
        };
        break;
      case ControllerSlot::LyricsManager:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<LyricsManager>(player);
        };
        break;
      case ControllerSlot::SubtitleManager:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<SubtitleManager>(player);
        };
        break;
      case ControllerSlot::AudioDeviceController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<AudioDeviceController>(player);
        };
        break;
      case ControllerSlot::BookmarkController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<BookmarkController>(player);
        };
        break;
      case ControllerSlot::InteractionController:
        factories[i] = [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) {
          return std::make_unique<PlayerInteractionController>(player);
        };
        break;
    }
  }
  return factories;
}

std::shared_ptr<MpvLayer> player_mpv_layer() {
  // Runs once, on the first call; later calls share the same layer. If the set-up throws, the
  // static stays unset and the next call tries again.
  static const std::shared_ptr<MpvLayer> layer = [] {
    // libmpv loads on a worker; the first core waits for it only when it comes first.
    begin_loading_libmpv(configure_mpv_library_environment());
    return std::shared_ptr<MpvLayer>(std::make_shared<LibMpvLayer>());
  }();
  return layer;
}

// Gives the manager its two callbacks: one builds a window and wraps it in a handle, the other
// reports an error. An exception from `create` leaves the first one before any handle exists.
PlayerInstanceManager& player_instance_manager() {
  static PlayerInstanceManager manager(
      [](const PlayerDependencies& dependencies) -> std::shared_ptr<ManagedPlayerWindow> {
        // Asked afresh for every window, so a maker set between two windows applies to the next
        // one.
        PlayerWindowOptions options = options_maker() ? options_maker()() : PlayerWindowOptions{};
        // Done before the frame is built, so that the library loads in parallel with that work.
        // Options with their own layer never start the load here.
        if (!options.mpv_layer) (void)player_mpv_layer();  // libmpv loads, unless it has already
        auto* window = YoutubePlayerBase::create(dependencies, std::move(options));
        return std::make_shared<PlayerWindowHandle>(window);
      },
      [](const std::string& message, const std::string& caption, PlayerMainWindow*) {
        // A full set of options is made just to find its error box. No window may exist at this
        // point, so the standard box gets no parent.
        const PlayerWindowOptions options = options_maker() ? options_maker()() : PlayerWindowOptions{};
        if (options.error_box) {
          options.error_box(message, caption);
          return;
        }
        show_player_error_box(nullptr, message, caption);
      });
  return manager;
}

YoutubePlayerBase* get_instance(const PlayerDependencies& dependencies, bool raise_window, bool show_new) {
  auto handle = player_instance_manager().get_or_create(dependencies, raise_window, show_new);
  // The cast yields null for an empty handle and for one of another type, and `window` yields null
  // when the frame is gone, so the caller must check the result.
  auto* window = dynamic_cast<PlayerWindowHandle*>(handle.get());
  return window ? window->window() : nullptr;
}

void show_player_window(YoutubePlayerBase& window) {
  // Shown first, because a control in a hidden window cannot reliably take the focus.
  window.Show();
  window.focus_video_panel();
}

void cleanup_instance(const YoutubePlayerBase* window) { release_slot_of(window); }

std::shared_ptr<PlayerHub> open_player_hub() {
  // This shared pointer keeps the handle alive while the hub is copied out, even if another thread
  // frees the slot meanwhile.
  const std::shared_ptr<ManagedPlayerWindow> registered = player_instance_manager().registered();
  const auto* handle = dynamic_cast<const PlayerWindowHandle*>(registered.get());
  return handle != nullptr ? handle->hub() : nullptr;
}

std::optional<PlayerStandpoint> store_open_player_position() {
  // Holding the hub keeps the player's state valid through the store, even if the window closes
  // during it.
  const std::shared_ptr<PlayerHub> hub = open_player_hub();
  return hub ? store_position_at_end(*hub) : std::nullopt;
}

void set_player_window_options_for_testing(std::function<PlayerWindowOptions()> make_options) {
  // Affects only windows built afterwards. An empty function brings the defaults back.
  options_maker() = std::move(make_options);
}

}  // namespace vt::player
