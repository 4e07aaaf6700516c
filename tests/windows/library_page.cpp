// SPDX-License-Identifier: MIT
// The Library page in a frame of its own, signed out, showing its saved playlists (read from a
// store in memory). What the page speaks is written, one line each, to the file named by the
// first argument.
#include <wx/choice.h>
#include <wx/frame.h>

#include <fstream>
#include <memory>

#include "support/fake_media_list_owner.h"
#include "ui/panels/library_panel.h"
#include "utils/gui/wx_dispatcher.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

void record(const std::string& line) { vt::test::record_line(line); }

struct ShownSavedPlaylists final : vt::ui::SavedPlaylistStore {
  std::vector<vt::Record> get_saved_playlists() override {
    return {vt::Record{{"type", "playlist"},
                       {"id", "PLroadsongs01"},
                       {"title", "Road songs"},
                       {"channel", "Mix Channel"}},
            vt::Record{{"type", "playlist"},
                       {"id", "PLnightdrive1"},
                       {"title", "Night drive"},
                       {"channel", "Synth Radio"}}};
  }
  bool is_saved_playlist(const std::string&) override { return false; }
  bool add_saved_playlist(const vt::Record&) override { return false; }
};

wxFrame* make_window() {
  static vt::test::FakeMediaListOwner owner;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Library page probe", wxDefaultPosition, wxSize(720, 520));
  vt::ui::LibraryPageHooks hooks;
  hooks.speak = [](const std::string& text) { record("spoken: " + text); };
  hooks.saved_playlists = std::make_shared<ShownSavedPlaylists>();
  hooks.dispatcher = std::make_shared<vt::WxDispatcher>();
  auto* page = new vt::ui::LibraryPanel(frame, owner, std::move(hooks));
  page->section_choice()->SetSelection(1);
  page->PopulateList();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
