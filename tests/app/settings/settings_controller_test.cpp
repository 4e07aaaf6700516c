// SPDX-License-Identifier: MIT
// The settings controller over a temporary settings store: the language chosen at start, the
// results-per-page count taken from the Settings page, the start-up hand-off of the stored
// channel and download preferences, and each setter's stored value, hand-off and refusals.
#include "app/settings/settings_controller.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <thread>

#include "app/wiring/stand_ins.h"
#include "core/translations.h"
#include "platform/registry_store.h"
#include "player_components/player_settings.h"
#include "support/gui_support.h"
#include "support/held_flock.h"
#include "support/rewrite_watch.h"
#include "support/temp_env.h"
#include "utils/registry_config.h"
#include "utils/settings_writer.h"

using namespace std::chrono_literals;
using vt::_;
using vt::RegistryConfig;
using vt::app::DownloadSettingsUpdate;
using vt::app::SettingsController;
using vt::platform::RegistryHive;
using vt::platform::RegistryValue;

namespace {

/// The main window: what is spoken and shown, the page's count control and browser list.
struct FakeSettingsHost final : vt::app::SettingsHost {
  std::vector<std::string> spoken;
  std::vector<std::string> status;
  // None stands for a Settings page without the count control. The number inside matters less than
  // its presence, as the tests of on_result_count_changed show.
  std::optional<int> spin;
  // None makes the controller use its built-in browser list; a list here replaces that one,
  // positions included.
  std::optional<std::vector<std::string>> specs;
  int recovery_cleared = 0;
  void speak(const std::string& text) override { spoken.push_back(text); }
  void update_status_bar(const std::string& text) override { status.push_back(text); }
  std::optional<int> results_spin_value() const override { return spin; }
  std::optional<std::vector<std::string>> browser_specs() const override { return specs; }
  void clear_playback_recovery_state() override { ++recovery_cleared; }
};

/// The download engine, recording every hand-off in order.
struct FakeDownloadSettings final : vt::app::DownloadSettingsPort {
  // Every hand-off is kept, so the size shows how often the engine was told and back() shows the
  // latest values.
  std::vector<DownloadSettingsUpdate> updates;
  std::vector<bool> subfolder;
  void update_settings(const DownloadSettingsUpdate& update) override { updates.push_back(update); }
  void set_create_subfolder(bool enabled) override { subfolder.push_back(enabled); }
};

class SettingsControllerTest : public ::testing::Test {
 protected:
  SettingsControllerTest() {
    vt::app::SettingsControllerParts parts;
    parts.downloads = downloads;
    // Answers true, as a recorder that succeeded. Repeated channels are kept, so the tests can see
    // that each call is passed on.
    parts.record_ytdlp_channel = [this](std::string_view channel) {
      recorded_channels.emplace_back(channel);
      return true;
    };
    controller = std::make_unique<SettingsController>(config, std::move(parts));
    controller->attach(&host);
  }
  // The interface language is shared by the whole process, so a test that changes it must not
  // leave it to the next one.
  ~SettingsControllerTest() override { (void)vt::set_language("en"); }

  // Lists what is really in the store. An empty list shows that nothing was written, which reading
  // with a default could not tell.
  [[nodiscard]] std::vector<std::string> stored_names() const {
    return config->store().value_names(RegistryHive::CurrentUser, config->subkey());
  }
  // Writes straight to the store, past the controller, as if an earlier run had left the value
  // there.
  void seed(std::string_view name, const RegistryValue& value) {
    config->store().set_value(RegistryHive::CurrentUser, config->subkey(), name, value);
  }

