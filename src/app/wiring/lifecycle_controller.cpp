// SPDX-License-Identifier: MIT
#include "app/wiring/lifecycle_controller.h"

#include <wx/event.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "app/main_frame.h"
#include "app/wiring/application.h"
#include "app/wiring/ending_bound.h"
#include "base/threads.h"
#include "base/time_text.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/media_loading_controller.h"
#include "services/playback/playlist_navigation.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/recovery_prompt.h"
#include "ui/lists/selectable_list.h"
#include "ui/navigation/search_type_choices.h"
#include "utils/error_logger.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/settings_catalogue.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

const Record& part(const Record& record, std::string_view key) {
  static const Record empty = Record::object();
  if (!record.is_object()) return empty;
  const auto it = record.find(std::string(key));
  if (it == record.end() || !it->is_object()) return empty;
  return *it;
}

/// A field's text; empty when it is missing, null or not a text.
std::string text_field(const Record& record, std::string_view key) {
  if (!record.is_object()) return {};
  const auto it = record.find(std::string(key));
  if (it == record.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool has_items(const Record& record, std::string_view key) {
  if (!record.is_object()) return false;
  const auto it = record.find(std::string(key));
  return it != record.end() && it->is_array() && !it->empty();
}

/// A stored number of seconds as whole seconds, the fraction cut off; none when it is not a
/// finite number.
std::optional<std::int64_t> whole_number(const Record& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  return std::nullopt;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool has_recoverable_current(const Record& state) {
  const Record& current = part(state, "current");
  return !text_field(current, "id").empty() || !text_field(current, "source_url").empty();
}

bool has_restorable_playlist_context(const Record& state) {
  const Record& playlist = part(state, "playlist");
  return has_items(playlist, "queue") || has_items(playlist, "current_search_results");
}

std::optional<PlayerLaunchRequest> launch_request_for(const Record& state) {
  const Record& current = part(state, "current");
  PlayerLaunchRequest request;
  const std::string id = text_field(current, "id");
  const std::string address = text_field(current, "source_url");
  if (!id.empty()) {
    request.id_or_url = id;
    request.item_type_hint = "video";
  } else if (!address.empty()) {
    // Snapshots also come from imported files: an address starts nothing unless the play
    // launch would take it from the user.
    if (!player::is_playable_site_address(address)) {
      ErrorLogger::warning("A playback snapshot's address is not a video-site address; it is not played.");
      return std::nullopt;
    }
    request.id_or_url = address;
    const std::string kind = text_field(current, "item_type");
    request.item_type_hint = kind.empty() ? "url" : kind;
  } else {
    return std::nullopt;
  }
  request.title = clean_display_text(text_field(current, "title"));
  request.channel = clean_display_text(text_field(current, "channel"));
  // An unreadable or negative position starts at the beginning instead of failing the restore
  // halfway through.
  if (const auto it = current.find("position"); it != current.end()) {
    request.resume_from_seconds = std::max<std::int64_t>(0, whole_number(*it).value_or(0));
  }
  const std::string mode = text_field(current, "media_mode");
  request.media_mode = mode == "audio" ? "audio" : "video";
  return request;
}

ApplicationLifecycleController::ApplicationLifecycleController(MainFrame& frame, LifecycleServices services)
    : frame_(frame), services_(services.with_stand_ins()), own_ending_(!services.ending) {}

ApplicationLifecycleController::~ApplicationLifecycleController() = default;

// Recovery state.

std::optional<Record> ApplicationLifecycleController::build_playback_state(OpenPlayer* player) {
  if (player == nullptr) player = services_.player_window->find_open();
  std::optional<PlayerSnapshotFields> fields;
  if (player != nullptr) fields = player->snapshot_fields();
  const ui::ShownView& view = frame_.shown_view();
  const auto token = frame_.next_page_token();
  const Record view_state{{"state", view.view_state},
                          {"title", view.display_title},
                          {"search_query", view.search_query},
                          {"search_type", view.search_type},
                          {"next_page_token", token ? Record(*token) : Record(nullptr)}};
  return app::build_playback_state(fields ? &*fields : nullptr, frame_.playlist_manager().get_state(),
                                   services_.settings->player_settings_values(), view_state);
}

void ApplicationLifecycleController::save_recovery(OpenPlayer* player) {
  if (!services_.settings->playback_recovery_enabled()) return;
  if (const auto snapshot = build_playback_state(player))
    (void)services_.recovery->save_recovery_state(*snapshot);
}

void ApplicationLifecycleController::clear_recovery() { (void)services_.recovery->clear_recovery_state(); }

std::optional<Record> ApplicationLifecycleController::recovery_offer() {
  if (!services_.settings->playback_recovery_enabled()) {
    clear_recovery();
    return std::nullopt;
  }
  const auto row = services_.recovery->get_recovery_state();
  if (!row) return std::nullopt;
  const Record& snapshot = part(*row, "payload");
  if (!has_recoverable_current(snapshot)) {
    // Only a queue or a list, or nothing readable: nothing to offer.
    clear_recovery();
    return std::nullopt;
  }
  return snapshot;
}

bool ApplicationLifecycleController::prompt_recovery(const Record& snapshot) {
  // Something plays already, started while the window came up: it keeps the snapshot it stores
  // now, and there is nothing to ask.
  if (services_.player_window->find_open() != nullptr) return false;
  const Record& current = part(snapshot, "current");
  std::string title;
  if (const auto it = current.find("title"); it == current.end() || it->is_null()) {
    title = _("streaming_media");
  } else {
    title = clean_display_text(text_field(current, "title"));
  }
  const ui::RecoveryPromptAnswer answer = ui::ask_recovery(&frame_, title);
  if (answer.disable) {
    services_.settings->set_playback_recovery_enabled(false);
    services_.settings->refresh_settings_page();
  }
  Restored restored = Restored::nothing;
  if (answer.button == wxID_YES) {
    restored = restore(snapshot, Launch::after_question);
    if (restored == Restored::nothing) frame_.speak(_("recovery_restore_failed"));
  } else {
    clear_recovery();
  }
  if (answer.disable) clear_recovery();
  return restored == Restored::player;
}

bool ApplicationLifecycleController::restore_playback(const Record& state, bool /*from_recovery*/) {
  return restore(state) != Restored::nothing;
}

ApplicationLifecycleController::Restored ApplicationLifecycleController::restore(const Record& state,
                                                                                 Launch when) {
  static const Record empty = Record::object();
  const Record& snapshot = state.is_object() ? state : empty;
  frame_.playlist_manager().restore_state(part(snapshot, "playlist"));
  // The Queue page shows what it was last filled with until it is filled again.
  if (auto* queue_page = dynamic_cast<ui::ListPage*>(frame_.built_page("queue"))) queue_page->PopulateList();
  restore_search_view(snapshot);
  const Record& saved_settings = part(snapshot, "settings");
  if (!saved_settings.empty()) {
    services_.settings->save_player_settings(
        restored_player_settings(saved_settings, services_.settings->player_settings_values()));
  }
  // Without a play launch nothing is started, and that is not reported as a restore.
  if (const auto launch = launch_request_for(snapshot); launch && services_.launch_player) {
    if (when == Launch::after_question && !frame_.IsActive()) {
      // The question has just closed, and the window manager hands the focus back to the main
      // window by a message the program answers once its event loop reads it. A player opened
      // before that answer (a busy start) is activated first and then loses the focus to the
      // late answer: its keys go to the main window and the screen reader reads the main
      // window. The player opens once the main window has the focus, or after a bound when the
      // window manager gives it none.
      when_first_active(
          frame_, [launch_player = services_.launch_player, request = *launch] { launch_player(request); },
          PLAYER_AFTER_QUESTION_WAIT);
    } else {
      services_.launch_player(*launch);
    }
    return Restored::player;
  }
  return has_restorable_playlist_context(snapshot) ? Restored::lists : Restored::nothing;
}

void ApplicationLifecycleController::restore_search_view(const Record& state) {
  const Record& view = part(state, "view");
  const std::string query = trimmed(text_field(view, "search_query"));
  if (query.empty()) return;
  frame_.navigation_history().clear();
  frame_.enable_back_button(false);
  frame_.set_search_text(query);
  const std::string type = text_field(view, "search_type");
  frame_.select_search_type(ui::index_for_search_type(type.empty() ? "videos" : type));
  // The restored search selects the video that was playing once a page holding it arrives.
  const std::string playing_id = text_field(part(state, "current"), "id");
  frame_.services().search->set_pending_restore_video_id(playing_id.empty() ? std::nullopt
                                                                            : std::optional(playing_id));
  frame_.show_search_page();
  frame_.start_new_search(false, false);
}

// Close and shutdown.

bool ApplicationLifecycleController::downloads_pending(DownloadsPort& downloads) {
  try {
    return downloads.has_pending_downloads();
  } catch (...) {
    // Not knowing is no reason to cancel the user's downloads without asking.
    ErrorLogger::exception("Could not tell whether downloads are pending; asking before closing");
    return true;
  }
}

void ApplicationLifecycleController::close(wxCloseEvent* event) {
  const auto veto = [event] {
    if (event != nullptr && event->CanVeto()) event->Veto();
  };
  if (shutdown_started_) {
    veto();
    return;
  }
  save_settings();
  std::shared_ptr<DownloadsPort> downloads = services_.downloads;
  if (downloads && downloads_pending(*downloads)) {
    // Closing cancels the user's downloads: No, the default, keeps them running.
    const int answer = ui::confirm_localized(&frame_, _("downloads_close_prompt_title"),
                                             _("downloads_close_prompt_message"), ui::MessageIcon::warning);
    if (answer != wxID_YES) {
      veto();
      return;
    }
  }
  enter_shutdown();
  shut_down();
}

void ApplicationLifecycleController::close_unattended() {
  if (shutdown_started_) return;
  // The time limit runs from the start: a settings write that waits for the disk, or for
  // another process's lock on the settings, must not keep an unattended program from ending.
  enter_shutdown();
  run_cleanup_step("settings", [this] { save_settings(); });
  shut_down();
}

void ApplicationLifecycleController::save_settings() {
  services_.settings->save_main_app_settings();
  services_.settings->save_player_settings(services_.settings->player_settings_values());
}

void ApplicationLifecycleController::enter_shutdown() {
  frame_.mark_closing();
  shutdown_started_ = true;
  services_.ending->start();
}

void ApplicationLifecycleController::shut_down() {
  frame_.stop_startup_timers();
  frame_.request_guard()->close();

  if (OpenPlayer* player = services_.player_window->find_open()) close_player_for_exit(player);
  frame_.Hide();

  // The open player's core has just begun to end; one closed a moment ago (Escape, then the
  // quit) may still be ending too, its frame hidden inside this window. The downloads step
  // cancels what runs: the user said yes to that, or nobody is there to ask.
  std::shared_ptr<DownloadsPort> downloads = services_.downloads;
  CleanupPlan plan{services_.service_steps,
                   downloads,
                   services_.player_window->ending_cores(),
                   services_.player_shutdown_wait,
                   services_.player_window,
                   services_.exit_process,
                   own_ending_ ? services_.ending : nullptr};
  // The shutdown thread takes what it needs here and holds the window by its token only.
  shutdown_thread_ = spawn(
      "ApplicationShutdown",
      [plan = std::move(plan), frame = WindowToken<MainFrame>(&frame_)] { finish_cleanup(plan, frame); });
}

void ApplicationLifecycleController::close_player_for_exit(OpenPlayer* player) {
  try {
    const bool keep = services_.settings->playback_recovery_enabled();
    player->set_preserve_recovery_on_close(keep);
    if (keep) {
      save_recovery(player);
    } else {
      clear_recovery();
    }
    player->force_close();
  } catch (const std::exception& e) {
    std::cout << "Error trying to close player instance: " << e.what() << std::endl;
  }
}

void ApplicationLifecycleController::run_cleanup_step(std::string_view name,
                                                      const std::function<void()>& callback) {
  const auto started = std::chrono::steady_clock::now();
  try {
    if (callback) callback();
  } catch (...) {
    ErrorLogger::exception("Error during " + std::string(name) + " shutdown");
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (elapsed >= std::chrono::duration<double>(SLOW_SHUTDOWN_STEP).count()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", elapsed);
    ErrorLogger::info("Slow shutdown step: " + std::string(name) + " took " + seconds + " seconds");
  }
}

void ApplicationLifecycleController::finish_cleanup(const CleanupPlan& plan, WindowToken<MainFrame> frame) {
  run_cleanup_step("downloads", [&plan] {
    if (plan.downloads) plan.downloads->shutdown(true);
  });
  const auto running = [](const std::shared_ptr<SpawnedThread>& core) { return core && core->running(); };
  if (std::any_of(plan.ending_cores.begin(), plan.ending_cores.end(), running)) {
    run_cleanup_step("player", [&plan] {
      // One wait for them all: each gets what is left of it.
      const auto deadline = std::chrono::steady_clock::now() + plan.core_wait;
      for (const auto& core : plan.ending_cores) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (core) (void)core->wait_for(std::max(left, std::chrono::milliseconds(0)));
      }
    });
  }
  for (const ShutdownStep& step : plan.steps) run_cleanup_step(step.name, step.run);
  // The last act: the window's destruction ends the event loop; should the window be gone
  // already, there is nothing left to end.
  try {
    WxDispatcher dispatcher;
    dispatcher.post([frame, ending = plan.ending_with_window, player_window = plan.player_window,
                     exit_process = plan.exit_process, wait = plan.core_wait] {
      // A time limit of the program's own runs on until the database's last drain has returned.
      if (ending) ending->finish();
      // A core that is still ending has its video in a window inside a player frame, which this
      // window's destruction would take down under it: libmpv's video thread would then fail on
      // the window that is gone, with Xlib's default error handler back in place, and end the
      // process from there. The data is closed by now; the process ends, destroying nothing.
      if (player_window && !player_window->ending_cores().empty()) {
        ErrorLogger::error("A player's core did not end within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                           " seconds; the program ends without destroying its windows.");
        if (exit_process) exit_process(EXIT_SHUTDOWN_TIMED_OUT);
        return;
      }
      if (MainFrame* window = frame.get()) window->Destroy();
    });
  } catch (...) {
    ErrorLogger::exception("Failed to finalize application shutdown");
  }
}

std::shared_ptr<SpawnedThread> ApplicationLifecycleController::shutdown_thread() const {
  return shutdown_thread_;
}

// LifecycleServices

namespace {

// What a window built by a test closes with in place of the parts it was not given.

class NoOpenPlayer final : public PlayerWindowPort {
 public:
  OpenPlayer* find_open() override { return nullptr; }
  std::vector<std::shared_ptr<SpawnedThread>> ending_cores() override { return {}; }
};

class NoRecoveryRow final : public RecoveryStore {
 public:
  bool save_recovery_state(const Record&) override { return false; }
  std::optional<Record> get_recovery_state() override { return std::nullopt; }
  bool clear_recovery_state() override { return false; }
};

/// No download runs or waits, so the close never asks.
class NoDownloadEngine final : public DownloadsPort {
 public:
  bool has_pending_downloads() override { return false; }
  void shutdown(bool) override {}
};

/// Recovery on and the player preferences kept in memory; nothing is stored.
class UnstoredSettings final : public LifecycleSettings {
 public:
  bool playback_recovery_enabled() override { return true; }
  void set_playback_recovery_enabled(bool) override {}
  void save_main_app_settings() override {}
  PlayerSettingsValues player_settings_values() override { return values_; }
  void save_player_settings(const PlayerSettingsValues& values) override { values_ = values; }
  void refresh_settings_page() override {}

 private:
  PlayerSettingsValues values_;
};

}  // namespace

LifecycleServices LifecycleServices::with_stand_ins() const {
  LifecycleServices out = *this;
  if (!out.downloads) out.downloads = std::make_shared<NoDownloadEngine>();
  if (!out.player_window) out.player_window = std::make_shared<NoOpenPlayer>();
  if (!out.recovery) out.recovery = std::make_shared<NoRecoveryRow>();
  if (!out.settings) out.settings = std::make_shared<UnstoredSettings>();
  // Only the program itself ends the process; a window built for a test logs and goes on.
  if (!out.exit_process) out.exit_process = [](int) {};
  if (!out.ending)
    out.ending = std::make_shared<EndingBound>(EndingBound::Parts{SHUTDOWN_TIME_LIMIT, {}, out.exit_process});
  return out;
}

}  // namespace vt::app
