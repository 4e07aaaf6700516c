// SPDX-License-Identifier: MIT
// The update controller in real windows against a loopback release site (test CA): what each
// check outcome shows and says, one check at a time, and the whole road of an update into a
// temporary install folder (question, save prompt, progress dialog, verified archive switched
// in, restart, forced close), plus a packaged install, a closed window and a bad download.
#include "app/settings/update_controller.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "base/threads.h"
#include "core/translations.h"
#include "support/fake_release_site.h"
#include "support/gui_support.h"
#include "support/refused_threads.h"
#include "support/temp_env.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/update_save_prompt.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace {

/// A message as the box reads it, its wrapping aside: every run of blanks and line breaks as one
/// blank (the box wraps long lines and gives its text an Alt key).
std::string as_read(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::app::AppUpdateController;
using vt::test::FakeReleaseSite;

TEST(DownloadProgress, CountsInMiBAndCutsThePercentage) {
  using vt::app::DownloadProgress;
  const struct {
    std::int64_t downloaded, total;
    DownloadProgress expected;
  } cases[] = {
      {0, 0, {0.0, std::nullopt, std::nullopt}},
      {-5, -1, {0.0, std::nullopt, std::nullopt}},
      {0, 1048576, {0.0, 1.0, 0}},
      {29, 100, {29.0 / 1048576, 100.0 / 1048576, 28}},
      {1, 3, {1.0 / 1048576, 3.0 / 1048576, 33}},
      {50 * 1048576LL, 100 * 1048576LL, {50.0, 100.0, 50}},
      {300, 100, {300.0 / 1048576, 100.0 / 1048576, 100}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vt::app::calculate_download_progress(c.downloaded, c.total), c.expected) << c.downloaded;
}

/// A box or dialog as the user met it: its title, its message and, for a message box, its
/// style (icon, buttons, default button).
struct Shown {
  std::string title;
  std::string message;
  long style = 0;
};

/// The icon a message box style shows, by name.
std::string icon_of(long style) {
  if ((style & wxICON_ERROR) != 0) return "error";
  if ((style & wxICON_WARNING) != 0) return "warning";
  if ((style & wxICON_QUESTION) != 0) return "question";
  if ((style & wxICON_INFORMATION) != 0) return "information";
  return "none";
}

class UpdateControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Show();
    program = install.path() / "vellumtide";
    fs::create_directories(program);
    std::ofstream(program / "vellumtide") << "old program";
    fs::permissions(program / "vellumtide", fs::perms::owner_all);
    executable = program / "vellumtide";
  }
  void TearDown() override {
    controller.reset();
    EXPECT_TRUE(vt::wait_for_spawned_threads(20s));
    vt::test::run_event_loop_for(50ms);
    if (frame) frame->Destroy();
  }

  std::shared_ptr<AppUpdateController> make() {
    vt::services::AppUpdateOptions options;
    options.info_url = site.base_url() + FakeReleaseSite::APP_MANIFEST_PATH;
    options.allowed_hosts = {"127.0.0.1"};
    options.timeout = std::chrono::seconds(10);
    options.temp_folder = app.app_data_dir() / "updates";
    options.release_page_url = site.base_url() + "/vellumtide/";
    vt::app::UpdateHost host;
    host.parent = [this]() -> wxWindow* { return frame; };
    host.is_alive = [this] { return alive; };
    host.speak = [this](const std::string& text) { spoken.push_back(text); };
    host.close_main_window = [this] { ++closes; };
    host.restart = [this] {
      restarted_with = vt::test::read_file(executable);
      return true;
    };
    host.open_uri = [this](const std::string& uri) {
      opened.push_back(uri);
      return true;
    };
    host.show_ask_save_location = [this](bool value) { settings_box = value; };
    host.executable = [this] { return executable; };
    host.choose_file = [this](const std::string& name) -> std::optional<fs::path> {
      proposed_name = name;
      return chosen;
    };
    controller =
        std::make_shared<AppUpdateController>(std::make_shared<vt::services::AppUpdateManager>(options),
                                              std::make_shared<vt::WxDispatcher>(), host);
    return controller;
  }

  /// Answers each modal dialog with the next answer and records what it showed.
  vt::ScopedModalAnswerer answer_with(std::deque<int> answers, bool tick_dont_ask = false) {
    answers_ = std::move(answers);
    return vt::ScopedModalAnswerer([this, tick_dont_ask](wxDialog& dialog) {
      Shown seen{vt::from_wx(dialog.GetTitle()), "", 0};
      if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) {
        seen.message = as_read(vt::from_wx(box->GetMessage()));
        seen.style = box->GetMessageDialogStyle();
      }
      if (auto* prompt = dynamic_cast<vt::ui::UpdateSavePrompt*>(&dialog))
        prompt->dont_ask_again()->SetValue(tick_dont_ask);
      shown.push_back(seen);
      if (answers_.empty()) return static_cast<int>(wxID_CANCEL);
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
  }

  /// Runs the loop until the check has ended and `count` dialogs were shown, then a little more
  /// so that anything shown late is seen too.
  bool settle(std::size_t count) {
    const bool done = vt::test::run_event_loop_until(
        [&] { return !controller->check_in_flight() && shown.size() >= count; }, 30s);
    vt::test::run_event_loop_for(200ms);
    return done;
  }

  std::vector<FakeReleaseSite::TarMember> release() const {
    return {{"vellumtide", "new program", '0', 0755}, {"locales/en.json", "{}", '0', 0644}};
  }

  vt::test::TempAppData app;
  vt::test::TempDir install;
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  vt::test::ScopedEnv trust{"VELLUMTIDE_TEST_CA_FILE", ca.ca_file().string()};
  FakeReleaseSite site{ca};
  wxWeakRef<wxFrame> frame;
  fs::path program;
  fs::path executable;
  bool alive = true;
  std::vector<std::string> spoken;
  std::vector<Shown> shown;
  std::vector<std::string> opened;
  std::optional<bool> settings_box;
  std::optional<fs::path> chosen;
  std::string proposed_name;
  std::string restarted_with;
  int closes = 0;
  std::deque<int> answers_;
  std::shared_ptr<AppUpdateController> controller;
};

TEST_F(UpdateControllerTest, EachOutcomeOfAStartUpAndAManualCheck) {
  const std::string newer = R"({"version":"9.0.0","url":")" + site.base_url() + R"(/a","sha256":"ab"})";
  const struct {
    const char* name;
    int status;
    std::string body;
    bool manual;
    std::vector<std::string> spoken;
    std::vector<std::string> titles;
    std::string message;
    const char* icon;  ///< of the one box shown
  } cases[] = {
      {"no manifest, start-up", 404, "", false, {}, {}, "", ""},
      {"no manifest, manual",
       404,
       "",
       true,
       {},
       {vt::_("update_no_update_title")},
       vt::_("update_no_update"),
       "information"},
      {"same version, manual",
       200,
       R"({"version":"2.3.0"})",
       true,
       {},
       {vt::_("update_no_update_title")},
       vt::_("update_no_update"),
       "information"},
      {"server error, start-up", 500, "x", false, {}, {}, "", ""},
      {"server error, manual",
       500,
       "x",
       true,
       {},
       {vt::_("update_check_failed_title")},
       vt::_("update_manifest_fetch_failed"),
       "error"},
      {"unreadable, manual",
       200,
       "<html>",
       true,
       {},
       {vt::_("update_check_failed_title")},
       vt::_("update_manifest_invalid"),
       "error"},
      {"newer, start-up", 200, newer, false, {}, {vt::_("update_available_title")}, "", "information"},
      {"newer, manual", 200, newer, true, {}, {vt::_("update_available_title")}, "", "information"},
  };
  make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spoken.clear();
    shown.clear();
    FakeReleaseSite::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    site.set(FakeReleaseSite::APP_MANIFEST_PATH, answer);
    const auto modal = answer_with({wxID_CANCEL});
    ASSERT_TRUE(controller->check_for_app_updates(!c.manual, c.manual));
    ASSERT_TRUE(settle(c.titles.size()));
    EXPECT_EQ(spoken, c.spoken);
    std::vector<std::string> titles;
    for (const Shown& s : shown) titles.push_back(s.title);
    EXPECT_EQ(titles, c.titles);
    if (!c.message.empty() && !shown.empty()) EXPECT_EQ(shown.front().message, as_read(c.message));
    if (shown.empty()) continue;
    // A screen reader names the box's kind from its icon.
    EXPECT_EQ(icon_of(shown.front().style), c.icon);
    if (shown.front().title != vt::_("update_available_title")) continue;
    // The offer is OK or Cancel. Asked unasked at start, Cancel is the default button, so a key
    // the user meant for another window declines it; asked for, OK is.
    EXPECT_NE(shown.front().style & wxCANCEL, 0);
    EXPECT_EQ((shown.front().style & wxCANCEL_DEFAULT) != 0, !c.manual);
  }
  EXPECT_FALSE(fs::exists(app.app_data_dir() / "updates")) << "Cancel on the question downloads nothing";
}

