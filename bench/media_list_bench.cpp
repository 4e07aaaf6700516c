// SPDX-License-Identifier: MIT
// Refilling a shown result list with 100,000 rows, up to the first idle moment of the event
// loop, next to a bare wxDataViewCtrl on a virtual model with the same cells, in three
// conditions:
//   plain       nobody has asked for the views' accessible objects (no screen reader yet);
//   accessible  both views' accessible objects exist (GTK makes them at the first focus);
//   listener    besides, an AT-SPI client listens to the lists as a screen reader does
//               (bench/atspi_list_listener.py); each fill is timed up to the moment the client
//               received the table's row-inserted event announcing all its rows (the bridge
//               forwards no children-changed event of a table), and the run fails if one fill
//               reached it not at all. The time to the first idle moment follows on its own line.
// Two kinds of fill are timed: a refill that replaces the rows of the previous one, and a fill
// of an emptied control. Each condition and kind starts with an untimed warm-up fill of each
// control; then every repetition times one fill of each control, in a random order, and the
// medians are reported.
// The records are handed over as a fresh copy (made untimed) of rows made ready for the list
// where they were read, as the History and Favorites pages' workers, a collection's worker and
// Back hand them: cleaned, their header set known. Records the list cleans itself (a search's
// page, a Library section) are timed once more on lines of their own, "raw", in the plain
// condition: the program hands those over in pages of at most fifty rows.
//
// Needs a display and a D-Bus session:
//   xvfb-run -a dbus-run-session -- taskset -c 0,1 build/bench/bench_media_list_bench [reps] [rows]
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/lists/media_list_texts.h"
#include "ui/lists/video_list_ctrl.h"
#include "utils/gui/wx_text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NullOwner final : vt::ui::MediaListOwner {
  void open_collection_item(const vt::Record&) override {}
  void play_video_item(const vt::Record&, vt::ui::BaseMediaListCtrl*, std::string_view) override {}
  void show_media_item_context_menu(const vt::Record&, vt::ui::BaseMediaListCtrl*) override {}
};

