// SPDX-License-Identifier: MIT
#include "utils/gui/stock_labels.h"

#include <wx/defs.h>
#include <wx/stockitem.h>

#include "utils/gui/wx_text.h"

namespace vt {

namespace {

const char* fallback_label(int control_id) {
  switch (control_id) {
    case wxID_OK:
      return "OK";
    case wxID_CANCEL:
      return "Cancel";
    case wxID_CLOSE:
      return "Close";
    case wxID_YES:
      return "Yes";
    case wxID_NO:
      return "No";
    default:
      return "";
  }
}

}  // namespace

std::string stock_label(int control_id) {
  // The toolkit asserts on ids it has no label for; ask it only about its own.
  std::string label =
      wxIsStockID(control_id) ? from_wx(wxGetStockLabel(control_id, wxSTOCK_NOFLAGS)) : std::string();
  return label.empty() ? std::string(fallback_label(control_id)) : label;
}

}  // namespace vt
