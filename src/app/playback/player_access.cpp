// SPDX-License-Identifier: MIT
#include "app/playback/player_access.h"

#include <wx/weakref.h>

#include <utility>

#include "player_components/player_window.h"

namespace vt::app {

namespace {

player::LoadRequest load_request(const PlayerLoad& load) {
  return {load.title_hint, load.channel_hint, load.resume_from_seconds, load.media_mode};
}

}  // namespace

struct PlayerWindowAccess::Opened {
  wxWeakRef<player::YoutubePlayerBase> window;
  /// A new window waits unshown for its first load (`show_new_window`).
  bool unshown = false;
};

PlayerWindowAccess::PlayerWindowAccess(std::function<player::PlayerDependencies()> collaborators)
    : collaborators_(std::move(collaborators)), opened_(std::make_unique<Opened>()) {}

PlayerWindowAccess::~PlayerWindowAccess() = default;

bool PlayerWindowAccess::is_open() const { return player::get_instance({}, false) != nullptr; }

std::optional<std::string> PlayerWindowAccess::current_video_id() const {
  try {
    player::YoutubePlayerBase* window = player::get_instance({}, false);
    return window != nullptr ? window->player().state.current_video_id.get() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

bool PlayerWindowAccess::open_window(const PlayerSettings& settings) {
  player::PlayerDependencies dependencies = collaborators_ ? collaborators_() : player::PlayerDependencies{};
  dependencies.player_settings = std::make_shared<PlayerSettings>(settings);
  // A new window is shown after its first load has gone to libmpv: drawing and focusing the
  // window take a while, and the video is resolved meanwhile. Nothing runs in between, so the
  // window appears as soon as it would have.
  opened_->window = player::get_instance(dependencies, true, false);
  opened_->unshown = opened_->window && !opened_->window->IsShown();
  if (opened() != nullptr) return true;
  show_new_window();
  return false;
}

void PlayerWindowAccess::show_new_window() {
  if (!std::exchange(opened_->unshown, false)) return;
  player::YoutubePlayerBase* window = opened_->window.get();
  if (window != nullptr && !window->IsBeingDeleted()) player::show_player_window(*window);
}

player::YoutubePlayerBase* PlayerWindowAccess::opened() const {
  player::YoutubePlayerBase* window = opened_->window.get();
  if (window == nullptr || window->IsBeingDeleted() || !window->player().is_window_available())
    return nullptr;
  return window;
}

void PlayerWindowAccess::load_new_video_by_id(const std::string& video_id, const PlayerLoad& load) {
  if (auto* window = opened()) window->player().load_new_video_by_id(video_id, load_request(load));
  show_new_window();
}

void PlayerWindowAccess::play_url(const std::string& url, const PlayerLoad& load) {
  if (auto* window = opened()) window->player().play_url(url, load_request(load));
  show_new_window();
}

}  // namespace vt::app
