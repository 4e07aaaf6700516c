// SPDX-License-Identifier: MIT
// The question an unplayable track asks: open the video's page in the web browser instead?
#pragma once

class wxWindow;

namespace vt::player {

/// Asks over `parent` with the platform's question box (Yes and No, No preselected, so Enter
/// keeps the user in the player). True only for Yes. GUI thread.
[[nodiscard]] bool ask_open_video_page_in_browser(wxWindow* parent);

}  // namespace vt::player
