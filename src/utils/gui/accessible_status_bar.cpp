// SPDX-License-Identifier: MIT
#include "utils/gui/accessible_status_bar.h"

#include <wx/stattext.h>

#include "platform/gui/accessible_role.h"

namespace vt {

AccessibleStatusBar::AccessibleStatusBar(wxWindow* parent, int fields) : wxStatusBar(parent, wxID_ANY) {
  platform::set_accessible_role(this, platform::AccessibleRole::status_bar);
  wxStatusBar::SetFieldsCount(fields);
  make_labels();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    place_labels();
    event.Skip();
  });
}

void AccessibleStatusBar::SetFieldsCount(int number, const int* widths) {
  wxStatusBar::SetFieldsCount(number, widths);
  make_labels();
}

void AccessibleStatusBar::SetStatusWidths(int n, const int widths_field[]) {
  wxStatusBar::SetStatusWidths(n, widths_field);
  place_labels();
}

wxStaticText* AccessibleStatusBar::field_label(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= labels_.size()) return nullptr;
  return labels_[static_cast<std::size_t>(index)];
}

void AccessibleStatusBar::make_labels() {
  const auto count = static_cast<std::size_t>(GetFieldsCount());
  while (labels_.size() > count) {
    labels_.back()->Destroy();
    labels_.pop_back();
  }
  while (labels_.size() < count) {
    // Cut with an ellipsis where the field is too narrow: the label still holds the whole text,
    // which is what the screen reader reads.
    labels_.push_back(new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END));
    labels_.back()->SetLabelText(GetStatusText(static_cast<int>(labels_.size() - 1)));
  }
  place_labels();
}

void AccessibleStatusBar::place_labels() {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    wxRect rect;
    if (!GetFieldRect(static_cast<int>(i), rect)) continue;
    // Inside the field's frame, as the toolkit draws a field's text.
    rect.Deflate(GetBorderX(), 0);
    labels_[i]->SetSize(rect);
  }
}

void AccessibleStatusBar::DoUpdateStatusText(int number) {
  if (wxStaticText* label = field_label(number)) {
    const wxString text = GetStatusText(number);
    // An unchanged text is not set again, so no change is announced for it.
    if (label->GetLabelText() != text) label->SetLabelText(text);
  }
  // The toolkit's own update would repaint the field and then the whole window at once (it
  // calls Update, so that a text shows before a long operation): here the native label shows
  // the text and repaints itself in the next frame, so a status set while a list takes its rows
  // costs no paint of the window before the rows are laid out.
}

void AccessibleStatusBar::DrawFieldText(wxDC&, const wxRect&, int, int) {}

}  // namespace vt
