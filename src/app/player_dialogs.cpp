// SPDX-License-Identifier: MIT
#include "app/player_dialogs.h"

#include "player_components/age_verification_chooser.h"
#include "player_components/audio_device_chooser.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/player/age_verification.h"
#include "ui/dialogs/player/audio_devices.h"

namespace vt {

void install_player_dialogs() {
  (void)player::set_age_verification_chooser(
      [](wxWindow* parent, const std::string& selected_browser, std::function<void()> open_browser) {
        return ui::request_age_verification_browser(parent, selected_browser, std::move(open_browser));
      });
  (void)player::set_audio_device_chooser([](wxWindow* parent, const std::vector<Record>& devices,
                                            const std::string& current) -> std::optional<std::string> {
    auto* dialog = new ui::AudioDeviceDialog(parent, devices, current);
    const ui::DestroyOnExit destroy(dialog);
    if (dialog->ShowModal() != wxID_OK) return std::nullopt;
    return dialog->selected_device;
  });
}

}  // namespace vt
