// SPDX-License-Identifier: MIT
// The running program's download engine: started with the stored settings, and reached by the
// close (which asks about a running download) and by the shutdown (which ends and reaps its
// child), in the real application's wiring.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <system_error>

#include "app/main_frame.h"
#include "app/wiring/application.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/staging_test_support.h"
#include "support/gui_support.h"
#include "support/root_rights.h"
#include "support/stalled_mount.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"
#include "ui/panels/downloads_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::YtdlpStandIn;

/// The start-up's tools as after the first run: yt-dlp and Deno in place, nothing to install.
vt::app::StartupTools installed_tools() {
  vt::app::StartupTools tools;
  tools.ytdlp_installed = [] { return true; };
  tools.deno_installed = [] { return true; };
  tools.run_component_dialog = [] { return false; };
  tools.restart = [] { return false; };
  return tools;
}

// The stored folder is taken without a look at the disk (a drive that does not answer must not
// hold the window at start): one that cannot be made is said when a download starts there.
TEST(DownloadEngineWiring, TheStoredSettingsReachTheEngineWithoutALookAtTheDisk) {
  vt::test::TempAppData app;
  vt::ErrorLogger::reset_for_testing();
  const fs::path in_the_way = app.root() / "a file";
  std::ofstream(in_the_way) << "x";
  vt::RegistryConfig config(vt::config::APP_NAME);
  ASSERT_TRUE(config.Write("DownloadPath", (in_the_way / "Videos").string()));
  ASSERT_TRUE(config.Write("DownloadFormat", "audio"));
  ASSERT_TRUE(config.WriteInt("DownloadQuality", 480));
  ASSERT_TRUE(config.Write("DownloadAudioFormat", "opus"));
  ASSERT_TRUE(config.WriteBool("DownloadEmbedMetadata", false));
  ASSERT_TRUE(config.WriteBool("DownloadCreateSubfolder", false));
  ASSERT_TRUE(config.Write("AgeRestrictedPlaybackBrowser", "Chrome:Default"));

  const auto manager = vt::app::start_download_engine(nullptr, nullptr, config);
  const auto settings = manager->settings();
  EXPECT_EQ(settings.default_format, "audio");
  EXPECT_EQ(settings.default_quality, 480);
  EXPECT_EQ(settings.default_audio_format, "opus");
  EXPECT_FALSE(settings.embed_metadata);
  EXPECT_FALSE(settings.create_subfolder);
  EXPECT_EQ(settings.authenticated_browser, "chrome:Default");
  EXPECT_EQ(settings.download_path, (in_the_way / "Videos").string());
  EXPECT_TRUE(manager->download_folder_problem().has_value());

  ASSERT_TRUE(config.Write("DownloadPath", (app.root() / "Chosen").string()));
  ASSERT_TRUE(config.WriteInt("DownloadQuality", 0));
  manager->shutdown();
  // What a killed download left there goes at the start, on a worker: the program recorded
  // making it. A folder of that name it has no record of stays, whatever its owner and mode
  // (another user may have renamed any folder of the user's so), and the log says so.
  const fs::path chosen = app.root() / "Chosen";
  fs::create_directories(chosen);
  const fs::path leftover =
      vt::test::killed_run(chosen, vt::services::staging_records_folder({}), "Clip [x].mp4.part");
  ASSERT_FALSE(leftover.empty());
  const fs::path unrecorded = chosen / ".vellumtide-staging-0123456789abcdef0123456789abcdef";
  const fs::path other = chosen / ".vellumtide-staging-mine";
  fs::create_directories(unrecorded);
  fs::create_directories(other);
  std::ofstream(unrecorded / "Clip [y].mp4.part") << "not known to be the program's";
  fs::permissions(unrecorded, fs::perms(0700));
  const auto again = vt::app::start_download_engine(nullptr, nullptr, config);
  EXPECT_TRUE(vt::test::run_event_loop_until([&] {
    const auto log = vt::ErrorLogger::active_log_path();
    return !fs::exists(leftover) && log &&
           vt::test::logged_as_unrecorded(vt::test::read_file(*log), unrecorded);
  }));
  EXPECT_TRUE(fs::exists(unrecorded / "Clip [y].mp4.part"));
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_EQ(again->settings().download_path, (app.root() / "Chosen").string());
  EXPECT_EQ(again->settings().default_quality, std::nullopt) << "a stored 0 is no limit";
  again->shutdown();
  vt::ErrorLogger::reset_for_testing();
}

// A stored folder on a mount that does not answer: the start never looks at it, so the window
// comes (before, it waited a minute for the drive).
TEST(DownloadEngineWiring, AStoredFolderThatDoesNotAnswerNeverHoldsTheStart) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ServeFuse) << " (a folder that does not answer)";
  vt::test::TempAppData app;
  vt::test::StalledMount stalled;
  ASSERT_TRUE(stalled.ok()) << stalled.error();
  vt::RegistryConfig config(vt::config::APP_NAME);
  ASSERT_TRUE(config.Write("DownloadPath", (stalled.path() / "Videos").string()));
  auto started = std::async(std::launch::async,
                            [&] { return vt::app::start_download_engine(nullptr, nullptr, config); });
  // Not a measure of speed: a start that looks at the folder waits until the mount gives up.
  const bool came = started.wait_for(20s) == std::future_status::ready;
  stalled.release();
  EXPECT_TRUE(came) << "the start waited on the download folder";
  const auto manager = started.get();
  EXPECT_EQ(manager->download_path(), (stalled.path() / "Videos").string());
  manager->shutdown();
}

