// SPDX-License-Identifier: MIT
// The Settings page in a real window over a temporary settings store: its sections and Tab
// order, distinct Alt keys beside the main window's, the values it starts with, that building
// and refreshing it stores nothing (the refresh leaves the downloads section alone), the sign-in
// buttons by account state, what each handler hands on, the download folder's chooser and the
// yt-dlp update action.
#include "ui/panels/settings_panel.h"

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/threads.h"
#include "core/config.h"
#include "core/translations.h"
#include "platform/registry_store.h"
#include "services/tools/ytdlp_runtime.h"
#include "support/fake_browser_home.h"
#include "support/gui_support.h"
#include "support/recording_preferences.h"
#include "support/refused_threads.h"
#include "support/root_rights.h"
#include "support/stalled_mount.h"
#include "support/temp_env.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/settings_update_controller.h"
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

// These use the keyboard focus of their display, which no other test may take meanwhile.
VT_TEST_ON_OWN_DISPLAY("SettingsPanelTest.SectionsStandInOrderAndTabVisitsTheirControlsInTurn");
// The string is the suite and test name exactly as its TEST_F spells it, so renaming that test
// means changing it here too.
VT_TEST_ON_OWN_DISPLAY("SettingsPanelTest.TheSignInButtonsFollowTheAccountAndTheFocusFollowsTheButton");
VT_TEST_ON_OWN_DISPLAY("SettingsPanelTest.TheUpdateButtonThatHoldsTheFocusKeepsItAndSaysARunGoesOn");

/// The main window over a temporary store, recording what the page hands it.
struct FakeHost final : vt::ui::SettingsPageHost {
  // The settings store the page reads and writes. stored_names and seed use this same object, so a
  // test sees whatever the page itself stores.
  RegistryConfig config{"Vellumtide"};
  int num_results = 25;
  vt::PlayerSettingsValues values;
  bool logged_in = false;
  vt::services::ClientConfigStatus client;
  // What went through the settings controller, kept apart from calls, which logs what reached the
  // main window directly. A test can thus show that a change took one way and not the other.
  std::vector<std::string> setters;
  // Each line the recording controller reports lands in setters. The lambda holds this, so the
  // host has to stay at one address; the fixture keeps it behind a shared_ptr.
  vt::test::RecordingPreferences preferences{[this](const std::string& line) { setters.push_back(line); }};
  std::vector<std::string> calls;
  bool clear_result = true;
  bool statistics_answer = true;

  RegistryConfig& app_config() override { return config; }
  int num_results_setting() const override { return num_results; }
  // Hands out a reference to the member, so a test can change values after the page is built and
  // have a refresh read the new ones.
  const vt::PlayerSettingsValues& player_settings_values() const override { return values; }
  bool is_logged_in() const override { return logged_in; }
  vt::services::ClientConfigStatus sign_in_client() const override { return client; }
  vt::ui::SettingsPreferences& preference_controller() override { return preferences; }
  void on_login() override { calls.push_back("login"); }
  void on_logout() override { calls.push_back("logout"); }
  void on_clear_cache() override { calls.push_back("clear cache"); }
  void on_num_results_changed(wxCommandEvent& event) override {
    // Reads the count from the control that sent the event, as it stands at that moment. An event
    // from something other than a spin control is logged as "results -1", which no test expects,
    // instead of crashing.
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
    // Answers with the setting that is in effect afterwards, not with whether the user agreed.
    // Asked to switch off (false) with statistics_answer false, it returns true: the statistics
    // stay on.
    return statistics_answer ? enabled : !enabled;
  }
  /// The update run last started; the test ends it.
  std::function<void(const vt::services::ComponentUpdateResult&)> update_done;
  // What restart_application reports. False plays a new process that could not be started.
  bool restart_starts = true;
  void start_component_update(const std::string& channel,
                              std::function<void(const vt::services::ComponentUpdateResult&)> done) override {
    // Nothing is updated here. The call is logged and its callback kept, so a run lasts until the
    // test calls update_done with the result it wants, and the page can be looked at in between.
    calls.push_back("update " + channel);
    update_done = std::move(done);
  }
  void check_for_app_updates(bool silent_no_update, bool manual) override {
    // Spells out both flags, so a swapped pair shows: (false, true) gives "app update check
    // manual", while (true, false) would give "app update check silent".
    calls.push_back(std::string("app update check") + (silent_no_update ? " silent" : "") +
                    (manual ? " manual" : ""));
  }
  bool restart_application() override {
    calls.push_back("restart");
    return restart_starts;
  }
  void close_for_restart() override { calls.push_back("close"); }
};

// Builds the page over a temporary store. SetUp makes no window, so a test can set host values and
// seed the store first and then call build, which is when the page reads them.
class SettingsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Alt keys remembered from an earlier test in the same process would otherwise decide the ones
    // this page gets.
    vt::reset_mnemonic_cache_for_testing();
    // The tool folder, as the program's first component download leaves it.
    std::filesystem::create_directories(vt::services::ytdlp_runtime::get_ytdlp_dir());
    host->client.file = "/home/u/.config/Vellumtide/client_secret.json";
  }
  void TearDown() override {
    // Tests that destroy their frame and build no other set the pointer to null, so that it is not
    // destroyed a second time here. The loop that follows carries out the queued deletion while
    // the host and the temporary folders still exist.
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
    // The table is set before the page is built, so the taken Alt keys are already known to the
    // frame when the page labels its controls.
    frame->SetAcceleratorTable(wxAcceleratorTable(2, entries));
    // The frame becomes the page's parent and deletes it. After frame->Destroy and a turn of the
    // event loop, page and the controls reached through it must not be used.
    page = new SettingsPanel(frame, host);
    frame->Show();
    return page;
  }
  [[nodiscard]] std::vector<std::string> stored_names() const {
    // Gives names only. Tests compare the names before and after an action to show that it added
    // no setting.
    return host->config.store().value_names(RegistryHive::CurrentUser, host->config.subkey());
  }
  void seed(std::string_view name, const RegistryValue& value) {
    // Writes to the store directly and with a type of the test's choice, so a number can be seeded
    // as a dword or as text, and values the page would not offer can be stored too.
    host->config.store().set_value(RegistryHive::CurrentUser, host->config.subkey(), name, value);
  }
  static void fire(wxWindow* control, wxEventType type) {
    // Setting a choice or a check box from code sends no event in wx, so a test sets the value
    // first and then sends by hand the event a user's action would have caused. As a command event
    // it also climbs to the parent windows, wherever the handler is bound.
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
  }

  // Declared before host and so built first: the host's store opens inside the temporary data, not
  // in the user's own. Members are destroyed in reverse, so the host goes before its folders.
  vt::test::TempAppData app;
  // Replaceable, so a test that runs several cases can give each a host with empty logs and
  // default values.
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  wxFrame* frame = nullptr;
  SettingsPanel* page = nullptr;
};

/// The page's controls that take the focus, in Tab order (creation order, through the boxes);
/// a disabled one counts, as it takes the focus once enabled.
/// The tabs of the sections' notebook are walked in their order, as each is shown.
std::vector<wxWindow*> tab_order(wxWindow* parent) {
  std::vector<wxWindow*> out;
  auto append = [&out](const std::vector<wxWindow*>& inner) {
    out.insert(out.end(), inner.begin(), inner.end());
  };
  // Walks depth first. Notebooks and boxes are entered and not listed themselves; any other child
  // counts as a single stop if it takes the focus.
  for (wxWindow* child : parent->GetChildren()) {
    // The notebook is asked about first. Left to the last branch it would be listed as one stop,
    // and the controls on its tabs would be missing.
    if (auto* book = wxDynamicCast(child, wxNotebook); book != nullptr) {
      for (std::size_t i = 0; i < book->GetPageCount(); ++i) append(tab_order(book->GetPage(i)));
    } else if (wxDynamicCast(child, wxStaticBox) != nullptr) {
      append(tab_order(child));
    } else if (child->AcceptsFocus()) {
      out.push_back(child);
    }
  }
  return out;
}

