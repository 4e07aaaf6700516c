// SPDX-License-Identifier: MIT
// Start-up's roads through the first-run component dialog, the sentence a start says once its
// window is up, and the error box of uncaught failures.
#include "app/wiring/application.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/main_frame.h"
#include "app/wiring/application_ports.h"
#include "base/threads.h"
#include "core/app_errors.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "services/auth_test_support.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/error_logger.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"
#include "utils/uncaught_exception_hooks.h"

namespace {

using namespace std::chrono_literals;
using vt::app::StartupRoad;

struct ShownBox {
  std::string title;
  std::string message;
  long style = 0;
};

/// Answers every box with `answer`, keeping what each showed.
struct BoxRecorder {
  std::vector<ShownBox> boxes;
  int answer = wxID_OK;
  vt::ScopedModalAnswerer scope{[this](wxDialog& dialog) {
    auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
    boxes.push_back({vt::from_wx(dialog.GetTitle()), box ? vt::from_wx(box->GetMessage()) : "",
                     box ? box->GetMessageDialogStyle() : 0});
    return answer;
  }};
};

TEST(FirstRunRoad, EachAnswerEndsStartUpItsOwnWay) {
  struct Case {
    const char* name;
    bool ytdlp;
    bool dialog_ok;
    int restart_answer;
    bool restart_works;
    StartupRoad road;
    std::vector<std::string> box_titles;
    int restarts;
  };
  const std::string required = vt::_("dlg_components_required_title");
  const std::string restart = vt::_("dlg_components_restart_title");
  const std::string error = vt::_("app_error_title");
  const Case cases[] = {
      {"cancelled", false, false, wxID_YES, true, StartupRoad::components_required, {required}, 0},
      {"deno missing, cancelled",
       true,
       false,
       wxID_YES,
       true,
       StartupRoad::components_required,
       {required},
       0},
      {"installed, no", false, true, wxID_NO, true, StartupRoad::restart_declined, {restart}, 0},
      {"installed, yes", false, true, wxID_YES, true, StartupRoad::restarted, {restart}, 1},
      {"installed, yes, no restart",
       false,
       true,
       wxID_YES,
       false,
       StartupRoad::restart_failed,
       {restart, error},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start stores the language it chose: in this case's own settings.
    vt::test::TempAppData app;
    int deno_asked = 0;
    int restarts = 0;
    vt::app::StartupTools tools;
    tools.ytdlp_installed = [&] { return c.ytdlp; };
    tools.deno_installed = [&] {
      ++deno_asked;
      return false;
    };
    tools.run_component_dialog = [&] { return c.dialog_ok; };
    tools.restart = [&] {
      ++restarts;
      return c.restart_works;
    };
    BoxRecorder recorder;
    recorder.answer = c.restart_answer;
    vt::app::Application application(tools);
    const StartupRoad road = application.start();
    EXPECT_EQ(road, c.road);
    EXPECT_EQ(application.frame(), nullptr);
    EXPECT_EQ(restarts, c.restarts);
    // A missing yt-dlp opens the dialog without asking about Deno.
    EXPECT_EQ(deno_asked, c.ytdlp ? 1 : 0);
    std::vector<std::string> titles;
    for (const ShownBox& box : recorder.boxes) {
      titles.push_back(box.title);
      // Failures show the error icon, the restart question the question icon.
      EXPECT_NE(box.style & (box.title == restart ? wxICON_QUESTION : wxICON_ERROR), 0) << box.title;
    }
    EXPECT_EQ(titles, c.box_titles);
  }
  EXPECT_EQ(vt::app::Application::exit_status(StartupRoad::components_required), vt::app::EXIT_START_FAILED);
  EXPECT_EQ(vt::app::Application::exit_status(StartupRoad::restart_declined), vt::app::EXIT_OK);
  EXPECT_EQ(vt::app::Application::exit_status(StartupRoad::failed), vt::app::EXIT_START_FAILED);
}

TEST(FirstRunRoad, ComesInTheLanguageStoredOrTheDesktopsBeforeAnythingShows) {
  // The first start has no main window yet: the language is chosen before the dialog opens.
  struct Case {
    const char* stored;  // the "Language" setting, "" for none yet
    const char* lang;    // the desktop's LANG
    const char* language;
  };
  const Case cases[] = {
      {"es", "C.UTF-8", "es"}, {"ar", "C.UTF-8", "ar"}, {"", "fr_FR.UTF-8", "fr"}, {"", "tr_TR.UTF-8", "tr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    vt::test::TempAppData app;
    vt::test::ScopedEnv all("LC_ALL", std::nullopt);
    vt::test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    vt::test::ScopedEnv lang("LANG", c.lang);
    if (*c.stored != '\0') {
      vt::RegistryConfig stored("Vellumtide");
      ASSERT_TRUE(stored.Write("Language", c.stored));
      stored.Flush();
    }
    std::string language_in_dialog;
    std::string dialog_title;
    vt::app::StartupTools tools;
    tools.ytdlp_installed = [] { return false; };
    tools.deno_installed = [] { return false; };
    tools.run_component_dialog = [&] {
      language_in_dialog = vt::get_language();
      dialog_title = vt::_("dlg_components_title");
      return false;
    };
    tools.restart = [] { return false; };
    BoxRecorder recorder;
    vt::app::Application application(tools);
    EXPECT_EQ(application.start(), StartupRoad::components_required);
    EXPECT_EQ(language_in_dialog, c.language);
    EXPECT_NE(dialog_title, "Downloading components");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].title, vt::_("dlg_components_required_title"));
    EXPECT_NE(recorder.boxes[0].title, "Components required");
    EXPECT_EQ(vt::RegistryConfig("Vellumtide").Read("Language", "(none)"), c.language);
  }
  ASSERT_TRUE(vt::set_language("en"));
}

TEST(UncaughtErrors, AUserFacingErrorShowsItsOwnTextAnyOtherTheGenericOne) {
  EXPECT_EQ(vt::app::uncaught_error_message(std::make_exception_ptr(vt::AppFriendlyError())),
            vt::AppFriendlyError().to_user_message());
  EXPECT_EQ(vt::app::uncaught_error_message(std::make_exception_ptr(std::runtime_error("x"))),
            vt::_("app_unexpected_error"));
  EXPECT_EQ(vt::app::uncaught_error_message(nullptr), vt::_("app_unexpected_error"));
}

TEST(UncaughtErrors, AWorkerFailureIsLoggedOnItsThreadAndShownInTheErrorBox) {
  vt::test::TempAppData app;
  vt::ErrorLogger::reset_for_testing();
  BoxRecorder recorder;
  vt::install_uncaught_exception_hooks(vt::app::report_uncaught_error);
  const auto worker = vt::spawn("ProbeWorker", [] { throw vt::AppFriendlyError(); });
  ASSERT_TRUE(worker->wait_for(10s));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !recorder.boxes.empty(); }, 10s));
  EXPECT_EQ(recorder.boxes[0].title, vt::_("app_error_title"));
  EXPECT_EQ(recorder.boxes[0].message, vt::AppFriendlyError().to_user_message());
  EXPECT_NE(recorder.boxes[0].style & wxICON_ERROR, 0);
  const auto log_path = vt::ErrorLogger::active_log_path();
  ASSERT_TRUE(log_path);
  const std::string log = vt::test::read_file(*log_path);
  EXPECT_NE(log.find("Unhandled exception"), std::string::npos) << log;
  EXPECT_NE(log.find("ProbeWorker"), std::string::npos) << log;
  vt::install_uncaught_exception_hooks();
  vt::ErrorLogger::reset_for_testing();
}

