// SPDX-License-Identifier: MIT
#include "app/main_services.h"

#include "services/playlist_navigation.h"

namespace vt::app {

MainServices MainServices::with_stand_ins() const {
  MainServices out = *this;
  if (!out.speak) out.speak = [](const std::string&) {};
  if (!out.auth) out.auth = std::make_shared<AuthPort>();
  if (!out.playlist_manager) out.playlist_manager = std::make_shared<services::PlaylistManager>();
  if (!out.data) out.data = std::make_shared<UnavailableData>();
  if (!out.player) out.player = std::make_shared<PlayerPort>();
  if (!out.tools) out.tools = std::make_shared<ToolsPort>();
  if (!out.search) out.search = std::make_shared<SearchPort>();
  if (!out.media_actions) out.media_actions = std::make_shared<MediaActionsPort>();
  if (!out.lifecycle) out.lifecycle = std::make_shared<LifecycleServices>();
  return out;
}

}  // namespace vt::app
