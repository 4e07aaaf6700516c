// SPDX-License-Identifier: MIT
// The bare baseline of playback: a wx program linked with libmpv, as a libmpv program usually
// is, written as libmpv's own examples are. A window with a list of one row; Enter opens a
// player window with a video panel, creates a core drawing into it, sets every option it was
// given before starting the core, starts it and loads the video at once; Escape closes the
// player (the core is destroyed) and the list has the keyboard again, for the next Enter.
// The core's events are read on a thread of their own, as soon as libmpv has them (the program
// reads them so too). The moments are timed from outside by the timing probe (bench/probe).
//
//   bench_bare_player <target> <title> [name=value]...    (the options, in the order given)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <mpv/client.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* LIST_TITLE = "Bare list";
constexpr const char* PLAYER_TITLE = "Bare player";

std::int64_t native_window_id(wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  gtk_widget_realize(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native) || !gdk_window_ensure_native(native)) return 0;
  return static_cast<std::int64_t>(GDK_WINDOW_XID(native));
}

class BarePlayerApp final : public wxApp {
 public:
  BarePlayerApp(std::string target, std::string title,
                std::vector<std::pair<std::string, std::string>> options)
      : target_(std::move(target)), title_(std::move(title)), options_(std::move(options)) {}

  bool OnInit() override {
    list_frame_ = new wxFrame(nullptr, wxID_ANY, LIST_TITLE, wxDefaultPosition, wxSize(600, 400));
    list_ = new wxListBox(list_frame_, wxID_ANY);
    list_->Append(wxString::FromUTF8(title_));
    list_->SetSelection(0);
    // Enter on the row: the list's activation, or the key itself where the list lets it pass.
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
      if (mpv_ == nullptr) open_player();
    });
    list_frame_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() == WXK_RETURN && mpv_ == nullptr) {
        open_player();
        return;
      }
      event.Skip();
    });
    list_frame_->Show();
    list_->SetFocus();
    return true;
  }

  int OnExit() override {
    close_core();
    return wxApp::OnExit();
  }

 private:
  void open_player() {
    player_ = new wxFrame(nullptr, wxID_ANY, PLAYER_TITLE, wxDefaultPosition, wxSize(960, 600));
    auto* video = new wxPanel(player_, wxID_ANY);
    player_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() == WXK_ESCAPE) {
        close_player();
        return;
      }
      event.Skip();
    });
    player_->Show();
    video->SetFocus();
    const std::string wid = std::to_string(native_window_id(video));
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    mpv_set_option_string(mpv_, "wid", wid.c_str());
    for (const auto& [name, value] : options_) mpv_set_option_string(mpv_, name.c_str(), value.c_str());
    mpv_initialize(mpv_);
    const char* command[] = {"loadfile", target_.c_str(), nullptr};
    mpv_command_async(mpv_, 0, command);
    events_ = std::thread([mpv = mpv_] {
      while (mpv_wait_event(mpv, -1)->event_id != MPV_EVENT_SHUTDOWN) {
      }
    });
  }

  void close_player() {
    close_core();
    if (player_ != nullptr) player_->Destroy();
    player_ = nullptr;
    list_frame_->Raise();
    list_->SetFocus();
  }

  void close_core() {
    if (mpv_ == nullptr) return;
    // The event thread ends at the shutdown event, before the core is destroyed.
    const char* quit[] = {"quit", nullptr};
    mpv_command(mpv_, quit);
    events_.join();
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
  }

  std::string target_;
  std::string title_;
  std::vector<std::pair<std::string, std::string>> options_;
  wxFrame* list_frame_ = nullptr;
  wxListBox* list_ = nullptr;
  wxFrame* player_ = nullptr;
  mpv_handle* mpv_ = nullptr;
  std::thread events_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::vector<std::pair<std::string, std::string>> options;
  for (int i = 3; i < argc; ++i) {
    const std::string option(argv[i]);
    const auto equals = option.find('=');
    if (equals == std::string::npos) return 2;
    options.emplace_back(option.substr(0, equals), option.substr(equals + 1));
  }
  wxApp::SetInstance(new BarePlayerApp(argv[1], argv[2], std::move(options)));
  int toolkit_argc = 1;
  return wxEntry(toolkit_argc, argv);
}
