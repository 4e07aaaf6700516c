// SPDX-License-Identifier: MIT
#include "ui/dialogs/component_download.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdio>

#include "core/translations.h"
#include "services/downloads/gauge.h"
#include "services/tools/component_updates.h"
#include "services/tools/deno_runtime.h"
#include "services/tools/ytdlp_runtime.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

/// Shared with every posted call and download report. The download thread holds the dialog by
/// its token only; `listening` is cleared when the dialog goes or is cancelled, so late reports
/// do nothing.
struct YTDLPDownloadDialog::Token {
  WindowToken<YTDLPDownloadDialog> dialog;
  // Atomic because the download thread reads it while the GUI thread clears it.
  std::atomic<bool> listening{true};
};

// The order counts: on_complete walks the rows by index and starts one only after the one before
// it succeeded. The return values are dropped because the outcome arrives through `completion`.
std::vector<YTDLPDownloadDialog::Component> YTDLPDownloadDialog::default_components() {
  return {
      {"yt-dlp",
       [](services::ProgressCallback progress, services::CompletionCallback completion) {
         (void)services::ytdlp_runtime::download_ytdlp(std::move(progress), std::move(completion));
       }},
      {"Deno",
       [](services::ProgressCallback progress, services::CompletionCallback completion) {
         (void)services::deno_runtime::download(std::move(progress), std::move(completion));
       }},
  };
}

// The style has no close box, so the button is the visible way out while a download runs.
YTDLPDownloadDialog::YTDLPDownloadDialog(wxWindow* parent, std::vector<Component> components,
                                         SpeakCallback speak)
    : wxDialog(parent, wxID_ANY, to_wx(_("dlg_components_title")), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP),
      components_(std::move(components)),
      speak_(std::move(speak)),
      token_(std::make_shared<Token>()) {
  // Must be set before the first post below, which finds the dialog through it.
  token_->dialog = WindowToken<YTDLPDownloadDialog>(this);
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  info_label = new wxStaticText(panel, wxID_ANY, to_wx(_("dlg_components_info")));
  sizer->Add(info_label, 0, wxALL | wxCENTER, 20);
  // The range of 100 lets a percentage be used directly as the gauge's value.
  progress = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(350, 25), wxGA_HORIZONTAL);
  sizer->Add(progress, 0, wxLEFT | wxRIGHT | wxEXPAND, 20);
  status_label = new wxStaticText(panel, wxID_ANY, to_wx(_("dlg_components_starting")));
  sizer->Add(status_label, 0, wxALL | wxCENTER, 10);
  cancel_btn = new wxButton(panel, wxID_CANCEL, to_wx(stock_label(wxID_CLOSE)));
  cancel_btn->Bind(wxEVT_BUTTON, &YTDLPDownloadDialog::on_cancel, this);
  sizer->Add(cancel_btn, 0, wxALL | wxCENTER, 10);
  panel->SetSizer(sizer);
  apply_mnemonics_to_window(panel);
  // Both texts are read as the dialog's own, never as the name of the button after them.
  present_dialog(*this, DialogKind::dialog, {info_label, status_label});
  sizer->Fit(this);
  Centre();
  end_timer_ = new wxTimer(this);
  // Fires after finish() has shown success. If Close was pressed during that pause, `listening` is
  // already false and the cancel result stands.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (token_->listening.load() && IsModal()) EndModal(wxID_OK);
  });
  // The first download starts from the event queue, once ShowModal runs its loop. A task that
  // arrives while the dialog is not modal is dropped and not repeated.
  post(token_, [](YTDLPDownloadDialog& dialog) { dialog.download_next(); });
}

YTDLPDownloadDialog::~YTDLPDownloadDialog() {
  // Reports still under way hold the token by shared pointer, so they can read this flag after the
  // dialog is gone.
  token_->listening = false;
  end_timer_->Stop();
  delete end_timer_;
}

void YTDLPDownloadDialog::post(const std::shared_ptr<Token>& token,
                               std::function<void(YTDLPDownloadDialog&)> task) {
  WxDispatcher dispatcher;
  post_to_window(dispatcher, token->dialog, [token, task = std::move(task)](YTDLPDownloadDialog& dialog) {
    // Tested again on the GUI thread, since Close may have been pressed between queuing and
    // running. EndModal needs the modal loop too.
    if (token->listening.load() && dialog.IsModal()) task(dialog);
  });
}

std::string YTDLPDownloadDialog::current_name() const {
  // After the last component the index equals the size, so the name is empty.
  return component_index_ < components_.size() ? components_[component_index_].name : std::string();
}

