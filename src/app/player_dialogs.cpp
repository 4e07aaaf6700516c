// SPDX-License-Identifier: MIT
#include "app/player_dialogs.h"

#include "player_components/age_verification_chooser.h"
#include "ui/dialogs/player/age_verification.h"

namespace vt {

void install_player_dialogs() {
  (void)player::set_age_verification_chooser(
      [](wxWindow* parent, const std::string& selected_browser, std::function<void()> open_browser) {
        return ui::request_age_verification_browser(parent, selected_browser, std::move(open_browser));
      });
}

}  // namespace vt
