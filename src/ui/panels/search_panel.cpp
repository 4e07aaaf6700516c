// SPDX-License-Identifier: MIT
#include "ui/panels/search_panel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/translations.h"
#include "ui/command_ids.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/search_type_choices.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Builds the whole Search page top down and returns pointers to the controls the caller has to
// reach later. Nested panels and sizers form the top row, with the view title and the media list
// below it. The returned pointers own nothing: each control belongs to its parent window, and the
// outer panel to `parent`. No event is bound here and the panel is not placed in any sizer of
// `parent`, so the caller does both.
SearchPanelControls create_search_panel(wxWindow* parent, MediaListOwner& main_frame_ref,
                                        const std::string& current_display_title) {
  const CommandIds& ids = command_ids();
  SearchPanelControls controls;
  controls.panel = new wxPanel(parent, wxID_ANY);
  auto* vbox = new wxBoxSizer(wxVERTICAL);

  auto* top_controls_panel = new wxPanel(controls.panel, wxID_ANY);
  auto* top_hbox = new wxBoxSizer(wxHORIZONTAL);
  controls.back_button = new wxButton(top_controls_panel, ids.back_button, to_wx(_("btn_back")));
  controls.back_button->SetToolTip(to_wx(_("tooltip_back")));
  // Back starts disabled, and nothing here enables it: that is left to the holder of the returned
  // pointer.
  controls.back_button->Disable();
  top_hbox->Add(controls.back_button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  // This spacer and its twin after the search group share the free width equally, which centres
  // the group in the space right of Back.
  top_hbox->AddStretchSpacer(1);

  auto* search_elements_panel = new wxPanel(top_controls_panel, wxID_ANY);
  auto* search_hbox = new wxBoxSizer(wxHORIZONTAL);
  // Each label is created just before its control, because Windows screen readers take a field's
  // name from the static text that precedes it.
  auto* search_input_label = new wxStaticText(search_elements_panel, wxID_ANY, to_wx(_("lbl_search_term")));
  // With wxTE_PROCESS_ENTER the box reports Enter as its own text event instead of leaving the key
  // to the default button.
  controls.search_ctrl = new wxTextCtrl(search_elements_panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                        wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator, "SearchInput");
  controls.search_ctrl->SetHint(to_wx(_("hint_search")));
  auto* search_type_label = new wxStaticText(search_elements_panel, wxID_ANY, to_wx(_("lbl_search_type")));
  controls.search_type_choice = new wxChoice(search_elements_panel, ids.search_type_choice);
  // Entries go in with the order of SEARCH_TYPES, so the selected index is also the index into
  // that table. Reordering the table changes what a given index means.
  for (const SearchTypeChoice& choice : SEARCH_TYPES)
    controls.search_type_choice->Append(to_wx(_(choice.label_key)));
  // Selects the first type so that the choice does not start blank; setting it from code sends no
  // selection event.
  controls.search_type_choice->SetSelection(0);
  auto* search_button = new wxButton(search_elements_panel, ids.search_button, to_wx(_("btn_search")),
                                     wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "SearchButton");
  search_button->SetDefault();
  search_hbox->Add(search_input_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  search_hbox->Add(controls.search_ctrl, 1, wxEXPAND | wxALL, 5);
  search_hbox->Add(search_type_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  search_hbox->Add(controls.search_type_choice, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
  search_hbox->Add(search_button, 0, wxALL, 5);
  search_elements_panel->SetSizer(search_hbox);
  top_hbox->Add(search_elements_panel, 0, wxEXPAND, 0);
  top_hbox->AddStretchSpacer(1);
  top_controls_panel->SetSizer(top_hbox);
  vbox->Add(top_controls_panel, 0, wxEXPAND | wxALL, 5);

  controls.current_view_label = new wxStaticText(controls.panel, wxID_ANY, wxEmptyString);
  // A title is shown as it is: an "&" in it marks no Alt key. It labels no control, and the
  // status bar sets it again without a key: a key given it here would only be kept from the
  // page's controls (Turkish "Arama sonuçları" took the a of the Search button "Ara").
  controls.current_view_label->SetLabelText(to_wx(current_display_title));
  exclude_from_mnemonics(controls.current_view_label);
  // GetFont returns a copy, so the changes show only after SetFont. A 9 point default becomes 11
  // point bold.
  wxFont font = controls.current_view_label->GetFont();
  font.SetPointSize(font.GetPointSize() + 2);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  controls.current_view_label->SetFont(font);
  vbox->Add(controls.current_view_label, 0, wxLEFT | wxTOP | wxALIGN_CENTER_HORIZONTAL, 10);

  controls.video_list_ctrl = new VideoListCtrl(controls.panel, ids.video_list, main_frame_ref);
  // The list is the only item here with proportion 1, so it takes all the height the rows above
  // leave.
  vbox->Add(controls.video_list_ctrl, 1, wxEXPAND | wxALL, 5);
  controls.panel->SetSizer(vbox);
  return controls;
}

}  // namespace vt::ui
