// SPDX-License-Identifier: MIT
// The information of one video: title, channel, duration and views, then the description, in
// two read-only texts that Tab reaches, with a Close button. Enter on or near a link in either
// text opens it in the browser; Escape closes from anywhere in the dialog. Shown modally by
// the main window, modeless by the player.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"

class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;
class wxTextUrlEvent;

namespace vt::ui {

class VideoInfoDialog : public wxDialog {
 public:
  using SpeakCallback = std::function<void(const std::string&)>;

  /// `video_info_dict` holds "title", "channel", "duration", "view_count" and "description";
  /// each missing one shows its fallback. Built complete but not shown; centred on `parent`,
  /// or on the screen without one.
  VideoInfoDialog(wxWindow* parent, const Record& video_info_dict, SpeakCallback speak_callback = {});

  /// The link Enter in `text_ctrl` opens, by its caret and selection; none when there is none.
  [[nodiscard]] static std::optional<std::string> extract_url_at_cursor(const wxTextCtrl& text_ctrl);

  SpeakCallback speak_callback;
  wxTextCtrl* info_text = nullptr;
  wxTextCtrl* desc_text = nullptr;
  [[nodiscard]] wxStaticText* info_heading() const { return info_heading_; }
  [[nodiscard]] wxStaticText* desc_heading() const { return desc_heading_; }
  [[nodiscard]] wxButton* close_button() const { return close_button_; }

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnURLClick(wxTextUrlEvent& event);
  void OnCloseDialog(wxCommandEvent& event);
  /// Ends the modal loop with `result_id`, or closes a modeless dialog.
  void close_dialog(int result_id = wxID_CANCEL);

  wxStaticText* info_heading_ = nullptr;
  wxStaticText* desc_heading_ = nullptr;
  wxButton* close_button_ = nullptr;
};

}  // namespace vt::ui
