// SPDX-License-Identifier: MIT
// The download commands and the Downloads page in a real main window, with the real download
// engine running the stand-in yt-dlp into a temporary folder: Ctrl+D and the context menu's
// audio entry start downloads from result rows, the page lists them with their progress and
// the files land in the folder; a running download is cancelled from the page, a failed one is
// tried again, finished files are opened and shown through a recording shell, and the selection
// stays on its download while the order changes; a file outside the download folder is never
// opened or shown. The folder's check off the window's thread. The question before downloading
// a title again and the rows that cannot be downloaded.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/downloads/download_controller.h"
#include "app/main_frame.h"
#include "base/dispatcher.h"
#include "core/translations.h"
#include "services/downloads/download_manager.h"
#include "support/gui_support.h"
#include "support/recording_shell.h"
#include "support/refused_threads.h"
#include "support/root_rights.h"
#include "support/stalled_mount.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"
#include "ui/folder_answer.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/downloads_panel.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vt::_;
using vt::DownloadStatus;
using vt::Record;
using vt::test::YtdlpStandIn;

// The thread a look for a title already in the download folder runs on.
constexpr const char* LOOK_THREAD = "DownloadDuplicateCheck";

Record row(const std::string& id, const std::string& mode, const std::string& title) {
  return Record{
      {"type", "video"}, {"id", id}, {"title", title}, {"url", YtdlpStandIn::address(mode, title, id)}};
}

class DownloadsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::services::DownloadManagerOptions options;
    options.speak = [this](const std::string& text, bool) { spoken.push_back(text); };
    options.dispatcher = std::make_shared<vt::WxDispatcher>();
    options.tools.terminate_timeout = 300ms;
    manager = vt::services::DownloadManager::get_instance(std::move(options));
    manager->update_settings({.download_path = folder.string()});
    controller = std::make_shared<vt::app::DownloadController>(manager);
    vt::app::MainServices services;
    services.downloads = controller;
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
    frame = new vt::app::MainFrame(services);
    controller->attach(frame);
    frame->Show();
    spoken.clear();
  }
  void TearDown() override {
    manager->shutdown();
    frame->Destroy();
    vt::test::run_event_loop_for(20ms);
  }

  /// Shows `rows` in the results and selects row `index`.
  void show_rows(const std::vector<Record>& rows, long index) {
    frame->set_media_items(rows);
    vt::test::run_event_loop_for(20ms);
    frame->results_list()->UnselectAll();
    frame->results_list()->Select(index);
    frame->results_list()->Focus(index);
  }
  vt::ui::DownloadsPanel* page() {
    frame->focus_tab("downloads");
    return controller->page();
  }
  [[nodiscard]] long row_of(const std::string& title) {
    const auto& items = controller->page()->downloads_list_ctrl->download_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].title == title) return static_cast<long>(i);
    }
    return -1;
  }
  [[nodiscard]] DownloadStatus status_of(const std::string& title) {
    const long index = row_of(title);
    return index < 0 ? DownloadStatus::QUEUED
                     : controller->page()->downloads_list_ctrl->download_items()[index].status;
  }
  bool shows(const std::string& title, DownloadStatus status) {
    return vt::test::run_event_loop_until([&] { return row_of(title) >= 0 && status_of(title) == status; });
  }
  /// Waits until the row shows its download running with progress: its yt-dlp has printed.
  bool under_way(const std::string& title) {
    return vt::test::run_event_loop_until([&] {
      const long index = row_of(title);
      return index >= 0 && status_of(title) == DownloadStatus::DOWNLOADING &&
             controller->page()->downloads_list_ctrl->download_items()[index].progress > 0;
    });
  }
  void choose(long row, const std::string& label_key) {
    const auto menu = controller->page()->downloads_list_ctrl->build_context_menu(row);
    ASSERT_TRUE(menu);
    for (const wxMenuItem* item : menu->GetMenuItems()) {
      if (vt::strip_mnemonic_markers(vt::from_wx(item->GetItemLabel())) == _(label_key)) {
        wxCommandEvent event(wxEVT_MENU, item->GetId());
        menu->ProcessEvent(event);
        return;
      }
    }
    FAIL() << label_key << " is not offered";
  }
  [[nodiscard]] int times_said(const std::string& text) const {
    return static_cast<int>(std::count(spoken.begin(), spoken.end(), text));
  }

  vt::test::TempAppData app;
  // The private tool folder, with the stand-in as its yt-dlp.
  YtdlpStandIn ytdlp{app.app_data_dir() / "yt-dlp" / "yt-dlp"};
  vt::test::RecordingShell shell;
  fs::path folder = app.root() / "Downloads";
  std::shared_ptr<vt::services::DownloadManager> manager;
  std::shared_ptr<vt::app::DownloadController> controller;
  vt::app::MainFrame* frame = nullptr;
  std::vector<std::string> spoken;
};

