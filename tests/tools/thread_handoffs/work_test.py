#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The judgement of work (tools/thread_handoffs/work.py): each way a window, a toolkit object or
a window reference reaches a worker is refused, by what the work holds or what its code reaches,
and the forms the code uses to keep them on the GUI thread pass.

Usage: work_test.py BUILD_DIR [TEST...]
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cases  # noqa: E402

REFUSED = {
    "window reference member to a worker": (
        """
struct Controller : std::enable_shared_from_this<Controller> {
  wxWeakRef<vt::app::MainFrame> frame_;
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void check() {
    (void)spawn("Check", [frame = frame_, dispatcher = dispatcher_] { use(dispatcher); });
  }
};
""",
        "captures 'frame' of type wxWeakRef",
    ),
    "this of a window": (
        """
struct Page : wxPanel {
  void fetch() { (void)spawn("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "copy default capture": (
        """
void fetch(wxWindow* page) {
  const std::string query = "q";
  (void)spawn("PageFetch", [=] { use(query, page); });
}
""",
        "captures 'page' of type wxWindow",
    ),
    "reference default capture": (
        """
struct Page : wxPanel {
  int rows_ = 0;
  void fetch() { (void)spawn("PageFetch", [&] { ++rows_; }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "weak reference made first": (
        """
struct Page : wxPanel {
  void fetch() {
    auto weak = wxWeakRef<Page>(this);
    (void)spawn("PageFetch", [weak] { use(weak.get()); });
  }
};
""",
        "captures 'weak' of type wxWeakRef<",
    ),
    "bound method": (
        """
struct Page : wxPanel {
  void reload() {}
  void fetch() { (void)spawn("PageFetch", std::bind(&Page::reload, this)); }
};
""",
        "holds this of",
    ),
    "callable built first": (
        """
struct Page : wxPanel {
  void fetch() {
    std::function<void()> work = [page = this] { use(page); };
    (void)spawn("PageFetch", work);
  }
};
""",
        "captures 'page' of type",
    ),
    "callable assigned later": (
        """
void fetch(wxWindow* parent) {
  std::function<void()> work;
  work = [parent] { use(parent); };
  (void)vt::spawn_or_else("PageFetch", std::move(work), [](const std::string&) {});
}
""",
        "captures 'parent' of type wxWindow",
    ),
    "window member through this": (
        """
struct Controller {
  wxWeakRef<vt::app::MainFrame> frame_;
  void check() { (void)spawn("Check", [this] { use(frame_.get()); }); }
};
""",
        "names a wxWeakRef",
    ),
    "kept callback": (
        """
void run_update(std::function<void(const std::string&)> speak);
void start(vt::app::MainFrame* window) {
  wxWeakRef<vt::app::MainFrame> frame(window);
  auto speak = [frame](const std::string& text) { if (frame) frame->speak(text); };
  run_update(std::move(speak));
}
""",
        "kept, not handed straight",
    ),
    "callback to a service": (
        """
void start_update(std::function<void(int)> done);
struct Page : wxPanel {
  void update() { start_update([page = wxWeakRef<Page>(this)](int) { if (page) page->Refresh(); }); }
};
""",
        "kept, not handed straight",
    ),
    "shared owner": (
        """
void for_window(std::function<wxWindow*()> find);
void wire() {
  auto frame = std::make_shared<wxWeakRef<wxWindow>>();
  for_window([frame] { return frame->get(); });
}
""",
        "kept, not handed straight",
    ),
    "weak reference made on the worker": (
        """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void fetch() {
    (void)spawn("PageFetch", [dispatcher = dispatcher_, page = vt::WindowToken<Page>(this)] {
      dispatcher->post([weak = wxWeakRef<Page>(page.get())] { if (weak) weak->Refresh(); });
    });
  }
};
""",
        "names a wxWeakRef",
    ),
    "callable moved into a capture": (
        """
struct Page : wxPanel {
  void fetch() {
    auto inner = [panel = this] { use(panel); };
    (void)spawn("PageFetch", [inner = std::move(inner)] { inner(); });
  }
};
""",
        "captures 'panel' of type",
    ),
    "application object on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { wxTheApp->GetTopWindow()->Refresh(); }); }
""",
        "reaches",
    ),
    "focused window on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { wxWindow::FindFocus()->Refresh(); }); }
""",
        "reaches",
    ),
    "captured window on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { if (wxWindow* held = wxWindow::GetCapture()) use(held); }); }
""",
        "reaches",
    ),
    "application of our own on the worker": (
        """
struct FixtureApp : wxApp {
  void refresh_all() {}
};
wxDECLARE_APP(FixtureApp);
void fetch() { (void)spawn("PageFetch", [] { wxGetApp().refresh_all(); }); }
""",
        "reaches",
    ),
    "top windows on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { use(wxTopLevelWindows.GetCount()); }); }
""",
        "reaches",
    ),
    "clipboard on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { if (wxTheClipboard->Open()) wxTheClipboard->Close(); }); }
""",
        "reaches",
    ),
    "display on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { use(wxDisplay(0u).GetGeometry().width); }); }
""",
        "reaches",
    ),
    "drawing object on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { wxBitmap thumbnail(16, 16); use(thumbnail.IsOk()); }); }
""",
        "reaches",
    ),
    "event loop run on the worker": (
        """
void fetch() { (void)spawn("PageFetch", [] { (void)wxYield(); }); }
""",
        "reaches",
    ),
    "window reached in a function the worker calls": (
        """
void refresh_focus() {
  if (wxWindow* focus = wxWindow::FindFocus()) focus->Refresh();
}
void fetch() { (void)spawn("PageFetch", [] { refresh_focus(); }); }
""",
        "reaches",
    ),
    "function handed over by its name": (
        """
void refresh_top() { wxTheApp->GetTopWindow()->Refresh(); }
void fetch() { (void)spawn("PageFetch", refresh_top); }
""",
        "reaches",
    ),
    "window token resolved on the worker": (
        """
struct Page : wxPanel {
  void fetch() {
    (void)spawn("PageFetch", [page = vt::WindowToken<Page>(this)] { if (Page* live = page.get()) live->Refresh(); });
  }
};
""",
        "reaches",
    ),
    "work made by a method": (
        """
struct Page : wxPanel {
  std::function<void()> make_refresh() { return [this] { Refresh(); }; }
  void fetch() { (void)spawn("PageFetch", make_refresh()); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "window member through another pointer": (
        """
struct Page : wxPanel {
  void RefreshList() {}
};
struct Loader : std::enable_shared_from_this<Loader> {
  Page* page_ = nullptr;
  void load() { (void)spawn("PageLoad", [self = shared_from_this()] { self->page_->RefreshList(); }); }
};
""",
        "reaches",
    ),
    "this of a plain class whose method touches its window": (
        """
struct Loader {
  wxWindow* page_ = nullptr;
  void refresh() { page_->Refresh(); }
  void load() { (void)spawn("PageLoad", [this] { refresh(); }); }
};
""",
        "reaches",
    ),
    "template class holding a window": (
        """
template <class Window>
struct Refresher {
  Window* target = nullptr;
  void start() { (void)spawn("PageRefresh", [t = target] { use(t); }); }
};
struct Page : wxPanel {
  Refresher<Page> refresher{this};
  void fetch() { refresher.start(); }
};
""",
        "captures 't' of type",
    ),
    "window in a callback carried back to the GUI thread": (
        """
template <class Done>
void read_then(std::shared_ptr<vt::Dispatcher> dispatcher, Done done) {
  (void)spawn("PageRead", [dispatcher, done = std::move(done)] { dispatcher->post([done] { done(); }); });
}
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void fetch() { read_then(dispatcher_, [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "work pushed into a local container and moved into the worker": (
        """
struct Page : wxPanel {
  void fetch() {
    std::vector<std::function<void()>> jobs;
    jobs.push_back([this] { Refresh(); });
    (void)spawn("jobs", [jobs = std::move(jobs)] { for (auto& job : jobs) job(); });
  }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "work put into an element of a local container and copied into the worker": (
        """
void fetch(wxWindow* page) {
  std::map<int, std::function<void()>> jobs;
  jobs[1] = [page] { use(page); };
  jobs.emplace(2, [] {});
  (void)spawn("jobs", [jobs] { for (const auto& [number, job] : jobs) job(); });
}
""",
        "captures 'page' of type wxWindow",
    ),
}

ACCEPTED = {
    "posted straight to the GUI thread": """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void focus_later(wxWindow* target) {
    wxWeakRef<wxWindow> weak = target;
    CallAfter([weak] { if (weak) weak->SetFocus(); });
    dispatcher_->post([window = wxWeakRef<wxWindow>(target)] { if (window) window->SetFocus(); });
    dispatcher_->post_later(std::chrono::milliseconds(100), [weak] { if (weak) weak->Refresh(); });
  }
};
""",
    "window token to a worker": """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  wxString label_;
  void show(const std::string&) {}
  void fetch() {
    (void)spawn("PageFetch", [dispatcher = dispatcher_, page = vt::WindowToken<Page>(this)] {
      const std::string text = "wxWeakRef";
      // What the posted calls do runs on the GUI thread: a window reference made there is sound.
      post_to_window(*dispatcher, page, [text](Page& live) { wxWeakRef<Page> again(&live); live.show(text); });
      dispatcher->post([page] { if (wxWeakRef<Page> live(page.get()); live) live->Refresh(); });
    });
  }
};
""",
    "window token in a callback": """
void run_update(std::function<void(const std::string&)> speak);
void start(vt::app::MainFrame* window) {
  const vt::WindowToken<vt::app::MainFrame> frame(window);
  run_update([frame](const std::string& text) { if (auto* live = frame.get()) live->speak(text); });
}
""",
    "copied plain data": """
struct Fetch {
  std::vector<std::string> ids_;
  void start(int count) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    (void)spawn("Fetch", [ids = ids_, count, done, name = std::string("x")] { use(ids, count, name); done->store(true); });
    std::thread([count] { use(count); }).join();
  }
};
""",
    "weak owner of a window reference": """
struct Controller : std::enable_shared_from_this<Controller> {
  wxWeakRef<vt::app::MainFrame> frame_;
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void answered() {}
  void check() {
    const std::weak_ptr<Controller> weak = weak_from_this();
    (void)spawn("Check", [weak, dispatcher = dispatcher_] {
      dispatcher->post([weak] { if (auto self = weak.lock()) self->answered(); });
    });
  }
};
""",
    "this of a plain class": """
struct Writer {
  int written_ = 0;
  std::shared_ptr<vt::SpawnedThread> thread_;
  void start() { thread_ = spawn("Writer", [this] { ++written_; }); }
};
""",
    "window code that runs where it is": """
struct Page : wxPanel {
  void fetch() {
    (void)vt::spawn_or_else("PageFetch", [] {}, [this](const std::string&) { Refresh(); });
    Bind(wxEVT_SHOW, [this](wxShowEvent&) { Refresh(); });
  }
};
""",
    "window used in what the worker posts": """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void fetch() {
    (void)spawn("PageFetch", [dispatcher = dispatcher_, page = vt::WindowToken<Page>(this)] {
      wxTheApp->CallAfter([] { if (wxWindow* focus = wxWindow::FindFocus()) focus->Refresh(); });
      dispatcher->post([page] { if (Page* live = page.get()) live->Refresh(); });
      post_to_window(*dispatcher, page, [](Page& live) { live.Refresh(); });
      wxQueueEvent(wxTheApp, new wxThreadEvent(wxEVT_THREAD));
    });
  }
};
""",
    "window token resolved only in what the worker posts": """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void show(const std::string&) {}
  void fetch() {
    (void)spawn("PageFetch", [dispatcher = dispatcher_, page = vt::WindowToken<Page>(this)] {
      std::string rows = "rows";
      dispatcher->post([page, rows] { if (Page* live = page.get()) live->show(rows); });
    });
  }
};
""",
    "texts and file names the worker makes": """
void fetch(const std::string& folder) {
  (void)spawn("PageFetch", [folder] {
    const wxString text = wxString::FromUTF8(folder);
    wxFileName name(text, "list.json");
    name.Normalize(wxPATH_NORM_ABSOLUTE);
    const wxDateTime now = wxDateTime::Now();
    const wxURI link("https://example.invalid/" + name.GetFullName());
    use(name.GetFullPath().utf8_string(), now.FormatISODate().utf8_string(), link.GetPath().utf8_string());
  });
}
""",
    "callback carried back to the GUI thread": """
template <class Done>
void read_then(std::shared_ptr<vt::Dispatcher> dispatcher, Done done) {
  (void)spawn("PageRead", [dispatcher, done = std::move(done)] { dispatcher->post([done] { done(); }); });
}
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void fetch() {
    read_then(dispatcher_, [page = vt::WindowToken<Page>(this)] { if (Page* live = page.get()) live->Refresh(); });
  }
};
""",
    "plain work in a local container": """
void fetch(int count) {
  std::vector<std::function<void()>> jobs;
  jobs.push_back([count] { use(count); });
  (void)spawn("jobs", [jobs = std::move(jobs)] { for (auto& job : jobs) job(); });
}
""",
}


class ThreadHandoffWork(cases.Tables):
    def test_refuses_each_way_a_window_reaches_another_thread(self):
        self.assert_each_refused(REFUSED)

    def test_passes_what_keeps_windows_on_the_gui_thread(self):
        self.assert_all_passed(ACCEPTED)


if __name__ == "__main__":
    cases.main()
