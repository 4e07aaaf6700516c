// SPDX-License-Identifier: MIT
// The chooser of the browser session whose cookies play an age-restricted video: a message, the
// browser profiles found on this computer, and Open (the video site in a browser, to sign in
// and confirm the age there), Retry and Close.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "services/tools/browser_sessions.h"

class wxButton;
class wxChoice;
class wxStaticText;

namespace vt::ui {

/// The entry to preselect: the first session whose spec equals `browser`, or, for a browser
/// name without a profile, whose name part does (exact texts); else 0, or wxNOT_FOUND for no
/// sessions. `browser` is `selected_browser`, or the default browser when that is empty.
[[nodiscard]] int initial_browser_index(const std::vector<services::BrowserSession>& sessions,
                                        const std::string& selected_browser,
                                        const std::string& default_browser);

class AgeVerificationDialog : public wxDialog {
 public:
  /// The Open button's id, taken once from the toolkit's pool.
  [[nodiscard]] static wxWindowID open_youtube_id();

  /// Lists the sessions found for `selected_browser`; `open_browser` runs on each Open press.
  AgeVerificationDialog(wxWindow* parent, const std::string& selected_browser = {},
                        std::function<void()> open_browser = {});

  /// The spec of the highlighted session; empty when none is.
  [[nodiscard]] std::string selected_browser() const;
  [[nodiscard]] const std::vector<services::BrowserSession>& browser_sessions() const {
    return browser_sessions_;
  }

  wxChoice* browser_choice = nullptr;
  wxButton* open_button = nullptr;
  wxButton* retry_button = nullptr;
  wxButton* close_button = nullptr;

 private:
  void end_with(int result_id);

  std::function<void()> open_browser_;
  std::vector<services::BrowserSession> browser_sessions_;
  wxStaticText* message_ = nullptr;
};

/// Shows the chooser modally: the chosen session's spec after Retry, empty text otherwise.
/// The dialog is gone when this returns.
[[nodiscard]] std::string request_age_verification_browser(wxWindow* parent,
                                                           const std::string& selected_browser = {},
                                                           std::function<void()> open_browser = {});

}  // namespace vt::ui