TEST_F(DownloadsPage, ResultRowsAreDownloadedListedWithProgressAndOpened) {
  show_rows({row("vid000000a1", "slow", "First clip"), row("vid000000a2", "ok", "Second clip")}, 0);
  frame->on_download_accelerator();  // Ctrl+D: the selected row, as video
  frame->download_item(frame->results_list()->media_items()[1], "audio");  // the context menu's audio entry
  vt::ui::DownloadsPanel* downloads = page();
  ASSERT_NE(downloads, nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    return row_of("First clip") >= 0 && status_of("First clip") == DownloadStatus::DOWNLOADING &&
           !controller->page()->downloads_list_ctrl->OnGetItemText(row_of("First clip"), 2).empty() &&
           controller->page()->downloads_list_ctrl->OnGetItemText(row_of("First clip"), 2) != "0.0%";
  })) << "the running download shows its progress";
  EXPECT_FALSE(vt::from_wx(downloads->status_text->GetLabel()).empty());
  ASSERT_TRUE(shows("First clip", DownloadStatus::COMPLETED));
  ASSERT_TRUE(shows("Second clip", DownloadStatus::COMPLETED));
  EXPECT_TRUE(fs::is_regular_file(folder / "First clip.mp4"));
  EXPECT_TRUE(fs::is_regular_file(folder / "Second clip.mp3"));
  EXPECT_EQ(vt::from_wx(downloads->status_text->GetLabel()), "");
  EXPECT_EQ(downloads->downloads_list_ctrl->OnGetItemText(row_of("First clip"), 2), "100%");
  // Queued once and finished once each, and no progress was spoken.
  for (const std::string title : {"First clip", "Second clip"}) {
    EXPECT_EQ(times_said(_("dl_added_queue", {{"title", title}})), 1) << title;
    EXPECT_EQ(times_said(_("dl_complete_title", {{"title", title}})), 1) << title;
  }
  EXPECT_EQ(spoken.size(), 4u) << testing::PrintToString(spoken);

  // Enter opens the finished file; "Show in folder" shows it selected in its folder. Each
  // says what it did.
  auto* list = downloads->downloads_list_ctrl;
  list->SetFocus();
  list->Select(row_of("Second clip"));
  spoken.clear();
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  // The disk is looked at on a worker; the desktop is asked once it answered.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return shell.opened_paths().size() == 1u; }));
  EXPECT_TRUE(fs::equivalent(shell.opened_paths()[0], folder / "Second clip.mp3"));
  choose(row_of("First clip"), "dl_menu_open_folder");
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return shell.revealed_paths().size() == 1u; }));
  EXPECT_TRUE(fs::equivalent(shell.revealed_paths()[0], folder / "First clip.mp4"));
  EXPECT_EQ(spoken, (std::vector<std::string>{_("dl_opening_file", {{"title", "Second clip"}}),
                                              _("dl_showing_in_folder", {{"title", "First clip"}})}));

  // A file that is no video or audio is never opened: its folder is shown instead.
  vt::services::DownloadItemSnapshot odd = manager->get_all_items().front()->snapshot();
  std::ofstream(folder / "script.sh") << "#!/bin/sh\n";
  odd.output_path = (folder / "script.sh").string();
  spoken.clear();
  list->open_file(odd);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return shell.revealed_paths().size() == 2u; }));
  EXPECT_EQ(shell.opened_paths().size(), 1u);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !spoken.empty(); }));
  EXPECT_EQ(spoken, std::vector<std::string>{_("dl_showing_in_folder", {{"title", odd.title}})});

  // A file outside the download folder is neither opened nor shown, however its path leads there
  // (from elsewhere, through "..", through a link in the folder): both open the download folder
  // instead, and say so.
  const fs::path outside = app.root() / "Elsewhere" / "Outside.mp4";
  fs::create_directories(outside.parent_path());
  std::ofstream(outside) << "not this download's";
  fs::create_symlink(outside, folder / "Link.mp4");
  for (const fs::path& path : {outside, folder / ".." / "Elsewhere" / "Outside.mp4", folder / "Link.mp4"}) {
    SCOPED_TRACE(path.string());
    vt::services::DownloadItemSnapshot stray = odd;
    stray.output_path = path.string();
    EXPECT_FALSE(vt::ui::can_open_as_file(stray, folder.string()));
    const std::size_t opened = shell.opened_paths().size();
    const std::size_t revealed = shell.revealed_paths().size();
    spoken.clear();
    list->open_file(stray);
    list->open_folder(stray);
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return shell.opened_paths().size() == opened + 2; }));
    EXPECT_EQ(shell.revealed_paths().size(), revealed);
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return spoken.size() == 2u; }));
    const auto paths = shell.opened_paths();
    ASSERT_EQ(paths.size(), opened + 2);
    EXPECT_TRUE(fs::equivalent(paths[opened], folder)) << paths[opened];
    EXPECT_TRUE(fs::equivalent(paths[opened + 1], folder)) << paths[opened + 1];
    EXPECT_EQ(spoken, (std::vector<std::string>(2, _("dl_opening_download_folder"))));
  }

  // Another download folder is chosen: each row keeps the folder its files went into, so the
  // finished file still opens and shows where it is.
  manager->update_settings({.download_path = (app.root() / "Chosen later").string()});
  const std::size_t opened_before = shell.opened_paths().size();
  const std::size_t revealed_before = shell.revealed_paths().size();
  list->open_file(list->download_items()[row_of("Second clip")]);
  list->open_folder(list->download_items()[row_of("First clip")]);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    return shell.opened_paths().size() == opened_before + 1 &&
           shell.revealed_paths().size() == revealed_before + 1;
  }));
  EXPECT_TRUE(fs::equivalent(shell.opened_paths().back(), folder / "Second clip.mp3"));
  EXPECT_TRUE(fs::equivalent(shell.revealed_paths().back(), folder / "First clip.mp4"));
  manager->update_settings({.download_path = folder.string()});

  // A desktop that opens nothing: each says why nothing came.
  shell.set_result(false);
  spoken.clear();
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return spoken.size() == 1u; }));
  choose(row_of("First clip"), "dl_menu_open_folder");
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return spoken.size() == 2u; }));
  EXPECT_EQ(spoken, (std::vector<std::string>{_("dl_open_file_failed", {{"title", "Second clip"}}),
                                              _("dl_show_in_folder_failed", {{"title", "First clip"}})}));
}