/// The section boxes in order, those on the notebook's tabs in its place.
std::vector<wxStaticBox*> section_boxes(wxWindow* parent) {
  std::vector<wxStaticBox*> out;
  // Collects what lies inside a child apart from the child itself, so that a box can be put in
  // front of the boxes nested in it.
  for (wxWindow* child : parent->GetChildren()) {
    std::vector<wxStaticBox*> inner;
    if (auto* book = wxDynamicCast(child, wxNotebook); book != nullptr) {
      for (std::size_t i = 0; i < book->GetPageCount(); ++i) {
        // A tab page is no box, so its boxes are looked for one level further down and joined in
        // tab order. They thus stand where the notebook stands among the page's sections.
        const std::vector<wxStaticBox*> tab = section_boxes(book->GetPage(i));
        inner.insert(inner.end(), tab.begin(), tab.end());
      }
    } else if (auto* box = wxDynamicCast(child, wxStaticBox); box != nullptr) {
      out.push_back(box);
      inner = section_boxes(box);
    }
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

// On a 1280x1024 screen the main window leaves the page less height than its sections take: the
// lower ones used to fall below the window's edge, out of a sighted helper's reach.
TEST_F(SettingsPanelTest, EveryControlCanBeScrolledIntoViewWhenThePageIsShort) {
  build();
  // Only 640 pixels high, which is less than the sections need.
  frame->SetSize(1280, 640);
  frame->Layout();
  vt::test::run_event_loop_for(std::chrono::milliseconds(50));
  auto* view = dynamic_cast<wxScrollHelper*>(page);
  ASSERT_NE(view, nullptr) << "the page does not scroll";
  const int height = page->GetClientSize().GetHeight();
  // The precondition of the whole test: on a page that fits, every control is in view and the loop
  // below would prove nothing.
  ASSERT_LT(height, page->GetSizer()->GetMinSize().GetHeight()) << "the page is not short here";
  int rate_x = 0;
  int rate_y = 0;
  // Scroll positions count in units, not pixels, and the size of a unit is needed below to
  // convert. A vertical rate of zero would mean no vertical scrolling, and the division would
  // fail.
  view->GetScrollPixelsPerUnit(&rate_x, &rate_y);
  ASSERT_GT(rate_y, 0);
  int checked = 0;
  for (wxWindow* control : tab_order(page)) {
    // Leaves out controls on tabs that are not at the front: scrolling cannot bring those into
    // view.
    if (!control->IsShownOnScreen()) continue;
    SCOPED_TRACE(vt::from_wx(control->GetLabel()) + " " + vt::from_wx(control->GetName()));
    // The control may sit several boxes deep, so its place is taken from the screen and turned
    // into the page's client coordinates. That is where it shows now, with the scrolling done for
    // earlier controls still in it; the next step takes that out.
    const wxPoint shown = page->ScreenToClient(control->GetScreenPosition());
    const wxPoint top = view->CalcUnscrolledPosition(shown);
    // Rounding down to whole units leaves the control at the top edge or less than one unit below
    // it. With units of 10 pixels, a control at 345 scrolls to unit 34, which is pixel 340, and
    // shows at 5. Near the page's end the view stops earlier and the control shows lower down.
    view->Scroll(0, top.y / rate_y);
    // Measured again after the scroll, since the earlier point is out of date. Both its top and
    // its bottom edge have to lie within the visible height.
    const wxPoint now = page->ScreenToClient(control->GetScreenPosition());
    EXPECT_GE(now.y, 0);
    EXPECT_LE(now.y + control->GetSize().GetHeight(), height);
    ++checked;
  }
  // Guards against a loop that skipped nearly everything and passed for that reason.
  EXPECT_GT(checked, 10);
}

TEST_F(SettingsPanelTest, SectionsStandInOrderAndTabVisitsTheirControlsInTurn) {
  build();
  std::vector<std::string> titles;
  for (wxStaticBox* box : section_boxes(page)) {
    titles.push_back(vt::from_wx(box->GetLabelText()));
    // GetLabel keeps the ampersand that marks an Alt key, while GetLabelText removes it, so the
    // title is compared with one and the marker looked for with the other.
    EXPECT_EQ(vt::from_wx(box->GetLabel()).find('&'), std::string::npos)
        << "a group title with an Alt key of its own would press its first button";
  }
  // The four sections after the video quality are tabs of their own, named as their sections.
  ASSERT_NE(page->sections_book, nullptr);
  std::vector<std::string> tabs;
  for (std::size_t i = 0; i < page->sections_book->GetPageCount(); ++i)
    tabs.push_back(vt::from_wx(page->sections_book->GetPageText(i)));
  EXPECT_EQ(tabs, (std::vector<std::string>{_("settings_downloads"), _("settings_subtitles"),
                                            _("settings_playback"), _("settings_updates")}));
  // Ten boxes: three above the notebook, four on its tabs and three below it, in the order
  // section_boxes meets them.
  EXPECT_EQ(titles, (std::vector<std::string>{_("settings_youtube_account"), _("settings_search"),
                                              _("settings_video_quality"), _("settings_downloads"),
                                              _("settings_subtitles"), _("settings_playback"),
                                              _("settings_updates"), _("settings_app_data"),
                                              _("settings_privacy"), _("settings_language")}));
  // The Tab order is the creation order, so creating a control earlier or later in a section
  // builder changes what this list has to say. The sign-out button is in it although it is
  // disabled while signed out.
  const std::vector<wxWindow*> expected = {page->login_button,
                                           page->logout_button,
                                           page->sign_in_client_text,
                                           page->num_results_spin,
                                           page->clear_cache_button,
                                           page->max_video_height_choice,
                                           page->dl_folder_text,
                                           page->dl_folder_browse_btn,
                                           page->dl_quality_choice,
                                           page->dl_audio_choice,
                                           page->dl_embed_metadata,
                                           page->dl_create_subfolder,
                                           page->subtitle_reading_check,
                                           page->subtitle_lang_text,
                                           page->playback_recovery_check,
                                           page->authenticated_playback_browser_choice,
                                           page->ytdlp_channel_choice,
                                           page->update_ytdlp_button,
                                           page->check_app_update_button,
                                           page->check_updates_on_startup,
                                           page->ask_save_update_location,
                                           page->clear_app_data_button,
                                           page->share_usage_statistics_check,
                                           page->language_choice};
  EXPECT_EQ(tab_order(page), expected);
  // The page starts at its first control, not inside the tabs (where the toolkit would start).
  EXPECT_TRUE(vt::test::run_event_loop_until([this] { return wxWindow::FindFocus() == page->login_button; },
                                             std::chrono::seconds(5)))
      << "the focus starts at "
      << (wxWindow::FindFocus() != nullptr ? vt::from_wx(wxWindow::FindFocus()->GetLabel()) : "nothing");
  // Each control is inside its section's box, so a screen reader names the group.
  EXPECT_EQ(page->login_button->GetParent(), page->logout_button->GetParent());
  // Different parents show that the account section and the search section have a box each; a
  // common parent would put both under one group name.
  EXPECT_NE(page->login_button->GetParent(), page->num_results_spin->GetParent());
  // The note closes the page, in italics, with no Alt key.
  auto* note = dynamic_cast<wxStaticText*>(page->GetChildren().GetLast()->GetData());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(vt::from_wx(note->GetLabelText()), _("settings_player_note"));
  EXPECT_EQ(vt::from_wx(note->GetLabel()).find('&'), std::string::npos);
  EXPECT_EQ(note->GetFont().GetStyle(), wxFONTSTYLE_ITALIC);
}

TEST_F(SettingsPanelTest, EveryLabelHasAnAltKeyOfItsOwnBesideTheMainWindowsInEveryLanguage) {
  // The page in each language offered, in a frame with the main window's Alt shortcuts (F, R,
  // T, L, D, U and the page digits): every label that names a control has a key, none shared
  // among what shows together (the page's own sections and one tab of the sections' notebook)
  // and none the main window answers.
  const std::set<std::string> window_keys = {"f", "r", "t", "l", "d", "u", "1", "2",
                                             "3", "4", "5", "6", "7", "8", "9"};
  // Labels are made when the page is built, and an Alt key is a letter of its label, so a clash
  // can exist in one language and not in another. Hence a new page for each.
  for (const char* language : {"en", "es", "fr", "ar", "tr"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(vt::set_language(language));
    vt::reset_mnemonic_cache_for_testing();
    // The new frame takes over the pointer at once, while the old one waits for the event loop to
    // delete it.
    if (frame != nullptr) frame->Destroy();
    frame = new wxFrame(nullptr, wxID_ANY, "Settings test", wxDefaultPosition, wxSize(800, 900));
    std::vector<wxAcceleratorEntry> entries;
    // Entries for letters are given in upper case; digits pass through toupper unchanged. The
    // command ids count up from wxID_HIGHEST + 1 with the size of the list before the insertion,
    // so no two shortcuts share an id.
    for (const std::string& key : window_keys)
      entries.emplace_back(wxACCEL_ALT, static_cast<int>(std::toupper(static_cast<unsigned char>(key[0]))),
                           wxID_HIGHEST + 1 + static_cast<int>(entries.size()));
    frame->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    page = new SettingsPanel(frame, host);
    frame->Show();

    // Keys are kept per tab (-1: the page's own).
    std::map<int, std::set<std::string>> keys;
    // Climbs from the control towards the page until it meets a window that is a notebook page.
    // The language choice's label, outside the notebook, reaches the page without a match and
    // gives -1; the download folder's label gives 0, the first tab.
    auto tab_of = [this](wxWindow* window) {
      for (wxWindow* up = window; up != nullptr && up != page; up = up->GetParent()) {
        const int index = page->sections_book->FindPage(up);
        if (index != wxNOT_FOUND) return index;
      }
      return -1;
    };
    std::size_t labelled_count = 0;
    // A plain stack in place of recursion visits all windows under the page, including those on
    // hidden tabs. The order does not matter, as keys are only collected in sets.
    std::vector<wxWindow*> stack{page};
    while (!stack.empty()) {
      wxWindow* window = stack.back();
      stack.pop_back();
      for (wxWindow* child : window->GetChildren()) stack.push_back(child);
      // The kinds of window that show a label of their own. A choice or a text field is reached by
      // the key of the static text in front of it, so it is not looked at itself.
      const bool labelled = wxDynamicCast(window, wxButton) || wxDynamicCast(window, wxCheckBox) ||
                            wxDynamicCast(window, wxStaticText);
      if (!labelled) continue;
      const std::string label = vt::from_wx(window->GetLabel());
      const std::string text = vt::strip_mnemonic_markers(label);
      // Texts that label no control of their own: the note, the clear-cache button's caption
      // (the button has its own key), the yt-dlp version line and the empty cells of the
      // downloads grid. None takes a key that would lead nowhere or twice.
      if (text == _("settings_player_note") || text == _("settings_clear_cache_label") ||
          window == page->ytdlp_version_label || text.empty()) {
        EXPECT_EQ(label.find('&'), std::string::npos) << label;
        continue;
      }
      // Counted before its key is checked, so a label without a key is reported for that and does
      // not upset the total as well.
      ++labelled_count;
      const std::string key = vt::mnemonic_key(label);
      if (label.find('&') == std::string::npos) {
        ADD_FAILURE() << label << " has no Alt key";
        continue;
      }
      // insert tells whether the key was new in this tab's set; a second label with the same key
      // gets false and is named in the message.
      EXPECT_TRUE(keys[tab_of(window)].insert(key).second) << "Alt+" << key << " twice (" << label << ")";
      EXPECT_EQ(window_keys.count(key), 0U) << label << " takes the main window's Alt+" << key;
    }
    // A new labelled control changes this number. It has to be raised by hand, which is also the
    // moment to see that the control was really met by the walk.
    EXPECT_EQ(labelled_count, 24U) << "seven buttons, seven check boxes and ten labels";
    // Checked before the loop below, since operator[] adds an empty set for a tab that is missing
    // and would hide the gap.
    ASSERT_EQ(keys.size(), 5U) << "the page's own sections and four tabs";
    for (int tab = 0; tab < 4; ++tab) {
      for (const std::string& key : keys[tab])
        EXPECT_EQ(keys[-1].count(key), 0U) << "Alt+" << key << " on tab " << tab << " and on the page";
    }
    // Without this style wx does not send the Enter event for a spin control.
    EXPECT_TRUE(page->num_results_spin->HasFlag(wxTE_PROCESS_ENTER))
        << "Enter in the spin would never be reported";
  }
}

TEST_F(SettingsPanelTest, TheControlsStartWithTheValuesInEffectAndBuildingStoresNothing) {
  // None of these are the defaults, so controls that ignored the store or the host would show
  // something else.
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
  // 2160 is the sixth of seven entries; the last one, "best", has no height of its own.
  EXPECT_EQ(page->max_video_height_choice->GetSelection(), 5);
  EXPECT_FALSE(page->share_usage_statistics_check->GetValue());
  // The codes run parallel to the entries of the choice. "system" comes first, so the stored
  // "system" selects entry 0, and "fr" at index 3 matches the entry that reads "Français".
  EXPECT_EQ(page->language_codes, (std::vector<std::string>{"system", "en", "es", "fr", "ar", "tr"}));
  EXPECT_EQ(page->language_choice->GetSelection(), 0);
  EXPECT_EQ(vt::from_wx(page->language_choice->GetString(3)), "Français");
  const auto names = stored_names();
  // Compared as sets, since the order in which the store lists names does not matter here. The two
  // names are the ones seeded above, so any third would come from the builder.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"ShareUsageStatistics", "Language"}))
      << "building the page wrote a setting";
}

TEST_F(SettingsPanelTest, TheHeightAndLanguageChoicesFallBackToWhatIsInEffect) {
  // One stored height and language with the entries they should select. An unset height leaves the
  // host's value without a number.
  struct Case {
    std::optional<int> height;
    int height_index;
    std::string language;
    int language_index;
  };
  // Heights off the list, 144 and 4320, select entry 2 just as no height does, while 9999 selects
  // the last entry, "best", and 360 the first. A language that is not offered, "de", shows the one
  // in use, English at entry 1, and not the system entry.
  const Case cases[] = {
      {std::nullopt, 2, "", 1}, {9999, 6, "fr", 3}, {144, 2, "de", 1},
      {4320, 2, "system", 0},   {360, 0, "tr", 5},
  };
  for (const Case& c : cases) {
    // New folders for each case. A case that stores no language would otherwise find the one
    // stored by the case before it.
    vt::test::TempAppData fresh;
    // Made after the new folders, so its store opens in them.
    host = std::make_shared<FakeHost>();
    host->values.max_video_height = c.height;
    if (!c.language.empty()) {
      ASSERT_TRUE(host->config.Write("Language", c.language));
    }
    build();
    EXPECT_EQ(page->max_video_height_choice->GetSelection(), c.height_index) << c.height.value_or(-1);
    EXPECT_EQ(page->language_choice->GetSelection(), c.language_index) << c.language;
    frame->Destroy();
    // TearDown would otherwise destroy the last case's frame again.
    frame = nullptr;
  }
}

TEST_F(SettingsPanelTest, TheSignInButtonsFollowTheAccountAndTheFocusFollowsTheButton) {
  build();
  EXPECT_TRUE(page->login_button->IsEnabled());
  EXPECT_FALSE(page->logout_button->IsEnabled());
  EXPECT_EQ(vt::from_wx(page->sign_in_client_text->GetValue()), vt::ui::sign_in_client_text(host->client));

  // The sign-in button must hold the focus before it is disabled, as a disabled control cannot
  // keep it and a keyboard user would be left nowhere.
  page->login_button->SetFocus();
  host->logged_in = true;
  page->UpdateLoginButtonsState();
  EXPECT_FALSE(page->login_button->IsEnabled());
  EXPECT_TRUE(page->logout_button->IsEnabled());
  // Waits in the event loop, because the focus change becomes visible through events and may not
  // have happened when the call returns.
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == page->logout_button; }))
      << "the focus left the button that was just disabled";
  // The state is refreshed from several places, so a second call with nothing changed has to leave
  // the buttons alone.
  page->UpdateLoginButtonsState();  // no change: still the same
  EXPECT_TRUE(page->logout_button->IsEnabled());

  // An unusable client changes the text of the line. The line still takes the focus from the
  // keyboard, so a screen reader user can get to it and read why.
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
  // SetValue sends no event, so the two that a user can cause are made by hand: a step of the spin
  // and Enter. Different counts, 30 and 31, tell in the log which event brought which call.
  page->num_results_spin->SetValue(30);
  wxSpinEvent spin(wxEVT_SPINCTRL, page->num_results_spin->GetId());
  spin.SetEventObject(page->num_results_spin);
  page->num_results_spin->ProcessWindowEvent(spin);
  page->num_results_spin->SetValue(31);
  fire(page->num_results_spin, wxEVT_TEXT_ENTER);
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"login", "logout", "clear cache", "results 30", "results 31"}));
  // The page hands the count on and stores nothing of its own; keeping it is the host's part.
  EXPECT_TRUE(stored_names().empty());
}

