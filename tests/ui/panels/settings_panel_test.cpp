// SPDX-License-Identifier: MIT
// The Settings page in a real window over a temporary settings store: its sections and Tab
// order, distinct Alt keys beside the main window's, the values it starts with, that building
// and refreshing it stores nothing, the sign-in buttons by account state, and what each handler
// hands on.
#include "ui/panels/settings_panel.h"

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>

#include "platform/registry_store.h"
#include "support/gui_support.h"
#include "support/recording_preferences.h"
#include "support/temp_env.h"
#include "translations.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/settings/sections.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"

using vt::_;
using vt::RegistryConfig;
using vt::platform::RegistryHive;
using vt::platform::RegistryValue;
using vt::ui::SettingsPanel;

namespace {

/// The main window over a temporary store, recording what the page hands it.
struct FakeHost final : vt::ui::SettingsPageHost {
  RegistryConfig config{"Vellumtide"};
  int num_results = 25;
  vt::PlayerSettingsValues values;
  bool logged_in = false;
  vt::services::ClientConfigStatus client;
  std::vector<std::string> setters;
  vt::test::RecordingPreferences preferences{[this](const std::string& line) { setters.push_back(line); }};
  std::vector<std::string> calls;
  bool clear_result = true;
  bool statistics_answer = true;

  RegistryConfig& app_config() override { return config; }
  int num_results_setting() const override { return num_results; }
  const vt::PlayerSettingsValues& player_settings_values() const override { return values; }
  bool is_logged_in() const override { return logged_in; }
  vt::services::ClientConfigStatus sign_in_client() const override { return client; }
  vt::ui::SettingsPreferences& preference_controller() override { return preferences; }
  void on_login() override { calls.push_back("login"); }
  void on_logout() override { calls.push_back("logout"); }
  void on_clear_cache() override { calls.push_back("clear cache"); }
  void on_num_results_changed(wxCommandEvent& event) override {
    auto* spin = dynamic_cast<wxSpinCtrl*>(event.GetEventObject());
    calls.push_back("results " + std::to_string(spin != nullptr ? spin->GetValue() : -1));
  }
  void speak(const std::string& text) override { calls.push_back("speak " + text); }
  void update_status_bar(const std::string& text) override { calls.push_back("status " + text); }
  bool clear_all_app_data() override {
    calls.push_back("clear data");
    return clear_result;
  }
  void reload_history_page() override { calls.push_back("reload history"); }
  void reload_favorites_page() override { calls.push_back("reload favorites"); }
  bool confirm_usage_statistics_change(bool enabled) override {
    calls.push_back(std::string("statistics ") + (enabled ? "on" : "off"));
    return statistics_answer ? enabled : !enabled;
  }
};

class SettingsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::reset_mnemonic_cache_for_testing();
    host->client.file = "/home/u/.config/Vellumtide/client_secret.json";
  }
  void TearDown() override {
    if (frame != nullptr) frame->Destroy();
    vt::test::run_event_loop_for(std::chrono::milliseconds(10));
    (void)vt::set_language("en");
  }
  /// The page in a frame whose Alt accelerators (F and 1, as the main window's) are taken.
  SettingsPanel* build() {
    frame = new wxFrame(nullptr, wxID_ANY, "Settings test", wxDefaultPosition, wxSize(800, 900));
    wxAcceleratorEntry entries[2];
    entries[0].Set(wxACCEL_ALT, 'F', wxID_HIGHEST + 1);
    entries[1].Set(wxACCEL_ALT, '1', wxID_HIGHEST + 2);
    frame->SetAcceleratorTable(wxAcceleratorTable(2, entries));
    page = new SettingsPanel(frame, host);
    frame->Show();
    return page;
  }
  [[nodiscard]] std::vector<std::string> stored_names() const {
    return host->config.store().value_names(RegistryHive::CurrentUser, host->config.subkey());
  }
  void seed(std::string_view name, const RegistryValue& value) {
    host->config.store().set_value(RegistryHive::CurrentUser, host->config.subkey(), name, value);
  }
  static void fire(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
  }

  vt::test::TempAppData app;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  wxFrame* frame = nullptr;
  SettingsPanel* page = nullptr;
};

