// SPDX-License-Identifier: MIT
// The first-run dialog that start-up shows when yt-dlp or Deno is missing: it downloads both,
// yt-dlp first, with a gauge and a status line a screen reader reads, and ends with OK once both
// arrived. Cancel is always there; a download still running after Cancel runs to its own end,
// and its late reports change nothing.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/tools/component_installation.h"

class wxButton;
class wxCommandEvent;
class wxGauge;
class wxStaticText;
class wxTimer;

namespace vt::ui {

class YTDLPDownloadDialog : public wxDialog {
 public:
  /// One row: the display name and the start operation (returns at once; reports on its own
  /// thread).
  struct Component {
    std::string name;
    std::function<void(services::ProgressCallback, services::CompletionCallback)> start;
  };
  /// The real rows: "yt-dlp" through the yt-dlp facade, then "Deno" through the Deno facade.
  [[nodiscard]] static std::vector<Component> default_components();

  using SpeakCallback = std::function<void(const std::string&)>;
  /// `speak` says each step aloud (a component downloading, its bytes in and being checked, the
  /// outcome with the whole failure reason); the byte counts are only shown.
  explicit YTDLPDownloadDialog(wxWindow* parent, std::vector<Component> components = default_components(),
                               SpeakCallback speak = {});
  ~YTDLPDownloadDialog() override;

  bool download_success = false;
  std::string download_message;
  /// The line above the gauge: why the tools are needed, and that they are downloading or could
  /// not be downloaded.
  wxStaticText* info_label = nullptr;
  wxGauge* progress = nullptr;
  wxStaticText* status_label = nullptr;
  wxButton* cancel_btn = nullptr;

  void on_cancel(wxCommandEvent& event);
  /// What one progress report (as the download thread hands it over) shows.
  struct ProgressShown {
    int percent = -1;       ///< the gauge's value; -1: the size is unknown, the gauge pulses
    std::string text;       ///< the status line
    bool checking = false;  ///< every byte is in and the download is being checked: said once
  };
  [[nodiscard]] static ProgressShown progress_text(const std::string& name, long long downloaded,
                                                   long long total);

 private:
  struct Token;
  [[nodiscard]] std::string current_name() const;
  void download_next();
  void update_ui(int percent, const std::string& label);
  void on_complete(bool success, const std::string& message);
  void finish();
  /// Runs `task` on the GUI thread only while the dialog of `token` lives, listens and runs its
  /// modal loop. Safe from the download thread, which never touches the dialog itself.
  static void post(const std::shared_ptr<Token>& token, std::function<void(YTDLPDownloadDialog&)> task);

  /// Shows `shown` in the status line and says `spoken` (`shown` when empty).
  void show_phase(const std::string& shown, const std::string& spoken = {});

  std::vector<Component> components_;
  SpeakCallback speak_;
  std::size_t component_index_ = 0;
  /// "Checking" was said for the component downloading now.
  bool checking_said_ = false;
  std::shared_ptr<Token> token_;
  wxTimer* end_timer_ = nullptr;
};

}  // namespace vt::ui
