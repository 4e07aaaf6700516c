// SPDX-License-Identifier: MIT
#include "player_components/external_playback_prompt.h"

#include <wx/msgdlg.h>

#include "core/translations.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace vt::player {

bool ask_open_video_page_in_browser(wxWindow* parent) {
  wxMessageDialog question(parent, to_wx(_("player_external_playback_prompt")),
                           to_wx(_("player_external_playback_title")),
                           wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  return show_modal(question) == wxID_YES;
}

}  // namespace vt::player
