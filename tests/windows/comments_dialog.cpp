// SPDX-License-Identifier: MIT
// The comments dialog as the player opens it (no parent, modeless), over the Data API at the
// address of the second argument, when the frame's one button is pressed. The first argument
// names a file that gets one line per spoken message ("spoken: …") and "closed" once the
// dialog has gone.
#include "ui/dialogs/comments/comments_dialog.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "security/oauth_credentials.h"
#include "services/youtube/api.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

std::shared_ptr<const vt::services::ApiService> service() {
  vt::security::CredentialsFields fields;
  fields.token = "window-probe-token";
  fields.expiry = vt::security::utc_now() + std::chrono::hours(1);
  vt::services::ApiSettings settings;
  if (wxTheApp->argc > 2) settings.base_url = wxTheApp->argv[2].utf8_string();
  return std::make_shared<vt::services::YoutubeApiService>(
      std::make_shared<vt::security::OAuthCredentials>(fields), settings);
}

void show() {
  auto* dialog = new vt::ui::CommentsDialog(
      nullptr, "probeVideo1", "Probe song", service(),
      [](const std::string& message, bool) { vt::test::record_line("spoken: " + message); });
  dialog->Bind(wxEVT_DESTROY, [dialog](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == dialog) vt::test::record_line("closed");
    event.Skip();
  });
  dialog->Show();
}

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Comments probe", wxDefaultPosition, wxSize(400, 300));
  auto* start = new wxButton(frame, wxID_ANY, "Show comments");
  start->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) { frame->CallAfter([] { show(); }); });
  start->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
