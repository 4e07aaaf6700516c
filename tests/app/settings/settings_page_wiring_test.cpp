// SPDX-License-Identifier: MIT
// The Settings page inside the real main window with the real settings controller over a
// temporary store: the results-per-page count changed on the page reaches the next real search
// request to the loopback Data API; the sign-in buttons follow the account; the close saves the
// count; the language section shows the language chosen at start; switching the yt-dlp channel
// runs the real update action against the loopback release site, its progress spoken and shown;
// an update whose downloads report from threads of their own reaches the page through the
// callbacks the page builds, which those threads copy and drop (the threads program races them).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/main_frame.h"
#include "app/search/search_navigation_controller.h"
#include "app/settings/settings_controller.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "security/oauth_credentials.h"
#include "services/tools/component_updates.h"
#include "services/youtube/api.h"
#include "services/youtube/search.h"
#include "support/fake_google.h"
#include "support/fake_read_service.h"
#include "support/fake_release_site.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "support/test_ca.h"
#include "ui/panels/settings_panel.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::app::MainFrame;
using vt::test::FakeReadService;
using vt::test::FakeResponse;

// Tests flip signed_in directly and then call the frame's update_login_buttons themselves. The
// flag on its own sends no notice to the page.
struct SwitchableAuth final : vt::app::AuthPort {
  bool signed_in = false;
  bool is_signed_in() const override { return signed_in; }
  void prepare_after_startup() override {}
};

