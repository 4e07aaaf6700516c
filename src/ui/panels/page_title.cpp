// SPDX-License-Identifier: MIT
#include "ui/panels/page_title.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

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

}  // namespace vt::ui
