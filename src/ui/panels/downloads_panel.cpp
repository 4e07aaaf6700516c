// SPDX-License-Identifier: MIT
#include "ui/panels/downloads_panel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "base/threads.h"
#include "core/translations.h"
#include "platform/shell.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/paths.h"
#include "ui/folder_answer.h"
#include "ui/panels/page_title.h"
#include "utils/error_logger.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

namespace {

std::vector<services::DownloadItemSnapshot> snapshots(const std::vector<services::DownloadItemPtr>& items) {
  std::vector<services::DownloadItemSnapshot> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(item->snapshot());
  return out;
}

}  // namespace

DownloadsPanel::DownloadsPanel(wxWindow* parent, std::shared_ptr<services::DownloadManager> manager,
                               std::function<void(const std::string&)> speak,
                               std::shared_ptr<Dispatcher> dispatcher)
    : wxPanel(parent, wxID_ANY),
      manager_(std::move(manager)),
      speak_(std::move(speak)),
      dispatcher_(dispatcher ? std::move(dispatcher) : std::make_shared<WxDispatcher>()) {
  init_ui();
}

void DownloadsPanel::init_ui() {
  auto* vbox = new wxBoxSizer(wxVERTICAL);
  wxStaticText* heading = add_page_title(this, vbox, _("dl_panel_title"), wxALL, 5);
  // The page's title labels no control: no Alt key, and an "&" in it shows as it is.
  heading->SetLabelText(to_wx(_("dl_panel_title")));
  exclude_from_mnemonics(heading);

  auto* path_row = new wxBoxSizer(wxHORIZONTAL);
  auto* path_label = new wxStaticText(this, wxID_ANY, to_wx(_("dl_current_path")));
  // Made with its text: a text put in later moves its caret, and a screen reader that meets
  // those moves as the page is first shown takes the field for focused already and never says
  // the page or the field.
  path_text =
      new wxTextCtrl(this, wxID_ANY, manager_ ? to_wx(manager_->download_path()) : wxString(),
                     wxDefaultPosition, wxDefaultSize, wxTE_READONLY, wxDefaultValidator, "DownloadPath");
  label_control(path_label, path_text);
  path_row->Add(path_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  path_row->Add(path_text, 1, wxEXPAND);
  vbox->Add(path_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  folder_problem_text = new wxStaticText(this, wxID_ANY, wxEmptyString);
  folder_problem_text->Hide();
  vbox->Add(folder_problem_text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

  auto* list_label = new wxStaticText(this, wxID_ANY, to_wx(_("dl_list_label")));
  vbox->Add(list_label, 0, wxLEFT | wxTOP, 5);
  DownloadsListHooks hooks;
  hooks.speak = [this](const std::string& text) { speak(text); };
  hooks.refresh = [this] { RefreshList(); };
  hooks.dispatcher = dispatcher_;
  downloads_list_ctrl = new DownloadsListCtrl(this, wxID_ANY, manager_, std::move(hooks));
  vbox->Add(downloads_list_ctrl, 1, wxEXPAND | wxALL, 5);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  status_text = new wxStaticText(this, wxID_ANY, wxEmptyString);
  bottom->Add(status_text, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  clear_completed_btn = new wxButton(this, wxID_ANY, to_wx(_("dl_clear_completed")));
  open_folder_btn = new wxButton(this, wxID_ANY, to_wx(_("dl_open_folder")));
  bottom->Add(clear_completed_btn, 0, wxALL, 5);
  bottom->Add(open_folder_btn, 0, wxALL, 5);
  vbox->Add(bottom, 0, wxEXPAND);
  SetSizer(vbox);

  clear_completed_btn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearCompleted(); });
  open_folder_btn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpenFolder(); });
  // The list's name tells its Alt key, so the label needs its letter first; the list then
  // answers it alone (the label's own key would stop on the list's frame, not in its rows).
  apply_mnemonics_to_window(this);
  hand_label_key_to_view(list_label, downloads_list_ctrl);
  UpdatePathDisplay();
  RefreshList();
}

