// SPDX-License-Identifier: MIT
// The player's dialogs once start-up has put the dialog layer's in place: the age-verification
// chooser, the bookmark label prompt and the information dialog of the interactions.
#include "app/player_dialogs.h"

#include <gtest/gtest.h>

#include "player_components/age_verification_chooser.h"
#include "player_components/bookmark_controller.h"
#include "player_components/interaction_controller.h"
#include "ui/dialogs/comments/comments_dialog.h"
#include "ui/dialogs/player/age_verification.h"
#include "ui/dialogs/text_entry.h"
#include "ui/dialogs/video_info.h"
#include "utils/gui/modal.h"

namespace {

// Clearing the chooser first means that whatever is found later was put there by
// install_player_dialogs. The hook outlives the test, so the value the setter handed back is put
// in again at the end.
TEST(PlayerDialogs, ThePlayersChooserIsTheAgeVerificationDialog) {
  auto previous = vt::player::set_age_verification_chooser({});
  vt::install_player_dialogs();
  std::string shown;
  {
    // While the answerer lives, a modal dialog goes to this lambda and gets its return value as
    // the answer, so the test doesn't block on a user. The inner braces end it before the recorded
    // name is checked.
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

// Both hooks are emptied before the install and restored at the end, for the same reason as the
// chooser above.
TEST(PlayerDialogs, BookmarksAndInteractionsGetTheProgramsOwnDialogs) {
  auto previous_prompt = vt::player::set_bookmark_label_prompt({});
  auto previous_dialogs = vt::player::set_interaction_dialogs({});
  vt::install_player_dialogs();
  std::string shown;
  {
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      // Only a dialog of the program's own entry class fills in the title, so a plain wxWidgets
      // prompt would leave it empty and fail the check below.
      if (auto* entry = dynamic_cast<vt::ui::LocalizedTextEntryDialog*>(&dialog))
        shown = entry->GetTitle().utf8_string();
      return wxID_CANCEL;
    });
    ASSERT_TRUE(vt::player::bookmark_label_prompt());
    // A cancelled prompt gives nullopt, which stays distinct from a label the user confirmed as
    // empty text.
    EXPECT_EQ(vt::player::bookmark_label_prompt()(nullptr, "Name:", "Add bookmark", "Bookmark at 0:42"),
              std::nullopt);
  }
  EXPECT_EQ(shown, "Add bookmark");

  ASSERT_TRUE(vt::player::interaction_dialogs().video_info);
  std::vector<std::pair<std::string, bool>> spoken;
  // The factory returns the dialog unshown and leaves it to the caller, which is why the test ends
  // it with Destroy. The speaker passed here takes two arguments.
  wxDialog* info = vt::player::interaction_dialogs().video_info(
      vt::Record{{"title", "Otters"}, {"channel", "River"}},
      [&](const std::string& text, bool interrupt) { spoken.emplace_back(text, interrupt); });
  auto* video_info = dynamic_cast<vt::ui::VideoInfoDialog*>(info);
  ASSERT_NE(video_info, nullptr);
  EXPECT_EQ(info->GetParent(), nullptr) << "top-level, centred on the screen";
  EXPECT_FALSE(info->IsShown());
  // The dialog's callback takes just the text, so the factory has to supply the second argument:
  // "said" arrives as {"said", false}, which means speech in progress is not interrupted.
  video_info->speak_callback("said");
  EXPECT_EQ(spoken, (std::vector<std::pair<std::string, bool>>{{"said", false}}));
  info->Destroy();

  ASSERT_TRUE(vt::player::interaction_dialogs().comments);
  // The comments factory is called with a null third argument and an empty fourth, and must still
  // build a dialog that carries the video's id and title.
  wxDialog* comments = vt::player::interaction_dialogs().comments("vid1", "Otters", nullptr, {});
  auto* comments_dialog = dynamic_cast<vt::ui::CommentsDialog*>(comments);
  ASSERT_NE(comments_dialog, nullptr);
  EXPECT_EQ(comments->GetParent(), nullptr);
  EXPECT_EQ(comments_dialog->video_id(), "vid1");
  EXPECT_EQ(comments_dialog->video_title(), "Otters");
  comments->Destroy();
  (void)vt::player::set_bookmark_label_prompt(std::move(previous_prompt));
  (void)vt::player::set_interaction_dialogs(std::move(previous_dialogs));
}

}  // namespace