/// The page's controls that take the focus, in Tab order (creation order, through the boxes);
/// a disabled one counts, as it takes the focus once enabled.
std::vector<wxWindow*> tab_order(wxWindow* page) {
  std::vector<wxWindow*> out;
  for (wxWindow* child : page->GetChildren()) {
    if (wxDynamicCast(child, wxStaticBox) != nullptr) {
      for (wxWindow* inner : child->GetChildren()) {
        if (inner->AcceptsFocus()) out.push_back(inner);
      }
    } else if (child->AcceptsFocus()) {
      out.push_back(child);
    }
  }
  return out;
}

TEST_F(SettingsPanelTest, SectionsStandInOrderAndTabVisitsTheirControlsInTurn) {
  build();
  std::vector<std::string> titles;
  for (wxWindow* child : page->GetChildren()) {
    auto* box = wxDynamicCast(child, wxStaticBox);
    if (box == nullptr) continue;
    titles.push_back(vt::from_wx(box->GetLabelText()));
    EXPECT_EQ(vt::from_wx(child->GetLabel()).find('&'), std::string::npos)
        << "a group title with an Alt key of its own would press its first button";
  }
  EXPECT_EQ(titles, (std::vector<std::string>{_("settings_youtube_account"), _("settings_search"),
                                              _("settings_video_quality"), _("settings_app_data"),
                                              _("settings_privacy"), _("settings_language")}));
  const std::vector<wxWindow*> expected = {page->login_button,          page->logout_button,
                                           page->sign_in_client_text,   page->num_results_spin,
                                           page->clear_cache_button,    page->max_video_height_choice,
                                           page->clear_app_data_button, page->share_usage_statistics_check,
                                           page->language_choice};
  EXPECT_EQ(tab_order(page), expected);
  // Each control is inside its section's box, so a screen reader names the group.
  EXPECT_EQ(page->login_button->GetParent(), page->logout_button->GetParent());
  EXPECT_NE(page->login_button->GetParent(), page->num_results_spin->GetParent());
  // The note closes the page, in italics, with no Alt key.
  auto* note = dynamic_cast<wxStaticText*>(page->GetChildren().GetLast()->GetData());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(vt::from_wx(note->GetLabelText()), _("settings_player_note"));
  EXPECT_EQ(vt::from_wx(note->GetLabel()).find('&'), std::string::npos);
  EXPECT_EQ(note->GetFont().GetStyle(), wxFONTSTYLE_ITALIC);
}

TEST_F(SettingsPanelTest, NoTwoLabelsShareAnAltKeyAndNoneTakesTheMainWindowsKeys) {
  build();
  std::set<std::string> keys;
  std::vector<wxWindow*> stack{page};
  while (!stack.empty()) {
    wxWindow* window = stack.back();
    stack.pop_back();
    for (wxWindow* child : window->GetChildren()) stack.push_back(child);
    const bool labelled = wxDynamicCast(window, wxButton) || wxDynamicCast(window, wxCheckBox) ||
                          wxDynamicCast(window, wxStaticText);
    if (!labelled) continue;
    const std::string label = vt::from_wx(window->GetLabel());
    const std::string text = vt::strip_mnemonic_markers(label);
    // Two texts label no control of their own: the note, and the clear-cache button's caption
    // (the button has its own key). Neither takes a key that would lead nowhere or twice.
    if (text == _("settings_player_note") || text == _("settings_clear_cache") + ":") {
      EXPECT_EQ(label.find('&'), std::string::npos) << label;
      continue;
    }
    ASSERT_NE(label.find('&'), std::string::npos) << label << " has no Alt key";
    const std::string key = vt::mnemonic_key(label);
    EXPECT_TRUE(keys.insert(key).second) << "Alt+" << key << " twice (" << label << ")";
    EXPECT_NE(key, "f") << label;
    EXPECT_NE(key, "1") << label;
  }
  EXPECT_EQ(keys.size(), 9U) << "four buttons, a check box and four labels";
  EXPECT_TRUE(page->num_results_spin->HasFlag(wxTE_PROCESS_ENTER))
      << "Enter in the spin would never be reported";
}

