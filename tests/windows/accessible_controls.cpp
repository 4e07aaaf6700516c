// SPDX-License-Identifier: MIT
// A form as pages and dialogs build it: labels before their fields, buttons, check boxes, a
// read-only value, a named list and a menu bar, labelled by the automatic mnemonics.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/read_only_text.h"
#include "windows/window_main.h"

namespace {

// Builds one frame whose panel holds fields, buttons, check boxes, a read-only value and a list,
// adds a menu bar, then has mnemonics assigned to both. Several labels share a first letter
// (Search, Save and Shuffle; File and Favorites; Open and Options), so taking the first letter of
// each would clash. Parents own their children, so nothing is deleted here.
wxFrame* make_window() {
  auto* frame =
      new wxFrame(nullptr, wxID_ANY, "Accessible controls probe", wxDefaultPosition, wxSize(640, 480));
  auto* panel = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto add = [&](wxWindow* w) { sizer->Add(w, 0, wxEXPAND | wxALL, 2); };
  add(new wxStaticText(panel, wxID_ANY, "Search"));
  add(new wxTextCtrl(panel, wxID_ANY));
  add(new wxStaticText(panel, wxID_ANY, "Filter"));
  add(new wxTextCtrl(panel, wxID_ANY));
  add(new wxButton(panel, wxID_ANY, "Save"));
  add(new wxButton(panel, wxID_ANY, "Close"));
  add(new wxCheckBox(panel, wxID_ANY, "Shuffle"));
  add(new wxCheckBox(panel, wxID_ANY, "Repeat"));
  add(new wxStaticText(panel, wxID_ANY, "Value"));
  add(new vt::FocusableReadOnlyTextCtrl(panel, wxID_ANY, "fixed text"));
  auto* list = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(300, 120));
  list->AppendTextColumn("Title");
  wxVector<wxVariant> row;
  // A row needs one value for each column, and there is one column.
  row.push_back(wxVariant("First row"));
  list->AppendItem(row);
  sizer->Add(list, 1, wxEXPAND | wxALL, 2);
  // No label stands before the list, so its name is set directly.
  vt::set_accessible_name(list, "Queue", "list");
  panel->SetSizer(sizer);

  auto* bar = new wxMenuBar;
  auto* file = new wxMenu;
  file->Append(wxID_ANY, "Open");
  file->Append(wxID_ANY, "Options");
  file->AppendSeparator();
  // The part after the tab is the shortcut, not label text.
  file->Append(wxID_ANY, "Quit\tCtrl+Q");
  bar->Append(file, "File");
  bar->Append(new wxMenu, "Favorites");
  vt::apply_mnemonics_to_menubar(bar);
  frame->SetMenuBar(bar);
  // Comes last, when all the controls exist.
  vt::apply_mnemonics_to_window(frame);
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