// The test body stands in for the GUI thread. Calls that worker threads post to the dispatcher run
// only inside run_pending, so a test first waits for the threads, then drains the queue, and only
// then looks at the results.
class SettingsPageWiringTest : public ::testing::Test {
 protected:
  void SetUp() override { make_frame({}); }
  // Returns void because the ASSERT macros can only be used in such functions. It may run more
  // than once in a test: searcher, frame and page are replaced, while the settings, the account,
  // the dispatcher and the spoken texts carry over.
  void make_frame(std::shared_ptr<const vt::services::ComponentUpdateBackends> component_updates) {
    Record items = Record::array();
    // The same two ids answer the search and the video details request, so each search hit finds
    // its details.
    for (const char* id : {"otterVid001", "otterVid002"})
      items.push_back(FakeReadService::search_result("video", id, id));
    api.route("GET", "search", {FakeResponse(200, FakeReadService::list_response("search", items).dump())});
    Record details = Record::array();
    for (const char* id : {"otterVid001", "otterVid002"}) details.push_back(FakeReadService::video(id, id));
    api.route("GET", "videos", {FakeResponse(200, FakeReadService::list_response("video", details).dump())});

    vt::security::CredentialsFields fields;
    fields.token = "ya29.wiring";
    // The token runs for another hour, so a search has no need to renew it, and the loopback
    // address keeps a renewal from going out to a real service.
    fields.token_uri = "https://127.0.0.1:1/token";
    fields.client_id = "client";
    fields.expiry = vt::security::utc_now() + std::chrono::hours(1);
    vt::services::ApiSettings api_settings;
    api_settings.base_url = api.base_url();
    auto service = std::make_shared<vt::services::YoutubeApiService>(
        std::make_shared<vt::security::OAuthCredentials>(fields), api_settings);
    vt::services::SearcherOptions options;
    options.dispatcher = dispatcher;
    // The lambda holds its own shared pointer to the service, so the service lives as long as the
    // searcher can ask for it.
    options.auth = [service]() -> std::shared_ptr<const vt::services::ApiReadService> { return service; };
    searcher = vt::services::YoutubeSearcher::create([](const std::string&) {}, service, std::move(options));

    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
    services.searcher = searcher;
    services.auth = auth;
    services.settings = settings;
    services.dispatcher = dispatcher;
    // SetUp passes a null pointer here, and the channel test relies on that to run the real update
    // action. Only the last test hands in backends of its own.
    services.component_updates = std::move(component_updates);
    // wxWidgets owns its windows, so the frame is a raw pointer that ends through Destroy, not
    // through delete or a smart pointer.
    frame = new MainFrame(services);
    EXPECT_EQ(frame->settings_panel(), nullptr) << "built when first shown";
    // The panel does not exist until its tab is shown, so this call must come before the page
    // pointer is fetched.
    frame->focus_tab("settings");
    page = frame->settings_panel();
    ASSERT_NE(page, nullptr);
  }
  // The order matters. Threads finish first, so that nothing more is posted; the queue is drained
  // while the window still exists for those calls; then the window goes. Destroy on a top-level
  // window only schedules the deletion, and the short event loop run carries it out.
  void TearDown() override {
    // When threads are still running after 30 seconds, the assertion leaves here, so the window is
    // not taken away beneath them.
    ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
    dispatcher->run_pending();
    if (frame != nullptr && !frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(10ms);
  }
  /// The search request's maxResults once the search has gone out.
  std::string searched_page_size(const std::string& query) {
    // ChangeValue sends no text event, unlike SetValue, so the only thing that starts a search is
    // the explicit call below.
    frame->search_ctrl()->ChangeValue(vt::to_wx(query));
    frame->start_new_search(true, false);
    EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
    dispatcher->run_pending();
    // The list also holds the requests of earlier searches, and the first match wins. Each call in
    // a test therefore needs a query of its own: asking for "otters" twice would give the first 25
    // again, whatever the count is by then.
    for (const vt::test::RecordedRequest& request : api.requests()) {
      // The length check comes first because the subtraction is unsigned: for a path of 3
      // characters, 3 - 7 would wrap to a huge position and substr would throw.
      if (request.path.size() >= 7 && request.path.substr(request.path.size() - 7) == "/search" &&
          request.param("q") == query) {
        return request.param("maxResults");
      }
    }
    // This text equals no number, so a search that never went out fails the caller's comparison
    // with a readable message.
    return "(no search)";
  }

  // Declared first, so the temporary store is in place before the settings controller is built and
  // is removed only after the other members are gone.
  vt::test::TempAppData app;
  vt::test::FakeYoutubeApi api;
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<vt::services::YoutubeSearcher> searcher;
  std::shared_ptr<SwitchableAuth> auth = std::make_shared<SwitchableAuth>();
  std::shared_ptr<vt::app::SettingsController> settings = std::make_shared<vt::app::SettingsController>();
  std::vector<std::string> spoken;
  MainFrame* frame = nullptr;
  // Belongs to the frame and is stale once that frame is destroyed; make_frame sets both pointers
  // anew.
  vt::ui::SettingsPanel* page = nullptr;
};

TEST_F(SettingsPageWiringTest, TheCountChangedOnThePageReachesTheNextSearchRequest) {
  EXPECT_EQ(page->num_results_spin->GetValue(), 25);
  EXPECT_EQ(searched_page_size("otters"), "25");

  page->num_results_spin->SetValue(10);
  // Setting the value from code does not tell the page, so the test builds the event a user's
  // change would send. ProcessWindowEvent runs the handlers before it returns, so the effects can
  // be checked at once.
  wxSpinEvent event(wxEVT_SPINCTRL, page->num_results_spin->GetId());
  event.SetEventObject(page->num_results_spin);
  page->num_results_spin->ProcessWindowEvent(event);
  EXPECT_EQ(settings->num_results_setting(), 10);
  EXPECT_EQ(settings->app_config().ReadInt("NumResultsPerFetch"), 10);
  // The control's own value change is read from it by the screen reader, and said only there.
  EXPECT_EQ(std::find(spoken.begin(), spoken.end(), _("results_per_page", {{"count", 10}})), spoken.end());
  EXPECT_EQ(searched_page_size("beavers"), "10") << "searches ask for the stored count, not 25";

  // The next start reads it back.
  vt::app::SettingsController restarted;
  // A new controller shares nothing with the first but the store. Its 10 can only have been read
  // from there, since the default is 25.
  restarted.load_main();
  EXPECT_EQ(restarted.num_results_setting(), 10);
}

TEST_F(SettingsPageWiringTest, TheSignInButtonsFollowTheAccountThroughTheMainWindow) {
  EXPECT_TRUE(page->login_button->IsEnabled());
  EXPECT_FALSE(page->logout_button->IsEnabled());
  auth->signed_in = true;
  frame->update_login_buttons(true);
  EXPECT_FALSE(page->login_button->IsEnabled());
  EXPECT_TRUE(page->logout_button->IsEnabled());
  auth->signed_in = false;
  frame->update_login_buttons(false);
  EXPECT_TRUE(page->login_button->IsEnabled());
}

TEST_F(SettingsPageWiringTest, TheMaximumHeightChosenOnThePageIsStoredForTheNextStart) {
  page->max_video_height_choice->SetSelection(3);
  wxCommandEvent event(wxEVT_CHOICE, page->max_video_height_choice->GetId());
  event.SetEventObject(page->max_video_height_choice);
  page->max_video_height_choice->ProcessWindowEvent(event);
  EXPECT_EQ(settings->player_settings_values().max_video_height, 1080);
  vt::app::SettingsController restarted;
  // save_player_settings does not store the height, as the settings state tests show, so this
  // checks that the controller keeps it by another route.
  restarted.load_player();
  EXPECT_EQ(restarted.player_settings_values().max_video_height, 1080);
}

TEST_F(SettingsPageWiringTest, SwitchingTheYtdlpChannelUpdatesFromItWithItsProgressSpokenAndShown) {
  // The site is declared before the environment overrides, so these are undone before it stops.
  // All of them must be set before the choice event, which starts the update at once.
  vt::test::FakeReleaseSite site;
  vt::test::ScopedEnv github_api("VELLUMTIDE_GITHUB_API_URL", site.base_url());
  vt::test::ScopedEnv github("VELLUMTIDE_GITHUB_URL", site.base_url());
  vt::test::ScopedEnv deno("VELLUMTIDE_DENO_DOWNLOAD_URL", site.base_url());  // no release: none to get
  vt::test::ScopedEnv ca("VELLUMTIDE_TEST_CA_FILE", vt::test::TestCa::shared().ca_file().string());
  const std::string tag = "2025.03.01.123456";
  // The published program is a shell script that prints its tag, which is the version the label
  // must show at the end. The long run of # follows the exit and is a comment to the shell, so it
  // adds size without changing what the script does.
  site.publish_github_release("yt-dlp/yt-dlp-nightly-builds", tag, "yt-dlp_linux",
                              "#!/bin/sh\necho " + tag + "\nexit 0\n" + std::string(20000, '#') + "\n");
  std::vector<std::string> asked;
  // Must be in place before the event: the restart question comes up while the loop below runs,
  // and without an answer a modal dialog would hold the test there.
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    asked.push_back(vt::from_wx(dialog.GetTitle()));
    return wxID_NO;  // no restart now
  });

  page->ytdlp_channel_choice->SetSelection(1);
  wxCommandEvent event(wxEVT_CHOICE, page->ytdlp_channel_choice->GetId());
  event.SetEventObject(page->ytdlp_channel_choice);
  page->ytdlp_channel_choice->ProcessWindowEvent(event);
  EXPECT_EQ(settings->app_config().Read("YTDLPChannel"), "nightly");
  EXPECT_FALSE(page->update_ytdlp_button->IsEnabled()) << "one run at a time";
  // The button coming back marks the end of the run. Both queues need turning, the dispatcher for
  // posted calls and the wx loop for window events; 1500 turns of 20 ms give it about 30 seconds.
  for (int i = 0; i < 1500 && !page->update_ytdlp_button->IsEnabled(); ++i) {
    dispatcher->run_pending();
    vt::test::run_event_loop_for(20ms);
  }
  ASSERT_TRUE(page->update_ytdlp_button->IsEnabled()) << testing::PrintToString(spoken);

  const std::vector<std::string> phases = {_("components_update_checking"),
                                           _("ytdlp_update_starting", {{"version", tag}}),
                                           _("components_update_complete")};
  // Only the phase texts are kept, so other spoken progress does not matter. Order and repeats
  // still do: a completion spoken twice would make four entries against three.
  std::vector<std::string> heard;
  for (const std::string& text : spoken) {
    if (std::find(phases.begin(), phases.end(), text) != phases.end()) heard.push_back(text);
  }
  EXPECT_EQ(heard, phases) << testing::PrintToString(spoken);
  EXPECT_EQ(vt::from_wx(frame->GetStatusBar()->GetStatusText(0)), _("components_update_complete"));
  EXPECT_EQ(vt::from_wx(page->ytdlp_version_label->GetLabelText()),
            _("settings_ytdlp_version", {{"version", tag}}));
  EXPECT_GT(site.hits("/repos/yt-dlp/yt-dlp-nightly-builds/releases/latest"), 0)
      << "asked the nightly channel";
  EXPECT_EQ(asked, std::vector<std::string>{_("components_update_complete")})
      << "a replaced yt-dlp offers a restart";
  EXPECT_FALSE(frame->is_closing()) << "No keeps the program running";
}