// Whether downloads can be saved in the folder is checked off the window's thread (making the
// folder and writing a file there can hang on a drive that does not answer): the page shows at
// once, and the reason stands under the folder and is said once the check answers, once however
// often the page was shown meanwhile. An answer for a folder changed meanwhile is not taken.
TEST_F(DownloadsPage, TheFolderIsCheckedOffTheWindowAndWhyItCannotBeUsedIsSaidOnce) {
  vt::ui::DownloadsPanel* downloads = page();
  ASSERT_NE(downloads, nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !downloads->folder_check_running(); }));
  EXPECT_FALSE(downloads->folder_problem_text->IsShown());

  fs::remove_all(folder);
  std::ofstream(folder) << "a file where the folder should be";
  spoken.clear();
  downloads->PopulateList();
  downloads->PopulateList();
  EXPECT_TRUE(downloads->folder_check_running()) << "the answer comes through the event loop";
  EXPECT_TRUE(spoken.empty());
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !downloads->folder_check_running(); }));
  const std::string why = _(
      "dl_folder_unusable",
      {{"folder", folder.string()}, {"reason", std::make_error_code(std::errc::not_a_directory).message()}});
  EXPECT_TRUE(downloads->folder_problem_text->IsShown());
  EXPECT_EQ(vt::from_wx(downloads->folder_problem_text->GetLabelText()), why);
  EXPECT_EQ(spoken, std::vector<std::string>{why});

  // Shown again, and a usable folder chosen before the check answers: that folder is shown and
  // checked, and nothing more is said.
  spoken.clear();
  downloads->PopulateList();
  const fs::path usable = app.root() / "Usable";
  manager->update_settings({.download_path = usable.string()});
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return !downloads->folder_check_running() && !downloads->folder_problem_text->IsShown(); }));
  EXPECT_EQ(vt::from_wx(downloads->path_text->GetValue()), usable.string());
  EXPECT_TRUE(spoken.empty()) << testing::PrintToString(spoken);
}

