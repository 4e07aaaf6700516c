// SPDX-License-Identifier: MIT
// What a screen reader reads on the Settings page: every control named and inside its named
// group, no Alt key twice and none of the main window's, each field's Alt key moving the focus
// to it, the sign-in button's Alt key signing in, and Enter in the results spin reported.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"

namespace {

using vt::_;
using vt::test::AccessibleNode;

constexpr const char* SETTINGS_PANEL_ATSPI_TITLE = "Settings page probe";

struct Expected {
  const char* role;
  std::string name;
  std::string group;
};

std::vector<Expected> expected_controls() {
  return {
      {"push button", _("settings_login_button"), _("settings_youtube_account")},
      {"push button", _("settings_logout_button"), _("settings_youtube_account")},
      {"text", _("settings_sign_in_client"), _("settings_youtube_account")},
      {"spin button", _("settings_results_per_page"), _("settings_search")},
      {"push button", _("settings_clear_cache"), _("settings_search")},
      {"combo box", _("settings_max_height"), _("settings_video_quality")},
      {"text", _("settings_dl_folder"), _("settings_downloads")},
      {"push button", _("settings_dl_browse"), _("settings_downloads")},
      {"combo box", _("settings_dl_quality"), _("settings_downloads")},
      {"combo box", _("settings_dl_audio_format"), _("settings_downloads")},
      {"check box", _("settings_dl_embed_metadata"), _("settings_downloads")},
      {"check box", _("settings_dl_create_subfolder"), _("settings_downloads")},
      {"check box", _("settings_subtitle_reading"), _("settings_subtitles")},
      {"text", _("settings_subtitle_language"), _("settings_subtitles")},
      {"check box", _("settings_playback_recovery"), _("settings_playback")},
      {"combo box", _("settings_authenticated_playback_browser"), _("settings_playback")},
      {"combo box", _("settings_ytdlp_channel"), _("settings_updates")},
      {"push button", _("settings_update_ytdlp"), _("settings_updates")},
      {"push button", _("settings_check_app_update"), _("settings_updates")},
      {"check box", _("settings_check_updates_startup"), _("settings_updates")},
      {"check box", _("settings_update_ask_save"), _("settings_updates")},
      {"push button", _("settings_clear_all_data"), _("settings_app_data")},
      {"check box", _("settings_share_usage_statistics"), _("settings_privacy")},
      {"combo box", _("settings_display_language"), _("settings_language")},
  };
}

bool waited_for(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(SettingsPanelAtspi, EveryControlIsNamedInItsGroupWithAnAltKeyOfItsOwn) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("settings_panel"), {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(SETTINGS_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  std::map<std::string, std::string> key_of;  // control name -> Alt key
  for (const Expected& control : expected_controls()) {
    const AccessibleNode* node = vt::test::find_node(nodes, control.role, control.name);
    ASSERT_NE(node, nullptr) << control.role << " '" << control.name << "' missing from\n" << tree;
    std::vector<std::string> groups;
    for (const AccessibleNode* ancestor : vt::test::ancestors_of(nodes, *node))
      groups.push_back(ancestor->name);
    EXPECT_NE(std::find(groups.begin(), groups.end(), control.group), groups.end())
        << control.name << " is not inside its group " << control.group << "; ancestors "
        << testing::PrintToString(groups);
    EXPECT_NE(std::find(groups.begin(), groups.end(), _("tab_settings")), groups.end())
        << control.name << " is not inside the named page";
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0U) << control.name << " has no Alt key\n" << tree;
    key_of[control.name] = node->key_binding.substr(5);
  }
  // A group is named by its own title only (the toolkit ties each title to the next box).
  for (const AccessibleNode& node : nodes) {
    if (node.role != "panel" || node.labelled_by.empty()) continue;
    for (const std::string& label : node.labelled_by) EXPECT_EQ(label, node.name) << "\n" << tree;
  }
  // No Alt key twice among the controls shown together (the page's own sections and one tab
  // of the sections' notebook), and none the main window answers.
  const std::set<std::string> taken = {"f", "l", "d", "u", "r", "t", "1", "2",
                                       "3", "4", "5", "6", "7", "8", "9"};
  auto check_shown_keys = [&](const std::vector<AccessibleNode>& shown, const std::string& where) {
    std::set<std::string> keys;
    std::size_t count = 0;
    for (const AccessibleNode& node : shown) {
      if (node.key_binding.rfind("<Alt>", 0) != 0 || !node.has_state("showing")) continue;
      const std::string key = node.key_binding.substr(5);
      if (node.role == "label") continue;  // a label announces the key of the control it names
      ++count;
      EXPECT_TRUE(keys.insert(key).second) << "Alt+" << key << " twice with " << where << "\n"
                                           << vt::test::describe(shown);
      EXPECT_EQ(taken.count(key), 0U) << node.name << " takes the main window's Alt+" << key;
    }
    return count;
  };
  EXPECT_GE(check_shown_keys(nodes, "the Downloads tab"), 9U + 6U) << tree;
  const auto sign_out = vt::test::find_node(nodes, "push button", _("settings_logout_button"));
  EXPECT_FALSE(sign_out->has_state("enabled")) << "signed out: only Sign in can be pressed";

  // A field's Alt key moves the focus to it (a GTK combo box keeps the focus on an inner button
  // the tree does not show, so nothing reads as focused: the key must at least take the focus
  // away from where it was).
  for (const char* label_key : {"settings_results_per_page", "settings_sign_in_client"}) {
    const std::string name = _(label_key);
    ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[name]})) << session.error();
    const auto reached = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == name; });
    ASSERT_TRUE(reached.has_value() && reached->name == name)
        << "Alt+" << key_of[name] << " did not reach " << name;
  }
  for (const char* label_key : {"settings_max_height", "settings_display_language"}) {
    ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[_("settings_results_per_page")]}))
        << session.error();
    (void)session.wait_for_focus([](const AccessibleNode& n) { return n.role == "spin button"; });
    ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[_(label_key)]}))
        << session.error();
    std::optional<AccessibleNode> now;
    EXPECT_TRUE(waited_for([&] {
      now = session.focused();
      return !now || now->role != "spin button";
    })) << "Alt+"
        << key_of[_(label_key)]
        << " left the focus where it was: " << (now ? vt::test::describe(*now) : "none");
  }

  // Enter in the results spin, after typing a count, reaches the main window's handler.
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[_("settings_results_per_page")]}))
      << session.error();
  (void)session.wait_for_focus([](const AccessibleNode& n) { return n.role == "spin button"; });
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"ctrl+a", "3", "0", "Return"})) << session.error();
  EXPECT_TRUE(waited_for([&] {
    return vt::test::read_file(record).find("results enter 30") != std::string::npos;
  })) << vt::test::read_file(record);

  // The next tabs (Ctrl+Page Down from within the notebook): their keys reach their controls
  // and differ from the page's own.
  const std::string folder = _("settings_dl_folder");
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[folder]})) << session.error();
  ASSERT_TRUE(session.wait_for_focus([&](const AccessibleNode& n) { return n.name == folder; }).has_value())
      << "Alt+" << key_of[folder] << " did not reach " << folder;
  auto show_tab = [&](int presses, const char* role, const std::string& name) {
    std::vector<std::string> keys(static_cast<std::size_t>(presses), "ctrl+Page_Down");
    EXPECT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, keys)) << session.error();
    std::vector<AccessibleNode> shown;
    EXPECT_TRUE(waited_for([&] {
      shown = session.tree(SETTINGS_PANEL_ATSPI_TITLE);
      const AccessibleNode* node = vt::test::find_node(shown, role, name);
      return node != nullptr && node->has_state("showing");
    })) << name
        << " not shown\n"
        << vt::test::describe(shown);
    return shown;
  };
  const std::string language = _("settings_subtitle_language");
  EXPECT_GE(check_shown_keys(show_tab(1, "text", language), "the Subtitles tab"), 9U + 2U);
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[language]})) << session.error();
  EXPECT_TRUE(session.wait_for_focus([&](const AccessibleNode& n) { return n.name == language; }).has_value())
      << "Alt+" << key_of[language] << " did not reach " << language;
  EXPECT_GE(check_shown_keys(show_tab(2, "push button", _("settings_update_ytdlp")), "the Updates tab"),
            9U + 5U);

  // Sign in by its Alt key: the main window's handler runs and the buttons switch.
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"alt+" + key_of[_("settings_login_button")]}))
      << session.error();
  EXPECT_TRUE(waited_for([&] { return vt::test::read_file(record).find("login\n") != std::string::npos; }))
      << vt::test::read_file(record);
  EXPECT_TRUE(waited_for([&] {
    const auto now = session.tree(SETTINGS_PANEL_ATSPI_TITLE);
    const AccessibleNode* out = vt::test::find_node(now, "push button", _("settings_logout_button"));
    return out != nullptr && out->has_state("enabled");
  }));
}

