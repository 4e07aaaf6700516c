// SPDX-License-Identifier: MIT
// A status bar a screen reader can read. The toolkit's status bar on GTK is drawn by wxWidgets
// itself, so its texts never reach AT-SPI: Orca's "read status bar" command answers "Status bar
// not found". This one carries the status-bar role and shows each field's text in a native
// label of its own, which screen readers read (and hear change) like any other text.
#pragma once

#include <wx/statusbr.h>

#include <vector>

class wxStaticText;

namespace vt {

class AccessibleStatusBar final : public wxStatusBar {
 public:
  AccessibleStatusBar(wxWindow* parent, int fields);

  void SetFieldsCount(int number = 1, const int* widths = nullptr) override;
  void SetStatusWidths(int n, const int widths_field[]) override;

  /// The label that shows field `index` (null past the last field).
  [[nodiscard]] wxStaticText* field_label(int index) const;

 protected:
  void DoUpdateStatusText(int number) override;
  /// The labels draw the texts.
  void DrawFieldText(wxDC& dc, const wxRect& rect, int index, int text_height) override;

 private:
  void make_labels();
  void place_labels();

  std::vector<wxStaticText*> labels_;
};

}  // namespace vt
