// SPDX-License-Identifier: MIT
// The first-run component dialog in a real window: success ends with OK after its delay, a
// failure stays open with its message, Cancel ends with Cancel and later reports do nothing.
#include "ui/dialogs/component_download.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <mutex>
#include <thread>

#include "core/translations.h"
#include "services/component_installation.h"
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
  YTDLPDownloadDialog::Component component(const std::string& name, bool success,
                                           const std::string& message) {
    return {name, [this, name, success, message](ProgressCallback progress, CompletionCallback done) {
              std::lock_guard lock(mutex);
              started.push_back(name);
              threads.emplace_back([progress, done, success, message] {
                progress(1048576, 2097152);
                progress(2097152, 2097152);  // every byte in: the service checks it now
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
  const std::string message =
      vt::_("ytdlp_verify_failed", {{"error", "the download does not match its published checksum"}});
  ASSERT_GT(message.size(), 50U);
  std::vector<std::string> spoken;
  auto* dialog = new YTDLPDownloadDialog(
      nullptr, {downloads.component("yt-dlp", false, message), downloads.component("Deno", true, "ok")},
      [&](const std::string& text) { spoken.push_back(text); });
  // Cut on screen, whole when spoken.
  const std::string failed =
      vt::_("dlg_components_failed", {{"message", vt::services::first_characters(message, 50)}});
  bool shown = false;
  vt::test::ModalDialogAnswer answer([&](wxDialog& up) {
    auto& self = static_cast<YTDLPDownloadDialog&>(up);
    shown = vt::test::run_event_loop_until(
        [&] { return vt::from_wx(self.status_label->GetLabelText()) == failed; });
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
  EXPECT_EQ(YTDLPDownloadDialog::progress_text("yt-dlp", 29, 100).first, 28);
  EXPECT_EQ(YTDLPDownloadDialog::progress_text("yt-dlp", 1, 3).first, 33);
  const auto unknown = YTDLPDownloadDialog::progress_text("Deno", 1048576, 0);
  EXPECT_EQ(unknown.first, -1);
  EXPECT_EQ(unknown.second,
            vt::_("dlg_components_downloading_unknown", {{"name", "Deno"}, {"downloaded", "1.0"}}));
}

}  // namespace