std::vector<vt::Record> make_items(int rows) {
  std::vector<vt::Record> items;
  items.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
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
  BareModel() : wxDataViewVirtualListModel(0) {}
  unsigned int GetColumnCount() const override { return vt::ui::MEDIA_LIST_COLUMN_COUNT; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
    value = vt::to_wx(vt::ui::result_cell_text(items[row], static_cast<int>(column)));
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }
  std::vector<vt::Record> items;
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

/// Runs the event loop for a while (D-Bus messages, posted calls).
void pump_for(std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    run_until_idle();
    wxMilliSleep(5);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The AT-SPI client of the listener condition, as a child process on pipes.
class Listener {
 public:
  bool start() {
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/bench/atspi_list_listener.py";
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
    return read_line() == "ready";
  }
  /// Asks one question and waits for its answer, the program's event loop running meanwhile: the
  /// bridge sends its events from that loop.
  std::string ask(const std::string& question) {
    const std::string line = question + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return read_line();
  }
  ~Listener() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  std::string read_line() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd ready{from_, POLLIN, 0};
      if (poll(&ready, 1, 5) == 0) {
        run_until_idle();
        continue;
      }
      if (read(from_, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line.push_back(c);
    }
  }
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

/// The moment now on the clock the listener stamps its events with (CLOCK_MONOTONIC).
long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class Bench {
 public:
  Bench(int rows, int repetitions)
      : items_(make_items(rows)),
        prepared_(vt::ui::PreparedMediaItems::clean(items_)),
        repetitions_(repetitions) {
    frame_ = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1000, 700));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // The keyboard focus stays here: a focused list gets its accessible object from GTK at once.
    auto* first = new wxButton(frame_, wxID_ANY, "First");
    list_ = new vt::ui::VideoListCtrl(frame_, wxID_ANY, owner_);
    bare_ =
        new wxDataViewCtrl(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES);
    bare_model_ = new BareModel();
    bare_->AssociateModel(bare_model_);
    bare_model_->DecRef();
    // The same column widths: without fixed widths GTK measures every row to size a column.
    const auto columns = vt::ui::base_columns();
    for (unsigned i = 0; i < columns.size(); ++i) {
      bare_->AppendTextColumn(vt::to_wx(columns[i].header), i, wxDATAVIEW_CELL_INERT,
                              columns[i].width.value_or(80));
      if (columns[i].width == 0) bare_->GetColumn(i)->SetHidden(true);
    }
    sizer->Add(first, 0);
    sizer->Add(list_, 1, wxEXPAND);
    sizer->Add(bare_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->Show();
    first->SetFocus();
    run_until_idle();
  }

  /// Makes both views' accessible objects, as the first focus under GTK does; the bare one is
  /// named, so that the listener tells the two apart.
  void create_accessibles() {
    list_name_ = atk_object_get_name(gtk_widget_get_accessible(list_->GtkGetTreeView()));
    atk_object_set_name(gtk_widget_get_accessible(bare_->GtkGetTreeView()), BARE_NAME);
  }

  /// From now on each fill is also timed to the moment the listener received the list's rows.
  void listen(Listener* listener) { listener_ = listener; }

  struct Result {
    double bare_ms = 0;
    double list_ms = 0;
    /// With a listener: from the start of the fill to the listener's receipt of its rows.
    double bare_heard_ms = 0;
    double list_heard_ms = 0;
  };

  /// `from_empty`: each fill starts from an emptied control (emptied untimed); otherwise it
  /// replaces the rows of the previous fill. `raw`: the list is given the records to clean.
  Result run(bool from_empty, bool raw = false) {
    from_empty_ = from_empty;
    raw_ = raw;
    (void)fill_bare();
    (void)fill_list();
    Timed bare;
    Timed list;
    for (int i = 0; i < repetitions_; ++i) {
      if (random_() % 2 == 0) {
        bare.add(fill_bare());
        list.add(fill_list());
      } else {
        list.add(fill_list());
        bare.add(fill_bare());
      }
    }
    return {median(bare.idle), median(list.idle), bare.heard.empty() ? 0 : median(bare.heard),
            list.heard.empty() ? 0 : median(list.heard)};
  }

 private:
  static constexpr const char* BARE_NAME = "Bare results";

  struct Fill {
    double idle_ms = 0;
    std::optional<double> heard_ms;
  };
  struct Timed {
    std::vector<double> idle;
    std::vector<double> heard;
    void add(const Fill& fill) {
      idle.push_back(fill.idle_ms);
      if (fill.heard_ms) heard.push_back(*fill.heard_ms);
    }
  };

  /// The fill that started at `start` (on the listener's clock), up to the first idle moment, and
  /// with a listener up to its receipt of the rows. A fill the listener did not hear of ends the
  /// run: its figure would time nothing.
  Fill finish(long long start, const std::string& name) {
    run_until_idle();
    Fill fill{static_cast<double>(now_ns() - start) / 1e6, std::nullopt};
    if (listener_ == nullptr) return fill;
    const std::string rows = std::to_string(items_.size());
    const std::string heard = listener_->ask("rows " + std::to_string(start) + " " + rows + " " + name);
    if (heard.empty() || heard == "none" || heard == "unknown") {
      throw std::runtime_error("the AT-SPI listener received no row-inserted event of " + rows +
                               " rows from \"" + name + "\" (answer: \"" + heard + "\")");
    }
    fill.heard_ms = static_cast<double>(std::stoll(heard) - start) / 1e6;
    return fill;
  }

  Fill fill_list() {
    std::vector<vt::Record> raw;
    vt::ui::PreparedMediaItems prepared;
    if (raw_) {
      raw = items_;
    } else {
      prepared = prepared_;
    }
    if (from_empty_) {
      list_->clear_all_items();
      run_until_idle();
    }
    const long long start = now_ns();
    if (raw_) {
      list_->set_media_items(std::move(raw));
    } else {
      list_->set_media_items(std::move(prepared));
    }
    return finish(start, list_name_);
  }

  Fill fill_bare() {
    std::vector<vt::Record> fresh = items_;
    if (from_empty_) {
      bare_model_->items.clear();
      bare_model_->Reset(0);
      run_until_idle();
    }
    const long long start = now_ns();
    bare_model_->items = std::move(fresh);
    bare_model_->Reset(static_cast<unsigned>(bare_model_->items.size()));
    return finish(start, BARE_NAME);
  }

  std::vector<vt::Record> items_;
  vt::ui::PreparedMediaItems prepared_;
  int repetitions_;
  bool from_empty_ = false;
  bool raw_ = false;
  NullOwner owner_;
  wxFrame* frame_ = nullptr;
  vt::ui::VideoListCtrl* list_ = nullptr;
  wxDataViewCtrl* bare_ = nullptr;
  BareModel* bare_model_ = nullptr;
  std::string list_name_;
  Listener* listener_ = nullptr;
  std::mt19937 random_{std::random_device{}()};
};

void report(const char* condition, const char* fill, double bare_ms, double list_ms) {
  std::printf("%-11s %-10s bare %8.1f ms   list %8.1f ms   list/bare %.2fx\n", condition, fill, bare_ms,
              list_ms, list_ms / bare_ms);
  std::fflush(stdout);
}

/// With a listener, the figure is the time to its receipt of the rows, and the time to the
/// first idle moment follows on a line of its own.
void run_both(Bench& bench, const char* condition, bool heard) {
  for (const bool from_empty : {false, true}) {
    const char* fill = from_empty ? "from empty" : "refill";
    const Bench::Result r = bench.run(from_empty);
    if (heard) {
      report(condition, fill, r.bare_heard_ms, r.list_heard_ms);
      report("", "(to idle)", r.bare_ms, r.list_ms);
    } else {
      report(condition, fill, r.bare_ms, r.list_ms);
    }
  }
}

/// "<children-changed> <row-inserted>" as the listener counted them.
std::pair<long, long> counts(Listener& listener) {
  long children = -1;
  long rows = -1;
  std::sscanf(listener.ask("count").c_str(), "%ld %ld", &children, &rows);
  return {children, rows};
}

class BenchApp final : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  wxApp::SetInstance(new BenchApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  wxTheApp->CallOnInit();
  int status = 0;
  {
    std::printf("%d rows, median of %d fills each\n", rows, repetitions);
    Bench bench(rows, repetitions);
    run_both(bench, "plain", false);
    for (const bool from_empty : {false, true}) {
      const Bench::Result r = bench.run(from_empty, true);
      report("raw", from_empty ? "from empty" : "refill", r.bare_ms, r.list_ms);
    }
    bench.create_accessibles();
    run_both(bench, "accessible", false);
    // The listener condition times what reaches an AT-SPI client; a run in which nothing reached
    // it fails, rather than print a figure of nothing.
    Listener listener;
    if (listener.start()) {
      pump_for(std::chrono::milliseconds(1000));  // the program learns of the new listener
      const auto before = counts(listener);
      bench.listen(&listener);
      try {
        run_both(bench, "listener", true);
        const auto after = counts(listener);
        // A table manages its descendants, and the bridge forwards no children-changed event of
        // such an object: the rows reach a screen reader as row-inserted events.
        std::printf("            events the listener received: %ld row-inserted, %ld children-changed\n",
                    after.second - before.second, after.first - before.first);
      } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "listener condition not measured: %s\n", error.what());
        status = 1;
      }
    } else {
      std::fprintf(stderr, "no AT-SPI listener could be started (needs dbus-run-session and pyatspi)\n");
      status = 1;
    }
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