void DownloadsPanel::RefreshList() {
  if (!manager_ || downloads_list_ctrl == nullptr) return;
  std::vector<services::DownloadItemSnapshot> rows = snapshots(manager_->get_all_items());
  // Counted from the rows shown, never read from the engine again: a worker that starts or
  // ends a download between two reads, or a cancelled download whose yt-dlp is still ending,
  // would leave the line saying otherwise than the list until the next report.
  const auto count = [&rows](DownloadStatus status) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(),
                      [status](const services::DownloadItemSnapshot& row) { return row.status == status; }));
  };
  const std::size_t active = count(DownloadStatus::DOWNLOADING);
  const std::size_t queued = count(DownloadStatus::QUEUED);
  downloads_list_ctrl->update_items(std::move(rows));
  const std::string summary =
      active > 0 || queued > 0
          ? _("dl_status_summary", {{"active", std::to_string(active)}, {"queued", std::to_string(queued)}})
          : std::string();
  if (from_wx(status_text->GetLabel()) != summary) status_text->SetLabel(to_wx(summary));
}

void DownloadsPanel::UpdatePathDisplay() {
  if (path_text == nullptr || !manager_) return;
  const wxString path = to_wx(manager_->download_path());
  if (path_text->GetValue() != path) path_text->ChangeValue(path);
  check_folder();
}

void DownloadsPanel::check_folder() {
  // One check per folder at a time: a drive that never answers holds one thread, not one per
  // showing of the page, and a folder chosen meanwhile is checked without waiting for it.
  const std::string folder = manager_->download_path();
  if (checking_folder_ == folder) return;
  checking_folder_ = folder;
  try {
    (void)spawn(
        "DownloadFolderCheck", [dispatcher = dispatcher_, page = WindowToken<DownloadsPanel>(this), folder] {
          std::optional<std::string> problem = services::download_folder_problem(folder);
          post_to_window(*dispatcher, page, [folder, problem = std::move(problem)](DownloadsPanel& live) {
            live.show_folder_problem(folder, problem);
          });
        });
  } catch (...) {
    // No thread: the page shows no reason, and a download started there still gives its own.
    ErrorLogger::exception("The download folder check could not start");
    checking_folder_.reset();
  }
}

void DownloadsPanel::show_folder_problem(const std::string& folder,
                                         const std::optional<std::string>& problem) {
  // An earlier check's answer: the newest one follows.
  if (checking_folder_ != folder) return;
  checking_folder_.reset();
  if (!manager_) return;
  if (folder != manager_->download_path()) {
    UpdatePathDisplay();
    return;
  }
  const wxString shown = label_text(problem.value_or(""));
  if (folder_problem_text->GetLabel() != shown) {
    folder_problem_text->SetLabel(shown);
    folder_problem_text->Show(problem.has_value());
    Layout();
  }
  if (say_folder_problem_ && problem) speak(*problem);
  say_folder_problem_ = false;
}

void DownloadsPanel::PopulateList() {
  RefreshList();
  say_folder_problem_ = true;
  UpdatePathDisplay();
}

void DownloadsPanel::OnClearCompleted() {
  if (!manager_) return;
  manager_->clear_completed();
  RefreshList();
  speak(_("dl_completed_cleared"));
}

void DownloadsPanel::OnOpenFolder() {
  if (!manager_) return;
  const std::string folder = manager_->download_path();
  // Looked at on a worker: a drive that does not answer holds that thread, never the window.
  const FolderAnswer answered;
  const WindowToken<DownloadsPanel> page(this);
  try {
    (void)spawn("DownloadFolderOpen", [dispatcher = dispatcher_, page, folder, answered] {
      std::error_code error;
      const bool is_folder = std::filesystem::is_directory(folder, error);
      post_to_window(*dispatcher, page, [folder, is_folder, answered](DownloadsPanel& live) {
        answered.mark();
        if (is_folder) {
          (void)platform::shell().open_path(folder);
        } else {
          live.speak(_("dl_folder_not_found"));
        }
      });
    });
  } catch (...) {
    ErrorLogger::exception("The download folder could not be looked at");
    return;
  }
  when_folder_late(*dispatcher_, answered, page,
                   [folder](DownloadsPanel& live) { live.speak(folder_not_answering_text(folder)); });
}

void DownloadsPanel::speak(const std::string& text) const {
  if (speak_) speak_(text);
}

}  // namespace vt::ui