// The start's ready sentence has one owner, the first look at the sign-in once the window is
// up: said once, with the account it names, whatever the speech server makes of two sentences
// that come close together.
class StartAnnouncement : public vt::test::AuthTest {
 protected:
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    vt::test::run_event_loop_for(10ms);
    AuthTest::TearDown();
  }
  /// The window as start-up builds it, then the first look at the sign-in; what was said.
  std::vector<std::string> start() {
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { said_.push_back(text); };
    frame_ = new vt::app::MainFrame(services);
    vt::app::initial_login_check(*frame_, *manager_, nullptr);
    vt::test::run_event_loop_for(20ms);
    return said_;
  }
  static long readies(const std::vector<std::string>& said) {
    const std::string ready = vt::_("app_ready", {{"app_name", "Vellumtide"}});
    return std::count_if(said.begin(), said.end(),
                         [&](const std::string& text) { return text.find(ready) != std::string::npos; });
  }

  vt::app::MainFrame* frame_ = nullptr;
  std::vector<std::string> said_;
};

TEST_F(StartAnnouncement, AKeptSignInIsNamedWithTheReadySentenceSaidOnce) {
  vt::security::CredentialsFields fields;
  fields.token = "ya29.kept-SECRET";
  fields.refresh_token = vt::test::AUTH_REFRESH_TOKEN;
  fields.token_uri = tokens_.token_url();
  fields.client_id = "client-id.apps.googleusercontent.com";
  fields.client_secret = vt::test::AUTH_CLIENT_SECRET;
  fields.expiry = vt::security::utc_now() + 1h;
  fields.account_name = "Otter Channel";
  ASSERT_TRUE(store().save(std::make_shared<vt::security::OAuthCredentials>(fields)));
  make_manager();
  ASSERT_TRUE(manager_->has_sign_in());
  const std::vector<std::string> said = start();
  EXPECT_EQ(readies(said), 1) << testing::PrintToString(said);
  EXPECT_EQ(said, std::vector<std::string>{vt::_(
                      "app_ready_signed_in_as", {{"app_name", "Vellumtide"}, {"channel", "Otter Channel"}})});
}

