// SPDX-License-Identifier: MIT
#include "utils/gui/stock_labels.h"

#include <wx/defs.h>
#include <wx/stockitem.h>
#include <wx/translation.h>

#include <string_view>

#include "core/translations.h"
#include "utils/gui/wx_text.h"

namespace vt {

namespace {

struct StockButton {
  int id;
  const char* english;   ///< the toolkit's own text, which its catalogues translate
  std::string_view key;  ///< the program's text, for a language the toolkit does not speak
};

constexpr StockButton STOCK_BUTTONS[] = {
    {wxID_OK, "OK", tr_key("stock_button_ok")},
    {wxID_CANCEL, "Cancel", tr_key("stock_button_cancel")},
    {wxID_CLOSE, "Close", tr_key("stock_button_close")},
    {wxID_YES, "Yes", tr_key("stock_button_yes")},
    {wxID_NO, "No", tr_key("stock_button_no")},
};

const StockButton* stock_button(int control_id) {
  for (const StockButton& button : STOCK_BUTTONS) {
    if (button.id == control_id) return &button;
  }
  return nullptr;
}

/// True when the toolkit's catalogue in use translates `text`.
bool toolkit_translates(const char* text) {
  const wxTranslations* translations = wxTranslations::Get();
  return translations != nullptr && translations->GetTranslatedString(wxString::FromUTF8(text)) != nullptr;
}

}  // namespace

std::string stock_label(int control_id) {
  const StockButton* button = stock_button(control_id);
  // The toolkit's catalogues leave some languages out (Debian's has no Arabic): a button in
  // such a language takes the program's own text rather than the toolkit's English.
  if (button != nullptr && get_language() != "en" && !toolkit_translates(button->english)) {
    return _(button->key);
  }
  // The toolkit asserts on ids it has no label for; ask it only about its own.
  std::string label =
      wxIsStockID(control_id) ? from_wx(wxGetStockLabel(control_id, wxSTOCK_NOFLAGS)) : std::string();
  if (label.empty() && button != nullptr) label = button->english;
  return label;
}

}  // namespace vt
