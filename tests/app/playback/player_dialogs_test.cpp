// SPDX-License-Identifier: MIT
// The player's dialogs once start-up has put the dialog layer's in place: the age-verification
// chooser, the bookmark label prompt and the information dialog of the interactions.
#include "app/playback/player_dialogs.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "base/threads.h"
#include "player_components/age_verification_chooser.h"
#include "player_components/bookmark_controller.h"
#include "player_components/interaction_controller.h"
#include "support/fake_browser_home.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/dialogs/comments/comments_dialog.h"
#include "ui/dialogs/player/age_verification.h"
#include "ui/dialogs/text_entry.h"
#include "ui/dialogs/video_info.h"
#include "utils/gui/modal.h"

namespace {

using namespace std::chrono_literals;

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

// The desktop's answer of the default browser comes from a child process that may take seconds:
// start-up asks it in the background and the chooser opens at once with the lists' answer;
// once the desktop has answered, the chooser starts on the browser it named.
TEST(PlayerDialogs, TheAgeChooserNeverWaitsForTheDesktopsDefaultBrowser) {
  namespace fs = std::filesystem;
  vt::test::FakeBrowserHome browsers;
  browsers.install("firefox.desktop", "/bin/false %u");
  browsers.install("google-chrome.desktop", "/bin/true %U");
  browsers.set_default_browser("firefox.desktop");
  browsers.add_chromium_profile(".config/google-chrome", "Default");
  // This desktop's xdg-settings names Chrome, once the test lets it answer.
  vt::test::TempDir bin;
  const fs::path asked = bin.path() / "asked";
  const fs::path go = bin.path() / "go";
  const fs::path script = bin.write_file(
      "xdg-settings", "#!/bin/sh\necho $$ > '" + asked.string() + ".new' && mv '" + asked.string() +
                          ".new' '" + asked.string() + "'\nwhile [ ! -e '" + go.string() +
                          "' ]; do sleep 0.05; done\necho google-chrome.desktop\n");
  fs::permissions(script, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  vt::test::ScopedEnv on_path("PATH", bin.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));

  auto previous = vt::player::set_age_verification_chooser({});
  // The desktop is still being asked until the test lets it answer, however long the chooser
  // takes to open on a busy machine: its time limit would end the asking first.
  vt::services::DefaultBrowserSources sources = vt::services::default_browser_sources_from_environment();
  sources.xdg_settings_time_limit = 5min;
  vt::install_player_dialogs(std::move(sources));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return fs::exists(asked); }, 20s))
      << "start-up asks the desktop in the background";
  const pid_t desktop = std::stoi(vt::test::read_file(asked));
  std::vector<std::string> started_on;
  bool still_asking = false;
  {
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      if (auto* chooser = dynamic_cast<vt::ui::AgeVerificationDialog*>(&dialog)) {
        started_on.push_back(chooser->selected_browser());
        if (started_on.size() == 1) still_asking = ::kill(desktop, 0) == 0 && !fs::exists(go);
      }
      return wxID_CANCEL;
    });
    (void)vt::player::age_verification_chooser()(nullptr, "", {});
    bin.write_file("go", "");
    ASSERT_TRUE(vt::wait_for_spawned_threads(20s));
    (void)vt::player::age_verification_chooser()(nullptr, "", {});
  }
  EXPECT_TRUE(still_asking) << "the chooser opened while the desktop was still being asked";
  ASSERT_EQ(started_on.size(), 2u);
  EXPECT_EQ(started_on[0], "firefox") << "the lists' answer until the desktop's came";
  EXPECT_EQ(started_on[1].rfind("chrome:", 0), 0u) << started_on[1];
  (void)vt::player::set_age_verification_chooser(std::move(previous));
}

TEST(PlayerDialogs, BookmarksAndInteractionsGetTheProgramsOwnDialogs) {
  auto previous_prompt = vt::player::set_bookmark_label_prompt({});
  auto previous_dialogs = vt::player::set_interaction_dialogs({});
  vt::install_player_dialogs();
  std::string shown;
  {
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      if (auto* entry = dynamic_cast<vt::ui::LocalizedTextEntryDialog*>(&dialog))
        shown = entry->GetTitle().utf8_string();
      return wxID_CANCEL;
    });
    ASSERT_TRUE(vt::player::bookmark_label_prompt());
    EXPECT_EQ(vt::player::bookmark_label_prompt()(nullptr, "Name:", "Add bookmark", "Bookmark at 0:42"),
              std::nullopt);
  }
  EXPECT_EQ(shown, "Add bookmark");

  ASSERT_TRUE(vt::player::interaction_dialogs().video_info);
  std::vector<std::pair<std::string, bool>> spoken;
  wxDialog* info = vt::player::interaction_dialogs().video_info(
      vt::Record{{"title", "Otters"}, {"channel", "River"}},
      [&](const std::string& text, bool interrupt) { spoken.emplace_back(text, interrupt); });
  auto* video_info = dynamic_cast<vt::ui::VideoInfoDialog*>(info);
  ASSERT_NE(video_info, nullptr);
  EXPECT_EQ(info->GetParent(), nullptr) << "top-level, centred on the screen";
  EXPECT_FALSE(info->IsShown());
  video_info->speak_callback("said");
  EXPECT_EQ(spoken, (std::vector<std::pair<std::string, bool>>{{"said", false}}));
  info->Destroy();

  ASSERT_TRUE(vt::player::interaction_dialogs().comments);
  wxDialog* comments = vt::player::interaction_dialogs().comments("vid1", "Otters", nullptr, {});
  auto* comments_dialog = dynamic_cast<vt::ui::CommentsDialog*>(comments);
  ASSERT_NE(comments_dialog, nullptr);
  EXPECT_EQ(comments->GetParent(), nullptr);
  EXPECT_EQ(comments_dialog->video_id(), "vid1");
  EXPECT_EQ(comments_dialog->video_title(), "Otters");
  // The player asks the comments dialog itself whether its sign-in ended; no other dialog has one.
  ASSERT_TRUE(vt::player::interaction_dialogs().comments_sign_in_ended);
  EXPECT_FALSE(vt::player::interaction_dialogs().comments_sign_in_ended(*comments));
  wxDialog other(nullptr, wxID_ANY, "Other");
  EXPECT_FALSE(vt::player::interaction_dialogs().comments_sign_in_ended(other));
  comments->Destroy();
  (void)vt::player::set_bookmark_label_prompt(std::move(previous_prompt));
  (void)vt::player::set_interaction_dialogs(std::move(previous_dialogs));
}

}  // namespace