TEST_F(StartAnnouncement, WithoutASignInTheReadySentenceSaysSoOnce) {
  make_manager();
  const std::vector<std::string> said = start();
  EXPECT_EQ(readies(said), 1) << testing::PrintToString(said);
  EXPECT_EQ(said, std::vector<std::string>{vt::_("app_ready", {{"app_name", "Vellumtide"}}) + " " +
                                           vt::_("not_logged_in")});
}

// Whether the focus moves, and where, is the display's to say: another test's window must not
// take it meanwhile.
VT_TEST_ON_OWN_DISPLAY(
    "StartAnnouncement.TheRecoveryQuestionIsAnsweredBeforeTheReadySentenceAndTheFocusMove");

// Playback cut short, so the start first asks whether to resume. Nothing else of the start runs
// while the question waits for its answer: the ready sentence, and the focus it puts into the
// page, come after it; and a player the answer started keeps the focus.
TEST_F(StartAnnouncement, TheRecoveryQuestionIsAnsweredBeforeTheReadySentenceAndTheFocusMove) {
  make_manager();
  const std::string ready = vt::_("app_ready", {{"app_name", "Vellumtide"}}) + " " + vt::_("not_logged_in");
  for (const int answer : {wxID_NO, wxID_YES}) {
    SCOPED_TRACE(answer == wxID_YES ? "yes" : "no");
    said_.clear();
    auto data = std::make_shared<vt::persistence::DataManager>();
    ASSERT_TRUE(data->save_recovery_state(vt::Record{{"current", {{"id", "abcdefghijk"}, {"title", "Song"}}},
                                                     {"playlist", {{"queue", vt::Record::array()}}},
                                                     {"view", vt::Record::object()}}));
    auto lifecycle = std::make_shared<vt::app::LifecycleServices>();
    lifecycle->recovery = std::make_shared<vt::app::DataManagerRecovery>(data);
    // As the play launch does: the player opens a moment later and takes the focus.
    wxWeakRef<wxWindow> player_panel;
    int launches = 0;
    lifecycle->launch_player = [&](const vt::app::PlayerLaunchRequest&) {
      ++launches;
      wxTheApp->CallAfter([&] {
        auto* player = new wxFrame(frame_, wxID_ANY, "Player");
        player_panel = new wxButton(player, wxID_ANY, "Video");
        player->Show();
        player_panel->SetFocus();
      });
    };
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { said_.push_back(text); };
    services.lifecycle = lifecycle;
    frame_ = new vt::app::MainFrame(services);

    std::vector<std::string> said_while_asked;
    wxWindow* focus_while_asked = nullptr;
    vt::test::ModalDialogAnswer user([&](wxDialog& question) {
      // The user reads the question: meanwhile everything posted so far runs.
      (void)vt::test::run_event_loop_until([] { return !wxTheApp->HasPendingEvents(); }, 5s);
      said_while_asked = said_;
      focus_while_asked = wxWindow::FindFocus();
      EXPECT_EQ(wxGetTopLevelParent(focus_while_asked), &question) << "the focus left the question";
      vt::test::press_button(question.FindWindow(answer));
    });
    vt::app::open_main_window(*frame_, manager_, {});
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return user.answered(); }, 10s));
    EXPECT_EQ(said_while_asked, std::vector<std::string>{}) << "said while the question was open";

    ASSERT_TRUE(vt::test::run_event_loop_until(
        [&] { return std::find(said_.begin(), said_.end(), ready) != said_.end(); }, 10s))
        << testing::PrintToString(said_);
    EXPECT_EQ(readies(said_), 1) << testing::PrintToString(said_);
    if (answer == wxID_NO) {
      EXPECT_EQ(launches, 0);
      EXPECT_TRUE(
          vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == frame_->search_ctrl(); }));
    } else {
      // Once the main window has the focus back from the question.
      EXPECT_TRUE(vt::test::run_event_loop_until([&] { return launches == 1; }, 10s));
      EXPECT_EQ(launches, 1);
      ASSERT_TRUE(vt::test::run_event_loop_until(
          [&] { return player_panel && wxWindow::FindFocus() == player_panel.get(); }));
      // Whatever the start still had posted has run by now: the player kept the focus.
      vt::test::run_event_loop_for(200ms);
      EXPECT_EQ(wxWindow::FindFocus(), player_panel.get());
    }
    frame_->Destroy();
    frame_ = nullptr;
    vt::test::run_event_loop_for(20ms);
  }
}

// The offer is of what the last run left: a snapshot this run stores while its window comes up
// (its player stores one as soon as it starts) is never offered back to it.
TEST_F(StartAnnouncement, WhatThisRunStoresIsNeverOfferedAtItsOwnStart) {
  make_manager();
  auto data = std::make_shared<vt::persistence::DataManager>();
  auto lifecycle = std::make_shared<vt::app::LifecycleServices>();
  lifecycle->recovery = std::make_shared<vt::app::DataManagerRecovery>(data);
  vt::app::MainServices services;
  services.speak = [this](const std::string& text) { said_.push_back(text); };
  services.lifecycle = lifecycle;
  frame_ = new vt::app::MainFrame(services);
  int asked = 0;
  const vt::ScopedModalAnswerer answerer([&](wxDialog&) {
    ++asked;
    return wxID_NO;
  });
  vt::app::open_main_window(*frame_, manager_, {});
  const vt::Record playing{{"current", {{"id", "abcdefghijk"}, {"title", "Song"}}}};
  ASSERT_TRUE(data->save_recovery_state(playing));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return readies(said_) == 1; }, 10s))
      << testing::PrintToString(said_);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(data->get_recovery_state().has_value()) << "the running player's snapshot stays";
}

}  // namespace
