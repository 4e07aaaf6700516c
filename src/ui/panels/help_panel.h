// SPDX-License-Identifier: MIT
// The Help page: the program's documents, its web links and the diagnostics, as eleven buttons in
// three titled sections. Each action confirms success by speech and reports a failure in an
// error box; the page keeps nothing between presses.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <optional>
#include <string>

class wxButton;
class wxCommandEvent;
class wxStaticBoxSizer;

namespace vt::ui {

/// What the save dialog of the diagnostics export is asked.
struct SaveFileRequest {
  std::string message;
  std::string default_file_name;
  std::string wildcard;
};

/// What the Help page reaches outside itself. Every empty member is replaced by the real thing
/// when the page is built, so the main window passes the speech and tests pass stand-ins that
/// never block. Documents, folders and links go to the desktop through `platform::shell()`,
/// which tests replace for the whole process.
struct HelpPanelHooks {
  /// Speaks a confirmation (the main window's speech).
  std::function<void(const std::string& message)> speak;
  /// Puts text on the clipboard; true only when the clipboard took it.
  std::function<bool(const std::string& text)> copy_text;
  /// A modal error box.
  std::function<void(wxWindow* parent, const std::string& message, const std::string& caption)> show_error;
  /// A modal save dialog that asks before replacing a file: the chosen path, or none when cancelled.
  std::function<std::optional<std::string>(wxWindow* parent, const SaveFileRequest& request)>
      choose_save_path;
  /// The documents folder (the shipped "docs" folder).
  std::function<std::string()> docs_dir;
  /// The application-data folder, which holds the error log.
  std::function<std::string()> logs_dir;
};

class HelpPanel final : public wxPanel {
 public:
  HelpPanel(wxWindow* parent, HelpPanelHooks hooks);

  wxButton* open_readme_btn = nullptr;
  wxButton* open_changelog_btn = nullptr;
  wxButton* open_terms_btn = nullptr;
  wxButton* open_privacy_btn = nullptr;
  wxButton* open_docs_folder_btn = nullptr;
  wxButton* open_program_page_btn = nullptr;
  wxButton* open_website_btn = nullptr;
  wxButton* open_contact_email_btn = nullptr;
  wxButton* open_logs_folder_btn = nullptr;
  wxButton* copy_diagnostics_btn = nullptr;
  wxButton* export_diagnostics_btn = nullptr;

 private:
  void init_ui();
  wxButton* add_button(wxStaticBoxSizer* section, const std::string& label);

  [[nodiscard]] std::string docs_dir() const;
  void open_local_doc(const std::string& file_name, const std::string& item_name);
  void open_url(const std::string& url, const std::string& item_name);
  void on_open_docs_folder(wxCommandEvent& event);
  void on_open_logs_folder(wxCommandEvent& event);
  void open_path_and_confirm(const std::string& path, const std::string& item_name);
  void open_folder(wxCommandEvent& event, const std::string& folder, const std::string& item_name);
  void on_copy_diagnostics(wxCommandEvent& event);
  void on_export_diagnostics(wxCommandEvent& event);

  void show_error(const std::string& message);
  void speak(const std::string& message);

  HelpPanelHooks hooks_;
};

}  // namespace vt::ui