TEST_F(SettingsPanelTest, TheHeightChoiceHandsItsPositionToTheSettingsController) {
  build();
  page->max_video_height_choice->SetSelection(3);
  fire(page->max_video_height_choice, wxEVT_CHOICE);
  // What is handed on is the position in the list, not the height, so the controller and the
  // choice have to keep the same order of entries.
  EXPECT_EQ(host->setters, std::vector<std::string>{"set_max_video_height 3"});
}

TEST_F(SettingsPanelTest, ChoosingALanguageStoresItsCodeAndSaysARestartIsNeeded) {
  // LC_ALL and LC_MESSAGES outrank LANG in a POSIX locale. With both removed, LANG alone decides
  // which language the system entry stands for, whatever the machine running the test is set to.
  vt::test::ScopedEnv all("LC_ALL", std::nullopt);
  vt::test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  vt::test::ScopedEnv lang("LANG", "en_US.UTF-8");
  build();
  page->language_choice->SetSelection(0);
  fire(page->language_choice, wxEVT_CHOICE);
  // Storing the detected code would tie the user to today's language; "system" lets it follow the
  // desktop later.
  EXPECT_EQ(host->config.Read("Language"), "system")
      << "the first entry stores \"system\", not the detected code";
  EXPECT_EQ(host->calls.back(), "speak " + _("settings_language_restart_needed"));

  // Every language the list offers loads: its code is stored and the notice is in that language.
  // A change to or from Arabic also says the window is mirrored fully only after the restart.
  const std::vector<std::string> codes = {"en", "es", "fr", "ar", "tr"};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // One further than the index into codes, because entry 0 is the system's language: codes[2],
    // "fr", is entry 3.
    page->language_choice->SetSelection(static_cast<int>(i) + 1);
    fire(page->language_choice, wxEVT_CHOICE);
    EXPECT_EQ(host->config.Read("Language"), codes[i]);
    EXPECT_EQ(vt::get_language(), codes[i]);
    // True for "ar" itself and for "tr", which comes right after it and so is the change away from
    // Arabic. For "en", "es" and "fr" the plain notice is due.
    const bool mirrored = codes[i] == "ar" || (i > 0 && codes[i - 1] == "ar");
    // The expected text is looked up after the change, so it is in the new language. A notice
    // translated before the switch would not match.
    EXPECT_EQ(host->calls.back(), "speak " + _(mirrored ? "settings_language_restart_needed_direction"
                                                        : "settings_language_restart_needed"))
        << codes[i];
  }
  EXPECT_EQ(_("tab_search"), "Arama") << "the texts are Turkish now";
}