  // First, so that the temporary folder is in place before config opens its store and goes away
  // only after everything that uses it.
  vt::test::TempAppData app;
  std::shared_ptr<RegistryConfig> config = std::make_shared<RegistryConfig>("Vellumtide");
  std::shared_ptr<FakeDownloadSettings> downloads = std::make_shared<FakeDownloadSettings>();
  std::vector<std::string> recorded_channels;
  FakeSettingsHost host;
  // Last, so that it is destroyed before the host, the download engine and the channel list that
  // it reaches.
  std::unique_ptr<SettingsController> controller;
};

TEST_F(SettingsControllerTest, TheLanguageIsChosenFromTheStoreOrTheSystemAndAnEmptyOneIsStored) {
  struct Case {
    std::optional<std::string> stored;
    std::string lang_env;
    std::string stored_after;
    std::string in_effect;
  };
  const Case cases[] = {
      {std::nullopt, "en_GB.UTF-8", "en", "en"},  // first start: the system's, stored
      {"", "en_US.UTF-8", "en", "en"},
      {std::nullopt, "sv_SE.UTF-8", "en", "en"},  // no pack for the system's: English, stored
      {"system", "en_US.UTF-8", "system", "en"},  // resolved again at every start, never rewritten
      {"de", "en_US.UTF-8", "de", "en"},          // not a language of ours: English, kept
      {"en", "en_US.UTF-8", "en", "en"},
  };
  for (const Case& c : cases) {
    // Each case gets an empty settings folder, so a language stored by one case cannot decide the
    // next.
    vt::test::TempAppData fresh;
    // LC_ALL and LC_MESSAGES take precedence over LANG. They are unset so that the case's own LANG
    // decides, whatever the machine running the test has set.
    vt::test::ScopedEnv all("LC_ALL", std::nullopt);
    vt::test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    vt::test::ScopedEnv lang("LANG", c.lang_env);
    RegistryConfig store("Vellumtide");
    // No value leaves the setting absent and "" writes an empty one. Both must count as no choice
    // yet, and both end up stored as "en".
    if (c.stored) {
      ASSERT_TRUE(store.Write("Language", *c.stored));
    }
    EXPECT_EQ(vt::app::choose_interface_language(store), c.in_effect) << c.lang_env;
    // The "(none)" default would show up if nothing had been stored, so a missing value cannot
    // pass for an empty one.
    EXPECT_EQ(store.Read("Language", "(none)"), c.stored_after) << c.lang_env;
  }
}

TEST_F(SettingsControllerTest, TheCountComesFromTheSettingsPageAndIsStoredSavedAndSaidWhenItChanges) {
  controller->load_main();
  // The store is empty, so 25 is the default.
  ASSERT_EQ(controller->num_results_setting(), 25);

  // Without the page's control nothing changes, not even for a number.
  controller->on_result_count_changed(30);
  EXPECT_EQ(controller->num_results_setting(), 25);
  EXPECT_TRUE(stored_names().empty());

  // From here on the page has its control. The number passed in wins over the control's value: 30
  // is stored, not 25.
  host.spin = 25;
  controller->on_result_count_changed(30);
  EXPECT_EQ(controller->num_results_setting(), 30);
  EXPECT_EQ(config->ReadInt("NumResultsPerFetch"), 30);
  EXPECT_EQ(host.spoken, std::vector<std::string>{_("results_per_page", {{"count", 30}})});
  EXPECT_EQ(host.status, std::vector<std::string>{_("status_settings_saved")});

  // The same count again: nothing stored, shown or said.
  controller->on_result_count_changed(30);
  EXPECT_EQ(host.spoken.size(), 1U);

  // From the control's event: the control's value, and the event goes on.
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "spin");
  // The control allows 5 to 50 and starts at 12, which differs from the current 30, so the first
  // event counts as a change.
  auto* spin =
      new wxSpinCtrl(frame, wxID_ANY, "12", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 5, 50, 12);
  wxSpinEvent event(wxEVT_SPINCTRL);
  event.SetEventObject(spin);
  controller->on_result_count_changed(&event);
  EXPECT_EQ(controller->num_results_setting(), 12);
  EXPECT_TRUE(event.GetSkipped());
  // A new event, because the first one is already marked as skipped and could not show whether the
  // handler did it again.
  wxSpinEvent unchanged(wxEVT_SPINCTRL);
  unchanged.SetEventObject(spin);
  controller->on_result_count_changed(&unchanged);
  EXPECT_TRUE(unchanged.GetSkipped()) << "passed on although nothing changed";
  // The control's own change is read from the control by the screen reader: not said again.
  EXPECT_EQ(host.spoken.size(), 1U);
  // Enter in the control's text: the count typed is stored and said.
  spin->SetValue(15);
  wxCommandEvent entered(wxEVT_TEXT_ENTER);
  entered.SetEventObject(spin);
  // The same control gives a different result by event type: a spin event changes the count
  // silently, while Enter also speaks it.
  controller->on_result_count_changed(&entered);
  EXPECT_EQ(controller->num_results_setting(), 15);
  EXPECT_EQ(host.spoken.back(), _("results_per_page", {{"count", 15}}));
  frame->Destroy();

