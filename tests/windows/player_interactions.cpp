// SPDX-License-Identifier: MIT
// The player window with its real keys, bookmarks and interactions over recording controllers
// for the rest, playing "vid1" ("Otter river", at 0:42) on a fake core. Bookmarks go to the
// database of the APPDATA the test set; the label prompt and the information dialog are the
// program's own; the comments dialog is a small top-level dialog with a Close button that
// closes it as the real one does. The first argument names a file that gets one line per text
// spoken ("speak: ...") and per dialog made ("made: comments vid1").
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include <fstream>

#include "persistence/data_manager.h"
#include "player_components/bookmark_controller.h"
#include "player_components/fake_mpv.h"
#include "player_components/interaction_controller.h"
#include "player_components/player_window.h"
#include "player_components/recording_controllers.h"
#include "security/oauth_credentials.h"
#include "services/youtube/api.h"
#include "support/player_main_window.h"
#include "ui/dialogs/text_entry.h"
#include "ui/dialogs/video_info.h"
#include "windows/window_main.h"

namespace {

// Each call opens the file in append mode and closes it again, so a line is on disk by the time
// the call returns and a test can read it while the window is still up. argc counts the program
// name, so below 2 means no file was named and the line is dropped.
void record(const std::string& line) {
  if (wxTheApp->argc < 2) return;
  std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app) << line << '\n';
}

// The line is recorded before the dialog is built, so it tells of the request and not of the
// dialog being on screen.
wxDialog* make_comments(const std::string& video_id) {
  record("made: comments " + video_id);
  auto* dialog = new wxDialog(nullptr, wxID_ANY, "Comments " + video_id);
  auto* close = new wxButton(dialog, wxID_CLOSE, "Close");
  close->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->Close(); });
  // Without this, Escape would look for a wxID_CANCEL button, which this dialog does not have.
  // With it, Escape presses Close and takes the same path as a click.
  dialog->SetEscapeId(wxID_CLOSE);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(close, 0, wxALL, 10);
  dialog->SetSizerAndFit(sizer);
  return dialog;
}

// The credentials are made up and both URLs point at the local machine, so a request made through
// this service does not go out to the network.
vt::player::ApiServicePtr signed_in_service() {
  vt::security::CredentialsFields fields;
  fields.token = "window-token";
  fields.refresh_token = "window-refresh";
  fields.token_uri = "http://127.0.0.1:9/token";
  fields.client_id = "client";
  fields.client_secret = "secret";
  // Counted from now, so the token still has an hour left whenever the test runs.
  fields.expiry = vt::security::utc_now() + std::chrono::hours(1);
  vt::services::ApiSettings settings;
  settings.base_url = "http://127.0.0.1:9/youtube/v3";
  return std::make_shared<vt::services::YoutubeApiService>(
      std::make_shared<vt::security::OAuthCredentials>(fields), settings);
}

wxTopLevelWindow* make_window() {
  // These are static because deps keeps plain pointers to main_window and data, which must outlive
  // this function. They are built on the first call, from OnInit, and not before main().
  static vt::test::PlayerMainWindowStandIn main_window;
  static auto journal = std::make_shared<vt::test::ControllerJournal>();
  static vt::persistence::DataManager data;
  (void)vt::player::set_bookmark_label_prompt(vt::ui::prompt_text);
  vt::player::PlayerDependencies deps;
  deps.parent_frame = &main_window;
  deps.speak_callback = [](const std::string& text, bool) { record("speak: " + text); };
  deps.player_settings = std::make_shared<vt::PlayerSettings>();
  deps.data_manager = &data;
  vt::player::PlayerWindowOptions options;
  options.factories = vt::test::recording_controller_factories(journal);
  using vt::player::ControllerSlot;
  // The table must be filled first, since the assignment above replaces every slot. An emptied
  // slot makes the window build its own controller there.
  for (ControllerSlot slot : {ControllerSlot::KeyController, ControllerSlot::BookmarkController})
    options.factories[static_cast<std::size_t>(slot)] = {};
  options.factories[static_cast<std::size_t>(ControllerSlot::InteractionController)] =
      [](vt::player::PlayerCore& player, const std::shared_ptr<vt::player::MpvLayer>&) {
        vt::player::InteractionDependencies interactions;
        interactions.dialogs.comments = [](const std::string& id, const std::string&,
                                           const vt::player::ApiServicePtr&,
                                           const vt::player::SpeakCallback&) { return make_comments(id); };
        interactions.dialogs.video_info = [](const vt::Record& details,
                                             const vt::player::SpeakCallback& speak) -> wxDialog* {
          record("made: information");
          // The dialog speaks with the text alone while the player's callback takes a flag too, so
          // the lambda supplies false. It holds a copy of speak, as the parameter is only a
          // reference.
          return new vt::ui::VideoInfoDialog(nullptr, details,
                                             [speak](const std::string& t) { speak(t, false); });
        };
        interactions.authenticated_service = [] { return signed_in_service(); };
        interactions.video_details = [](const std::string& id, const vt::player::ApiServicePtr&,
                                        const std::string& title) -> std::optional<vt::Record> {
          // Answers from the arguments without using the service: for "vid1" the description is
          // "About vid1".
          return vt::Record{{"title", title},
                            {"channel", "River Channel"},
                            {"duration", "4:13"},
                            {"view_count", "1,234"},
                            {"description", "About " + id}};
        };
        return std::make_unique<vt::player::PlayerInteractionController>(player, std::move(interactions));
      };
  auto layer = std::make_shared<vt::test::FakeMpvLayer>();
  options.mpv_layer = layer;
  options.backend_config.warning = [](std::string_view) {};
  auto* window = vt::player::YoutubePlayerBase::create(deps, std::move(options));
  auto& state = window->player().state;
  state.current_video_id.set(std::string("vid1"));
  state.current_source_url.set("https://www.youtube.com/watch?v=vid1");
  state.current_title.set("Otter river");
  if (auto core = std::dynamic_pointer_cast<vt::test::FakeMpvCore>(state.core())) {
    // The position is written under the core's own mutex. 42.5 seconds, cut to whole seconds, is
    // the 0:42 named above.
    std::lock_guard lock(core->mutex);
    core->properties["time-pos"] = 42.5;
  }
  // The window is shown only after this function returns, so the focus move is queued until the
  // event loop runs.
  window->CallAfter([window] { window->focus_video_panel(); });
  return window;
}

}  // namespace

// Stands outside the unnamed namespace because it expands to main().
VT_WINDOW_PROGRAM(make_window())