TEST_F(SettingsPanelTest, ALanguageThatCannotLoadIsNeitherStoredNorSaidAndTheChoiceStaysWhereItWasMoved) {
  // Packs of English and Spanish, and a French one that cannot be read.
  vt::test::TempDir locales("vt-locales");
  (void)locales.write_file("en.json",
                           vt::test::read_file(std::filesystem::path(VT_SOURCE_DIR) / "locales" / "en.json"));
  (void)locales.write_file("es.json",
                           vt::test::read_file(std::filesystem::path(VT_SOURCE_DIR) / "locales" / "es.json"));
  (void)locales.write_file("fr.json", "{\"tab_search\": ");
  vt::Translator::Layout layout;
  // Points a translator at the temporary folder, so this test decides which packs exist and what
  // is in them. The French file stops after a key and is no valid JSON.
  layout.locales_dir = locales.path();
  vt::Translator::replace_instance_for_testing(std::make_unique<vt::Translator>(layout));
  // Puts the usual translator back when the test function ends, also when an ASSERT leaves it
  // early. Declared after the temporary folder, it is destroyed first, so the replacement is gone
  // before its files are, and TearDown's return to English uses the usual packs.
  struct Restore {
    ~Restore() { vt::Translator::replace_instance_for_testing(nullptr); }
  } restore;

  build();
  // Starts from Spanish, a pack that loads, so that what stays in use after the failure is neither
  // the default nor the first entry.
  page->language_choice->SetSelection(2);
  fire(page->language_choice, wxEVT_CHOICE);
  ASSERT_EQ(host->config.Read("Language"), "es");
  // A copy taken before the failing choice. The log must equal it afterwards, whatever the Spanish
  // choice added.
  const std::vector<std::string> calls = host->calls;

  // Down from Español to Français, whose pack fails.
  page->language_choice->SetSelection(3);
  // Three things must hold together after the failure: the store keeps "es", the texts stay
  // Spanish and the choice stays on Français. Moving it back would trap a user who walks the list
  // with the arrow keys above the broken entry.
  fire(page->language_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->config.Read("Language"), "es") << "a language that did not load is not stored";
  EXPECT_EQ(host->calls, calls) << "nothing is said";
  EXPECT_EQ(page->language_choice->GetSelection(), 3) << "the choice is not moved back";
  EXPECT_EQ(vt::get_language(), "es") << "the language in use stays";
  EXPECT_EQ(_("tab_search"), "Buscar");

  // And on: the next language below loads as the arrows reach it.
  page->language_choice->SetSelection(5);
  fire(page->language_choice, wxEVT_CHOICE);
  EXPECT_EQ(page->language_choice->GetSelection(), 5);
}

TEST_F(SettingsPanelTest, TheUsageStatisticsBoxShowsWhatTheConsentLeftInEffect) {
  build();
  // Ticked by default. The test depends on it, as it is about taking the tick away.
  ASSERT_TRUE(page->share_usage_statistics_check->GetValue());
  host->statistics_answer = false;  // the user answers No
  // The box is cleared as the click would do it, then the host answers that the statistics are
  // still on, so the handler has to tick it again. The second round agrees and the box stays
  // clear.
  page->share_usage_statistics_check->SetValue(false);
  fire(page->share_usage_statistics_check, wxEVT_CHECKBOX);
  EXPECT_TRUE(page->share_usage_statistics_check->GetValue());
  host->statistics_answer = true;
  page->share_usage_statistics_check->SetValue(false);
  fire(page->share_usage_statistics_check, wxEVT_CHECKBOX);
  EXPECT_FALSE(page->share_usage_statistics_check->GetValue());
  // The user was asked both times, and both times about switching off. Ticking the box again from
  // code asked nothing more.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"statistics off", "statistics off"}));
}

