// SPDX-License-Identifier: MIT
#include "player_components/key_controller.h"

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <exception>
#include <string>

#include "core/translations.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "player_components/player_keys.h"
#include "utils/gui/menu_bar_keys.h"
#include "utils/gui/shortcut_keys.h"
#include "utils/uncaught_exception_hooks.h"

namespace vt::player {

void PlayerKeyController::handle(wxKeyEvent& event) {
  wxFrame* frame = player.window_port != nullptr ? player.window_port->frame() : nullptr;
  if (wxMenuBar* bar = frame != nullptr ? frame->GetMenuBar() : nullptr) {
    // After F10 the arrows move in the menu bar, not the volume.
    switch (offer_key_to_menu_bar(*bar, event)) {
      case MenuBarKey::HandedOver:
        return;
      case MenuBarKey::OnItsWay:
        event.Skip();
        return;
      case MenuBarKey::Window:
        break;
    }
  }
  // By the character typed, or the key pressed where a character does not name the key: the
  // layouts that type "]" with AltGr, the AZERTY digit row and an Arabic layout's keys reach
  // the player's keys as on the US layout.
  const PlayerKey key = player_key(key_press_of(event), display_keyboard_map());
  const KeyOutcome outcome = resolve_player_key(key.code, key.modifiers, player.state.is_loading.load());
  switch (outcome.kind) {
    case KeyOutcome::Kind::Pass:
      event.Skip();
      return;
    case KeyOutcome::Kind::NotReady:
      if (player.speak) player.speak(_("player_not_ready"), false);
      return;
    case KeyOutcome::Kind::Run:
      break;
  }
  try {
    run_player_action(player, outcome.action, outcome.percentage);
  } catch (const std::exception& error) {
    if (!outcome.plain) {
      // A failure of a Shift or Ctrl action is not the key's to judge: it goes where every
      // uncaught failure goes (the error log), and the key stays consumed.
      handle_uncaught_exception(std::current_exception());
      return;
    }
    debug_line("Error handling key " + std::to_string(key.code) + ": " + error.what());
    event.Skip();
  }
}

}  // namespace vt::player