TEST_F(UpdateControllerTest, OneCheckRunsAtATime) {
  FakeReleaseSite::Answer slow;
  slow.status = 404;
  slow.delay = 800ms;
  site.set(FakeReleaseSite::APP_MANIFEST_PATH, slow);
  make();
  const auto modal = answer_with({});
  EXPECT_TRUE(controller->check_for_app_updates(true, false));
  EXPECT_FALSE(controller->check_for_app_updates(false, true)) << "refused while the first runs";
  ASSERT_TRUE(settle(0));
  EXPECT_TRUE(spoken.empty()) << "the running check reports as a start-up check";
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(controller->check_for_app_updates(true, false)) << "admitted again once it ended";
  ASSERT_TRUE(settle(0));
}

TEST_F(UpdateControllerTest, AnAcceptedUpdateIsDownloadedVerifiedSwitchedInAndTheProgramStartsAgain) {
  const std::string archive = FakeReleaseSite::make_tar_gz(release());
  site.publish_app_release("9.0.0", "Vellumtide-9.0.0.tar.gz", archive, "Faster search.");
  make();
  // The question (OK), the save prompt (No: the private update folder, not asked again), then
  // the box that the update is ready (OK).
  const auto modal = answer_with({wxID_OK, wxID_NO, wxID_OK}, true);
  ASSERT_TRUE(controller->check_for_app_updates(false, true));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return closes == 1; }, 60s));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, vt::_("update_available_title"));
  EXPECT_NE(shown[0].message.find("Faster search."), std::string::npos) << shown[0].message;
  EXPECT_EQ(shown[1].title, vt::_("update_save_prompt_title"));
  EXPECT_EQ(shown[2].title, vt::_("update_download_complete_title"));
  // The box offers no choice: it says what happens once it is read.
  EXPECT_EQ(shown[2].message, as_read(vt::_("update_download_complete_opening")));
  EXPECT_EQ(icon_of(shown[2].style), "information");
  EXPECT_EQ(shown[2].style & wxCANCEL, 0);

  EXPECT_EQ(restarted_with, "new program") << "the new version is in place before the restart";
  EXPECT_EQ(vt::test::read_file(program / "locales" / "en.json"), "{}");
  EXPECT_TRUE(fs::is_empty(app.app_data_dir() / "updates")) << "the archive kept until the install is gone";
  EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 1)
      << "no staging folder and no old install left";
  // The answer is stored, and the Settings page's box follows.
  vt::RegistryConfig config(vt::config::APP_NAME);
  EXPECT_FALSE(config.ReadBool("UpdateAskSaveLocation", true));
  EXPECT_EQ(config.Read("UpdateSaveLocationMode"), "temp");
  EXPECT_EQ(settings_box, false);
  EXPECT_EQ(controller->progress_dialog(), nullptr);
}

