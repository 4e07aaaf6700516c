// SPDX-License-Identifier: MIT
// The Search page: Back, the search box, the search-type choice and the Search button in one
// row, the title of the view below, and the shared media list. It only builds windows: the
// main window binds their events and keeps them current.
#pragma once

#include <string>

class wxButton;
class wxChoice;
class wxPanel;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace vt::ui {

class MediaListOwner;
class VideoListCtrl;

struct SearchPanelControls {
  wxPanel* panel = nullptr;
  wxButton* back_button = nullptr;
  wxTextCtrl* search_ctrl = nullptr;
  wxChoice* search_type_choice = nullptr;
  wxStaticText* current_view_label = nullptr;
  VideoListCtrl* video_list_ctrl = nullptr;
};

/// Builds the page in `parent`; `main_frame_ref` is handed to the list. Tab order is the
/// creation order: Back (skipped while disabled), search box, type choice, Search, the list.
[[nodiscard]] SearchPanelControls create_search_panel(wxWindow* parent, MediaListOwner& main_frame_ref,
                                                      const std::string& current_display_title);

}  // namespace vt::ui
