// SPDX-License-Identifier: MIT
// The main window's command ids: four controls of the Search page, the accelerator rows, the
// media context menu's entries and the nine go-to-page commands. Each is a toolkit id reserved
// once, on first use, for the rest of the run; nothing depends on the values.
#pragma once

namespace vt::ui {

struct CommandIds {
  int search_button;
  int search_type_choice;
  int video_list;
  int back_button;
  int accel_search_focus;
  int accel_play_selected;
  int ctx_play_video;
  int ctx_add_to_queue;
  int ctx_play_audio;
  int ctx_toggle_favorite_menu;
  int ctx_copy_url;
  int ctx_show_info;
  int ctx_download;
  int ctx_download_audio;
  int ctx_add_to_playlist;
  int ctx_delete_playlist;
  int ctx_remove_from_playlist;
  int history_replay_search;
  int accel_toggle_favorite;
  int accel_download;
  int accel_download_audio;
  int accel_add_queue;
  int accel_like_video;
  int accel_dislike_video;
  int accel_remove_video_rating;
  int accel_focus_search_tab;
  int accel_focus_favorites_tab;
  int accel_focus_history_tab;
  int accel_focus_queue_tab;
  int accel_focus_settings_tab;
  int accel_focus_downloads_tab;
  int accel_focus_sessions_tab;
  int accel_focus_help_tab;
  int accel_focus_library_tab;
};

/// The ids, made on the first call. GUI thread.
[[nodiscard]] const CommandIds& command_ids();

}  // namespace vt::ui