TEST_F(UpdateControllerTest, AChosenFileIsKeptAndAPackagedInstallIsOnlyAnnounced) {
  const std::string archive = FakeReleaseSite::make_tar_gz(release());
  site.publish_app_release("9.0.0", "Vellumtide-9.0.0.tar.gz", archive);
  make();
  chosen = app.root() / "kept" / "mine.tar.gz";
  {
    const auto modal = answer_with({wxID_OK, wxID_YES, wxID_OK});
    ASSERT_TRUE(controller->check_for_app_updates(false, true));
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return closes == 1; }, 60s));
  }
  EXPECT_EQ(proposed_name, "Vellumtide-9.0.0.tar.gz");
  EXPECT_EQ(vt::test::read_file(*chosen), archive) << "a file the user chose stays";
  EXPECT_EQ(vt::test::read_file(executable), "new program");
  vt::RegistryConfig config(vt::config::APP_NAME);
  EXPECT_TRUE(config.ReadBool("UpdateAskSaveLocation", true)) << "nothing stored without the box";

  // Under /usr: the new version is announced and its release page offered; nothing is fetched.
  executable = "/usr/bin/vellumtide";
  shown.clear();
  const int downloads =
      site.hits(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-9.0.0.tar.gz");
  const auto modal = answer_with({wxID_OK});
  ASSERT_TRUE(controller->check_for_app_updates(false, true));
  ASSERT_TRUE(settle(1));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message,
            as_read(vt::_("update_available_manual_message",
                          {{"version", "9.0.0"}, {"notes", vt::_("update_release_notes_empty")}})));
  EXPECT_EQ(opened, std::vector<std::string>{site.base_url() + "/vellumtide/"});
  EXPECT_EQ(site.hits(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-9.0.0.tar.gz"),
            downloads);
}

