// SPDX-License-Identifier: MIT
#include "ui/dialogs/player/lyrics.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string_view>

#include "base/utf8.h"
#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/read_only_text.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

// Shows lyrics in a resizable dialog and writes them to a text file on request. The constructor
// builds the controls and keeps the cleaned title hint; export_lyrics later turns that hint into a
// proposed file name, hands it to the replaceable path chooser and writes what the text box holds.
// A cancelled chooser ends the export silently, while a failed or finished write is reported in a
// message box, and the dialog stays open either way. Close and Escape both end it with wxID_CLOSE.
constexpr std::string_view FORBIDDEN_IN_FILE_NAMES = "<>:\"/\\|?*";
constexpr int BORDER = 10;

std::optional<std::string> choose_with_file_dialog(wxWindow& parent, const std::string& default_name) {
  // The chooser itself asks before an existing file is picked, so export_lyrics does not ask
  // again.
  wxFileDialog chooser(&parent, to_wx(_("lyrics_export_dialog_title")), wxString(), to_wx(default_name),
                       to_wx(_("lyrics_export_dialog_filter")), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // Any answer but wxID_OK becomes nullopt, which export_lyrics reads as a cancel.
  if (show_modal(chooser) != wxID_OK) return std::nullopt;
  return from_wx(chooser.GetPath());
}

}  // namespace

// Builds the name in stages: strip, filter, strip again, drop trailing full stops. "A/B: C." loses
// the slash and the colon to give "AB C.", then the full stop, and ends as "AB C lyrics.txt".
std::string lyrics_export_file_name(const std::string& hint) {
  const std::string_view trimmed = utf8::strip(hint);
  if (trimmed.empty()) return LyricsDialog::DEFAULT_EXPORT_FILE_NAME;
  std::string kept;
  // Going byte by byte is enough for UTF-8: the forbidden characters are ASCII, and the bytes of a
  // multi-byte character are all 0x80 or above, so none is dropped by mistake.
  for (char c : trimmed) {
    if (FORBIDDEN_IN_FILE_NAMES.find(c) == std::string_view::npos) kept.push_back(c);
  }
  // Filtering can bare new outer spaces: "? Song" becomes " Song" and needs this second strip.
  std::string name(utf8::strip(kept));
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return LyricsDialog::DEFAULT_EXPORT_FILE_NAME;
  return name + " " + LyricsDialog::DEFAULT_EXPORT_FILE_NAME;
}

LyricsDialog::LyricsDialog(wxWindow* parent, const std::optional<std::string>& title_text,
                           const std::optional<std::string>& lyrics_text,
                           const std::optional<std::string>& export_title_hint)
    : wxDialog(parent, wxID_ANY,
               to_wx(title_text ? clean_display_text(*title_text) : _("lyrics_dialog_title")),
               wxDefaultPosition, wxSize(700, 520), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      choose_export_path(choose_with_file_dialog),
      export_title_hint_(export_title_hint ? clean_display_text(*export_title_hint) : std::string()) {
  auto* panel = new wxPanel(this);
  auto* root = new wxBoxSizer(wxVERTICAL);

  label_ = new wxStaticText(panel, wxID_ANY, to_wx(apply_mnemonic(_("lyrics_text_label"), "l")));
  root->Add(label_, 0, wxLEFT | wxRIGHT | wxTOP, BORDER);
  // Read-only, yet in the Tab order, so the keyboard and a screen reader reach every line.
  lyrics_box = new FocusableReadOnlyTextCtrl(
      panel, wxID_ANY, to_wx(lyrics_text ? clean_display_text(*lyrics_text) : ""), wxDefaultPosition,
      wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_DONTWRAP);
  // Proportion 1 gives the text the spare height when the dialog is resized; the label and buttons
  // keep theirs.
  root->Add(lyrics_box, 1, wxEXPAND | wxALL, BORDER);

  export_button_ = new wxButton(panel, wxID_ANY, label_text(_("btn_export_lyrics")));
  close_button_ = new wxButton(panel, wxID_CLOSE, label_text(stock_label(wxID_CLOSE)));
  close_button_->SetDefault();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(export_button_, 0, wxRIGHT, BORDER);
  buttons->Add(close_button_);
  root->Add(buttons, 0, wxALIGN_CENTER | wxALL, BORDER);
  panel->SetSizer(root);

  apply_mnemonics_to_window(panel);
  // The label's Alt key reaches the text inside its scrolled window, whose name says it.
  hand_label_key_to_view(label_, lyrics_box, _("accessible_lyrics_text"));
  present_dialog(*this, DialogKind::dialog);

  export_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { export_lyrics(); });
  close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_dialog(*this, wxID_CLOSE); });
  Bind(wxEVT_CHAR_HOOK, &LyricsDialog::on_char_hook, this);
  CentreOnParent();
  // Posted to the dialog itself: runs once it shows, and dies with it.
  CallAfter([this] { lyrics_box->SetFocus(); });
}

std::string LyricsDialog::default_export_file_name() const {
  return lyrics_export_file_name(export_title_hint_);
}

void LyricsDialog::export_lyrics() {
  // The chooser must hold a callable: an empty std::function would throw here, ahead of the try
  // block.
  const std::optional<std::string> path = choose_export_path(*this, default_export_file_name());
  if (!path) return;
  const std::string title = _("lyrics_export_dialog_title");
  try {
    // Beside the chosen file first, then renamed over it: a failed export leaves an existing
    // file as it was.
    platform::write_file_atomically(*path, from_wx(lyrics_box->GetValue()), 0644, write_fault_hook);
  } catch (const std::exception& error) {
    (void)show_localized_message(this, title, _("lyrics_export_failed", {{"error", error.what()}}),
                                 MessageIcon::error);
    // Leaves before the success message; the dialog stays open, so the user can export again with
    // another path.
    return;
  }
  (void)show_localized_message(this, title, _("lyrics_export_success"), MessageIcon::information);
}

void LyricsDialog::on_char_hook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    end_dialog(*this, wxID_CLOSE);
    return;
  }
  // Passes the other keys on; without this the text box would get no arrow, Tab or copy keys.
  event.Skip();
}

}  // namespace vt::ui
