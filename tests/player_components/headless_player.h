// SPDX-License-Identifier: MIT
// A player without a frame: its hub with recording controllers, a fake core, a port with fake
// timers, a clock moved by hand and a queued dispatcher, so controllers run headless.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "fake_mpv.h"
#include "player_components/lifecycle_controller.h"
#include "player_components/player_window.h"
#include "recording_controllers.h"

namespace vt::test {

// No tick is ever delivered: start() only notes the request. A timer started as one-shot therefore
// keeps running() true until stop() is called.
class FakePlayerTimer final : public player::PlayerTimer {
 public:
  void start(int interval_ms, bool one_shot) override {
    running_ = true;
    interval_ = interval_ms;
    one_shot_ = one_shot;
    // Counts every start, restarts included, and stop() does not reset it, so a test can tell a
    // restarted timer from one left running.
    ++starts;
  }
  void stop() override { running_ = false; }
  bool running() const override { return running_; }
  int interval_ms() const override { return interval_; }
  bool one_shot() const { return one_shot_; }
  int starts = 0;

 private:
  bool running_ = false;
  bool one_shot_ = false;
  int interval_ = 0;
};

// The timers are handed out as pointers to this object's own members, so the port has to outlive
// whoever keeps one. After destroy_window(), is_being_deleted() answers true from the same flag.
class FakePlayerPort final : public player::PlayerWindowPort {
 public:
  player::PlayerTimer* update_timer() override { return &update; }
  player::PlayerTimer* loading_timeout_timer() override { return &loading; }
  player::PlayerTimer* health_timer() override { return &health; }
  void release_instance() override { ++releases; }
  bool is_being_deleted() override { return destroyed; }
  void destroy_window() override { destroyed = true; }
  wxFrame* frame() override { return nullptr; }
  FakePlayerTimer update, loading, health;
  int releases = 0;
  bool destroyed = false;
};

class FakePlayerClock final : public player::PlayerClock {
 public:
  std::chrono::milliseconds now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }

 private:
  mutable std::mutex mutex_;
  // Time stands still until advance() moves it: from this start, advance(250ms) makes now() return
  // 1000250 ms.
  std::chrono::milliseconds now_{1000000};
};

class RecordingHistoryStore final : public player::PlaybackHistoryStore {
 public:
  struct Row {
    std::string id, title, channel;
    std::optional<double> position;
  };
  void add_playback_item(const std::string& id, const std::optional<std::string>& title,
                         const std::optional<std::string>& channel, std::optional<double> position) override {
    std::lock_guard lock(mutex);
    // A missing title or channel is stored as an empty string, so a row cannot tell the two apart;
    // a missing position stays an empty optional.
    added.push_back({id, title.value_or(""), channel.value_or(""), position});
  }
  void update_playback_position(const std::string& id, double position) override {
    std::lock_guard lock(mutex);
    updates.emplace_back(id, position);
  }
  // Saved positions are never read back: playback starts without a resume point even after updates
  // has an entry for the id.
  std::optional<double> resume_position(const std::string&) override { return std::nullopt; }
  std::mutex mutex;
  // Both lists are public, so a test that reads them while a worker may still write has to hold
  // the mutex itself.
  std::vector<Row> added;
  std::vector<std::pair<std::string, double>> updates;
};

/// The hub, its fakes and the journal of its recording controllers.
struct HeadlessPlayer {
  /// `customize` may change the collaborators, and set controller factories that replace the
  /// recording ones.
  using Customize = std::function<void(player::PlayerDependencies&, player::ControllerFactories&)>;
  explicit HeadlessPlayer(player::ControllerFactory media_loading = {}, player::ControllerFactory events = {},
                          player::PlayerMainWindow* main_window = nullptr, const Customize& customize = {}) {
    player::PlayerDependencies deps;
    deps.parent_frame = main_window;
    // The callback keeps this object's address. Text and interrupt flag are pushed under one lock,
    // so the same index in spoken and interrupts belongs to one utterance.
    deps.speak_callback = [this](const std::string& text, bool interrupt) {
      std::lock_guard lock(spoken_mutex);
      spoken.push_back(text);
      interrupts.push_back(interrupt);
    };
    deps.player_settings = std::make_shared<PlayerSettings>();
    player::ControllerFactories overrides{};
    // Has to run before deps is moved into the hub, or its changes would be lost. The factories it
    // sets are only collected here and applied further down.
    if (customize) customize(deps, overrides);
    hub = std::make_shared<player::PlayerHub>(std::move(deps));
    hub->backend_host = hub;
    hub->self_ref = hub;
    hub->window_port = &port;
    hub->dispatcher = dispatcher;
    hub->clock = clock;
    hub->history = history;
    hub->set_window_alive(true);
    auto factories = recording_controller_factories(journal);
    // The lambda holds its own copy of the journal pointer, so a view can still record whatever
    // becomes of the factory table.
    factories[static_cast<std::size_t>(player::ControllerSlot::ViewBuilder)] =
        [j = journal](player::PlayerCore& p, const std::shared_ptr<player::MpvLayer>&) {
          return std::unique_ptr<player::PlayerController>(std::make_unique<RecView>(p, j));
        };
    // Later assignments win: the recording factory comes first, then the events or media_loading
    // argument, then an override from customize. An empty factory leaves the earlier choice in
    // place.
    if (events) factories[static_cast<std::size_t>(player::ControllerSlot::EventController)] = events;
    if (media_loading)
      factories[static_cast<std::size_t>(player::ControllerSlot::MediaLoadingController)] = media_loading;
    for (std::size_t i = 0; i < overrides.size(); ++i)
      if (overrides[i]) factories[i] = overrides[i];
    player::PlayerWindowOptions options;
    options.factories = factories;
    options.backend_config.warning = [](std::string_view) {};
    player::attach_player_controllers(*hub, layer, player::default_player_controller_factories(options));
    // The core goes in after the controllers are attached, so their constructors cannot count on
    // finding this one.
    hub->state.mpv.set(core);
  }
  ~HeadlessPlayer() {
    // The order matters: the port is detached first, then the workers get up to ten seconds to
    // end, and last the calls they queued are run while the members those calls may use still
    // exist.
    hub->window_port = nullptr;
    wait_for_spawned_threads(std::chrono::seconds(10));
    dispatcher->run_pending();
  }
  std::vector<std::string> spoken_copy() {
    std::lock_guard lock(spoken_mutex);
    return spoken;
  }
  std::vector<std::string> commands() {
    std::lock_guard lock(core->mutex);
    return core->commands;
  }

  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<FakeMpvLayer> layer = std::make_shared<FakeMpvLayer>();
  std::shared_ptr<FakeMpvCore> core = std::make_shared<FakeMpvCore>();
  std::shared_ptr<QueueDispatcher> dispatcher = std::make_shared<QueueDispatcher>();
  std::shared_ptr<FakePlayerClock> clock = std::make_shared<FakePlayerClock>();
  std::shared_ptr<RecordingHistoryStore> history = std::make_shared<RecordingHistoryStore>();
  // Declared before hub, so it is destroyed after this object's reference to the hub has been
  // dropped.
  FakePlayerPort port;
  std::shared_ptr<player::PlayerHub> hub;
  std::mutex spoken_mutex;
  std::vector<std::string> spoken;
  std::vector<bool> interrupts;
};

}  // namespace vt::test
