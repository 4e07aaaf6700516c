// SPDX-License-Identifier: MIT
// The Queue page in a frame of its own, showing three queued videos. What its list plays and
// what its commands hand on are written, one line each, to the file named by the first argument.
#include "ui/panels/queue_panel.h"

#include <wx/frame.h>

#include <fstream>

#include "support/fake_media_list_owner.h"
#include "support/fake_page_hosts.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

void record(const std::string& line) { vt::test::record_line(line); }

wxFrame* make_window() {
  static vt::test::FakeMediaListOwner owner;
  static vt::test::FakeQueueHost host;
  owner.changed = [] { record(owner.calls.back()); };
  host.changed = [] { record(host.calls.back()); };
  host.queue = std::vector<vt::Record>{
      {{"id", "aaaaaaaaaa1"},
       {"title", "Otters at play"},
       {"channel", "River Channel"},
       {"duration", "4:13"}},
      {{"id", "aaaaaaaaaa2"}, {"title", "Otters asleep"}, {"channel", "River Channel"}, {"duration", "2:01"}},
      {{"id", "aaaaaaaaaa3"}, {"title", "Beavers &amp; dams"}, {"channel", "Lake TV"}, {"duration", "10:00"}},
  };
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Queue page probe", wxDefaultPosition, wxSize(760, 480));
  auto* page = new vt::ui::QueuePanel(frame, owner, host);
  page->PopulateList();
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
