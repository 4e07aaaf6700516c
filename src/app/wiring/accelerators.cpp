// SPDX-License-Identifier: MIT
#include "app/wiring/accelerators.h"

#include <wx/accel.h>
#include <wx/defs.h>

#include "ui/command_ids.h"

namespace vt::app {

// Builds the main window's shortcut table and resolves key presses against it. Each row ties
// modifier flags and a key to a command id, and the order of the tab ids decides which digit
// reaches which page. The lookup walks the rows in order and the first match wins.
std::vector<AcceleratorRow> build_accelerator_entries() {
  const ui::CommandIds& ids = ui::command_ids();
  std::vector<AcceleratorRow> rows = {
      {wxACCEL_CTRL, 'L', ids.accel_search_focus},         {wxACCEL_NORMAL, WXK_F5, ids.search_button},
      {wxACCEL_CTRL, WXK_RETURN, ids.accel_play_selected}, {wxACCEL_ALT, 'R', ids.video_list},
      {wxACCEL_ALT, 'F', ids.accel_toggle_favorite},       {wxACCEL_ALT, 'T', ids.search_type_choice},
  };
  const auto tabs = tab_focus_ids();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // Index 0 gives '1' and index 8 gives '9', so Alt+1 goes to the search tab and Alt+9 to the
    // library tab.
    rows.push_back({wxACCEL_ALT, static_cast<int>('1' + i), tabs[i]});
  }
  rows.insert(rows.end(), {
                              {wxACCEL_CTRL, 'D', ids.accel_download},
                              {wxACCEL_CTRL | wxACCEL_SHIFT, 'D', ids.accel_download_audio},
                              {wxACCEL_CTRL, 'Q', ids.accel_add_queue},
                              {wxACCEL_ALT, 'L', ids.accel_like_video},
                              {wxACCEL_ALT, 'D', ids.accel_dislike_video},
                              {wxACCEL_ALT, 'U', ids.accel_remove_video_rating},
                          });
  return rows;
}

std::array<int, 9> tab_focus_ids() {
  const ui::CommandIds& ids = ui::command_ids();
  return {ids.accel_focus_search_tab,   ids.accel_focus_favorites_tab, ids.accel_focus_history_tab,
          ids.accel_focus_queue_tab,    ids.accel_focus_sessions_tab,  ids.accel_focus_downloads_tab,
          ids.accel_focus_settings_tab, ids.accel_focus_help_tab,      ids.accel_focus_library_tab};
}

std::optional<int> accelerator_command(const std::vector<AcceleratorRow>& rows, int key_code, int modifiers) {
  int flags = wxACCEL_NORMAL;
  if ((modifiers & wxMOD_ALT) != 0) flags |= wxACCEL_ALT;
  if ((modifiers & wxMOD_CONTROL) != 0) flags |= wxACCEL_CTRL;
  if ((modifiers & wxMOD_SHIFT) != 0) flags |= wxACCEL_SHIFT;
  for (const AcceleratorRow& row : rows) {
    if (row.key_code != key_code) continue;
    // Modifiers must match exactly, except that Alt with a digit also accepts Shift, as some
    // keyboard layouts need it for digits. Alt+Shift+1 finds the Alt+1 row, while Alt+Shift+D
    // finds none.
    const bool page_key = row.flags == wxACCEL_ALT && key_code >= '0' && key_code <= '9';
    if (row.flags == flags || (page_key && flags == (wxACCEL_ALT | wxACCEL_SHIFT))) return row.command_id;
  }
  return std::nullopt;
}

}  // namespace vt::app