TEST(SettingsPanelAtspi, TheUpdateButtonKeepsTheFocusThroughItsRun) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("settings_panel"), {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(SETTINGS_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string update = _("settings_update_ytdlp");
  const std::string folder = _("settings_dl_folder");
  // The Alt key announced on a control, as a key to press.
  const auto key_on = [](const std::vector<AccessibleNode>& shown, const char* role,
                         const std::string& name) {
    const AccessibleNode* node = vt::test::find_node(shown, role, name);
    return node != nullptr && node->key_binding.rfind("<Alt>", 0) == 0 ? "alt+" + node->key_binding.substr(5)
                                                                       : std::string();
  };
  const std::string folder_key = key_on(nodes, "text", folder);
  ASSERT_FALSE(folder_key.empty()) << vt::test::describe(nodes);
  // Into the sections' notebook, on to the Updates tab, and Tab from its channel to the button.
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {folder_key})) << session.error();
  ASSERT_TRUE(session.wait_for_focus([&](const AccessibleNode& n) { return n.name == folder; }).has_value());
  ASSERT_TRUE(
      session.press(SETTINGS_PANEL_ATSPI_TITLE, {"ctrl+Page_Down", "ctrl+Page_Down", "ctrl+Page_Down"}))
      << session.error();
  std::string channel_key;
  ASSERT_TRUE(waited_for([&] {
    channel_key = key_on(session.tree(SETTINGS_PANEL_ATSPI_TITLE), "combo box", _("settings_ytdlp_channel"));
    return !channel_key.empty();
  }));
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {channel_key, "Tab"})) << session.error();
  const auto on_button = [&](const AccessibleNode& n) { return n.role == "push button" && n.name == update; };
  ASSERT_TRUE(session.wait_for_focus(on_button).has_value()) << "Tab did not reach " << update;

  // The run (the probe's ends at once, up to date) leaves the focus on the button, and the
  // button answers again.
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"space"})) << session.error();
  EXPECT_TRUE(waited_for([&] {
    return vt::test::read_file(record).find("update ended\n") != std::string::npos;
  })) << vt::test::read_file(record);
  const auto after = session.wait_for_focus(on_button, std::chrono::seconds(3));
  ASSERT_TRUE(after.has_value()) << "the run left the focus on nothing";
  EXPECT_TRUE(on_button(*after)) << vt::test::describe(*after);
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ATSPI_TITLE, {"space"})) << session.error();
  EXPECT_TRUE(waited_for([&] {
    const std::string text = vt::test::read_file(record);
    return text.find("update ended\n") != text.rfind("update ended\n");
  })) << vt::test::read_file(record);
}

}  // namespace