// The program opens whatever its download folders: with no default folder to be had (a file
// named "Downloads" in the home folder, as a drive that is gone or read-only would leave it) a
// usable stored folder serves, and with an unusable one the window still opens, a download fails
// saying which folder and why, and the Downloads page shows it.
TEST(DownloadEngineWiring, TheProgramOpensWhenTheDefaultDownloadFolderCannotBeMade) {
  vt::test::TempAppData app;
  std::ofstream(app.home() / "Downloads") << "a file where the folder should be";
  vt::test::YtdlpStandIn standin(app.app_data_dir() / "yt-dlp" / "yt-dlp");
  const vt::app::StartupTools tools = installed_tools();
  const struct {
    const char* name;
    fs::path stored;
    bool usable;
  } cases[] = {{"a usable stored folder", app.root() / "Stored", true},
               {"no usable folder at all", app.home() / "Downloads" / "Mine", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vt::RegistryConfig config(vt::config::APP_NAME);
    ASSERT_TRUE(config.Write("DownloadPath", c.stored.string()));
    ASSERT_TRUE(config.Flush());
    auto application = std::make_unique<vt::app::Application>(tools);
    ASSERT_EQ(application->start(), vt::app::StartupRoad::main_window);
    ASSERT_NE(application->frame(), nullptr);
    const auto manager = application->download_manager();
    const std::string folder = c.stored.string();
    EXPECT_EQ(manager->download_path(), folder);

    const auto item = manager->add_download({.url = YtdlpStandIn::address("ok", "Clip")}).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(vt::test::run_event_loop_until(
        [&] {
          return item->status() == vt::DownloadStatus::COMPLETED ||
                 item->status() == vt::DownloadStatus::FAILED;
        },
        20s));
    application->frame()->focus_tab("downloads");
    auto* page = dynamic_cast<vt::ui::DownloadsPanel*>(application->frame()->built_page("downloads"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !page->folder_check_running(); }));
    if (c.usable) {
      EXPECT_EQ(item->status(), vt::DownloadStatus::COMPLETED) << item->error_message();
      EXPECT_TRUE(fs::is_regular_file(c.stored / "Clip.mp4"));
      EXPECT_FALSE(page->folder_problem_text->IsShown());
    } else {
      const std::string why =
          vt::_("dl_folder_unusable",
                {{"folder", folder}, {"reason", std::make_error_code(std::errc::not_a_directory).message()}});
      EXPECT_EQ(item->status(), vt::DownloadStatus::FAILED);
      EXPECT_EQ(item->error_message(), why);
      EXPECT_TRUE(page->folder_problem_text->IsShown());
      EXPECT_EQ(vt::from_wx(page->folder_problem_text->GetLabelText()), why);
    }

    wxWeakRef<wxWindow> frame = application->frame();
    frame->Close();
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !frame; }, 30s));
    application.reset();
  }
}

TEST(DownloadEngineWiring, TheProgramsCloseAsksAboutARunningDownloadAndItsShutdownReapsTheChild) {
  vt::test::TempAppData app;
  // The private tool folder, with the stand-in as its yt-dlp.
  vt::test::YtdlpStandIn standin(app.app_data_dir() / "yt-dlp" / "yt-dlp");
  const vt::app::StartupTools tools = installed_tools();
  auto application = std::make_unique<vt::app::Application>(tools);
  ASSERT_EQ(application->start(), vt::app::StartupRoad::main_window);
  const auto manager = application->download_manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(vt::services::DownloadManager::current(), manager) << "the window's engine is the process's";

  const auto item = manager->add_download({.url = vt::test::YtdlpStandIn::address("hang", "Long")}).item;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(
      vt::test::run_event_loop_until([&] { return standin.calls().size() == 1 && item->process(); }, 20s));
  const int pid = standin.calls().front().pid;

  std::vector<std::string> asked;
  const vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
    asked.push_back(vt::from_wx(dialog.GetTitle()));
    return wxID_YES;
  });
  wxWeakRef<wxWindow> frame = application->frame();
  frame->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !frame; }, 30s));
  EXPECT_EQ(asked, (std::vector<std::string>{vt::_("downloads_close_prompt_title")}));
  EXPECT_EQ(item->status(), vt::DownloadStatus::CANCELLED);
  EXPECT_TRUE(vt::test::is_reaped(pid)) << "the shutdown ended the child and reaped it";
  EXPECT_EQ(vt::services::DownloadManager::current(), nullptr);
  application.reset();
}

}  // namespace