TEST_F(SettingsPanelTest, ClearingAllDataAsksFirstAndReportsTheOutcome) {
  build();
  // One answer to the question, the outcome of the clearing and the calls that should follow.
  struct Case {
    int answer;
    bool result;
    std::vector<std::string> calls;
  };
  const std::string cleared = _("all_data_cleared");
  // No and Cancel touch nothing. After a success the outcome is spoken and shown, and then the two
  // pages that display the cleared data are reloaded. A failure is spoken and reloads nothing.
  const Case cases[] = {
      {wxID_NO, true, {}},
      {wxID_CANCEL, true, {}},
      {wxID_YES,
       true,
       {"clear data", "speak " + cleared, "status " + cleared, "reload history", "reload favorites"}},
      {wxID_YES, false, {"clear data", "speak " + _("clear_data_failed")}},
  };
  for (const Case& c : cases) {
    // The host lives through all four cases, so its log is emptied for each.
    host->calls.clear();
    host->clear_result = c.result;
    std::string asked;
    long style = 0;
    // Answers each dialog opened while it is in scope, so no box waits for a user. Title and style
    // are copied out here because the dialog does not outlive the call.
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      asked = vt::from_wx(dialog.GetTitle());
      if (const auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) style = box->GetMessageDialogStyle();
      return c.answer;
    });
    wxCommandEvent event(wxEVT_BUTTON, page->clear_app_data_button->GetId());
    event.SetEventObject(page->clear_app_data_button);
    // Called directly so that the event can be looked at afterwards: the handler skips it whatever
    // the answer was.
    page->on_clear_all_app_data(event);
    EXPECT_EQ(asked, _("confirm_clear_title"));
    // Everything the user stored goes: No is the default answer.
    EXPECT_NE(style & wxNO_DEFAULT, 0);
    EXPECT_EQ(host->calls, c.calls) << c.answer;
    EXPECT_TRUE(event.GetSkipped());
  }
}

TEST_F(SettingsPanelTest, RefreshingShowsTheStoredValuesAndStoresNothing) {
  build();
  // Seeded after the page was built, so the controls can show these values only if the refresh
  // reads the store and the host again.
  seed("ShareUsageStatistics", RegistryValue::make_dword(0));
  seed("Language", RegistryValue::make_text("tr"));
  host->num_results = 12;
  host->values.max_video_height = 480;
  host->logged_in = true;
  // Taken after the seeding, so a difference below would come from the refresh.
  const auto before = stored_names();
  page->RefreshSettingsValues();
  EXPECT_EQ(page->num_results_spin->GetValue(), 12);
  EXPECT_EQ(page->max_video_height_choice->GetSelection(), 1);
  EXPECT_FALSE(page->share_usage_statistics_check->GetValue());
  EXPECT_EQ(page->language_choice->GetSelection(), 5);
  EXPECT_FALSE(page->login_button->IsEnabled());
  EXPECT_EQ(stored_names(), before);
  // Setting the controls must not look like a user's change. A handler run by the refresh would
  // ask about the statistics or speak the restart notice with nobody having chosen anything.
  EXPECT_TRUE(host->calls.empty()) << "a refresh ran a handler";
  EXPECT_TRUE(host->setters.empty());
}

/// The section builders read the store: each case seeds values, builds the page and reads one
/// control back.
TEST_F(SettingsPanelTest, TheFourSectionsStartWithTheStoredValues) {
  using Seeds = std::vector<std::pair<std::string, RegistryValue>>;
  // One stored state and what one control should show for it. shown is run on the page after it is
  // built and turns the control's state into text, so that choices, boxes and fields fit one
  // table.
  struct Case {
    std::string what;
    Seeds seeds;
    std::function<std::string(SettingsPanel&)> shown;
    std::string expected;
  };
  // Takes a pointer to member and not a control, because the page does not exist yet when the
  // table is written. The function it returns picks the control out of the page it is given.
  auto selection = [](wxChoice* SettingsPanel::*choice) {
    return [choice](SettingsPanel& p) { return std::to_string((p.*choice)->GetSelection()); };
  };
  auto ticked = [](wxCheckBox* SettingsPanel::*box) {
    return [box](SettingsPanel& p) { return std::string((p.*box)->GetValue() ? "ticked" : "clear"); };
  };
  auto text = [](wxTextCtrl* SettingsPanel::*field) {
    return [field](SettingsPanel& p) { return vt::from_wx((p.*field)->GetValue()); };
  };
  auto txt = [](const char* value) { return RegistryValue::make_text(value); };
  // Values the page does not offer fall back to the first entry: a quality of 1440, the text "3",
  // the format "flac", and "Nightly", as the channel's case has to match. A subtitle language is
  // shown as stored, blanks included. Check boxes take words as well as numbers, and one that says
  // neither yes nor no, "maybe", shows the default.
  const Case cases[] = {
      {"default folder", {}, text(&SettingsPanel::dl_folder_text), vt::config::get_default_download_path()},
      {"stored folder",
       {{"DownloadPath", txt("/srv/media/clips")}},
       text(&SettingsPanel::dl_folder_text),
       "/srv/media/clips"},
      {"no quality", {}, selection(&SettingsPanel::dl_quality_choice), "0"},
      {"720",
       {{"DownloadQuality", RegistryValue::make_dword(720)}},
       selection(&SettingsPanel::dl_quality_choice),
       "2"},
      {"1440",
       {{"DownloadQuality", RegistryValue::make_dword(1440)}},
       selection(&SettingsPanel::dl_quality_choice),
       "0"},
      {"3", {{"DownloadQuality", txt("3")}}, selection(&SettingsPanel::dl_quality_choice), "0"},
      {"no audio", {}, selection(&SettingsPanel::dl_audio_choice), "0"},
      {"opus", {{"DownloadAudioFormat", txt("opus")}}, selection(&SettingsPanel::dl_audio_choice), "2"},
      {"flac", {{"DownloadAudioFormat", txt("flac")}}, selection(&SettingsPanel::dl_audio_choice), "0"},
      {"metadata default", {}, ticked(&SettingsPanel::dl_embed_metadata), "ticked"},
      {"metadata no",
       {{"DownloadEmbedMetadata", txt("no")}},
       ticked(&SettingsPanel::dl_embed_metadata),
       "clear"},
      {"subfolder 0",
       {{"DownloadCreateSubfolder", RegistryValue::make_dword(0)}},
       ticked(&SettingsPanel::dl_create_subfolder),
       "clear"},
      {"reading default", {}, ticked(&SettingsPanel::subtitle_reading_check), "clear"},
      {"reading yes",
       {{"SubtitleReading", txt("yes")}},
       ticked(&SettingsPanel::subtitle_reading_check),
       "ticked"},
      {"reading maybe",
       {{"SubtitleReading", txt("maybe")}},
       ticked(&SettingsPanel::subtitle_reading_check),
       "clear"},
      {"language default", {}, text(&SettingsPanel::subtitle_lang_text), "en"},
      {"language as stored",
       {{"SubtitleLanguage", txt(" pt-BR ")}},
       text(&SettingsPanel::subtitle_lang_text),
       " pt-BR "},
      {"recovery default", {}, ticked(&SettingsPanel::playback_recovery_check), "ticked"},
      {"recovery 0",
       {{"PlaybackRecoveryEnabled", RegistryValue::make_dword(0)}},
       ticked(&SettingsPanel::playback_recovery_check),
       "clear"},
      {"channel default", {}, selection(&SettingsPanel::ytdlp_channel_choice), "0"},
      {"nightly", {{"YTDLPChannel", txt("nightly")}}, selection(&SettingsPanel::ytdlp_channel_choice), "1"},
      {"Nightly", {{"YTDLPChannel", txt("Nightly")}}, selection(&SettingsPanel::ytdlp_channel_choice), "0"},
      {"startup check default", {}, ticked(&SettingsPanel::check_updates_on_startup), "ticked"},
      {"ask save off",
       {{"UpdateAskSaveLocation", txt("0")}},
       ticked(&SettingsPanel::ask_save_update_location),
       "clear"},
  };
  for (const Case& c : cases) {
    // A home of its own for each case, so a value seeded by one is not found by the next.
    vt::test::TempAppData fresh;
    // SetUp made the tool folder under the fixture's home; this case looks in another one.
    std::filesystem::create_directories(vt::services::ytdlp_runtime::get_ytdlp_dir());
    host = std::make_shared<FakeHost>();
    for (const auto& [name, value] : c.seeds) seed(name, value);
    // Taken after the seeding and before the build, so it holds the case's own values and nothing
    // of the builder's.
    const auto seeded = stored_names();
    build();
    // The default folder lies in this case's own home.
    const std::string expected =
        std::string_view(c.what) == "default folder" ? vt::config::get_default_download_path() : c.expected;
    EXPECT_EQ(c.shown(*page), expected) << c.what;
    EXPECT_EQ(stored_names(), seeded) << c.what << ": building wrote a setting";
    EXPECT_TRUE(host->setters.empty()) << c.what;
    frame->Destroy();
    // The pointer is cleared because after the last case no other frame takes its place before
    // TearDown.
    frame = nullptr;
  }
}