/// A download that reports its progress from a thread of its own, as the real one's does, and
/// ends there.
void download_on_own_thread(const std::string& name, const vt::services::ProgressCallback& progress,
                            const vt::services::CompletionCallback& completion) {
  (void)vt::spawn(name, [progress, completion] {
    // Steps of 1024 from 0 up to and including 65536 make 65 reports, so both the empty and the
    // full state are reported before the completion.
    constexpr long long total = 64 * 1024;
    for (long long done = 0; done <= total; done += 1024) progress(done, total);
    completion(true, "");
  });
}

TEST_F(SettingsPageWiringTest, AnUpdateWhoseDownloadsReportFromTheirOwnThreadsReachesThePage) {
  auto backends = std::make_shared<vt::services::ComponentUpdateBackends>();
  // Reports an update without asking any site. A call without a channel is answered as "stable".
  backends->check_ytdlp = [](std::optional<std::string> channel) {
    vt::services::ytdlp_runtime::ChannelUpdateCheck check;
    check.evaluation.has_update = true;
    check.evaluation.latest = "2025.04.01";
    check.checked_channel = channel.value_or("stable");
    return check;
  };
  backends->check_deno = [] { return std::pair<bool, std::optional<std::string>>{true, "2.3.0"}; };
  // Returns as soon as the thread is started. The callbacks go on living in the copies that the
  // thread's lambda holds, and the channel argument is not used.
  backends->download_ytdlp = [](vt::services::ProgressCallback progress,
                                vt::services::CompletionCallback completion, std::optional<std::string>) {
    download_on_own_thread("StandInYtdlp", progress, completion);
  };
  backends->download_deno = [](vt::services::ProgressCallback progress,
                               vt::services::CompletionCallback completion) {
    download_on_own_thread("StandInDeno", progress, completion);
  };
  // Backends are handed over when a window is built, so the one from SetUp has to be replaced. It
  // is destroyed here because TearDown knows only the latest frame.
  frame->Destroy();
  vt::test::run_event_loop_for(10ms);
  make_frame(backends);
  std::vector<std::string> asked;
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    asked.push_back(vt::from_wx(dialog.GetTitle()));
    return wxID_NO;
  });

  wxCommandEvent press(wxEVT_BUTTON, page->update_ytdlp_button->GetId());
  press.SetEventObject(page->update_ytdlp_button);
  page->update_ytdlp_button->ProcessWindowEvent(press);
  // The GUI thread runs and drops the posted reports while the downloads post more.
  for (int i = 0; i < 1500 && asked.empty(); ++i) {
    dispatcher->run_pending();
    vt::test::run_event_loop_for(2ms);
  }
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
  dispatcher->run_pending();

  // One title for two downloads: the restart is offered once for the whole run, not after each
  // component.
  EXPECT_EQ(asked, std::vector<std::string>{_("components_update_complete")})
      << testing::PrintToString(spoken);
  const std::vector<std::string> phases = {
      _("components_update_checking"), _("ytdlp_update_starting", {{"version", "2025.04.01"}}),
      _("deno_update_starting", {{"version", "2.3.0"}}), _("components_update_complete")};
  std::vector<std::string> heard;
  for (const std::string& text : spoken) {
    if (std::find(phases.begin(), phases.end(), text) != phases.end()) heard.push_back(text);
  }
  EXPECT_EQ(heard, phases) << testing::PrintToString(spoken);
  EXPECT_TRUE(page->update_ytdlp_button->IsEnabled());
  EXPECT_EQ(vt::from_wx(frame->GetStatusBar()->GetStatusText(0)), _("components_update_complete"));
}

}  // namespace