TEST_F(SettingsPanelTest, TheControlsStartWithTheValuesInEffectAndBuildingStoresNothing) {
  host->num_results = 40;
  host->values.max_video_height = 2160;
  seed("ShareUsageStatistics", RegistryValue::make_text("off"));
  seed("Language", RegistryValue::make_text("system"));
  build();
  EXPECT_EQ(page->num_results_spin->GetValue(), 40);
  EXPECT_EQ(page->num_results_spin->GetMin(), 5);
  EXPECT_EQ(page->num_results_spin->GetMax(), 50);
  EXPECT_EQ(vt::from_wx(page->num_results_spin->GetToolTipText()),
            _("tooltip_results_per_page", {{"min", 5}, {"max", 50}}));
  EXPECT_EQ(page->max_video_height_choice->GetCount(), 7U);
  EXPECT_EQ(vt::from_wx(page->max_video_height_choice->GetString(6)), _("settings_dl_quality_best"));
  EXPECT_EQ(page->max_video_height_choice->GetSelection(), 5);
  EXPECT_FALSE(page->share_usage_statistics_check->GetValue());
  EXPECT_EQ(page->language_codes, (std::vector<std::string>{"system", "en", "es", "fr", "ar", "tr"}));
  EXPECT_EQ(page->language_choice->GetSelection(), 0);
  EXPECT_EQ(vt::from_wx(page->language_choice->GetString(3)), "Français");
  const auto names = stored_names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"ShareUsageStatistics", "Language"}))
      << "building the page wrote a setting";
}

TEST_F(SettingsPanelTest, TheHeightAndLanguageChoicesFallBackToWhatIsInEffect) {
  struct Case {
    std::optional<int> height;
    int height_index;
    std::string language;
    int language_index;
  };
  const Case cases[] = {
      {std::nullopt, 2, "", 1}, {9999, 6, "fr", 3}, {144, 2, "de", 1},
      {4320, 2, "system", 0},   {360, 0, "tr", 5},
  };
  for (const Case& c : cases) {
    vt::test::TempAppData fresh;
    host = std::make_shared<FakeHost>();
    host->values.max_video_height = c.height;
    if (!c.language.empty()) {
      ASSERT_TRUE(host->config.Write("Language", c.language));
    }
    build();
    EXPECT_EQ(page->max_video_height_choice->GetSelection(), c.height_index) << c.height.value_or(-1);
    EXPECT_EQ(page->language_choice->GetSelection(), c.language_index) << c.language;
    frame->Destroy();
    frame = nullptr;
  }
}

TEST_F(SettingsPanelTest, TheSignInButtonsFollowTheAccountAndTheFocusFollowsTheButton) {
  build();
  EXPECT_TRUE(page->login_button->IsEnabled());
  EXPECT_FALSE(page->logout_button->IsEnabled());
  EXPECT_EQ(vt::from_wx(page->sign_in_client_text->GetValue()), vt::ui::sign_in_client_text(host->client));

  page->login_button->SetFocus();
  host->logged_in = true;
  page->UpdateLoginButtonsState();
  EXPECT_FALSE(page->login_button->IsEnabled());
  EXPECT_TRUE(page->logout_button->IsEnabled());
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == page->logout_button; }))
      << "the focus left the button that was just disabled";
  page->UpdateLoginButtonsState();  // no change: still the same
  EXPECT_TRUE(page->logout_button->IsEnabled());

  host->client.usable = false;
  host->logged_in = false;
  page->UpdateLoginButtonsState();
  EXPECT_EQ(vt::from_wx(page->sign_in_client_text->GetValue()), vt::ui::sign_in_client_text(host->client));
  EXPECT_TRUE(page->sign_in_client_text->AcceptsFocusFromKeyboard());
}

TEST_F(SettingsPanelTest, ButtonsAndTheCountReachTheMainWindowsHandlers) {
  build();
  vt::test::press_button(page->login_button);
  vt::test::press_button(page->logout_button);
  vt::test::press_button(page->clear_cache_button);
  page->num_results_spin->SetValue(30);
  wxSpinEvent spin(wxEVT_SPINCTRL, page->num_results_spin->GetId());
  spin.SetEventObject(page->num_results_spin);
  page->num_results_spin->ProcessWindowEvent(spin);
  page->num_results_spin->SetValue(31);
  fire(page->num_results_spin, wxEVT_TEXT_ENTER);
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"login", "logout", "clear cache", "results 30", "results 31"}));
  EXPECT_TRUE(stored_names().empty());
}

