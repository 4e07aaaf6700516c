// SPDX-License-Identifier: MIT
// The player's age-verification chooser, once start-up has put the dialog layer's in place.
#include "app/player_dialogs.h"

#include <gtest/gtest.h>

#include "player_components/age_verification_chooser.h"
#include "ui/dialogs/player/age_verification.h"
#include "utils/gui/modal.h"

namespace {

TEST(PlayerDialogs, ThePlayersChooserIsTheAgeVerificationDialog) {
  auto previous = vt::player::set_age_verification_chooser({});
  vt::install_player_dialogs();
  std::string shown;
  {
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      if (dynamic_cast<vt::ui::AgeVerificationDialog*>(&dialog) != nullptr) shown = "age verification";
      return wxID_CANCEL;
    });
    ASSERT_TRUE(vt::player::age_verification_chooser());
    EXPECT_EQ(vt::player::age_verification_chooser()(nullptr, "firefox", {}), "") << "closed: no browser";
  }
  EXPECT_EQ(shown, "age verification");
  (void)vt::player::set_age_verification_chooser(std::move(previous));
}

}  // namespace
