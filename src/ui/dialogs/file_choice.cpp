// SPDX-License-Identifier: MIT
#include "ui/dialogs/file_choice.h"

#include <wx/filedlg.h>

#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

std::optional<std::string> choose_file(wxWindow* parent, const FileChoice& choice) {
  const long style = choice.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  wxFileDialog dialog(parent, to_wx(choice.title), wxEmptyString, to_wx(choice.default_file),
                      to_wx(choice.wildcard), style);
  if (show_modal(dialog) != wxID_OK) return std::nullopt;
  const std::string path = from_wx(dialog.GetPath());
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace vt::ui
