// SPDX-License-Identifier: MIT
// The program's own message and question boxes: button labels in the program's language (stock
// labels, or texts the caller translated) with automatic Alt keys, Escape answering Cancel.
//
// A plain message, a Yes/No and an OK/Cancel question are the toolkit's native message box
// (GTK's message dialog): an alert with an icon, whose text a screen reader reads as soon as it
// opens. A message with buttons of the caller's own is a LocalizedMessageDialog, which presents
// itself to screen readers the same way.
#pragma once

#include <wx/dialog.h>

#include <chrono>
#include <string>
#include <vector>

class wxButton;
class wxKeyEvent;
class wxStaticText;

namespace vt::ui {

/// One button: the id the dialog answers with when it is pressed, and its label (no "&").
struct DialogButton {
  int id;
  std::string label;
};

/// A message with a row of buttons. Built anew for each question, shown with `show_modal` and
/// destroyed by whoever showed it. The first button is the default button; Escape, the close
/// box and the system close command answer wxID_CANCEL, whatever the buttons are.
class LocalizedMessageDialog : public wxDialog {
 public:
  /// `title` and `message` are shown as passed (already translated). No buttons stands for one
  /// OK button with the stock label.
  LocalizedMessageDialog(wxWindow* parent, const std::string& title, const std::string& message,
                         std::vector<DialogButton> buttons = {});

  [[nodiscard]] wxStaticText* message_text() const { return message_text_; }
  /// The buttons from left to right.
  [[nodiscard]] const std::vector<wxButton*>& buttons() const { return buttons_; }

  /// Wrap width of the message, in pixels.
  static constexpr int MESSAGE_WRAP_WIDTH = 480;

 private:
  void close(int result_id);
  void on_char_hook(wxKeyEvent& event);

  wxStaticText* message_text_ = nullptr;
  std::vector<wxButton*> buttons_;
};

/// What a message box is about; it shows the matching icon.
enum class MessageIcon { information, warning, error, question };

/// Shows `message` with one OK button; wxID_OK, or wxID_CANCEL after Escape or the close box.
[[nodiscard]] int show_localized_message(wxWindow* parent, const std::string& title,
                                         const std::string& message,
                                         MessageIcon icon = MessageIcon::information);

/// Asks a Yes/No question (Yes the default). Answers wxID_YES or wxID_NO; Escape and the close
/// box answer wxID_NO, or wxID_CANCEL when `default_no` is false. Callers act only on wxID_YES.
[[nodiscard]] int ask_localized_yes_no(wxWindow* parent, const std::string& title, const std::string& message,
                                       bool default_no = true, MessageIcon icon = MessageIcon::question);

/// Asks whether to go ahead (OK) or not (Cancel), with `icon`. OK is the default button unless
/// `cancel_default`: then Cancel is the default and has the focus, so a key meant for another
/// window when the box opens unasked declines it. wxID_OK only when OK is pressed; wxID_CANCEL
/// otherwise (Cancel, Escape, the close box).
[[nodiscard]] int ask_localized_ok_cancel(wxWindow* parent, const std::string& title,
                                          const std::string& message, bool cancel_default,
                                          MessageIcon icon = MessageIcon::question);

/// How an offer the program made unasked ended.
enum class OfferAnswer {
  accepted,   ///< OK
  declined,   ///< Cancel, Escape, the close box
  withdrawn,  ///< a key came as it opened: the user was busy and did not answer it
};

/// How long an unasked offer takes no key after it opens.
inline constexpr std::chrono::milliseconds OFFER_KEY_GUARD{1500};

/// Offers something the user did not ask for (OK or Cancel, Cancel the default and focused), over
/// a window the user may be typing in. A key pressed within `guard` of its opening is typing
/// meant for that window: the offer is withdrawn and the keys go on to where the focus was once
/// that window has the focus back. However it ends, the focus goes back where it was, a text
/// field's text, selection and caret as they were: where the keys leave it after that is theirs.
[[nodiscard]] OfferAnswer offer_ok_cancel(wxWindow* parent, const std::string& title,
                                          const std::string& message, MessageIcon icon,
                                          std::chrono::milliseconds guard = OFFER_KEY_GUARD);

/// Asks before something the user made is deleted or replaced: the toolkit's native question
/// box (an alert read whole, its kind told by `icon`) with Yes and No, No the default and
/// focused button, so Enter alone changes nothing. wxID_YES only when Yes is pressed; wxID_NO
/// otherwise (Escape and the close box included).
[[nodiscard]] int confirm_localized(wxWindow* parent, const std::string& title, const std::string& message,
                                    MessageIcon icon = MessageIcon::question);

}  // namespace vt::ui
