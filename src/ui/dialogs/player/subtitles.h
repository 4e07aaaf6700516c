// SPDX-License-Identifier: MIT
// The player's subtitle track chooser: one row per track (title, language, codec, default
// mark); Enter, Select or a double-click confirms the highlighted row, Escape or Close cancels.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

class wxListBox;
class wxKeyEvent;

namespace vt::ui {

/// The row label of one track: "English [en] (subrip) - default", "[de]", "Track 3 (ass)".
[[nodiscard]] std::string format_subtitle_track_label(const Record& track);

class SubtitleTrackDialog : public wxDialog {
 public:
  /// `tracks`: the subtitle manager's entries ({"id", "title", "lang", "codec", "default"}), shown
  /// in order with the first highlighted. Not shown by the constructor.
  SubtitleTrackDialog(wxWindow* parent, std::vector<Record> tracks);

  /// The confirmed entry's "id" exactly as the entry holds it; none when nothing was confirmed.
  [[nodiscard]] const std::optional<Record>& get_selected_track_id() const { return selected_track_id_; }
  [[nodiscard]] const std::vector<Record>& tracks() const { return tracks_; }
  wxListBox* track_list = nullptr;

 private:
  void on_ok();
  void on_char_hook(wxKeyEvent& event);
  void end_with(int result_id);

  std::vector<Record> tracks_;
  std::optional<Record> selected_track_id_;
};

}  // namespace vt::ui
