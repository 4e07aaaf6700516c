// SPDX-License-Identifier: MIT
// Where a downloaded update goes: a file the user picks (kept after the update is installed) or
// the program's private update folder (removed afterwards). A small three-button question, with
// a check box that stores the answer so it is not asked again.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <string_view>

class wxButton;
class wxCheckBox;
class wxStaticText;

namespace vt::ui {

/// The stored decision: "choose" or "temp" when the user asked not to be asked again and one
/// of those two is stored exactly; none otherwise ("ask", empty, another letter case).
[[nodiscard]] std::optional<std::string> configured_save_mode(bool ask_every_time,
                                                              std::string_view saved_mode);

/// The question. Yes ("choose") is the default button; No answers "temp"; Close, Escape and
/// the close box answer wxID_CANCEL.
class UpdateSavePrompt final : public wxDialog {
 public:
  explicit UpdateSavePrompt(wxWindow* parent);

  [[nodiscard]] wxStaticText* message() const { return message_; }
  [[nodiscard]] wxCheckBox* dont_ask_again() const { return dont_ask_; }
  [[nodiscard]] wxButton* yes_button() const { return yes_; }
  [[nodiscard]] wxButton* no_button() const { return no_; }
  [[nodiscard]] wxButton* close_button() const { return close_; }

  /// "choose" for wxID_YES, "temp" for wxID_NO, none for anything else.
  [[nodiscard]] static std::optional<std::string> mode_for(int result);

 private:
  wxStaticText* message_ = nullptr;
  wxCheckBox* dont_ask_ = nullptr;
  wxButton* yes_ = nullptr;
  wxButton* no_ = nullptr;
  wxButton* close_ = nullptr;
};

}  // namespace vt::ui