// A folder whose name holds an "&" is shown on the problem line as it is: the "&" neither
// dropped nor making the letter after it an Alt key.
TEST_F(DownloadsPage, TheProblemLineShowsAFolderNameWithAnAmpersandAsItIs) {
  vt::ui::DownloadsPanel* downloads = page();
  ASSERT_NE(downloads, nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !downloads->folder_check_running(); }));
  const fs::path odd = app.root() / "Rock & Roll";
  manager->update_settings({.download_path = odd.string()});
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !downloads->folder_check_running(); }));
  fs::remove_all(odd);
  std::ofstream(odd) << "a file where the folder should be";
  downloads->PopulateList();
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return !downloads->folder_check_running() && downloads->folder_problem_text->IsShown(); }));
  const std::string why =
      _("dl_folder_unusable",
        {{"folder", odd.string()}, {"reason", std::make_error_code(std::errc::not_a_directory).message()}});
  EXPECT_EQ(vt::from_wx(downloads->folder_problem_text->GetLabelText()), why);
}

TEST_F(DownloadsPage, ARunningDownloadIsCancelledAFailedOneRetriedAndTheSelectionKeepsItsDownload) {
  const std::vector<Record> rows = {
      row("vid000000b1", "hang", "Clip A"), row("vid000000b2", "hang", "Clip B"),
      row("vid000000b3", "ignore_term", "Clip C"), row("vid000000b4", "fail", "Broken")};
  show_rows(rows, 0);
  for (int i = 0; i < 3; ++i) frame->download_item(rows[i], "best");
  vt::ui::DownloadsPanel* downloads = page();
  ASSERT_NE(downloads, nullptr);
  auto* list = downloads->downloads_list_ctrl;
  const auto status_line = [&] { return vt::from_wx(downloads->status_text->GetLabel()); };
  // Each worker starts its download in its own time: the page is read once it shows both
  // running, and its line counts what its rows say.
  ASSERT_TRUE(shows("Clip A", DownloadStatus::DOWNLOADING));
  ASSERT_TRUE(shows("Clip B", DownloadStatus::DOWNLOADING));
  ASSERT_TRUE(shows("Clip C", DownloadStatus::QUEUED));
  EXPECT_EQ(status_line(), _("dl_status_summary", {{"active", "2"}, {"queued", "1"}}));
  list->Select(row_of("Clip C"));
  list->Focus(row_of("Clip C"));

  // B ends, C starts in its place and moves up: the selection goes with C.
  const std::string b_id = list->download_items()[row_of("Clip B")].id;
  ASSERT_TRUE(manager->cancel_download(b_id));
  ASSERT_TRUE(under_way("Clip C"));
  ASSERT_LT(row_of("Clip C"), row_of("Clip B"));
  EXPECT_EQ(list->download_items()[list->GetFirstSelected()].title, "Clip C");
  EXPECT_EQ(list->download_items()[list->GetFocusedItem()].title, "Clip C");

  // Delete cancels the running download it is on, and says so; the line counts it no more,
  // though its yt-dlp, which does not heed the request to end, is still ending.
  spoken.clear();
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  EXPECT_EQ(spoken, std::vector<std::string>{_("dl_cancelled", {{"title", "Clip C"}})});
  EXPECT_EQ(status_of("Clip C"), DownloadStatus::CANCELLED);
  EXPECT_EQ(status_line(), _("dl_status_summary", {{"active", "1"}, {"queued", "0"}}));
  ASSERT_TRUE(shows("Clip C", DownloadStatus::CANCELLED));
  EXPECT_EQ(status_of("Clip A"), DownloadStatus::DOWNLOADING);
  // A download that has ended cannot be cancelled: that is said too.
  spoken.clear();
  list->cancel_download(list->download_items()[row_of("Clip C")]);
  EXPECT_EQ(spoken, std::vector<std::string>{_("dl_cancel_failed")});

  // Try again: said, the failed row stays and a new one waits or runs.
  frame->download_item(rows[3], "best");
  ASSERT_TRUE(shows("Broken", DownloadStatus::FAILED));
  spoken.clear();
  choose(row_of("Broken"), "dl_menu_retry");
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.front(), _("dl_retry_queued", {{"title", "Broken"}}));
  EXPECT_TRUE(vt::test::run_event_loop_until([&] {
    const auto& items = list->download_items();
    return std::count_if(items.begin(), items.end(),
                         [](const auto& item) { return item.title == "Broken"; }) == 2;
  }));

  // Remove a finished row; a row the engine no longer holds cannot be removed.
  const auto cancelled = list->download_items()[row_of("Clip C")];
  spoken.clear();
  list->remove_from_list(cancelled);
  list->remove_from_list(cancelled);
  EXPECT_EQ(spoken, (std::vector<std::string>{_("dl_removed_from_list"), _("dl_remove_failed")}));
  EXPECT_EQ(row_of("Clip C"), -1);
}

