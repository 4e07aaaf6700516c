// SPDX-License-Identifier: MIT
#include "ui/panels/page_title.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

wxStaticText* add_page_title(wxWindow* page, wxSizer* sizer, std::string_view text, int flags, int border) {
  const long alignment = page->GetLayoutDirection() == wxLayout_RightToLeft ? wxALIGN_RIGHT : wxALIGN_LEFT;
  auto* title = new wxStaticText(page, wxID_ANY, to_wx(text), wxDefaultPosition, wxDefaultSize, alignment);
  wxFont font = title->GetFont();
  font.SetWeight(wxFONTWEIGHT_BOLD);
  title->SetFont(font);
  sizer->Add(title, 0, wxEXPAND | flags, border);
  return title;
}

void give_title_key_to_list(wxStaticText* title, wxWindow* list, std::string_view name) {
  hand_label_key_to_view(title, list, name);
  // The list holds the title's key now: the window's own pass, when the page is shown, must
  // not give the title another letter, which it would underline while the list says this one.
  exclude_from_mnemonics(title);
}

}  // namespace vt::ui
