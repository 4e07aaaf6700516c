// SPDX-License-Identifier: MIT
// The Sessions page in a frame of its own, showing two saved sessions. What its commands hand on
// is written, one line each, to the file named by the first argument.
#include "ui/panels/sessions_panel.h"

#include <wx/frame.h>

#include <fstream>

#include "support/fake_page_hosts.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

void record(const std::string& line) { vt::test::record_line(line); }

vt::Record session(int id, const std::string& name, const std::string& track, const std::string& updated) {
  return {{"id", id},
          {"name", name},
          {"updated_at", updated},
          {"payload", vt::Record{{"current", vt::Record{{"title", track}}}}}};
}

wxFrame* make_window() {
  static vt::test::FakeSessionsHost host;
  host.changed = [] { record(host.calls.back()); };
  host.sessions = std::vector<vt::Record>{session(2, "Evening", "Otters at play", "2025-03-01T21:30:05.5"),
                                          session(1, "Morning", "Birdsong", "2025-03-01T07:02:00")};
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Sessions page probe", wxDefaultPosition, wxSize(760, 480));
  auto* page = new vt::ui::SessionsPanel(frame, host);
  page->PopulateList();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