TEST_F(DownloadsPage, ATitleAlreadyDownloadedIsAskedAboutAndRowsWithoutAnAddressSaySo) {
  fs::create_directories(folder);
  std::ofstream(folder / "Old clip.mp4") << "x";
  show_rows({row("vid000000c1", "ok", "Old clip")}, 0);
  int asked = 0;
  {
    vt::ScopedModalAnswerer no([&](wxDialog& dialog) {
      ++asked;
      // No is the default button: Enter alone downloads nothing twice.
      const auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
      EXPECT_TRUE(box != nullptr && (box->GetMessageDialogStyle() & wxNO_DEFAULT) != 0);
      return wxID_NO;
    });
    // The folder is looked at on a worker; the question comes once it answered.
    frame->on_download_accelerator();
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return asked == 1; }));
  }
  EXPECT_TRUE(manager->get_all_items().empty());
  // Audio looks for audio files: the video file alone asks nothing.
  frame->on_download_audio_accelerator();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return manager->get_all_items().size() == 1u; }));
  EXPECT_EQ(asked, 1);
  {
    vt::ScopedModalAnswerer yes([&](wxDialog&) {
      ++asked;
      return wxID_YES;
    });
    frame->on_download_accelerator();
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return manager->get_all_items().size() == 2u; }));
  }
  EXPECT_EQ(asked, 2);

  spoken.clear();
  frame->download_item(Record{{"type", "unknown"}, {"id", "odd1"}, {"title", "Odd"}}, "best");
  frame->download_item(Record{{"type", "video"}, {"title", "No id"}}, "best");
  EXPECT_EQ(spoken, (std::vector<std::string>{_("dl_cannot_download"), _("dl_cannot_download")}));
  // On the Downloads page itself the list holds downloads, not rows to download.
  ASSERT_NE(page(), nullptr);
  spoken.clear();
  frame->on_download_accelerator();
  EXPECT_EQ(spoken, std::vector<std::string>{_("no_item_selected")});
}