TEST_F(SettingsPanelTest, TheYtdlpVersionAndChannelComeFromTheToolFolder) {
  build();
  EXPECT_EQ(vt::from_wx(page->ytdlp_version_label->GetLabelText()),
            _("settings_ytdlp_version", {{"version", _("ytdlp_not_installed")}}));
  // Nothing is stored yet, so building the page has recorded the default channel in the tool
  // folder.
  EXPECT_EQ(vt::services::ytdlp_runtime::get_installed_channel(), "stable");
  frame->Destroy();

  // The file exists but holds blanks. It has to read like a missing one, or the line would
  // announce a version with no number in it.
  vt::services::ytdlp_runtime::save_version("   ");
  seed("YTDLPChannel", RegistryValue::make_text("nightly"));
  build();
  EXPECT_EQ(vt::from_wx(page->ytdlp_version_label->GetLabelText()),
            _("settings_ytdlp_version", {{"version", _("ytdlp_not_installed")}}))
      << "a version file of blanks is no version";
  EXPECT_EQ(vt::services::ytdlp_runtime::get_installed_channel(), "nightly")
      << "the builder records the channel";
  frame->Destroy();

  vt::services::ytdlp_runtime::save_version("2025.01.15");
  // "beta" is not a channel the page knows. The tool folder gets the channel really in effect,
  // "stable", while the stored setting keeps the user's text.
  seed("YTDLPChannel", RegistryValue::make_text("beta"));
  build();
  EXPECT_EQ(vt::from_wx(page->ytdlp_version_label->GetLabelText()),
            _("settings_ytdlp_version", {{"version", "2025.01.15"}}));
  EXPECT_EQ(vt::services::ytdlp_runtime::get_installed_channel(), "stable");
  EXPECT_EQ(host->config.Read("YTDLPChannel"), "beta") << "the builder leaves the store alone";
  frame->Destroy();

  // Before the first installation there is no tool folder: showing the channel makes none and
  // records nothing (the installation records its channel).
  std::filesystem::remove_all(vt::services::ytdlp_runtime::get_ytdlp_dir());
  seed("YTDLPChannel", RegistryValue::make_text("nightly"));
  build();
  // The choice still shows what is stored, so only the record in the tool folder is left out, not
  // the display.
  EXPECT_EQ(page->ytdlp_channel_choice->GetSelection(), 1);
  EXPECT_FALSE(std::filesystem::exists(vt::services::ytdlp_runtime::get_ytdlp_dir()));
}

TEST_F(SettingsPanelTest, EachHandlerHandsItsValueToTheSettingsController) {
  build();
  // An action on one control and the lines the controller should then have logged.
  struct Case {
    std::function<void()> act;
    std::vector<std::string> setters;
  };
  auto choose = [this](wxChoice* choice, int index) {
    choice->SetSelection(index);
    fire(choice, wxEVT_CHOICE);
  };
  auto tick = [this](wxCheckBox* box, bool value) {
    box->SetValue(value);
    fire(box, wxEVT_CHECKBOX);
  };
  auto leave = [this](const std::string& typed) {
    // ChangeValue sends no text event, unlike SetValue. The language is handed on when the field
    // loses the focus and not with each letter, so the focus event is what this helper has to
    // send.
    page->subtitle_lang_text->ChangeValue(vt::to_wx(typed));
    wxFocusEvent event(wxEVT_KILL_FOCUS, page->subtitle_lang_text->GetId());
    event.SetEventObject(page->subtitle_lang_text);
    page->subtitle_lang_text->ProcessWindowEvent(event);
    // A handler that kept the event would stop the toolkit from finishing its own part of the
    // focus change.
    EXPECT_TRUE(event.GetSkipped()) << "the focus change goes on";
  };
  // Choices hand on positions and boxes hand on yes or no. The language keeps its blanks: "  de "
  // appears after one separating space, hence three spaces in the expected line. Trimming is not
  // the page's business.
  const Case cases[] = {
      {[&] { choose(page->dl_quality_choice, 2); }, {"set_download_quality 2"}},
      {[&] { choose(page->dl_audio_choice, 3); }, {"set_audio_format 3"}},
      {[&] { tick(page->dl_embed_metadata, false); }, {"set_embed_metadata no"}},
      {[&] { tick(page->dl_create_subfolder, false); }, {"set_create_subfolder no"}},
      {[&] { tick(page->subtitle_reading_check, true); }, {"set_subtitle_reading yes"}},
      {[&] { leave("  de "); }, {"set_subtitle_language   de "}},
      {[&] { tick(page->playback_recovery_check, false); }, {"set_playback_recovery no"}},
      {[&] { tick(page->check_updates_on_startup, false); }, {"set_check_updates_on_startup no"}},
      {[&] { tick(page->ask_save_update_location, false); }, {"set_update_save_prompt no"}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so a handler that also ran another control's setter would show as an
    // extra line.
    host->setters.clear();
    c.act();
    EXPECT_EQ(host->setters, c.setters);
  }
  EXPECT_TRUE(host->calls.empty());
}

TEST_F(SettingsPanelTest, TheBrowserChoiceShowsTheStoredSessionAndHandsOnTheChosenSpec) {
  vt::test::FakeBrowserHome browsers;
  // Puts a Firefox entry into the temporary home, so the list has a browser to offer whatever the
  // machine has installed.
  browsers.install("firefox.desktop", "firefox %u");
  // Stored with blanks, as an older version or a hand edit may have left it.
  seed("AgeRestrictedPlaybackBrowser", RegistryValue::make_text(" firefox "));
  build();
  const std::vector<std::string>& specs = page->authenticated_playback_browser_specs;
  // A chosen entry is turned into its spec by position, so the two lists must have the same length
  // and order.
  ASSERT_EQ(specs.size(), page->authenticated_playback_browser_choice->GetCount());
  EXPECT_EQ(specs.front(), "");
  EXPECT_EQ(vt::from_wx(page->authenticated_playback_browser_choice->GetString(0)),
            _("settings_authenticated_playback_disabled"));
  const int selected = page->authenticated_playback_browser_choice->GetSelection();
  // Entry 0 means off. The stored value has blanks around it and must be trimmed before it is
  // looked for, or the page would show the feature as off while a browser is stored.
  ASSERT_GT(selected, 0) << "the stored session shows as off";
  EXPECT_EQ(specs[static_cast<std::size_t>(selected)], "firefox");

  page->authenticated_playback_browser_choice->SetSelection(0);
  fire(page->authenticated_playback_browser_choice, wxEVT_CHOICE);
  // Chosen by hand again, the entry hands on "firefox" without the blanks that were stored.
  page->authenticated_playback_browser_choice->SetSelection(selected);
  fire(page->authenticated_playback_browser_choice, wxEVT_CHOICE);
  // More entries than specs: an entry beyond the list means off.
  page->authenticated_playback_browser_choice->Append("Stray");
  // The stray entry's position equals the number of specs, one past the last. The handler has to
  // check the position before it uses it as an index.
  page->authenticated_playback_browser_choice->SetSelection(
      static_cast<int>(page->authenticated_playback_browser_choice->GetCount()) - 1);
  fire(page->authenticated_playback_browser_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->setters, (std::vector<std::string>{"set_authenticated_playback_browser ",
                                                     "set_authenticated_playback_browser firefox",
                                                     "set_authenticated_playback_browser "}));
}

TEST_F(SettingsPanelTest, RefreshingLeavesTheDownloadsSectionAlone) {
  build();
  // Each seeded value differs from what the page shows by default. A control that keeps its
  // default was left alone, and one that shows the new value was refreshed.
  seed("DownloadPath", RegistryValue::make_text("/srv/elsewhere"));
  seed("DownloadQuality", RegistryValue::make_dword(360));
  seed("DownloadAudioFormat", RegistryValue::make_text("wav"));
  seed("DownloadEmbedMetadata", RegistryValue::make_dword(0));
  seed("DownloadCreateSubfolder", RegistryValue::make_dword(0));
  seed("SubtitleReading", RegistryValue::make_dword(1));
  seed("SubtitleLanguage", RegistryValue::make_text("fr"));
  seed("PlaybackRecoveryEnabled", RegistryValue::make_dword(0));
  seed("YTDLPChannel", RegistryValue::make_text("nightly"));
  seed("CheckAppUpdatesOnStartup", RegistryValue::make_dword(0));
  // Read from the field before the refresh, as the default folder depends on the temporary home.
  const std::string folder = vt::from_wx(page->dl_folder_text->GetValue());
  page->RefreshSettingsValues();
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), folder);
  // The stored 360 would have selected another entry if the section had been read again.
  EXPECT_EQ(page->dl_quality_choice->GetSelection(), 0);
  EXPECT_EQ(page->dl_audio_choice->GetSelection(), 0);
  EXPECT_TRUE(page->dl_embed_metadata->GetValue());
  EXPECT_TRUE(page->dl_create_subfolder->GetValue());
  // The other sections show the store again.
  EXPECT_TRUE(page->subtitle_reading_check->GetValue());
  EXPECT_EQ(vt::from_wx(page->subtitle_lang_text->GetValue()), "fr");
  EXPECT_FALSE(page->playback_recovery_check->GetValue());
  EXPECT_EQ(page->ytdlp_channel_choice->GetSelection(), 1);
  EXPECT_FALSE(page->check_updates_on_startup->GetValue());
  // Putting new values into the other sections ran none of their handlers.
  EXPECT_TRUE(host->setters.empty());
  EXPECT_TRUE(host->calls.empty());
}

