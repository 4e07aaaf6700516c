// SPDX-License-Identifier: MIT
// The first-run component dialog in a real window: success ends with OK after its delay, a
// failure stays open with its message, Cancel ends with Cancel and later reports do nothing.
#include "ui/dialogs/component_download.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <future>
#include <mutex>
#include <thread>

#include "core/translations.h"
#include "services/tools/component_installation.h"
#include "support/gui_support.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::services::CompletionCallback;
using vt::services::ProgressCallback;
using vt::ui::YTDLPDownloadDialog;

/// Fake components that report from threads of their own, as the real downloads do.
struct Downloads {
  std::mutex mutex;
  std::vector<std::string> started;
  std::vector<std::thread> threads;
  ~Downloads() {
    for (auto& thread : threads) thread.join();
  }
  /// With `checked`, the check of the bytes waits for it before the outcome comes.
  YTDLPDownloadDialog::Component component(const std::string& name, bool success, const std::string& message,
                                           std::shared_future<void> checked = {}) {
    return {name,
            [this, name, success, message, checked](ProgressCallback progress, CompletionCallback done) {
              std::lock_guard lock(mutex);
              started.push_back(name);
              threads.emplace_back([progress, done, success, message, checked] {
                progress(1048576, 2097152);
                progress(2097152, 2097152);  // every byte in: the service checks it now
                if (checked.valid()) checked.wait();
                done(success, message);
              });
            }};
  }
};

TEST(ComponentDownloadDialog, DownloadsBothInOrderAndEndsWithOk) {
  Downloads downloads;
  std::vector<std::string> spoken;
  auto* dialog = new YTDLPDownloadDialog(
      nullptr, {downloads.component("yt-dlp", true, "ok"), downloads.component("Deno", true, "ok")},
      [&](const std::string& text) { spoken.push_back(text); });
  EXPECT_EQ(vt::from_wx(dialog->status_label->GetLabelText()), vt::_("dlg_components_starting"));
  EXPECT_EQ(dialog->GetTitle(), vt::to_wx(vt::_("dlg_components_title")));
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  EXPECT_TRUE(dialog->download_success);
  EXPECT_EQ(dialog->progress->GetValue(), 100);
  EXPECT_EQ(vt::from_wx(dialog->status_label->GetLabelText()), vt::_("dlg_components_complete"));
  EXPECT_EQ(downloads.started, (std::vector<std::string>{"yt-dlp", "Deno"}));
  // Each step is heard: the download, the check once its bytes are in, the outcome.
  EXPECT_EQ(spoken,
            (std::vector<std::string>{vt::_("dlg_components_downloading_spoken", {{"name", "yt-dlp"}}),
                                      vt::_("dlg_components_checking", {{"name", "yt-dlp"}}),
                                      vt::_("dlg_components_downloading_spoken", {{"name", "Deno"}}),
                                      vt::_("dlg_components_checking", {{"name", "Deno"}}),
                                      vt::_("dlg_components_complete")}));
  dialog->Destroy();
}