  // A number is taken unbounded and comes back bounded at the next start.
  controller->on_result_count_changed(80);
  EXPECT_EQ(config->ReadInt("NumResultsPerFetch"), 80);
  // A second controller over the same settings stands for the next start. It reads the stored 80
  // and limits it to 50. No host is attached, so loading must work without one.
  SettingsController restarted(config);
  restarted.load_main();
  EXPECT_EQ(restarted.num_results_setting(), 50);
}

// Another process of the user holds the settings' lock: the Settings page's change is taken at
// once, reads as stored, and the shutdown's flush of the settings stores it once the lock goes.
TEST_F(SettingsControllerTest,
       ACountChangedWhileAnotherProcessHoldsTheSettingsLockIsTakenAtOnceAndStoredByTheFlush) {
  seed("NumResultsPerFetch", RegistryValue::make_dword(25));
  controller->load_main();
  host.spin = 25;
  // The lock is taken after the load, so only the change below meets it.
  vt::test::HeldFlock held(config->store().lock_file(RegistryHive::CurrentUser));
  ASSERT_TRUE(held.ok()) << held.error();
  // The change runs while the lock stays held. It passes only if the call comes back before the
  // lock is let go.
  ASSERT_TRUE(held.returns_while_held([&] { controller->on_result_count_changed(30); }))
      << "the Settings page's change waited for the lock";
  EXPECT_EQ(controller->num_results_setting(), 30);
  // The value is not on disk yet, so this read must see the write that is still waiting.
  EXPECT_EQ(config->ReadInt("NumResultsPerFetch"), 30);
  EXPECT_EQ(host.status, std::vector<std::string>{_("status_settings_saved")});
  // With the lock still held, a flush that may not wait has to report that something is left to
  // store.
  EXPECT_FALSE(controller->settings_writer()->flush(0ms));
  held.release();
  ASSERT_TRUE(controller->settings_writer()->flush(10s));
  // A new store on the same folder reads what is on disk. The config used so far would answer 30
  // from its waiting write as well and prove nothing.
  const vt::platform::RegistryStore fresh(config->store().folder());
  EXPECT_EQ(fresh.query_value(RegistryHive::CurrentUser, config->subkey(), "NumResultsPerFetch")->number,
            30U);
}