// A download folder that does not answer (a hung network mount): Ctrl+D looks for the file
// already there, and Open folder for the folder, on a worker, so the window goes on answering
// and says the folder does not answer. Once the mount gives up, the download goes on and says
// why it cannot be saved there.
TEST_F(DownloadsPage, AFolderThatDoesNotAnswerNeverHoldsTheWindow) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ServeFuse) << " (a folder that does not answer)";
  vt::test::StalledMount stalled;
  ASSERT_TRUE(stalled.ok()) << stalled.error();
  const fs::path hung = stalled.path() / "Videos";
  manager->update_settings({.download_path = hung.string(), .make_download_folder = false});
  show_rows({row("vid000000d1", "ok", "Stalled clip")}, 0);
  spoken.clear();
  frame->on_download_accelerator();
  const std::string not_answering = _("dl_folder_not_answering", {{"folder", hung.string()}});
  // The event loop runs meanwhile: the window answers.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return times_said(not_answering) == 1; }, 20s))
      << testing::PrintToString(spoken);
  EXPECT_TRUE(manager->get_all_items().empty()) << "nothing is queued before the look answered";
  vt::ui::DownloadsPanel* downloads = page();
  ASSERT_NE(downloads, nullptr);
  downloads->OnOpenFolder();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return times_said(not_answering) == 2; }, 20s))
      << testing::PrintToString(spoken);

  stalled.release();
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] {
        const auto items = manager->get_all_items();
        return items.size() == 1u && items[0]->status() == DownloadStatus::FAILED;
      },
      30s));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return times_said(_("dl_folder_not_found")) == 1; }));
  EXPECT_TRUE(shell.opened_paths().empty());
}

}  // namespace

