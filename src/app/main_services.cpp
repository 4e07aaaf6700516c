// SPDX-License-Identifier: MIT
#include "app/main_services.h"

#include "app/settings_controller.h"
#include "services/playlist_navigation.h"

namespace vt::app {

// Gives the main window defaults to lean on: a search for the playing video among a list's rows,
// and a copy of the service record whose gaps are filled. The search ends early when the player
// reports no id, and it compares whole JSON values, so a row whose id is the number 5 does not
// match the text "5". Filling works on a copy and leaves the record it is called on unchanged.
std::optional<std::string> PlayerPort::current_video_id_in_items(const std::vector<Record>& items) const {
  const std::optional<std::string> current = current_video_id();
  if (!current) return std::nullopt;
  for (const Record& item : items) {
    if (item.is_object() && item.value("id", Record()) == Record(*current)) return current;
  }
  return std::nullopt;
}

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
  if (!out.settings) out.settings = std::make_shared<SettingsController>();
  // Takes out.settings, so the settings slot has to be filled before this line.
  if (!out.usage_statistics) out.usage_statistics = std::make_shared<UsageStatisticsStandIn>(out.settings);
  if (!out.sessions) out.sessions = std::make_shared<SessionPort>();
  if (!out.subscriptions) out.subscriptions = std::make_shared<SubscriptionPort>();
  return out;
}

}  // namespace vt::app