TEST_F(SettingsControllerTest, TheCountIsSaidInTheFormTheLanguageGivesIt) {
  // The destructor runs on every way out of the test, including the early return of a failed
  // ASSERT in the loop.
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  controller->load_main();
  host.spin = 25;
  // Arabic needs three plural forms here: 5, 12 and 100 each fall into a different one. French and
  // English part 1 from the rest, and Turkish keeps the noun in the singular after a number.
  // Counts such as 1 and 100 lie outside the control's range, which a number passed in directly
  // may do. The first count, 5, differs from the loaded 25.
  const struct {
    const char* language;
    int count;
    const char* said;
  } cases[] = {
      // Each count differs from the one before: an unchanged count is not said again.
      {"ar", 5, "5 نتائج في كل صفحة"},     {"ar", 12, "12 نتيجةً في كل صفحة"},
      {"ar", 100, "100 نتيجة في كل صفحة"}, {"fr", 1, "1 résultat par page"},
      {"fr", 6, "6 résultats par page"},   {"en", 1, "1 result per page"},
      {"tr", 7, "Sayfa başına 7 sonuç"},   {"es", 1, "1 resultado por página"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(vt::set_language(c.language));
    controller->on_result_count_changed(c.count);
    // back() on an empty list is undefined, so the test stops here if nothing was said.
    ASSERT_FALSE(host.spoken.empty());
    EXPECT_EQ(host.spoken.back(), c.said);
  }
}

TEST_F(SettingsControllerTest, StartUpHandsTheStoredChannelAndDownloadPreferencesOn) {
  controller->load_runtime_preferences();
  // The store is empty, so these are the defaults. The missing channel is recorded as "stable"
  // without being written.
  EXPECT_EQ(recorded_channels, std::vector<std::string>{"stable"});
  EXPECT_TRUE(stored_names().empty()) << "a missing channel is not written back";
  ASSERT_EQ(downloads->updates.size(), 1U);
  // Read only up to the next load: that load adds another update, which may move the list's
  // elements and leave this reference dangling.
  const DownloadSettingsUpdate& first = downloads->updates.front();
  // A missing path and a missing quality are handed on as none, whereas a missing browser is
  // handed on as an empty text.
  EXPECT_EQ(first.download_path, std::nullopt);
  EXPECT_EQ(first.default_format, "best");
  EXPECT_EQ(first.default_quality, std::nullopt);
  EXPECT_EQ(first.audio_format, "mp3");
  EXPECT_EQ(first.embed_metadata, true);
  EXPECT_EQ(first.authenticated_browser, "");
  EXPECT_EQ(downloads->subfolder, std::vector<bool>{true});

  // The spelling is compared exactly: "Nightly" is not turned into "nightly" but replaced by
  // "stable", in the store too. The exact "nightly" further down is accepted.
  seed("YTDLPChannel", RegistryValue::make_text("Nightly"));
  seed("DownloadQuality", RegistryValue::make_dword(720));
  seed("DownloadPath", RegistryValue::make_text("/music"));
  controller->load_runtime_preferences();
  EXPECT_EQ(config->Read("YTDLPChannel"), "stable") << "a channel of another spelling is rewritten";
  EXPECT_EQ(recorded_channels.back(), "stable");
  EXPECT_EQ(downloads->updates.back().default_quality, 720);
  EXPECT_EQ(downloads->updates.back().download_path, "/music");

  seed("YTDLPChannel", RegistryValue::make_text("nightly"));
  controller->load_runtime_preferences();
  EXPECT_EQ(recorded_channels.back(), "nightly");
}

TEST_F(SettingsControllerTest, TheMaximumVideoHeightIsStoredAndComesBackAfterARestart) {
  controller->load_player();
  EXPECT_FALSE(controller->player_settings_values().max_video_height);
  // The argument is a position in the list of heights, not a height: 6 gives 9999 and 3 gives
  // 1080.
  EXPECT_TRUE(controller->set_max_video_height(6));
  EXPECT_EQ(controller->player_settings_values().max_video_height, 9999);
  EXPECT_TRUE(controller->set_max_video_height(3));
  EXPECT_EQ(controller->player_settings_values().max_video_height, 1080);
  // One past the last position and one before the first. A refusal returns false and keeps the
  // 1080 chosen before.
  for (int refused : {7, -1}) {
    EXPECT_FALSE(controller->set_max_video_height(refused));
    EXPECT_EQ(controller->player_settings_values().max_video_height, 1080);
  }

  SettingsController restarted(config);
  restarted.load_player();
  EXPECT_EQ(restarted.player_settings_values().max_video_height, 1080) << "no longer 720 after every start";
  // 600 is a valid number but not one of the offered heights, so the load drops it and also clears
  // the 1080 held until then.
  seed("MaxVideoHeight", RegistryValue::make_dword(600));
  restarted.load_player();
  EXPECT_FALSE(restarted.player_settings_values().max_video_height) << "a height not offered counts as none";
}

TEST_F(SettingsControllerTest, SavingThePlayerPreferencesStoresThenAppliesThemToTheOpenWindow) {
  // Stands for an open player window without mpv, so the volume can arrive only through the
  // settings object and the repeat mode through its setter.
  struct Window final : vt::player::PlayerSettingsTarget {
    vt::PlayerSettings settings;
    std::string repeat;
    bool is_alive() const override { return true; }
    vt::PlayerSettings& player_settings() override { return settings; }
    bool has_mpv() const override { return false; }
    void set_mpv_volume(int) override {}
    void set_current_repeat_mode(const std::string& mode) override { repeat = mode; }
    void apply_repeat_mode_to_mpv() override {}
  } window;
  vt::app::SettingsControllerParts parts;
  // Hands out a plain pointer to a local object. The window is declared before the controller and
  // so outlives it.
  parts.open_player = [&window]() -> vt::player::PlayerSettingsTarget* { return &window; };
  SettingsController with_player(config, std::move(parts));
  // Changing the values through this reference stores and applies nothing; save_player does both.
  with_player.player_settings_values().volume = 90;
  with_player.player_settings_values().repeat_mode = "one";
  with_player.save_player();
  EXPECT_EQ(window.settings.volume, 90);
  EXPECT_EQ(window.repeat, "one");
  // The window has its values as soon as save_player returns, but the store gets them from the
  // writer. The flush has to come before the read below.
  ASSERT_TRUE(with_player.settings_writer()->flush());
  EXPECT_EQ(config->ReadInt("PlayerVolume"), 90);
}

// A player key saves the preferences it changed: the key's answer must not wait for the disk,
// so the rewrite runs on the writer's thread, never on the caller's (the GUI thread); a load
// reads what was saved before it.
TEST_F(SettingsControllerTest, SavingThePlayerPreferencesLeavesTheDiskToTheWriter) {
  vt::test::RewriteWatch watch;
  // Opens the same folder as config through a store with the watch's hook, so rewrites can be
  // stopped and their threads noted. The watch is declared first because the hook needs it for as
  // long as the store exists.
  auto watched = std::make_shared<RegistryConfig>(
      "Vellumtide", vt::platform::RegistryStore(config->store().folder(), watch.hook()));
  SettingsController settings(watched);
  // Must come before the save, or the rewrite could be through before the watch is ready to stop
  // it.
  watch.park_next();
  settings.player_settings_values().volume = 35;
  settings.save_player();
  ASSERT_TRUE(watch.wait_parked(2s)) << "the save never reached the store";
  // config has its own store on the same folder and no knowledge of the waiting write, so it sees
  // the disk: no volume yet, which reads as 0.
  EXPECT_EQ(config->ReadInt("PlayerVolume"), 0) << "the save returned before its rewrite";
  settings.player_settings_values().volume = 45;
  // A second save while the first rewrite is still stopped. The load after the release must give
  // 45; with 35 it would have overtaken the later save.
  settings.save_player();
  watch.release();
  settings.load_player();
  EXPECT_EQ(settings.player_settings_values().volume, 45);
  const auto threads = watch.threads();
  ASSERT_FALSE(threads.empty());
  // Each rewrite noted by the watch must have run on a thread other than the test's, which plays
  // the GUI thread.
  for (const std::thread::id thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(SettingsControllerTest, EachSetterStoresItsValueAndHandsItOn) {
  EXPECT_EQ(controller->set_ytdlp_channel("nightly"), "nightly");
  EXPECT_EQ(config->Read("YTDLPChannel"), "nightly");
  // Another case, an empty text and an unknown name all fall back to "stable". The three equal
  // entries below show that the channel is recorded at each call, changed or not.
  for (const char* other : {"NIGHTLY", "", "beta"}) EXPECT_EQ(controller->set_ytdlp_channel(other), "stable");
  EXPECT_EQ(recorded_channels, (std::vector<std::string>{"nightly", "stable", "stable", "stable"}));

  struct Quality {
    int selection;
    std::optional<int> height;
    std::int64_t stored;
  };
  // Position 0 means no limit and 9 lies past the list. Both return none but store 0, while 1 and
  // 2 give 1080 and 720. The last two rows show that a real height replaces the 0 again.
  for (const Quality& q : {Quality{0, std::nullopt, 0}, Quality{2, 720, 720}, Quality{9, std::nullopt, 0},
                           Quality{1, 1080, 1080}}) {
    EXPECT_EQ(controller->set_download_quality(q.selection), q.height) << q.selection;
    // The -1 default would show a value never written, so a stored 0 can be told from a missing
    // one.
    EXPECT_EQ(config->ReadInt("DownloadQuality", -1), q.stored) << q.selection;
    EXPECT_EQ(downloads->updates.back().default_quality, q.stored) << "the engine gets what is stored";
  }
  EXPECT_EQ(controller->set_audio_format(3), "wav");
  // Position 8 is past the list. It is not refused: the format falls back to "mp3", and that
  // replaces the "wav" chosen before.
  EXPECT_EQ(controller->set_audio_format(8), "mp3");
  EXPECT_EQ(config->Read("DownloadAudioFormat"), "mp3");
  EXPECT_EQ(controller->set_download_format(0), "best");
  EXPECT_EQ(controller->set_download_format(1), "audio");
  EXPECT_EQ(config->Read("DownloadFormat"), "audio");
  controller->set_download_path("/media/music");
  EXPECT_EQ(downloads->updates.back().download_path, "/media/music");
  EXPECT_EQ(config->Read("DownloadPath"), "/media/music");
  controller->set_create_subfolder(false);
  EXPECT_EQ(downloads->subfolder.back(), false);
  // The default is the opposite of the expected value, here and in the similar reads below, so a
  // setter that stored nothing would fail.
  EXPECT_FALSE(config->ReadBool("DownloadCreateSubfolder", true));
  controller->set_embed_metadata(false);
  EXPECT_EQ(downloads->updates.back().embed_metadata, false);
  EXPECT_FALSE(config->ReadBool("DownloadEmbedMetadata", true));

  // The blanks around the code are cut off before it is stored. Text made of blanks alone is
  // refused, and "de" stays.
  EXPECT_TRUE(controller->set_subtitle_language("  de  "));
  EXPECT_EQ(config->Read("SubtitleLanguage"), "de");
  EXPECT_FALSE(controller->set_subtitle_language("   "));
  EXPECT_EQ(config->Read("SubtitleLanguage"), "de");
  controller->set_subtitle_reading(true);
  EXPECT_TRUE(config->ReadBool("SubtitleReading"));
  controller->set_check_updates_on_startup(false);
  EXPECT_FALSE(config->ReadBool("CheckAppUpdatesOnStartup", true));

  controller->set_playback_recovery(true);
  // Turning recovery on leaves the saved state alone.
  EXPECT_EQ(host.recovery_cleared, 0);
  controller->set_playback_recovery(false);
  EXPECT_FALSE(config->ReadBool("PlaybackRecoveryEnabled", true));
  EXPECT_EQ(host.recovery_cleared, 1) << "turning recovery off discards the saved snapshot";
}

TEST_F(SettingsControllerTest, TheSaveLocationModeFollowsTheAskSetting) {
  struct Case {
    std::optional<std::string> stored_mode;
    bool ask;
    std::string mode_after;
  };
  // With asking on, the mode becomes "ask" whatever it was. With it off, "choose" survives, while
  // "ask" and a missing mode become "temp", so that no "ask" is left over beside a setting that
  // says not to.
  const Case cases[] = {
      {"choose", false, "choose"}, {"ask", false, "temp"}, {std::nullopt, false, "temp"},
      {"temp", false, "temp"},     {"temp", true, "ask"},  {"choose", true, "ask"},
  };
  for (const Case& c : cases) {
    vt::test::TempAppData fresh;
    auto store = std::make_shared<RegistryConfig>("Vellumtide");
    if (c.stored_mode) {
      ASSERT_TRUE(store->Write("UpdateSaveLocationMode", *c.stored_mode));
    }
    // A temporary controller without parts or host, gone at the end of the statement. The results
    // are read from the settings alone.
    SettingsController(store).set_update_save_prompt(c.ask);
    EXPECT_EQ(store->ReadBool("UpdateAskSaveLocation", !c.ask), c.ask);
    EXPECT_EQ(store->Read("UpdateSaveLocationMode"), c.mode_after) << c.stored_mode.value_or("none") << c.ask;
  }
}

TEST_F(SettingsControllerTest, TheBrowserSessionIsStoredNormalisedOrRefused) {
  // The string_view picks the overload that takes text; the numbers below pick the one that takes
  // a position. Outer blanks go and the browser name is put in lower case, but the profile after
  // the colon keeps its capital.
  EXPECT_TRUE(controller->set_authenticated_playback_browser(std::string_view(" Firefox:Work ")));
  EXPECT_EQ(config->Read("AgeRestrictedPlaybackBrowser"), "firefox:Work");
  EXPECT_EQ(downloads->updates.back().authenticated_browser, "firefox:Work");
  EXPECT_FALSE(controller->set_authenticated_playback_browser(std::string_view("netscape")));
  EXPECT_EQ(config->Read("AgeRestrictedPlaybackBrowser"), "firefox:Work")
      << "a refused choice keeps the old one";
  // An empty text is a valid choice, not a refusal: it turns the browser session off.
  EXPECT_TRUE(controller->set_authenticated_playback_browser(std::string_view("")));
  // The default shows that an empty value is stored rather than the setting removed.
  EXPECT_EQ(config->Read("AgeRestrictedPlaybackBrowser", "(none)"), "");
  EXPECT_EQ(downloads->updates.back().authenticated_browser, "") << "the engine's cookies go off too";

  // By position: the page's list when it has one, else the built-in list.
  EXPECT_TRUE(controller->set_authenticated_playback_browser(2));
  EXPECT_EQ(config->Read("AgeRestrictedPlaybackBrowser"), "edge");
  EXPECT_FALSE(controller->set_authenticated_playback_browser(5));
  // The page's list now counts instead: 1 is its second entry, and its empty first entry turns the
  // session off.
  host.specs = std::vector<std::string>{"", "chromium:Default"};
  EXPECT_TRUE(controller->set_authenticated_playback_browser(1));
  EXPECT_EQ(config->Read("AgeRestrictedPlaybackBrowser"), "chromium:Default");
  EXPECT_TRUE(controller->set_authenticated_playback_browser(0));
  EXPECT_EQ(config->Read("AgeRestrictedPlaybackBrowser", "(none)"), "");
  // Position 2 meant "edge" in the built-in list but is past the end of the page's two entries. It
  // is refused, with no fallback to the built-in list.
  EXPECT_FALSE(controller->set_authenticated_playback_browser(2));
}

TEST_F(SettingsControllerTest, TheUsageStatisticsStandInStoresTheChoiceAsMade) {
  auto settings = std::make_shared<SettingsController>(config);
  vt::app::UsageStatisticsStandIn statistics(settings);
  // The result is the choice now in force, not whether it succeeded: false means that sharing is
  // off.
  EXPECT_FALSE(statistics.confirm_setting_change(false));
  EXPECT_FALSE(config->ReadBool("ShareUsageStatistics", true));
  EXPECT_TRUE(statistics.confirm_setting_change(true));
  EXPECT_TRUE(config->ReadBool("ShareUsageStatistics", false));
}

}  // namespace
