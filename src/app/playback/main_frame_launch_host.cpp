// SPDX-License-Identifier: MIT
#include "app/playback/main_frame_launch_host.h"

#include "app/main_frame.h"
#include "ui/lists/selectable_list.h"

namespace vt::app {

// Answers the playback controller's questions about the main window by forwarding each one to the
// window, which is held by a weak reference that turns null once the window is destroyed. Most
// calls then do nothing or return an empty result. List look-ups end in a plain wxWindow pointer,
// which callers compare by address to tell one list from another.
MainFrameLaunchHost::MainFrameLaunchHost(MainFrame& frame,
                                         std::function<PlayerSettingsValues()> player_settings_values)
    : frame_(&frame), player_settings_values_(std::move(player_settings_values)) {}

bool MainFrameLaunchHost::is_alive() const { return frame_ && frame_->is_alive(); }

void MainFrameLaunchHost::speak(const std::string& message) {
  if (frame_) frame_->speak(message);
}

void MainFrameLaunchHost::open_collection_item(const Record& item) {
  if (frame_) frame_->open_collection_item(item);
}

// Returns a reference and so has no answer for a destroyed window; call it only after is_alive()
// has said true, as play_item does.
services::PlaylistManager& MainFrameLaunchHost::playlist_manager() { return frame_->playlist_manager(); }

PlayerSettingsValues MainFrameLaunchHost::player_settings_values() {
  return player_settings_values_ ? player_settings_values_() : PlayerSettingsValues{};
}

wxWindow* MainFrameLaunchHost::active_list() {
  if (!frame_) return nullptr;
  ui::SelectableList* list = frame_->focus_controller().get_active_media_list_ctrl();
  return list != nullptr ? list->list_window() : nullptr;
}

ui::CommandItem MainFrameLaunchHost::active_command_item() {
  if (!frame_) return {};
  return frame_->focus_controller().get_active_media_item_for_command();
}

wxWindow* MainFrameLaunchHost::page_list(std::string_view name) const {
  // The cast also yields null for a null page, so an unbuilt page and a page of another kind both
  // end as no list.
  auto* page = frame_ ? dynamic_cast<ui::ListPage*>(frame_->built_page(name)) : nullptr;
  ui::SelectableList* list = page != nullptr ? page->GetListCtrl() : nullptr;
  return list != nullptr ? list->list_window() : nullptr;
}

wxWindow* MainFrameLaunchHost::queue_list() { return page_list("queue"); }

bool MainFrameLaunchHost::is_playback_history(const wxWindow* list) {
  const wxWindow* history_list = page_list("history");
  // Without the null test, a null list would equal the null that page_list gives for an unbuilt
  // History page. Past this line the frame is known to exist, because page_list found a list
  // through it.
  if (list == nullptr || history_list != list) return false;
  const auto* page = dynamic_cast<const ui::HistoryListPage*>(frame_->built_page("history"));
  return page != nullptr && page->shows_playback_history();
}

wxWindow* MainFrameLaunchHost::dialog_parent() { return frame_.get(); }

}  // namespace vt::app
