// SPDX-License-Identifier: MIT
// The Downloads page: the download folder (with the reason downloads cannot be saved there,
// when they cannot), the list of downloads, a line that counts the running and waiting ones,
// and the Clear completed and Open folder buttons. It keeps no download state: every refresh
// reads fresh copies from the download manager.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/lists/downloads_list_ctrl.h"
#include "ui/lists/selectable_list.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace vt::services {
class DownloadManager;
}

namespace vt::ui {

class DownloadsPanel final : public wxPanel, public ListPage {
 public:
  /// `speak` speaks through the main window's speech. Folders are opened through
  /// `platform::shell()`.
  DownloadsPanel(wxWindow* parent, std::shared_ptr<services::DownloadManager> manager,
                 std::function<void(const std::string&)> speak);

  /// Re-reads the downloads and the summary line.
  void RefreshList();
  /// Re-reads the download folder and whether downloads can be saved there; the reason they
  /// cannot stands under the folder. Returns that reason, if any.
  std::optional<std::string> UpdatePathDisplay();
  /// Re-reads everything; the page is being shown, so a folder downloads cannot be saved in
  /// is said.
  void PopulateList() override;
  [[nodiscard]] SelectableList* GetListCtrl() override { return downloads_list_ctrl; }

  void OnClearCompleted();
  void OnOpenFolder();

  DownloadsListCtrl* downloads_list_ctrl = nullptr;
  wxTextCtrl* path_text = nullptr;
  wxStaticText* folder_problem_text = nullptr;
  wxStaticText* status_text = nullptr;
  wxButton* clear_completed_btn = nullptr;
  wxButton* open_folder_btn = nullptr;

 private:
  void init_ui();
  void speak(const std::string& text) const;

  std::shared_ptr<services::DownloadManager> manager_;
  std::function<void(const std::string&)> speak_;
};

}  // namespace vt::ui