TEST_F(UpdateControllerTest, ABadDownloadIsReportedAndAClosedWindowLeavesNothingBehind) {
  site.publish_app_release("9.0.0", "Vellumtide-9.0.0.tar.gz", FakeReleaseSite::make_tar_gz(release()), "",
                           vt::Record{{"installer_sha256", std::string(64, '0')}});
  make();
  const vt::services::UpdateInfo bad{
      "9.0.0", "", site.base_url() + FakeReleaseSite::APP_DOWNLOAD_PATH + "Vellumtide-9.0.0.tar.gz",
      std::string(64, '0'), "Vellumtide-9.0.0.tar.gz"};
  int fullest = 0;
  {
    const auto modal = answer_with({wxID_NO, wxID_OK});
    controller->begin_download(bad);
    ASSERT_TRUE(vt::test::run_event_loop_until(
        [&] {
          if (wxProgressDialog* dialog = controller->progress_dialog())
            fullest = std::max(fullest, dialog->GetValue());
          return shown.size() == 2;
        },
        60s));
  }
  EXPECT_EQ(shown[1].title, vt::_("update_download_failed_title"));
  EXPECT_EQ(shown[1].message, as_read(vt::_("update_hash_mismatch")));
  EXPECT_EQ(icon_of(shown[1].style), "error");
  // Every byte came, but the archive failed its check: what was heard before the failure is that
  // the update was being checked, and the gauge never read full.
  EXPECT_LT(fullest, 100);
  EXPECT_EQ(spoken, std::vector<std::string>{vt::_("update_checking")});
  EXPECT_EQ(vt::test::read_file(executable), "old program");
  EXPECT_EQ(closes, 0);

  // The main window closes while a good download runs: nothing is shown, installed or left.
  const std::string archive = FakeReleaseSite::make_tar_gz(release());
  FakeReleaseSite::Answer slow;
  slow.body = archive;
  slow.delay = 800ms;
  site.set(std::string(FakeReleaseSite::APP_DOWNLOAD_PATH) + "Vellumtide-9.0.0.tar.gz", slow);
  vt::services::UpdateInfo good = bad;
  good.installer_sha256 = FakeReleaseSite::sha256_hex(archive);
  shown.clear();
  const auto modal = answer_with({wxID_NO});
  controller->begin_download(good);
  ASSERT_NE(controller->progress_dialog(), nullptr);
  alive = false;
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
  vt::test::run_event_loop_for(300ms);
  EXPECT_EQ(shown.size(), 1u) << "only the save prompt";
  EXPECT_EQ(vt::test::read_file(executable), "old program");
  EXPECT_FALSE(fs::exists(app.app_data_dir() / "updates" / "Vellumtide-9.0.0.tar.gz"));
  EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(closes, 0);
  // Deleted at once: a deferred destruction would end the event loop the dialog made while the
  // fixture still runs it.
  if (wxProgressDialog* dialog = controller->progress_dialog()) delete dialog;
}

// With no thread to start, a check is refused without blocking the next one, and a download
// ends as a failed one: its application-modal progress dialog closes and the failure is shown.
TEST_F(UpdateControllerTest, StartsWithNoThreadLeftEndAtOnceAndCloseTheProgressDialog) {
  const std::string archive = FakeReleaseSite::make_tar_gz(release());
  site.publish_app_release("9.0.0", "Vellumtide-9.0.0.tar.gz", archive);
  make();
  const vt::services::UpdateInfo good{
      "9.0.0", "", site.base_url() + FakeReleaseSite::APP_DOWNLOAD_PATH + "Vellumtide-9.0.0.tar.gz",
      FakeReleaseSite::sha256_hex(archive), "Vellumtide-9.0.0.tar.gz"};
  // As in the program, the dialogs open inside a running event loop (the progress dialog makes
  // none of its own, which would end with it).
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  {
    const auto modal = answer_with({wxID_NO, wxID_OK});
    vt::test::RefusedThreadStarts refused;
    EXPECT_FALSE(controller->check_for_app_updates(false, true));
    EXPECT_FALSE(controller->check_in_flight());
    controller->begin_download(good);
    EXPECT_EQ(controller->progress_dialog(), nullptr);
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, vt::_("update_download_failed_title"));
  EXPECT_EQ(shown[1].message, as_read(vt::_("update_download_failed")));
  EXPECT_EQ(vt::test::read_file(executable), "old program");
  vt::test::run_event_loop_for(50ms);

  const auto modal = answer_with({});
  EXPECT_TRUE(controller->check_for_app_updates(true, false)) << "admitted once threads start again";
  ASSERT_TRUE(settle(0));
}

}  // namespace
