// SPDX-License-Identifier: MIT
// The bare baseline of start-up and idle memory: a wx program that links wx alone and shows
// what the main window shows at start: a frame with a notebook of nine pages, the first
// holding a search box, a choice, a button and a data-view list on an empty virtual model.
// It prints "idle <ns>" (the monotonic clock) at the first idle moment after Show, then, two
// seconds later, "rss <KiB>" and ends; with "stay" it keeps running until it is killed (its
// memory is then read from outside).
//
//   bench_bare_window [stay]
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

/// The title the bench looks for on the display.
constexpr const char* TITLE = "Bare program";

long rss_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// Six text columns on a virtual model, empty at start.
class EmptyListModel final : public wxDataViewVirtualListModel {
 public:
  EmptyListModel() : wxDataViewVirtualListModel(0) {}
  unsigned int GetColumnCount() const override { return 6; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int, unsigned int) const override { value = wxString(); }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }
};

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(950, 750));
  auto* panel = new wxPanel(frame);
  auto* notebook = new wxNotebook(panel, wxID_ANY);
  auto* search = new wxPanel(notebook);
  auto* box = new wxTextCtrl(search, wxID_ANY);
  auto* type = new wxChoice(search, wxID_ANY);
  type->Append("Videos");
  type->SetSelection(0);
  auto* button = new wxButton(search, wxID_ANY, "Search");
  auto* list = new wxDataViewCtrl(search, wxID_ANY);
  auto* model = new EmptyListModel();
  list->AssociateModel(model);
  model->DecRef();
  for (unsigned i = 0; i < 6; ++i) list->AppendTextColumn("Column", i, wxDATAVIEW_CELL_INERT, 120);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(box, 1);
  row->Add(type);
  row->Add(button);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxEXPAND);
  column->Add(list, 1, wxEXPAND);
  search->SetSizer(column);
  notebook->AddPage(search, "Search");
  for (int i = 2; i <= 9; ++i) notebook->AddPage(new wxPanel(notebook), wxString::Format("Page %d", i));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook, 1, wxEXPAND);
  panel->SetSizer(sizer);
  frame->CallAfter([box] { box->SetFocus(); });
  return frame;
}

class BareApp final : public wxApp {
 public:
  explicit BareApp(bool stay) : stay_(stay) {}
  bool OnInit() override {
    make_window()->Show();
    Bind(wxEVT_IDLE, &BareApp::on_idle, this);
    settle_.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      std::printf("rss %ld\n", rss_kib());
      std::fflush(stdout);
      std::_Exit(0);  // the teardown is not measured
    });
    return true;
  }

 private:
  void on_idle(wxIdleEvent& event) {
    event.Skip();
    if (idle_seen_) return;
    idle_seen_ = true;
    std::printf("idle %lld\n", now_ns());
    std::fflush(stdout);
    if (!stay_) settle_.StartOnce(2000);
  }

  bool stay_;
  bool idle_seen_ = false;
  wxTimer settle_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool stay = argc > 1 && std::string(argv[1]) == "stay";
  wxApp::SetInstance(new BareApp(stay));
  int toolkit_argc = 1;
  return wxEntry(toolkit_argc, argv);
}
