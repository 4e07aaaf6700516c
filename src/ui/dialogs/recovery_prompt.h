// SPDX-License-Identifier: MIT
// The start-up offer to resume playback that was cut short: a message naming the item, a
// check box to stop these offers, and Yes and No (Yes the default).
#pragma once

#include <wx/dialog.h>

#include <string>

class wxCheckBox;
class wxStaticText;

namespace vt::ui {

class RecoveryPromptDialog : public wxDialog {
 public:
  /// `title` names the item (already cleaned; may be empty).
  RecoveryPromptDialog(wxWindow* parent, const std::string& title);

  [[nodiscard]] wxCheckBox* disable_check() const { return disable_check_; }
  [[nodiscard]] wxStaticText* message_text() const { return message_text_; }
  /// Whether the check box is ticked.
  [[nodiscard]] bool disable_requested() const;

  /// Wrap width of the message, in pixels.
  static constexpr int MESSAGE_WRAP_WIDTH = 420;

 private:
  void end_with(int result_id);

  wxStaticText* message_text_ = nullptr;
  wxCheckBox* disable_check_ = nullptr;
};

struct RecoveryPromptAnswer {
  int button = wxID_NO;  ///< wxID_YES, or anything else for No
  bool disable = false;  ///< the check box was ticked
};

/// Shows the prompt modally over `parent` and destroys it; also when showing it fails.
[[nodiscard]] RecoveryPromptAnswer ask_recovery(wxWindow* parent, const std::string& title);

}  // namespace vt::ui
