// SPDX-License-Identifier: MIT
#include "ui/dialogs/player/subtitles.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.h"
#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/language_names.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"

namespace vt::ui {

namespace {

// Turns subtitle track records into readable rows and hands back the id of the row the user
// confirms. Each label is built from optional fields read through field and text_of, the latter
// giving a string without the quotes that dump would add. The dialog keeps the records in the
// order of its rows, so on_ok finds the record by the selected row's index. It stores the id
// before the dialog ends, and cancelling leaves the id unset.
std::string text_of(const Record& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Gives a null Record when the track is no object or lacks the key. The check must come first, as
// reading a missing key from a const object is not allowed.
Record field(const Record& track, const char* key) {
  return track.is_object() && track.contains(key) ? track[key] : Record();
}

}  // namespace

// Collects the parts in display order and joins them at the end. A track with id 3, codec "ass"
// and neither title nor language gives "Track 3" and "(ass)", so "Track 3 (ass)".
std::string format_subtitle_track_label(const Record& track) {
  std::vector<std::string> parts;
  const std::string title = clean_display_string(field(track, "title"), "");
  if (!title.empty()) parts.push_back(title);
  // The language by its name ("English", not "[eng]"), unless the title already says it.
  const std::string lang = clean_display_string(field(track, "lang"), "");
  const std::string language = lang.empty() ? std::string() : language_display_name(lang, get_language());
  // Compares without regard to case and anywhere in the title: with the language "English", the
  // title "ENGLISH SDH" gets no second "English".
  if (!language.empty() && unicode::casefold(title).find(unicode::casefold(language)) == std::string::npos)
    parts.push_back(language);
  if (parts.empty()) {
    const Record id = field(track, "id");
    // field returns null for a missing id as well as for a null one, so presence is checked apart:
    // a missing id reads "Track ?", a null one "Track null".
    const bool has_id = track.is_object() && track.contains("id");
    parts.push_back("Track " + (has_id ? text_of(id) : std::string("?")));
  }
  const Record codec_value = field(track, "codec");
  const std::string codec = codec_value.is_null() ? std::string() : text_of(codec_value);
  const std::string lowered = ascii_lower(codec);
  // The lowered copy serves the comparison only, so "None" is left out while "ASS" is shown in its
  // own case.
  if (!codec.empty() && lowered != "none" && lowered != "null") parts.push_back("(" + codec + ")");
  const Record is_default = field(track, "default");
  // Only a boolean true adds the mark; a number 1 or the string "true" does not.
  if (is_default.is_boolean() && is_default.get<bool>()) parts.push_back("- " + _("subtitle_default"));
  std::string label;
  for (const std::string& part : parts) label += (label.empty() ? "" : " ") + part;
  return label;
}

SubtitleTrackDialog::SubtitleTrackDialog(wxWindow* parent, std::vector<Record> tracks)
    : wxDialog(parent, wxID_ANY, to_wx(_("dlg_subtitle_select_title")), wxDefaultPosition, wxSize(450, 350),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      tracks_(std::move(tracks)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* prompt = new wxStaticText(panel, wxID_ANY, label_text(_("dlg_subtitle_select_prompt")));
  sizer->Add(prompt, 0, wxALL, 10);
  track_list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  const std::string list_name = _("dlg_subtitle_track_list_name");
  track_list->SetName(to_wx(list_name));
  label_control(list_name, track_list);
  // Reads tracks_, since the parameter has been moved from. The list must stay unsorted and
  // complete, because on_ok uses the row number as an index into tracks_.
  for (const Record& track : tracks_) track_list->Append(to_wx(format_subtitle_track_label(track)));
  if (track_list->GetCount() > 0) track_list->SetSelection(0);
  sizer->Add(track_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

  const auto [select, close] = add_select_close_buttons(panel, sizer, wxALIGN_CENTER);
  select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_CANCEL); });
  track_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_ok(); });
  Bind(wxEVT_CHAR_HOOK, &SubtitleTrackDialog::on_char_hook, this);
  finish_chooser_layout(*this, panel, sizer, track_list);
}

void SubtitleTrackDialog::on_ok() {
  const int row = track_list->GetSelection();
  // Without a usable row the dialog stays open. The negative check comes before the cast, which
  // would turn -1 into a huge index.
  if (row == wxNOT_FOUND || row < 0 || static_cast<std::size_t>(row) >= tracks_.size()) return;
  // An entry without an id stores a null Record, which still differs from the empty optional left
  // by a cancel.
  selected_track_id_ = field(tracks_[static_cast<std::size_t>(row)], "id");
  end_with(wxID_OK);
}

void SubtitleTrackDialog::on_char_hook(wxKeyEvent& event) {
  // Wherever the focus is, also on Close: Enter chooses the highlighted row.
  handle_chooser_key(
      event, [this] { on_ok(); }, [this] { end_with(wxID_CANCEL); });
}

void SubtitleTrackDialog::end_with(int result_id) { end_dialog(*this, result_id); }

}  // namespace vt::ui
