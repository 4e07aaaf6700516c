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

namespace vt {
class Dispatcher;
}
namespace vt::services {
class DownloadManager;
}

namespace vt::ui {

class DownloadsPanel final : public wxPanel, public ListPage {
 public:
  /// `speak` speaks through the main window's speech. Folders are opened through
  /// `platform::shell()`. The folder check answers through `dispatcher` (none: the wx event
  /// loop).
  DownloadsPanel(wxWindow* parent, std::shared_ptr<services::DownloadManager> manager,
                 std::function<void(const std::string&)> speak,
                 std::shared_ptr<Dispatcher> dispatcher = nullptr);

  /// Re-reads the downloads and the summary line.
  void RefreshList();
  /// Shows the download folder, and checks on a worker whether downloads can be saved there
  /// (making it and writing a file there can hang on a drive that does not answer); the reason
  /// they cannot then stands under the folder.
  void UpdatePathDisplay();
  /// Re-reads everything; the page is being shown, so a folder downloads cannot be saved in
  /// is said once the check answers.
  void PopulateList() override;
  /// True while the folder check has not answered.
  [[nodiscard]] bool folder_check_running() const { return checking_folder_.has_value(); }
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
  void check_folder();
  void show_folder_problem(const std::string& folder, const std::optional<std::string>& problem);

  std::shared_ptr<services::DownloadManager> manager_;
  std::function<void(const std::string&)> speak_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::optional<std::string> checking_folder_;  // the folder whose check has not answered
  bool say_folder_problem_ = false;             // the page was shown: the answer is said
};

}  // namespace vt::ui