TEST_F(SettingsPanelTest, TheFolderChooserStoresAFolderFilesCanGoIntoAndRefusesOneTheyCannot) {
  build();
  const std::string before = vt::from_wx(page->dl_folder_text->GetValue());
  std::vector<std::string> asked_from;
  std::optional<std::string> answer;
  // Takes the place of the folder dialog. It notes the folder the dialog would have opened in and
  // returns the test's answer; no value stands for a cancelled dialog.
  page->choose_download_folder = [&](const std::string& start) {
    asked_from.push_back(start);
    return answer;
  };
  auto browse = [&] {
    host->calls.clear();
    host->setters.clear();
    wxCommandEvent event(wxEVT_BUTTON, page->dl_folder_browse_btn->GetId());
    event.SetEventObject(page->dl_folder_browse_btn);
    page->dl_folder_browse_btn->ProcessWindowEvent(event);
    EXPECT_TRUE(event.GetSkipped());
    // The folder is checked on a worker; its answer comes through the event loop.
    EXPECT_TRUE(vt::test::run_event_loop_until([&] { return !page->download_folder_check_running(); }));
  };

  browse();  // cancelled
  // The dialog is to open in the folder now in the field.
  EXPECT_EQ(asked_from, std::vector<std::string>{before});
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(host->setters.empty());

  // A folder under a file cannot be made: refused, said, and the folder in use stays.
  const std::filesystem::path file = app.root() / "a-file";
  // A plain file where a parent folder would have to be, so making "clips" under it fails for any
  // user, also for one with root's rights.
  std::ofstream(file) << "x";
  answer = (file / "clips").string();
  browse();
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), before);
  EXPECT_TRUE(host->setters.empty());
  // Spoken and also left in the status bar, where it can be read again.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"speak " + _("settings_dl_folder_unusable"),
                                                   "status " + _("settings_dl_folder_unusable")}));

  const std::filesystem::path good = app.root() / "My Clips";
  std::filesystem::create_directories(good);
  answer = good.string();
  browse();
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), good.string());
  EXPECT_EQ(host->setters, std::vector<std::string>{"set_download_path " + good.string()});
  EXPECT_EQ(host->calls, std::vector<std::string>{"speak " + _("settings_dl_folder_set")})
      << "the path is in the field, not spoken";
  // The third dialog still opened in the first folder: the refused one did not become the starting
  // point.
  EXPECT_EQ(asked_from.back(), before);
  // The check proves that files can go into the folder by writing one there, and has to remove it
  // again.
  EXPECT_TRUE(std::filesystem::is_empty(good)) << "the write probe was left behind";
}

// The chosen download folder is checked off the window's thread: on a hung mount the window goes
// on answering, says the folder does not answer, and takes nothing until the check answers; a
// folder chosen meanwhile is the one taken, and the late answer changes nothing. With no thread
// to check on, the page is left as it was and says the folder was not taken.
TEST_F(SettingsPanelTest, TheDownloadFolderChooserChecksOffTheWindowAndSaysAFolderThatDoesNotAnswer) {
  // The folder that does not answer is a FUSE mount, which needs rights that not every machine
  // gives the test.
  VT_SKIP_WITHOUT(vt::test::RootRight::ServeFuse) << " (a folder that does not answer)";
  build();
  const std::string before = vt::from_wx(page->dl_folder_text->GetValue());
  vt::test::StalledMount stalled;
  ASSERT_TRUE(stalled.ok()) << stalled.error();
  // A limit for the bad case: if the window did wait on the folder, the mount lets go after ten
  // seconds and the test can go on to report it instead of hanging.
  stalled.release_after(std::chrono::seconds(10));
  const std::string hung = (stalled.path() / "Videos").string();
  std::optional<std::string> answer = hung;
  page->choose_download_folder = [&](const std::string&) { return answer; };
  // Unlike the helper in the test above, this one returns without waiting for the check, since the
  // time during the check is what is looked at.
  auto browse = [&] {
    host->calls.clear();
    host->setters.clear();
    vt::test::press_button(page->dl_folder_browse_btn);
  };

  browse();
  // Looked at right after the button press: the handler has returned while the folder is still
  // silent, so the wait is not on the window's thread.
  EXPECT_FALSE(stalled.released_late()) << "the window waited on the folder";
  EXPECT_TRUE(page->download_folder_check_running());
  const std::string not_answering = "speak " + _("dl_folder_not_answering", {{"folder", hung}});
  // The notice comes from the event loop while the check is still waiting, so the loop has to run
  // for it. Counting to exactly one also catches a notice that is repeated.
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return std::count(host->calls.begin(), host->calls.end(), not_answering) == 1; },
      std::chrono::seconds(20)))
      << testing::PrintToString(host->calls);
  EXPECT_FALSE(stalled.released_late()) << "the window waited on the folder";
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), before);
  EXPECT_TRUE(host->setters.empty());

  // Another folder chosen meanwhile is checked and taken; the hung one's answer, once its mount
  // gives up, is not taken.
  const std::filesystem::path good = app.root() / "Answering";
  std::filesystem::create_directories(good);
  answer = good.string();
  browse();
  // The first check is still stuck on its mount at this point, so "running" is about the latest
  // choice and not about any thread left behind.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !page->download_folder_check_running(); }));
  EXPECT_EQ(host->calls, std::vector<std::string>{"speak " + _("settings_dl_folder_set")});
  EXPECT_EQ(host->setters, std::vector<std::string>{"set_download_path " + good.string()});
  // Emptied so that anything the late answer says or shows will stand alone in the log.
  host->calls.clear();
  stalled.release();
  // The late worker is followed by its thread name, because the page no longer counts its check as
  // running. Renaming the thread in the page would make this wait end at once.
  ASSERT_TRUE(vt::test::run_event_loop_until([] {
    const std::vector<std::string> running = vt::running_spawned_thread_names();
    return std::find(running.begin(), running.end(), "DownloadFolderChoiceCheck") == running.end();
  }));
  // The answer it posted before it ended is handled.
  vt::test::run_event_loop_for(std::chrono::milliseconds(50));
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), good.string());
  EXPECT_TRUE(host->calls.empty()) << testing::PrintToString(host->calls);

  // No thread to check on: nothing is taken, a failure is said, and the next choice is checked.
  const std::filesystem::path other = app.root() / "Other";
  std::filesystem::create_directories(other);
  answer = other.string();
  {
    // Refuses new threads within these braces only, so the next choice below can start its check
    // again.
    vt::test::RefusedThreadStarts refused;
    browse();
  }
  // A check that could not start must not be left marked as running.
  EXPECT_FALSE(page->download_folder_check_running());
  // Nothing is known of the folder: the failure is the check's, not the folder's.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"speak " + _("app_generic_error"),
                                                   "status " + _("app_generic_error")}));
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), good.string());
  // The same folder as in the refused attempt. It is taken now, which shows that the failure left
  // nothing behind that blocks a later choice.
  browse();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !page->download_folder_check_running(); }));
  EXPECT_EQ(vt::from_wx(page->dl_folder_text->GetValue()), other.string());
}

