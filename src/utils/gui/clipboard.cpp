// SPDX-License-Identifier: MIT
#include "utils/gui/clipboard.h"

#include <wx/clipbrd.h>

#include "utils/gui/wx_text.h"

namespace vt {

bool copy_text_to_clipboard(const std::string& text) {
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  // Close whatever happens in between, so another program can take the clipboard again.
  struct Closer {
    wxClipboard* clipboard;
    ~Closer() {
      if (clipboard->IsOpened()) clipboard->Close();
    }
  } closer{clipboard};
  return clipboard->SetData(new wxTextDataObject(to_wx(text)));
}

}  // namespace vt