TEST_F(SettingsPanelTest, TheHeightChoiceHandsItsPositionToTheSettingsController) {
  build();
  page->max_video_height_choice->SetSelection(3);
  fire(page->max_video_height_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->setters, std::vector<std::string>{"set_max_video_height 3"});
}

TEST_F(SettingsPanelTest, ChoosingALanguageStoresItsCodeAndSaysARestartIsNeeded) {
  vt::test::ScopedEnv all("LC_ALL", std::nullopt);
  vt::test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  vt::test::ScopedEnv lang("LANG", "en_US.UTF-8");
  build();
  page->language_choice->SetSelection(0);
  fire(page->language_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->config.Read("Language"), "system")
      << "the first entry stores \"system\", not the detected code";
  EXPECT_EQ(host->calls.back(), "speak " + _("settings_language_restart_needed"));

  // A language without a pack: nothing stored, the language in use stays and is shown again.
  page->language_choice->SetSelection(3);
  fire(page->language_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->config.Read("Language"), "system");
  EXPECT_EQ(vt::get_language(), "en");
  EXPECT_EQ(page->language_choice->GetSelection(), 0);
  EXPECT_EQ(host->calls.back(), "speak " + _("settings_language_unavailable"));
}

TEST_F(SettingsPanelTest, TheUsageStatisticsBoxShowsWhatTheConsentLeftInEffect) {
  build();
  ASSERT_TRUE(page->share_usage_statistics_check->GetValue());
  host->statistics_answer = false;  // the user answers No
  page->share_usage_statistics_check->SetValue(false);
  fire(page->share_usage_statistics_check, wxEVT_CHECKBOX);
  EXPECT_TRUE(page->share_usage_statistics_check->GetValue());
  host->statistics_answer = true;
  page->share_usage_statistics_check->SetValue(false);
  fire(page->share_usage_statistics_check, wxEVT_CHECKBOX);
  EXPECT_FALSE(page->share_usage_statistics_check->GetValue());
  EXPECT_EQ(host->calls, (std::vector<std::string>{"statistics off", "statistics off"}));
}

TEST_F(SettingsPanelTest, ClearingAllDataAsksFirstAndReportsTheOutcome) {
  build();
  struct Case {
    int answer;
    bool result;
    std::vector<std::string> calls;
  };
  const std::string cleared = _("all_data_cleared");
  const Case cases[] = {
      {wxID_NO, true, {}},
      {wxID_CANCEL, true, {}},
      {wxID_YES,
       true,
       {"clear data", "speak " + cleared, "status " + cleared, "reload history", "reload favorites"}},
      {wxID_YES, false, {"clear data", "speak " + _("clear_data_failed")}},
  };
  for (const Case& c : cases) {
    host->calls.clear();
    host->clear_result = c.result;
    std::string asked;
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      asked = vt::from_wx(dialog.GetTitle());
      return c.answer;
    });
    wxCommandEvent event(wxEVT_BUTTON, page->clear_app_data_button->GetId());
    event.SetEventObject(page->clear_app_data_button);
    page->on_clear_all_app_data(event);
    EXPECT_EQ(asked, _("confirm_clear_title"));
    EXPECT_EQ(host->calls, c.calls) << c.answer;
    EXPECT_TRUE(event.GetSkipped());
  }
}

TEST_F(SettingsPanelTest, RefreshingShowsTheStoredValuesAndStoresNothing) {
  build();
  seed("ShareUsageStatistics", RegistryValue::make_dword(0));
  seed("Language", RegistryValue::make_text("tr"));
  host->num_results = 12;
  host->values.max_video_height = 480;
  host->logged_in = true;
  const auto before = stored_names();
  page->RefreshSettingsValues();
  EXPECT_EQ(page->num_results_spin->GetValue(), 12);
  EXPECT_EQ(page->max_video_height_choice->GetSelection(), 1);
  EXPECT_FALSE(page->share_usage_statistics_check->GetValue());
  EXPECT_EQ(page->language_choice->GetSelection(), 5);
  EXPECT_FALSE(page->login_button->IsEnabled());
  EXPECT_EQ(stored_names(), before);
  EXPECT_TRUE(host->calls.empty()) << "a refresh ran a handler";
  EXPECT_TRUE(host->setters.empty());
}

}  // namespace
