// SPDX-License-Identifier: MIT
// Time from filling a result list with 100,000 rows to the first idle moment of the event loop
// (shown and drawn), next to a bare wxDataViewCtrl on the same virtual model.
// Needs a display: xvfb-run -a build/bench/bench_media_list_bench
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdio>

#include "ui/lists/media_list_texts.h"
#include "ui/lists/video_list_ctrl.h"
#include "utils/gui/wx_text.h"

namespace {

constexpr int ROWS = 100000;

struct NullOwner final : vt::ui::MediaListOwner {
  void open_collection_item(const vt::Record&) override {}
  void play_video_item(const vt::Record&, vt::ui::BaseMediaListCtrl*, std::string_view) override {}
  void show_media_item_context_menu(const vt::Record&, vt::ui::BaseMediaListCtrl*) override {}
};

std::vector<vt::Record> make_items() {
  std::vector<vt::Record> items;
  items.reserve(ROWS);
  for (int i = 0; i < ROWS; ++i) {
    items.push_back({{"type", "video"},
                     {"id", "id" + std::to_string(i)},
                     {"title", "Video " + std::to_string(i)},
                     {"channel", "Channel"},
                     {"duration", "4:00"},
                     {"view_count_formatted", "1 view"},
                     {"publish_time_formatted", "today"}});
  }
  return items;
}

/// The same cells, straight from the records, with nothing of the list around them.
class BareModel final : public wxDataViewVirtualListModel {
 public:
  explicit BareModel(const std::vector<vt::Record>& items)
      : wxDataViewVirtualListModel(static_cast<unsigned>(items.size())), items_(items) {}
  unsigned int GetColumnCount() const override { return vt::ui::MEDIA_LIST_COLUMN_COUNT; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
    value = vt::to_wx(vt::ui::result_cell_text(items_[row], static_cast<int>(column)));
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

 private:
  const std::vector<vt::Record>& items_;
};

/// Runs the event loop until it first goes idle.
void run_until_idle() {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  bool idle = false;
  auto on_idle = [&](wxIdleEvent&) { idle = true; };
  wxTheApp->Bind(wxEVT_IDLE, on_idle);
  while (!idle) {
    while (loop.Pending()) loop.Dispatch();
    loop.ProcessIdle();
  }
  wxTheApp->Unbind(wxEVT_IDLE, on_idle);
}

/// Times, per iteration, making a frame with `fill` (which builds and fills the list in it)
/// and showing it, up to the first idle moment; the teardown is not timed.
template <class Fill>
void time_to_first_idle(benchmark::State& state, Fill fill) {
  for (auto _ : state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    fill(frame);
    frame->Show();
    run_until_idle();
    state.PauseTiming();
    frame->Destroy();
    run_until_idle();
    state.ResumeTiming();
  }
}

void BM_VideoListCtrlFirstIdle(benchmark::State& state) {
  const auto items = make_items();
  NullOwner owner;
  time_to_first_idle(state, [&](wxFrame* frame) {
    auto* list = new vt::ui::VideoListCtrl(frame, wxID_ANY, owner);
    list->set_media_items(items);
  });
}
BENCHMARK(BM_VideoListCtrlFirstIdle)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareDataViewFirstIdle(benchmark::State& state) {
  const auto items = make_items();
  time_to_first_idle(state, [&](wxFrame* frame) {
    auto* view = new wxDataViewCtrl(frame, wxID_ANY);
    auto* model = new BareModel(items);
    view->AssociateModel(model);
    model->DecRef();
    // The same column widths: without fixed widths GTK measures every row to size a column.
    const auto columns = vt::ui::base_columns();
    for (unsigned i = 0; i < columns.size(); ++i) {
      view->AppendTextColumn(vt::to_wx(columns[i].header), i, wxDATAVIEW_CELL_INERT,
                             columns[i].width.value_or(80));
      if (columns[i].width == 0) view->GetColumn(i)->SetHidden(true);
    }
  });
}
BENCHMARK(BM_BareDataViewFirstIdle)->Unit(benchmark::kMillisecond)->Iterations(5);

class BenchApp final : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  wxApp::SetInstance(new BenchApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  wxTheApp->CallOnInit();
  benchmark::RunSpecifiedBenchmarks();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
