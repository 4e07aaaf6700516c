// SPDX-License-Identifier: MIT
// The player window's keyboard: every key pressed anywhere in the window reaches `handle`
// first (the window's char hook, before the focused control and the menu accelerators). It
// hands the key to the menu bar while F10 holds the bar, else runs the one action the key
// table gives and consumes the key, or passes the key on (to the window's menus: the window
// passes no key to the main window).
#pragma once

#include "player_components/controller_interfaces.h"

namespace vt::player {

class PlayerKeyController final : public KeyControllerApi {
 public:
  using KeyControllerApi::KeyControllerApi;
  void handle(wxKeyEvent& event) override;
};

}  // namespace vt::player
