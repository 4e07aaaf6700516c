// SPDX-License-Identifier: MIT
#include "ui/command_ids.h"

#include <wx/window.h>

namespace vt::ui {

namespace {

// Gives each command of the main window its own toolkit id and shares one set of them with all
// callers. The first command_ids() call runs make_ids(), which reserves an id per field; later
// calls return a reference to the same object, so code that binds an id and code that compares it
// agree.
int reserve() {
  // NewControlId hands out ids the toolkit never gives another window while they are reserved.
  return wxWindow::NewControlId();
}

CommandIds make_ids() {
  // A field added to the struct needs its own reserve() line here: the braces set whatever is left
  // out to 0, so two forgotten fields would share one id.
  CommandIds ids{};
  ids.search_button = reserve();
  ids.search_type_choice = reserve();
  ids.video_list = reserve();
  ids.back_button = reserve();
  ids.accel_search_focus = reserve();
  ids.accel_play_selected = reserve();
  ids.ctx_play_video = reserve();
  ids.ctx_add_to_queue = reserve();
  ids.ctx_play_audio = reserve();
  ids.ctx_toggle_favorite_menu = reserve();
  ids.ctx_copy_url = reserve();
  ids.ctx_show_info = reserve();
  ids.ctx_download = reserve();
  ids.ctx_download_audio = reserve();
  ids.ctx_add_to_playlist = reserve();
  ids.ctx_delete_playlist = reserve();
  ids.ctx_remove_from_playlist = reserve();
  ids.history_replay_search = reserve();
  ids.accel_toggle_favorite = reserve();
  ids.accel_download = reserve();
  ids.accel_download_audio = reserve();
  ids.accel_add_queue = reserve();
  ids.accel_like_video = reserve();
  ids.accel_dislike_video = reserve();
  ids.accel_remove_video_rating = reserve();
  ids.accel_focus_search_tab = reserve();
  ids.accel_focus_favorites_tab = reserve();
  ids.accel_focus_history_tab = reserve();
  ids.accel_focus_queue_tab = reserve();
  ids.accel_focus_settings_tab = reserve();
  ids.accel_focus_downloads_tab = reserve();
  ids.accel_focus_sessions_tab = reserve();
  ids.accel_focus_help_tab = reserve();
  ids.accel_focus_library_tab = reserve();
  return ids;
}

}  // namespace

const CommandIds& command_ids() {
  // Being local to the function, the set is built at the first call and not during static
  // initialisation.
  static const CommandIds ids = make_ids();
  return ids;
}

}  // namespace vt::ui
