// SPDX-License-Identifier: MIT
// The lyrics of the playing track in a read-only text that takes the focus and stays in the
// Tab order, with Export (to a UTF-8 text file the user chooses) and Close; Escape closes too.
// Exporting never closes the dialog, and never destroys the file it replaces when it fails:
// the text is written beside it and renamed over it.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/atomic_file.h"

class wxButton;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace vt::ui {

/// Asks where to export: gets the dialog and the proposed file name, returns the chosen path
/// or nullopt when the user cancelled. Tests put their own in place of the file chooser.
using ExportPathChooser =
    std::function<std::optional<std::string>(wxWindow& parent, const std::string& default_name)>;

/// The export file name proposed for a title hint: the hint trimmed, without the characters
/// file names forbid (< > : " / \ | ? *), trimmed again and without trailing full stops, then
/// " lyrics.txt"; "lyrics.txt" when nothing is left.
[[nodiscard]] std::string lyrics_export_file_name(const std::string& hint);

class LyricsDialog : public wxDialog {
 public:
  static constexpr const char* DEFAULT_EXPORT_FILE_NAME = "lyrics.txt";

  /// `title_text` none gives the title of "lyrics_dialog_title"; `lyrics_text` none an empty
  /// text. Texts are cleaned for display (character references decoded), the hint as well.
  LyricsDialog(wxWindow* parent, const std::optional<std::string>& title_text,
               const std::optional<std::string>& lyrics_text,
               const std::optional<std::string>& export_title_hint = std::string());

  [[nodiscard]] std::string default_export_file_name() const;
  /// Runs one export: asks for a path, writes the text there and says how it went.
  void export_lyrics();

  wxTextCtrl* lyrics_box = nullptr;
  [[nodiscard]] wxStaticText* label() const { return label_; }
  [[nodiscard]] wxButton* export_button() const { return export_button_; }
  [[nodiscard]] wxButton* close_button() const { return close_button_; }

  /// Where export asks for its path: the toolkit's save dialog unless replaced.
  ExportPathChooser choose_export_path;
  /// Lets a test make a step of the export's write fail.
  platform::WriteFaultHook write_fault_hook;

 private:
  void on_char_hook(wxKeyEvent& event);

  std::string export_title_hint_;
  wxStaticText* label_ = nullptr;
  wxButton* export_button_ = nullptr;
  wxButton* close_button_ = nullptr;
};

}  // namespace vt::ui