TEST(ComponentDownloadDialog, AFailureStaysOpenWithItsMessageUntilClosed) {
  Downloads downloads;
  // As a failed checksum reads: long, and after every byte came.
  const std::string message = vt::_("ytdlp_verify_failed", {{"error", vt::_("component_failure_checksum")}});
  ASSERT_GT(message.size(), 50U);
  std::vector<std::string> spoken;
  std::promise<void> checked;
  auto* dialog =
      new YTDLPDownloadDialog(nullptr,
                              {downloads.component("yt-dlp", false, message, checked.get_future().share()),
                               downloads.component("Deno", true, "ok")},
                              [&](const std::string& text) { spoken.push_back(text); });
  // Cut on screen, whole when spoken.
  const std::string failed =
      vt::_("dlg_components_failed", {{"message", vt::services::first_characters(message, 50)}});
  const std::string checking = vt::_("dlg_components_checking", {{"name", "yt-dlp"}});
  bool shown = false;
  vt::test::ModalDialogAnswer answer([&](wxDialog& up) {
    auto& self = static_cast<YTDLPDownloadDialog&>(up);
    // Every byte is in and the check runs: the gauge is not full, so no "100 percent" is heard
    // before the check fails, and the line shows the check that was said.
    EXPECT_TRUE(vt::test::run_event_loop_until(
        [&] { return vt::from_wx(self.status_label->GetLabelText()) == checking; }));
    EXPECT_EQ(self.progress->GetValue(), 99);
    EXPECT_EQ(vt::from_wx(self.info_label->GetLabelText()), vt::_("dlg_components_info"));
    checked.set_value();
    shown = vt::test::run_event_loop_until(
        [&] { return vt::from_wx(self.status_label->GetLabelText()) == failed; });
    EXPECT_LT(self.progress->GetValue(), 100);
    // The line above says so too: nothing is being downloaded any more.
    EXPECT_EQ(vt::from_wx(self.info_label->GetLabelText()), vt::_("dlg_components_info_failed"));
    vt::test::run_event_loop_for(700ms);  // stays open past the success delay
    EXPECT_TRUE(self.IsModal());
    vt::test::press_button(self.cancel_btn);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(shown);
  EXPECT_EQ(dialog->download_message, message);
  EXPECT_EQ(downloads.started, std::vector<std::string>{"yt-dlp"});
  EXPECT_EQ(spoken,
            (std::vector<std::string>{vt::_("dlg_components_downloading_spoken", {{"name", "yt-dlp"}}),
                                      vt::_("dlg_components_checking", {{"name", "yt-dlp"}}),
                                      vt::_("dlg_components_failed", {{"message", message}})}));
  dialog->Destroy();
}

TEST(ComponentDownloadDialog, CancelEndsAtOnceAndLateReportsDoNothing) {
  ProgressCallback late_progress;
  CompletionCallback late_done;
  int deno_started = 0;
  auto* dialog = new YTDLPDownloadDialog(
      nullptr, {{"yt-dlp",
                 [&](ProgressCallback progress, CompletionCallback done) {
                   late_progress = progress;
                   late_done = done;
                 }},
                {"Deno", [&](ProgressCallback, CompletionCallback) { ++deno_started; }}});
  vt::test::ModalDialogAnswer answer([&](wxDialog& up) {
    vt::test::run_event_loop_until([&] { return static_cast<bool>(late_done); });
    vt::test::press_button(static_cast<YTDLPDownloadDialog&>(up).cancel_btn);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  dialog->Destroy();
  vt::test::run_event_loop_for(50ms);
  ASSERT_TRUE(late_done);
  std::thread([&] {
    late_progress(10, 20);
    late_done(true, "finished after all");
  }).join();
  vt::test::run_event_loop_for(700ms);
  EXPECT_EQ(deno_started, 0);
}

TEST(ComponentDownloadDialog, FormatsProgressForTheStatusLine) {
  EXPECT_EQ(YTDLPDownloadDialog::progress_text("yt-dlp", 29, 100).percent, 28);
  EXPECT_EQ(YTDLPDownloadDialog::progress_text("yt-dlp", 1, 3).percent, 33);
  EXPECT_FALSE(YTDLPDownloadDialog::progress_text("yt-dlp", 99, 100).checking);
  // Every byte in, or more than announced: the check, short of a full gauge.
  for (const long long downloaded : {100LL, 150LL}) {
    const auto arrived = YTDLPDownloadDialog::progress_text("yt-dlp", downloaded, 100);
    EXPECT_EQ(arrived.percent, 99) << downloaded;
    EXPECT_TRUE(arrived.checking) << downloaded;
    EXPECT_EQ(arrived.text, vt::_("dlg_components_checking", {{"name", "yt-dlp"}})) << downloaded;
  }
  const auto unknown = YTDLPDownloadDialog::progress_text("Deno", 1048576, 0);
  EXPECT_EQ(unknown.percent, -1);
  EXPECT_FALSE(unknown.checking);
  EXPECT_EQ(unknown.text,
            vt::_("dlg_components_downloading_unknown", {{"name", "Deno"}, {"downloaded", "1.0"}}));
}

}  // namespace