TEST_F(SettingsPanelTest, TheUpdateButtonRestsWhileARunGoesOnAndTheVersionShowsAfter) {
  build();
  // The first channel is "stable", which is why the button's run asks for that one.
  ASSERT_EQ(page->ytdlp_channel_choice->GetSelection(), 0);
  vt::test::press_button(page->update_ytdlp_button);
  EXPECT_EQ(host->calls, std::vector<std::string>{"update stable"});
  // The button may be disabled here because it does not hold the focus; the next test has the
  // other case.
  EXPECT_FALSE(page->update_ytdlp_button->IsEnabled());

  // Up to date: the button comes back, the version shows, nothing is asked.
  vt::services::ytdlp_runtime::save_version("2025.02.01");
  int questions = 0;
  vt::ScopedModalAnswerer answerer([&](wxDialog&) {
    ++questions;
    return wxID_NO;
  });
  // The last value says whether a component was replaced. Here none was, so there is no reason to
  // offer a restart.
  host->update_done({true, "up to date", false});
  EXPECT_TRUE(page->update_ytdlp_button->IsEnabled());
  EXPECT_EQ(vt::from_wx(page->ytdlp_version_label->GetLabelText()),
            _("settings_ytdlp_version", {{"version", "2025.02.01"}}));
  EXPECT_EQ(questions, 0);

  // Choosing a channel stores it and runs the update from it; a channel chosen during the run
  // runs next.
  host->calls.clear();
  // Both choices are made before the first run ends. The nightly run starts at once; the second
  // choice is kept and shows no call of its own until then.
  page->ytdlp_channel_choice->SetSelection(1);
  fire(page->ytdlp_channel_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->setters, std::vector<std::string>{"set_ytdlp_channel nightly"});
  page->ytdlp_channel_choice->SetSelection(0);
  fire(page->ytdlp_channel_choice, wxEVT_CHOICE);
  EXPECT_EQ(host->calls, std::vector<std::string>{"update nightly"});
  host->update_done({true, "replaced", true});
  // The end of the first run starts the one for the channel chosen meanwhile. The question waits,
  // as a restart now would cut that run off.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"update nightly", "update stable"}));
  EXPECT_EQ(questions, 0) << "asked before the queued run ended";
  EXPECT_FALSE(page->update_ytdlp_button->IsEnabled());
  host->update_done({true, "up to date", false});
  // The second run replaced nothing, so the question can come only from what the page remembered
  // of the first.
  EXPECT_EQ(questions, 1) << "a component replaced by the first run still needs a restart";
  EXPECT_TRUE(page->update_ytdlp_button->IsEnabled());
}

TEST_F(SettingsPanelTest, TheUpdateButtonThatHoldsTheFocusKeepsItAndSaysARunGoesOn) {
  build();
  wxButton* button = page->update_ytdlp_button;
  button->SetFocus();
  // The focus must really be on the button, or the page would take the other way and disable it.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == button; }));
  vt::test::press_button(button);
  EXPECT_EQ(host->calls, std::vector<std::string>{"update stable"});
  // Resting, it would have left the focus on no control at all.
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_EQ(wxWindow::FindFocus(), button);
  // A second press starts no second run; it is answered.
  vt::test::press_button(button);
  // The second press is logged as speech and not as another "update stable". An enabled button
  // that did nothing would leave a screen reader user without an answer.
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"update stable", "speak " + _("components_update_running")}));
  host->update_done({true, "up to date", false});
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_EQ(wxWindow::FindFocus(), button);
  host->calls.clear();
  // With the run ended, a press starts a new one instead of repeating that one is going on.
  vt::test::press_button(button);
  EXPECT_EQ(host->calls, std::vector<std::string>{"update stable"});
}

TEST_F(SettingsPanelTest, AReplacedComponentOffersARestart) {
  build();
  // A run's result, the answer to the question, whether the restart works, and the calls and boxes
  // that should follow.
  struct Case {
    vt::services::ComponentUpdateResult result;
    int answer;
    bool restart_starts;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
  };
  // Each box by its title and icon: a screen reader names an alert's kind from its icon.
  const std::string question = _("components_update_complete") + " question";
  const std::string failed = _("app_error_title") + " error";
  // A failed run asks nothing, even though it replaced something. After a Yes the program closes
  // only if the new one started; if it did not, an error box follows and the window stays open, so
  // the user is not left without a program.
  const Case cases[] = {
      {{false, "deno broke", true}, wxID_YES, true, {}, {}},
      {{true, "done", true}, wxID_NO, true, {}, {question}},
      {{true, "done", true}, wxID_YES, true, {"restart", "close"}, {question}},
      {{true, "done", true}, wxID_YES, false, {"restart"}, {question, failed}},
  };
  for (const Case& c : cases) {
    host->restart_starts = c.restart_starts;
    // A new run for each case, which gives the host a new callback to end. The "update stable" it
    // logs is cleared next and is no part of the expected calls.
    vt::test::press_button(page->update_ytdlp_button);
    host->calls.clear();
    std::vector<std::string> boxes;
    std::vector<long> styles;
    vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
      const auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
      const long style = box != nullptr ? box->GetMessageDialogStyle() : 0;
      // A style can hold several flags, so they are tested one by one. "information" stands for a
      // box with none of the three icons.
      const char* icon = (style & wxICON_ERROR) != 0      ? "error"
                         : (style & wxICON_QUESTION) != 0 ? "question"
                         : (style & wxICON_WARNING) != 0  ? "warning"
                                                          : "information";
      boxes.push_back(vt::from_wx(dialog.GetTitle()) + " " + icon);
      styles.push_back(style);
      // The first box is the restart question and gets the case's answer. A second one can only
      // report the failed restart and is closed with OK.
      return boxes.size() == 1 ? c.answer : wxID_OK;
    });
    host->update_done(c.result);
    EXPECT_EQ(host->calls, c.calls) << c.result.message << " " << c.answer;
    EXPECT_EQ(boxes, c.boxes) << c.result.message << " " << c.answer;
    // The question asks with the question icon.
    if (!styles.empty()) {
      EXPECT_NE(styles[0] & wxICON_QUESTION, 0);
    }
    // The button is usable again after all four outcomes, including the failed run and the failed
    // restart.
    EXPECT_TRUE(page->update_ytdlp_button->IsEnabled());
  }
}

TEST_F(SettingsPanelTest, ARunEndingAfterThePageIsGoneTouchesNothing) {
  build();
  vt::test::press_button(page->update_ytdlp_button);
  // Keeps the callback as a running update would, beyond the life of the page that passed it in.
  auto done = host->update_done;
  frame->Destroy();
  frame = nullptr;
  // Lets the queued deletion happen. Before this the page would still exist and the call below
  // would show nothing.
  vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  int questions = 0;
  vt::ScopedModalAnswerer answerer([&](wxDialog&) {
    ++questions;
    return wxID_YES;
  });
  // A success with a replaced component, the result that would normally open the question. The
  // callback has to notice that its page is gone before it uses any control.
  done({true, "done", true});
  EXPECT_EQ(questions, 0);
}

TEST_F(SettingsPanelTest, TheProgramUpdateButtonAsksForAManualCheck) {
  build();
  vt::test::press_button(page->check_app_update_button);
  // No "silent" in the line: the user asked for this check, so it is to report also when there is
  // no update.
  EXPECT_EQ(host->calls, std::vector<std::string>{"app update check manual"});
}

}  // namespace