// The downloads asked for one after another are queued in that order, whichever look at the
// folder answers first; but a look that has not answered within the folder wait (its folder on
// a hung mount) holds none of the downloads asked after it: they are queued in their order, and
// the late one is queued when its look answers. The looks answer through a queue the test runs.
TEST_F(DownloadsPage, DuplicateChecksQueueInTheOrderAskedAndALateOneHoldsOnlyItsOwnDownload) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ServeFuse) << " (a folder that does not answer)";
  auto looks = std::make_shared<vt::QueueDispatcher>();
  const auto ordered = std::make_shared<vt::app::DownloadController>(manager, looks);
  const auto queued = [&] {
    std::vector<std::string> titles;
    for (const auto& item : manager->get_all_items()) titles.push_back(item->snapshot().title);
    std::sort(titles.begin(), titles.end());
    return titles;
  };
  // The order the engine said the downloads were queued in.
  const auto said_queued = [&](const std::vector<std::string>& titles) {
    return vt::test::run_event_loop_until([&] {
      std::vector<std::string> said;
      for (const std::string& text : spoken) {
        for (const std::string& title : titles)
          if (text == _("dl_added_queue", {{"title", title}})) said.push_back(title);
      }
      return said == titles;
    });
  };
  // Asks for a download whose look reaches the hung mount and waits there, then for `after`
  // from a folder that answers. Only a look counts as waiting there: a worker that starts an
  // earlier download meanwhile waits on the mount too, and the folder changed then would give
  // the look the folder that answers.
  const auto ask = [&](const vt::test::StalledMount& stalled, const Record& stuck,
                       const std::vector<Record>& after) {
    const int waiting = vt::test::StalledMount::waiting_threads(LOOK_THREAD);
    manager->update_settings(
        {.download_path = (stalled.path() / "Videos").string(), .make_download_folder = false});
    ordered->download(stuck, "best");
    ASSERT_TRUE(vt::test::run_event_loop_until(
        [&] { return vt::test::StalledMount::waiting_threads(LOOK_THREAD) > waiting; }, 20s));
    manager->update_settings({.download_path = folder.string()});
    for (const Record& next : after) ordered->download(next, "best");
  };
  // Runs what has come once `count` tasks wait (the folder waits among them: their time has not
  // come until the test moves the clock). A task more than that is a look that answered when it
  // should still wait: it fails here, by name of the count, rather than as a wait that never ends.
  const auto run_once_waiting = [&](std::size_t count) {
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return looks->pending() >= count; }, 20s))
        << looks->pending() << " waiting, not " << count;
    EXPECT_EQ(looks->pending(), count) << "a look answered that waits on the hung mount";
    looks->run_pending();
  };

  {
    // On time: the first look answers after the second, and the first download still goes first.
    vt::test::StalledMount stalled;
    ASSERT_TRUE(stalled.ok()) << stalled.error();
    ask(stalled, row("vid000000e1", "ok", "Asked first"), {row("vid000000e2", "ok", "Asked second")});
    run_once_waiting(3);  // two folder waits and the second look's answer
    EXPECT_EQ(queued(), std::vector<std::string>{}) << "the second waits for the first, still on time";
    stalled.release();
    run_once_waiting(3);  // and the first look's answer
    EXPECT_EQ(queued(), (std::vector<std::string>{"Asked first", "Asked second"}));
    EXPECT_TRUE(said_queued({"Asked first", "Asked second"})) << testing::PrintToString(spoken);
  }

  // Late: once the folder wait has passed, the downloads asked after the stuck look are queued in
  // their order; the stuck one waits for its own look, and is queued when that answers.
  looks->advance(vt::ui::FOLDER_ANSWER_WAIT);
  ASSERT_EQ(looks->pending(), 0u);
  spoken.clear();
  vt::test::StalledMount stalled;
  ASSERT_TRUE(stalled.ok()) << stalled.error();
  ask(stalled, row("vid000000e3", "ok", "Stuck one"),
      {row("vid000000e4", "ok", "After it"), row("vid000000e5", "ok", "After that")});
  run_once_waiting(5);  // three folder waits and two answers
  EXPECT_EQ(queued(), (std::vector<std::string>{"Asked first", "Asked second"}));
  looks->advance(vt::ui::FOLDER_ANSWER_WAIT);
  EXPECT_EQ(queued(), (std::vector<std::string>{"After it", "After that", "Asked first", "Asked second"}));
  EXPECT_TRUE(said_queued({"After it", "After that"})) << testing::PrintToString(spoken);
  stalled.release();
  run_once_waiting(1);
  EXPECT_EQ(queued(),
            (std::vector<std::string>{"After it", "After that", "Asked first", "Asked second", "Stuck one"}));
  EXPECT_TRUE(said_queued({"After it", "After that", "Stuck one"})) << testing::PrintToString(spoken);

  // No thread to look on: the download is queued without the question, and nothing waits.
  {
    vt::test::RefusedThreadStarts refused;
    ordered->download(row("vid000000e6", "ok", "No thread"), "best");
  }
  EXPECT_EQ(queued().size(), 6u) << testing::PrintToString(queued());
  EXPECT_EQ(looks->pending(), 0u);
}

