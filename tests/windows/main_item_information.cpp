// SPDX-License-Identifier: MIT
// The item information of the main window, wired as the program wires it: the playback
// controller's details lookup (the extraction service, no Data API sign-in) and the real
// dialog. Its frame's one button asks for the information of the video named by the first
// argument; the yt-dlp of the tool folder (under the APPDATA this program inherits) answers.
#include <wx/button.h>
#include <wx/frame.h>

#include "app/playback/media_playback.h"
#include "services/playback/playlist_navigation.h"
#include "utils/gui/wx_dispatcher.h"
#include "windows/window_main.h"

namespace {

class FrameHost final : public vt::app::PlayLaunchHost {
 public:
  explicit FrameHost(wxFrame* frame) : frame_(frame) {}
  bool is_alive() const override { return true; }
  void speak(const std::string&) override {}
  void open_collection_item(const vt::Record&) override {}
  vt::services::PlaylistManager& playlist_manager() override { return manager_; }
  vt::PlayerSettingsValues player_settings_values() override { return {}; }
  wxWindow* active_list() override { return nullptr; }
  vt::ui::CommandItem active_command_item() override { return {}; }
  wxWindow* queue_list() override { return nullptr; }
  bool is_playback_history(const wxWindow*) override { return false; }
  wxWindow* dialog_parent() override { return frame_; }

 private:
  wxFrame* frame_;
  vt::services::PlaylistManager manager_;
};

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Item information probe", wxDefaultPosition, wxSize(400, 300));
  static std::shared_ptr<vt::app::MediaPlaybackController> controller =
      std::make_shared<vt::app::MediaPlaybackController>(nullptr, std::make_shared<vt::WxDispatcher>());
  controller->attach(std::make_shared<FrameHost>(frame));
  const std::string id = wxTheApp->argc > 1 ? wxTheApp->argv[1].utf8_string() : std::string("vidNormal01");
  auto* show = new wxButton(frame, wxID_ANY, "Show information");
  show->Bind(wxEVT_BUTTON, [id](wxCommandEvent&) {
    controller->show_item_info(vt::Record{{"id", id}, {"type", "video"}, {"title", "Shown title"}});
  });
  show->SetFocus();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