YTDLPDownloadDialog::ProgressShown YTDLPDownloadDialog::progress_text(const std::string& name,
                                                                      long long downloaded, long long total) {
  // A total of zero or less means the size is unknown: 3000000 bytes of 0 gives -1, and update_ui
  // then pulses the gauge.
  if (total <= 0) {
    return {-1, _("dlg_components_downloading_unknown",
                  {{"name", name}, {"downloaded", services::megabytes_text(downloaded)}})};
  }
  // The status line names this percentage, while the gauge takes the value of the step worked out
  // from it.
  const long long percent = services::percent_of(downloaded, total);
  // Every byte announced has come: the tool service checks the download now, as an app update
  // is checked, and the gauge stops short of full until the outcome.
  const services::DownloadGaugeStep step = services::download_gauge_step(percent);
  if (step.checking) return {*step.value, _("dlg_components_checking", {{"name", name}}), true};
  return {*step.value, _("dlg_components_downloading", {{"name", name},
                                                        {"downloaded", services::megabytes_text(downloaded)},
                                                        {"total", services::megabytes_text(total)},
                                                        {"percent", percent}})};
}

void YTDLPDownloadDialog::download_next() {
  if (component_index_ >= components_.size()) return;
  const std::string name = current_name();
  progress->SetValue(0);
  // Reset for each component, so the check of each one is announced once.
  checking_said_ = false;
  show_phase(_("dlg_components_starting_component", {{"name", name}}),
             _("dlg_components_downloading_spoken", {{"name", name}}));
  std::shared_ptr<Token> token = token_;
  // Runs on the download thread. It captures the token and a copy of the name, not the dialog, and
  // progress_text can be called here because it is static.
  auto on_progress = [token, name](long long downloaded, long long total) {
    if (!token->listening.load()) return;
    post(token, [shown = progress_text(name, downloaded, total)](YTDLPDownloadDialog& dialog) {
      dialog.update_ui(shown.percent, shown.text);
      // Read and written only in posted tasks and download_next, all on the GUI thread, so it
      // needs no lock.
      if (shown.checking && !dialog.checking_said_) {
        dialog.checking_said_ = true;
        if (dialog.speak_) dialog.speak_(shown.text);
      }
    });
  };
  // Posting matters here as well: on_complete changes controls and may start the next component,
  // which belongs on the GUI thread.
  auto on_done = [token](bool success, const std::string& message) {
    if (!token->listening.load()) return;
    post(token, [success, message](YTDLPDownloadDialog& dialog) { dialog.on_complete(success, message); });
  };
  components_[component_index_].start(on_progress, on_done);
}

void YTDLPDownloadDialog::update_ui(int percent, const std::string& label) {
  if (percent >= 0) {
    // Keeps the value within the gauge's range: 120 would be shown as 100.
    progress->SetValue(std::min(percent, progress->GetRange()));
  } else {
    progress->Pulse();
  }
  // Not spoken, unlike show_phase: byte counts change too often to be read aloud.
  status_label->SetLabelText(to_wx(label));
}

void YTDLPDownloadDialog::on_complete(bool success, const std::string& message) {
  // A failure ends the whole run: the index stays where it is and later components are not
  // started.
  if (!success) {
    download_success = false;
    download_message = message;
    finish();
    return;
  }
  // With two components the index goes from 0 to 1 and the second starts; then from 1 to 2, which
  // equals the size, and the run is finished.
  ++component_index_;
  if (component_index_ < components_.size()) {
    download_next();
  } else {
    download_success = true;
    finish();
  }
}

void YTDLPDownloadDialog::finish() {
  // on_complete sets the outcome before calling this. Only success closes the dialog by itself;
  // after a failure it stays open so that the reason can be read.
  if (download_success) {
    progress->SetValue(100);
    show_phase(_("dlg_components_complete"));
    // Half a second leaves the full gauge visible before the timer ends the modal loop with
    // wxID_OK.
    end_timer_->StartOnce(500);
    return;
  }
  // The status line holds the first 50 characters of the reason; the screen reader says it whole.
  show_phase(_("dlg_components_failed", {{"message", services::first_characters(download_message, 50)}}),
             _("dlg_components_failed", {{"message", download_message}}));
  cancel_btn->SetLabel(to_wx(stock_label(wxID_CLOSE)));
  // Nothing downloads any more: the line above says so too.
  info_label->SetLabelText(to_wx(_("dlg_components_info_failed")));
  // The panel's layout follows the longer status line.
  if (wxSizer* sizer = status_label->GetContainingSizer()) sizer->Layout();
}

void YTDLPDownloadDialog::show_phase(const std::string& shown, const std::string& spoken) {
  status_label->SetLabelText(to_wx(shown));
  if (speak_) speak_(spoken.empty() ? shown : spoken);
}

void YTDLPDownloadDialog::on_cancel(wxCommandEvent&) {
  // Also undoes a success already recorded, when Close is pressed before the timer fires.
  download_success = false;
  // Reports of the download still running are no longer this dialog's business.
  token_->listening = false;
  if (IsModal()) EndModal(wxID_CANCEL);
}

}  // namespace vt::ui
