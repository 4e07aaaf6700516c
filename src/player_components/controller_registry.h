// SPDX-License-Identifier: MIT
// The fifteen controllers of a player, built in a fixed order and kept under fixed member
// names. Each keeps only its player; the backend also keeps the mpv layer. This is the one
// place that knows the full set.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

namespace vt::player {

class PlayerCore;
class MpvLayer;

/// The controllers in the order they are built.
enum class ControllerSlot {
  SubtitleManager,
  LyricsManager,
  PlaybackControls,
  BookmarkController,
  InteractionController,
  StatusReporter,
  NavigationController,
  AudioDeviceController,
  KeyController,
  MediaLoadingController,
  LifecycleController,
  ViewBuilder,
  PropertyController,
  EventController,
  BackendController,
};
inline constexpr std::size_t CONTROLLER_COUNT = 15;

/// The player member that holds each controller, in slot order.
inline constexpr std::array<std::string_view, CONTROLLER_COUNT> CONTROLLER_MEMBER_NAMES = {
    "subtitle_manager",       "lyrics_manager",           "playback_controls",     "bookmark_controller",
    "interaction_controller", "status_reporter",          "navigation_controller", "audio_device_controller",
    "key_controller",         "media_loading_controller", "lifecycle_controller",  "view_builder",
    "property_controller",    "event_controller",         "backend_controller"};

/// Every controller keeps its player and reaches everything else through it.
class PlayerController {
 public:
  explicit PlayerController(PlayerCore& player) : player(player) {}
  virtual ~PlayerController() = default;
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  PlayerCore& player;
};

/// Builds one controller for a player; the backend's is also given the mpv layer.
using ControllerFactory = std::function<std::unique_ptr<PlayerController>(
    PlayerCore& player, const std::shared_ptr<MpvLayer>& mpv_layer)>;
/// One factory per slot, in slot order.
using ControllerFactories = std::array<ControllerFactory, CONTROLLER_COUNT>;

/// The controllers of one player, owned for its whole life.
class PlayerControllers {
 public:
  [[nodiscard]] PlayerController* get(ControllerSlot slot) const { return slots_[index(slot)].get(); }
  template <class T>
  [[nodiscard]] T* get_as(ControllerSlot slot) const {
    return dynamic_cast<T*>(get(slot));
  }
  void set(ControllerSlot slot, std::unique_ptr<PlayerController> controller) {
    slots_[index(slot)] = std::move(controller);
  }
  [[nodiscard]] std::size_t attached() const;

 private:
  static std::size_t index(ControllerSlot slot) { return static_cast<std::size_t>(slot); }
  std::array<std::unique_ptr<PlayerController>, CONTROLLER_COUNT> slots_;
};

/// Builds the fifteen controllers in slot order, storing each before the next is built (a
/// later one may look at an earlier one). Nothing is caught: a constructor's error ends the
/// registry at that slot with the earlier controllers kept. GUI thread, once per player,
/// after its collaborators and runtime state and before its timers, view and core.
void attach_player_controllers(PlayerCore& player, const std::shared_ptr<MpvLayer>& mpv_layer,
                               const ControllerFactories& factories);

}  // namespace vt::player
