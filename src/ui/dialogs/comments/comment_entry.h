// SPDX-License-Identifier: MIT
// The small modal dialog in which a new comment or a reply is written: the caller's label over
// a multi-line field, Post and Close. It knows nothing of comments: the callers check and post
// the text. Enter stays in the field (a comment may have several lines); only Post confirms.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>

class wxButton;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace vt::ui {

class CommentEntryDialog : public wxDialog {
 public:
  /// `title` and `label` are shown as passed (already translated). Built hidden, centred on
  /// `parent` or, without one, on the screen.
  CommentEntryDialog(wxWindow* parent, const std::string& title, const std::string& label);

  /// The field's text without white space at either end; line breaks inside stay.
  [[nodiscard]] std::string get_text() const;

  wxTextCtrl* text_ctrl = nullptr;
  wxButton* post_button = nullptr;
  [[nodiscard]] wxStaticText* label() const { return label_; }
  [[nodiscard]] wxButton* close_button() const { return close_button_; }

 private:
  void OnCharHook(wxKeyEvent& event);

  wxStaticText* label_ = nullptr;
  wxButton* close_button_ = nullptr;
};

/// Asks for the text of a comment or reply: none when the user cancelled (Close, Escape, the
/// close box), the trimmed text after Post, which is empty for a blank field. The dialog is gone
/// when this returns.
[[nodiscard]] std::optional<std::string> prompt_for_discussion_text(wxWindow* parent,
                                                                    const std::string& title,
                                                                    const std::string& label);

}  // namespace vt::ui