// The same in the window, with the wait's real time: Ctrl+D on a row while the download folder
// is on a hung mount, another folder chosen, and the next row's download goes ahead of it once
// the first is said not to answer; the first follows when its mount gives up.
TEST_F(DownloadsPage, AStuckDuplicateCheckHoldsOnlyItsOwnDownload) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ServeFuse) << " (a folder that does not answer)";
  vt::test::StalledMount stalled;
  ASSERT_TRUE(stalled.ok()) << stalled.error();
  const fs::path hung = stalled.path() / "Videos";
  manager->update_settings({.download_path = hung.string(), .make_download_folder = false});
  show_rows({row("vid000000f1", "ok", "Stuck clip"), row("vid000000f2", "ok", "Free clip")}, 0);
  const int waiting = vt::test::StalledMount::waiting_threads(LOOK_THREAD);
  frame->on_download_accelerator();
  // Once the look waits on the mount, another folder is chosen, and the next row downloaded.
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return vt::test::StalledMount::waiting_threads(LOOK_THREAD) > waiting; }, 20s));
  manager->update_settings({.download_path = folder.string()});
  const Record free_row = frame->results_list()->media_items()[1];
  ASSERT_NE(page(), nullptr);
  frame->download_item(free_row, "best");
  const std::string not_answering = _("dl_folder_not_answering", {{"folder", hung.string()}});
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return times_said(not_answering) == 1 && shows("Free clip", DownloadStatus::COMPLETED); }, 30s))
      << testing::PrintToString(spoken);
  EXPECT_EQ(row_of("Stuck clip"), -1) << "nothing is queued before its look answered";
  stalled.release();
  ASSERT_TRUE(shows("Stuck clip", DownloadStatus::COMPLETED)) << testing::PrintToString(spoken);
  EXPECT_TRUE(fs::is_regular_file(folder / "Free clip.mp4"));
}

// The row menu is built from the row alone: on a folder that does not answer, the menu comes at
// once, with Open file for the finished single file; choosing it looks on a worker, so the
// window goes on answering and says the folder does not answer. A playlist's row opens no file.
TEST_F(DownloadsPage, TheDownloadRowMenuOnAFolderThatDoesNotAnswerKeepsTheWindowAnswering) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ServeFuse) << " (a folder that does not answer)";
  vt::test::StalledMount stalled;
  ASSERT_TRUE(stalled.ok()) << stalled.error();
  stalled.release_after(10s);
  const fs::path hung = stalled.path() / "Videos";
  vt::services::DownloadItemSnapshot finished;
  finished.id = "stalled1";
  finished.title = "Stalled clip";
  finished.status = DownloadStatus::COMPLETED;
  finished.download_type = vt::DownloadType::VIDEO;
  finished.folder = hung.string();
  finished.output_path = (hung / "Stalled clip.mp4").string();
  vt::services::DownloadItemSnapshot playlist = finished;
  playlist.id = "stalled2";
  playlist.title = "Stalled list";
  playlist.download_type = vt::DownloadType::PLAYLIST;
  playlist.output_path = (hung / "Stalled list").string();
  vt::ui::DownloadsPanel* downloads = page();
  ASSERT_NE(downloads, nullptr);
  auto* list = downloads->downloads_list_ctrl;
  list->update_items({finished, playlist});

  const auto labels = [&](long row) {
    std::vector<std::string> out;
    const auto menu = list->build_context_menu(row);
    for (const wxMenuItem* item : menu->GetMenuItems())
      out.push_back(vt::strip_mnemonic_markers(vt::from_wx(item->GetItemLabel())));
    return out;
  };
  using Labels = std::vector<std::string>;
  EXPECT_EQ(labels(0),
            (Labels{_("dl_menu_open_file"), _("dl_menu_open_folder"), _("dl_menu_remove_from_list")}));
  EXPECT_EQ(labels(1), (Labels{_("dl_menu_open_folder"), _("dl_menu_remove_from_list")}));
  EXPECT_FALSE(stalled.released_late()) << "the menu waited on the folder";

  spoken.clear();
  choose(0, "dl_menu_open_file");
  const std::string not_answering = _("dl_folder_not_answering", {{"folder", hung.string()}});
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return times_said(not_answering) == 1; }, 20s))
      << testing::PrintToString(spoken);
  EXPECT_FALSE(stalled.released_late()) << "the window waited on the folder";
  stalled.release();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return spoken.size() == 2u; }));
  EXPECT_EQ(spoken[1], _("dl_show_in_folder_failed", {{"title", "Stalled clip"}}));
  EXPECT_TRUE(shell.opened_paths().empty());

  // No thread to look on: said at once.
  spoken.clear();
  {
    vt::test::RefusedThreadStarts refused;
    choose(0, "dl_menu_open_file");
  }
  EXPECT_EQ(spoken, std::vector<std::string>{_("dl_show_in_folder_failed", {{"title", "Stalled clip"}})});
}
