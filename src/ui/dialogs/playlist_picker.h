// SPDX-License-Identifier: MIT
// The dialog in which the user chooses one of the account's playlists to add a video to, or asks
// for a new one. It only chooses: no request, no speech. The focus starts in the list with the
// first playlist selected, Enter adds to the selected one, Escape closes.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxStaticText;

namespace vt::ui {

class PlaylistPickerDialog : public wxDialog {
 public:
  /// Shows a message over the dialog (text, caption). Empty: an information box.
  using MessageHook =
      std::function<void(wxWindow* parent, const std::string& text, const std::string& caption)>;

  /// `playlists`: the listing's summaries ("id", "title", "count"), shown in that order.
  PlaylistPickerDialog(wxWindow* parent, std::vector<Record> playlists, MessageHook message = {});

  /// ShowModal answers wxID_OK (a playlist chosen: `selected_playlist`), wxID_ADD (a new
  /// playlist asked for) or wxID_CANCEL.
  [[nodiscard]] const std::optional<Record>& selected_playlist() const { return selected_playlist_; }
  [[nodiscard]] bool create_requested() const { return create_requested_; }
  [[nodiscard]] const std::vector<Record>& playlists() const { return playlists_; }

  [[nodiscard]] wxListBox* playlist_list() const { return playlist_list_; }
  [[nodiscard]] wxStaticText* heading() const { return heading_; }
  [[nodiscard]] wxButton* add_button() const { return add_button_; }
  [[nodiscard]] wxButton* create_button() const { return create_button_; }
  [[nodiscard]] wxButton* close_button() const { return close_button_; }

  /// Adds to the selected playlist; with none selected says so and stays open.
  void on_add();
  void on_create();
  void on_list_key_down(wxKeyEvent& event);

 private:
  void finish(int result_id);

  std::vector<Record> playlists_;
  MessageHook message_;
  std::optional<Record> selected_playlist_;
  bool create_requested_ = false;
  wxStaticText* heading_ = nullptr;
  wxListBox* playlist_list_ = nullptr;
  wxButton* add_button_ = nullptr;
  wxButton* create_button_ = nullptr;
  wxButton* close_button_ = nullptr;
};

/// The text of one row: "playlist_item_display" with the entry's title and count.
[[nodiscard]] std::string playlist_row_text(const Record& playlist);

}  // namespace vt::ui
