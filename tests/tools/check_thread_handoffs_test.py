#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The thread hand-off check refuses each way a window, a toolkit object or a window reference
reaches a worker, and passes the forms the code uses to keep them on the GUI thread.

Each case is a small piece of C++ compiled against the real headers with the flags of a real
source file of the program, so its types resolve as they do in the tree. All cases of a table
go into one file (a parse with the toolkit's headers takes seconds), each in a namespace of its
own, and every problem reported is matched to the case it lies in.

Usage: check_thread_handoffs_test.py BUILD_DIR
"""

import json
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "check_thread_handoffs.py"
PYTHON = "/usr/bin/python3"
# A file of the program whose flags reach every layer's headers and the toolkit's.
LIKE = ROOT / "src" / "app" / "downloads" / "download_controller.cpp"
BUILD = None

PRELUDE = """
#include <curl/curl.h>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/uri.h>
#include <wx/weakref.h>
#include "app/main_frame.h"
#include "base/dispatcher.h"
#include "base/thread_annotations.h"
#include "base/thread_starts.h"
#include "base/threads.h"
#include "persistence/async_writes.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/mpv/libmpv_library.h"
#include "player_components/mpv/mpv_layer.h"
#include "prism/availability_dispatcher.h"
#include "prism/context.h"
#include "prism/speech.h"
#include "services/downloads/workers.h"
#include "services/lyrics/providers.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
using vt::spawn;
template <class... Values>
void use(const Values&...) {}
"""

# A kept thread declared in a class's header and started in its source file, as the search
# service's is: the header is not where the start is.
KEPT_THREAD_HEADER = """
#pragma once
#include <memory>
#include <wx/window.h>
#include "base/threads.h"
class Searcher : public std::enable_shared_from_this<Searcher> {
 public:
  void search(wxWindow* results);
 private:
  vt::KeptThread search_thread_{"YouTubeSearch"};
};
"""

# A function whose first declaration, in its header, says nothing of a thread: a mark on its
# definition alone is seen by no caller of another file.
DEFINITION_MARK_HEADER = """
#pragma once
#include <functional>
namespace marks {
void later_on(std::function<void()> work);
}
"""

# A function of another file that hands its work to a thread: its callers' work is a thread's.
ELSEWHERE_HEADER = """
#pragma once
#include <functional>
void run_elsewhere(const char* name, std::function<void()> work);
void run_moved_elsewhere(const char* name, std::function<void()> work);
"""
ELSEWHERE_SOURCE = """
#include "elsewhere.h"
#include "base/threads.h"
void run_elsewhere(const char* name, std::function<void()> work) { (void)vt::spawn(name, std::move(work)); }
void run_moved_elsewhere(const char* name, std::function<void()> work) {
  (void)vt::spawn(name, [name, work = std::move(work)] { if (name) work(); });
}
"""
# The database writer's queue, whose thread runs what `submit` is given.
WORK_QUEUE_SOURCE = ROOT / "src" / "persistence" / "async_writes.cpp"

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
    "kept thread declared in a header": (
        """
void Searcher::search(wxWindow* results) {
  search_thread_.run([self = shared_from_this(), results] { use(self); });
}
""",
        "captures 'results' of type wxWindow",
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
    "standard thread": (
        """
void fetch() {
  std::thread([label = wxString("x")] { use(label); }).detach();
}
""",
        "captures 'label' of type wxString",
    ),
    "standard async": (
        """
void fetch(wxWindow* parent) {
  auto done = std::async(std::launch::async, [parent] { use(parent); });
  done.wait();
}
""",
        "captures 'parent' of type wxWindow",
    ),
    "mpv property handler": (
        """
struct Player : wxPanel {
  void watch(vt::player::MpvCore& core) {
    core.observe_property("pause", vt::player::MpvFormat::Flag,
                          [this](const std::string&, const vt::player::MpvValue&) { Refresh(); });
  }
};
""",
        "captures this of Player (a wxPanel)",
    ),
    "mpv event handler": (
        """
void watch(vt::player::MpvCore& core, wxWindow* window) {
  core.on_event("end-file", [window](const vt::player::MpvValue&) { use(window); });
}
""",
        "captures 'window' of type wxWindow",
    ),
    "worker handed in to a starting function": (
        """
template <class Work>
void in_background(const std::string& name, Work work) {
  (void)spawn(name, [work] { work(); });
}
struct Page : wxPanel {
  void fetch() { in_background("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "worker handed to a starting function of another file": (
        """
struct Page : wxPanel {
  void fetch() { run_elsewhere("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "starter member": (
        """
struct Starter {
  std::function<void(const std::string&, std::function<void()>)> start_thread;
};
void fetch(Starter& starter, wxWindow* parent) {
  starter.start_thread("PageFetch", [parent] { use(parent); });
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
    "callable moved into a capture of a starting function": (
        """
template <class Work>
void in_background(const std::string& name, Work work) {
  (void)spawn(name, [work = std::move(work)] { work(); });
}
struct Page : wxPanel {
  void fetch() { in_background("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "callable handed on through a template to a capture of another file": (
        """
template <class Work>
void hand_on(Work work) { run_moved_elsewhere("PageFetch", std::move(work)); }
struct Page : wxPanel {
  void fetch() { hand_on([this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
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
    "standard thread in a template": (
        """
template <class Work>
void in_thread(Work work) {
  std::thread([work] { work(); }).detach();
}
struct Page : wxPanel {
  void fetch() { in_thread([this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "work queue with a thread of its own": (
        """
void save(vt::persistence::AsyncWriteCoordinator& writes, wxWindow* page) {
  (void)writes.submit([page] { use(page); });
}
""",
        "captures 'page' of type wxWindow",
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
    "member callable started later": (
        """
struct Later {
  std::function<void()> job_;
  void prepare(wxWindow* page) { job_ = [page] { use(page); }; }
  void start() { (void)spawn("PageLater", job_); }
};
""",
        "captures 'page' of type wxWindow",
    ),
    "mpv command completion": (
        """
struct Player : wxPanel {
  void seek(vt::player::MpvCore& core) {
    using vt::player::MpvError, vt::player::MpvValue;
    (void)core.command_async({std::string("seek"), std::int64_t{5}},
                             [this](const std::optional<MpvError>&, const MpvValue&) { Refresh(); });
  }
};
""",
        "captures this of Player (a wxPanel)",
    ),
    "mpv log handler": (
        """
void open(vt::player::MpvLayer& layer, wxWindow* log_view) {
  (void)layer.create_core({}, [log_view](const std::string&, const std::string&, const std::string& line) {
    use(log_view, line);
  });
}
""",
        "captures 'log_view' of type wxWindow",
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
    "availability dispatcher's callback": (
        """
void watch(vt::prism::AvailabilityDispatcher& dispatcher, wxWindow* status) {
  dispatcher.submit([status](vt::prism::BackendId, const std::string&, bool) -> vt::prism::DeferredPtr {
    use(status);
    return nullptr;
  }, vt::prism::BackendId::ORCA, "Orca", true);
}
""",
        "captures 'status' of type wxWindow",
    ),
    "call posted to the dispatch loop": (
        """
struct Status : wxPanel {
  void show(vt::prism::DispatchLoop& loop) { loop.post([this] { Refresh(); }); }
};
""",
        "captures this of Status (a wxPanel)",
    ),
    "deferred work of the dispatch loop": (
        """
vt::prism::DeferredPtr later() { return vt::prism::make_deferred([] { wxWindow::FindFocus()->Refresh(); }); }
""",
        "reaches",
    ),
    "deferred result started by a window": (
        """
struct Status : wxPanel, vt::prism::DeferredResult {
  void start(vt::prism::DispatchLoop&, Done done) override { Refresh(); done(Outcome::Finished, nullptr); }
  void cancel() override {}
};
""",
        "runs on another thread in this of Status",
    ),
    "flush of the writer's coalescing buffer": (
        """
void save(vt::persistence::CoalescedWriteBuffer& buffer, wxWindow* page) {
  (void)buffer.submit("volume", 5, [page](const std::string&, std::int64_t) { use(page); });
}
""",
        "captures 'page' of type wxWindow",
    ),
    "download workers made by make_unique": (
        """
struct Downloads : wxPanel {
  std::unique_ptr<vt::services::DownloadWorkerPool> pool_;
  void start(std::shared_ptr<vt::services::DownloadQueue> queue) {
    using vt::services::DownloadItemPtr, vt::services::DownloadWorkerPool;
    pool_ = std::make_unique<DownloadWorkerPool>(queue, [this](const DownloadItemPtr&) { Refresh(); });
  }
};
""",
        "captures this of Downloads (a wxPanel)",
    ),
    "speech made on the speech queue's thread": (
        """
struct Page : wxPanel {
  std::shared_ptr<vt::SpeechQueue> speech_;
  void start() {
    speech_ = std::make_shared<vt::SpeechQueue>([this] { Refresh(); return std::make_shared<vt::Speech>(); });
  }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "interface of ours whose declaration marks its callback": (
        """
struct Notifier {
  virtual ~Notifier() = default;
  virtual void when_done(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> done) = 0;
};
struct Page : wxPanel {
  void wait(Notifier& notifier) { notifier.when_done([this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "implementation that starts a callback its interface does not mark": (
        """
struct Finisher {
  virtual ~Finisher() = default;
  virtual void when_done(std::function<void()> done) = 0;
};
struct ThreadFinisher : Finisher {
  void when_done(std::function<void()> done) override { (void)spawn("Finish", [done] { done(); }); }
};
""",
        "does not say so: mark the parameter VT_RUNS_ON_ITS_OWN_THREAD",
    ),
    "mark spelled through another macro, which the choice of files cannot see": (
        """
#define IN_THE_BACKGROUND VT_RUNS_ON_ITS_OWN_THREAD
void later(IN_THE_BACKGROUND std::function<void()> work);
""",
        "marked to run on a thread of its own where the text does not show it",
    ),
    "thread of the toolkit's own": (
        """
struct Poller : wxThread {
  wxWindow* page_ = nullptr;
  ExitCode Entry() override { page_->Refresh(); return nullptr; }
};
""",
        "reaches",
    ),
    "window that is its own thread's helper": (
        """
struct Frame : wxFrame, wxThreadHelper {
  wxThread::ExitCode Entry() override { return nullptr; }
};
""",
        "runs on another thread in this of Frame",
    ),
    "libmpv's wakeup callback": (
        """
void woke(void*) { wxWindow::FindFocus()->Refresh(); }
void hook(const vt::player::LibMpvFunctions& api, mpv_handle* handle) {
  api.set_wakeup_callback(handle, &woke, nullptr);
}
""",
        "reaches",
    ),
    "window as libmpv's wakeup data": (
        """
void hook(const vt::player::LibMpvFunctions& api, mpv_handle* handle, wxWindow* page) {
  api.set_wakeup_callback(handle, [](void*) {}, page);
}
""",
        "holds 'page' of type wxWindow",
    ),
    "curl's write callback": (
        """
size_t on_body(char*, size_t size, size_t count, void* page) {
  static_cast<wxWindow*>(page)->Refresh();
  return size * count;
}
void fetch(CURL* handle) { curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body); }
""",
        "reaches",
    ),
    "window as curl's progress data": (
        """
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }
struct Page : wxPanel {
  void fetch(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  }
};
""",
        "holds this of type",
    ),
    "window as curl's write data": (
        """
void fetch(CURL* handle, wxWindow* page) { curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(page)); }
""",
        "holds 'page' of type wxWindow",
    ),
    "local lambda that hands its parameter to the writer's queue": (
        """
struct Page : wxPanel {
  void save(vt::persistence::AsyncWriteCoordinator& writes) {
    auto later = [&writes](std::function<void()> job) { (void)writes.submit(std::move(job)); };
    later([this] { Refresh(); });
  }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "functor that hands its parameter to a thread": (
        """
struct InBackground {
  void operator()(std::function<void()> work) const { (void)spawn("Background", std::move(work)); }
};
struct Page : wxPanel {
  void fetch() { InBackground{}([this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "functor whose call operator marks its parameter": (
        """
struct Later {
  void operator()(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work) const;
};
struct Page : wxPanel {
  void fetch(const Later& later) { later([this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "marked member filled by a designated initialiser": (
        """
struct Status : wxPanel {
  void watch() {
    using vt::prism::BackendId, vt::prism::DeferredPtr;
    vt::prism::Context::Options options{.on_availability = [this](BackendId, const std::string&, bool) -> DeferredPtr {
      Refresh();
      return nullptr;
    }};
    use(options);
  }
};
""",
        "captures this of Status (a wxPanel)",
    ),
    "marked member of the player's configuration filled by a designated initialiser": (
        """
struct Player : wxPanel {
  void configure() {
    vt::player::MpvBackendConfig config{.warning = [this](std::string_view) { Refresh(); }};
    use(config);
  }
};
""",
        "captures this of Player (a wxPanel)",
    ),
    "marked member written through a reference to it": (
        """
struct Player : wxPanel {
  void configure(vt::player::MpvBackendConfig& config) {
    auto& slot = config.exception;
    slot = [this](std::string_view) { Refresh(); };
  }
};
""",
        "captures this of Player (a wxPanel)",
    ),
    "class template whose use makes the override of a marked lookup reach a window": (
        """
template <class Window>
struct Provider : vt::services::lyrics::LyricsProvider {
  Window* page_ = nullptr;
  std::string name_ = "Page";
  const std::string& name() const override { return name_; }
  vt::services::lyrics::ProviderResult lookup(const vt::services::lyrics::LyricsQuery&) const override {
    page_->Refresh();
    return {};
  }
};
std::unique_ptr<vt::services::lyrics::LyricsProvider> provider() { return std::make_unique<Provider<wxPanel>>(); }
""",
        "reaches wxPanel::Refresh (a window)",
    ),
    "class template whose use makes a window of the deferred result it starts": (
        """
template <class Base>
struct Status : Base, vt::prism::DeferredResult {
  void start(vt::prism::DispatchLoop&, Done done) override { done(Outcome::Finished, nullptr); }
  void cancel() override {}
};
vt::prism::DeferredPtr status() { return std::make_unique<Status<wxPanel>>(); }
""",
        "::Status<wxPanel> (a window)",
    ),
    "mark on the definition alone": (
        """
// at file scope: a definition of the header's function
void marks::later_on(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work) { (void)spawn("Later", std::move(work)); }
""",
        "not where marks::later_on is first declared (",
    ),
    "mark on an override alone": (
        """
struct Finisher {
  virtual ~Finisher() = default;
  virtual void when_done(std::function<void()> done) = 0;
};
struct ThreadFinisher : Finisher {
  void when_done(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> done) override { (void)spawn("Finish", done); }
};
""",
        "on the override alone, but not where case_",
    ),
    "mark left out by an #if that is off": (
        """
#if defined(VT_NO_BUILD_DEFINES_THIS)
void later_maybe(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work);
#else
void later_maybe(std::function<void()> work);
#endif
""",
        "the code these flags compile does not carry the mark (an #if that is off leaves it out)",
    ),
    "queue of ours whose interface does not mark what its thread runs": (
        """
class Loop {
 public:
  using Call = std::function<void()>;
  void post(Call call);
  void run();

 private:
  struct State {
    std::mutex mutex;
    std::deque<Call> ready;
    bool stop = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
void Loop::post(Call call) {
  std::lock_guard lock(state_->mutex);
  state_->ready.push_back(std::move(call));
}
void Loop::run() {
  State& s = *state_;
  while (!s.stop) {
    std::deque<Call> turn;
    {
      std::lock_guard lock(s.mutex);
      turn.swap(s.ready);
    }
    for (Call& call : turn) call();
  }
}
struct Dispatcher {
  Loop loop_;
  std::shared_ptr<vt::SpawnedThread> thread_;
  Dispatcher() { thread_ = spawn("Loop", [this] { loop_.run(); }); }
};
""",
        "'call' of case_",
    ),
    "start called through a pointer to it": (
        """
struct Page : wxPanel {
  void fetch() {
    auto start = &vt::spawn;
    (void)start("PageFetch", [this] { Refresh(); });
  }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "start called through std::invoke": (
        """
struct Page : wxPanel {
  vt::KeptThread thread_{"Page"};
  void fetch() {
    (void)std::invoke(&vt::spawn, "PageFetch", [this] { Refresh(); });
    (void)std::invoke(&vt::KeptThread::run, thread_, [page = this] { use(page); });
  }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    # A deferred task starts no thread, but runs on whichever thread waits for it first: the
    # check does not follow the future there, and refuses it as it refuses every std::async.
    "standard async deferred": (
        """
void fetch(wxWindow* parent) {
  auto later = std::async(std::launch::deferred, [parent] { use(parent); });
  later.wait();
}
""",
        "captures 'parent' of type wxWindow",
    ),
}

ACCEPTED = {
    "functor whose call operator marks the parameter it starts": """
struct InBackground {
  void operator()(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work) const {
    (void)spawn("Background", std::move(work));
  }
};
void count_later(std::atomic<int>& seen) { InBackground{}([&seen] { ++seen; }); }
""",
    "plain work through a local lambda to the writer's queue": """
void save(vt::persistence::AsyncWriteCoordinator& writes, int count) {
  auto later = [&writes](std::function<void()> job) { (void)writes.submit(std::move(job)); };
  later([count] { use(count); });
}
""",
    "plain work in a designated initialiser and through a reference to a marked member": """
void configure(std::atomic<int>& seen, vt::player::MpvBackendConfig& config) {
  using vt::prism::BackendId, vt::prism::DeferredPtr;
  vt::prism::Context::Options options{.on_availability = [&seen](BackendId, const std::string&, bool) -> DeferredPtr {
    ++seen;
    return nullptr;
  }};
  auto& slot = config.warning;
  slot = [&seen](std::string_view) { ++seen; };
  use(options);
}
""",
    "class template whose use gives plain data to the override of a marked start": """
template <class Counter>
struct Counting : vt::prism::DeferredResult {
  Counter* seen = nullptr;
  void start(vt::prism::DispatchLoop&, Done done) override {
    ++*seen;
    done(Outcome::Finished, nullptr);
  }
  void cancel() override {}
};
vt::prism::DeferredPtr counting() { return std::make_unique<Counting<std::atomic<int>>>(); }
""",
    "queue of ours whose interface marks what its thread runs": """
class Loop {
 public:
  using Call = std::function<void()>;
  void post(VT_RUNS_ON_ITS_OWN_THREAD Call call);
  void run();

 private:
  struct State {
    std::mutex mutex;
    std::deque<Call> ready;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
void Loop::post(Call call) {
  std::lock_guard lock(state_->mutex);
  state_->ready.push_back(std::move(call));
}
void Loop::run() {
  State& s = *state_;
  std::deque<Call> turn;
  {
    std::lock_guard lock(s.mutex);
    turn.swap(s.ready);
  }
  for (Call& call : turn) call();
}
struct Dispatcher {
  Loop loop_;
  std::shared_ptr<vt::SpawnedThread> thread_;
  Dispatcher() { thread_ = spawn("Loop", [this] { loop_.run(); }); }
  void count(std::atomic<int>& seen) { loop_.post([&seen] { ++seen; }); }
};
""",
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
    "plain work for the writer's queue": """
void save(vt::persistence::AsyncWriteCoordinator& writes, int count) {
  (void)writes.submit([count] { use(count); });
}
""",
    "mpv completion that posts to the window by its token": """
struct Player : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void seek(vt::player::MpvCore& core) {
    using vt::player::MpvError, vt::player::MpvValue;
    (void)core.command_async({std::string("seek")}, [dispatcher = dispatcher_, page = vt::WindowToken<Player>(this)](
                                                        const std::optional<MpvError>&, const MpvValue&) {
      dispatcher->post([page] { if (Player* live = page.get()) live->Refresh(); });
    });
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
    "plain work of the queues with a thread of their own": """
struct Status : wxPanel {
  void watch(vt::prism::AvailabilityDispatcher& dispatcher, vt::prism::DispatchLoop& loop, std::atomic<int>& seen) {
    dispatcher.submit([&seen](vt::prism::BackendId, const std::string&, bool) -> vt::prism::DeferredPtr {
      ++seen;
      return vt::prism::make_deferred([&seen] { ++seen; });
    }, vt::prism::BackendId::ORCA, "Orca", true);
    loop.post([&seen] { ++seen; });
  }
};
""",
    "thread of the toolkit's own that posts its end": """
struct Poller : wxThread {
  std::atomic<int> polls{0};
  ExitCode Entry() override {
    ++polls;
    wxQueueEvent(wxTheApp, new wxThreadEvent(wxEVT_THREAD));
    return nullptr;
  }
};
""",
    "plain data of curl's and libmpv's callbacks": """
size_t on_text(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}
struct Waker {
  std::atomic<bool> woken{false};
  static void on_wakeup(void* self) { static_cast<Waker*>(self)->woken = true; }
};
void fetch(CURL* handle, std::string& text, const vt::player::LibMpvFunctions& api, mpv_handle* core, Waker& waker) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_text);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &text);
  api.set_wakeup_callback(core, &Waker::on_wakeup, &waker);
}
""",
    "interface whose implementation starts the callback it marks": """
struct Notifier {
  virtual ~Notifier() = default;
  virtual void when_done(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> done) = 0;
};
struct ThreadNotifier : Notifier {
  void when_done(std::function<void()> done) override { (void)spawn("Notify", [done] { done(); }); }
};
void wait(Notifier& notifier, int count) { notifier.when_done([count] { use(count); }); }
""",
}

# A window added to the work of a real worker of the tree: the source, what is changed in it, the
# files of the helpers its work goes through, and the reason the check gives.
REAL_SOURCES = {
    "the main window reference added to the duplicate check": (
        "src/app/downloads/download_controller.cpp",
        r'(spawn\("DownloadDuplicateCheck", \[)',
        r"\1frame = frame_, ",
        [],
        "captures 'frame' of type wxWeakRef<vt::app::MainFrame>",
    ),
    "the comment dialog added to the comment poster's work": (
        "src/ui/dialogs/comments/comments_dialog.cpp",
        r'("CommentPoster", this,\s*\[)',
        r"\1this, ",
        [],
        "captures this of CommentsDialog (a wxDialog)",
    ),
    "the focused window refreshed in the caption's completion, on libmpv's event thread": (
        "src/player_components/subtitle_source_caption.cpp",
        r"(\n( *)if \(error\) failure = error->what\(\);\n)",
        r"\1\2if (wxWindow* focus = wxWindow::FindFocus()) focus->Refresh();\n",
        [],
        "reaches wxWindowBase::FindFocus (a window)",
    ),
    "the History page added to its read": (
        "src/ui/panels/history_panel.cpp",
        r"(read = \[)(store = store_)",
        r"\1this, \2",
        ["src/ui/panels/list_page_reads.cpp"],
        "captures this of HistoryPanel (a wxPanel)",
    ),
}

# The file of the joined tree that starts a thread itself and hands work to another file's.
JOINED_PAGE = """#include <wx/panel.h>
#include "base/threads.h"
#include "elsewhere.h"
struct Page : wxPanel {
  void fetch() { (void)vt::spawn("PageFetch", [this] { Refresh(); }); }
  void load() { run_elsewhere("PageLoad", [this] { Refresh(); }); }
};
"""


def like_command(source):
    """The folder and compiler arguments the build compiles `source` with (its unity batch's)."""
    sys.path.insert(0, str(SCRIPT.parent))
    import check_thread_handoffs

    return check_thread_handoffs.Commands(BUILD).by_source[str(source.resolve())]


def check(*files, like=LIKE):
    result = subprocess.run(
        [PYTHON, str(SCRIPT), "--build", str(BUILD), "--src", str(ROOT / "src"), "--like", str(like), *map(str, files)],
        capture_output=True,
        text=True,
    )
    return result


def write_cases(folder, cases, headers=None):
    """One file of cases, each in its namespace; returns the file and each case's lines."""
    text, spans = PRELUDE, {}
    for name, header in (headers or {}).items():
        (folder / name).write_text(header, encoding="utf-8")
        text += f'#include "{name}"\n'
    for number, (name, code) in enumerate(cases.items()):
        first = text.count("\n") + 1
        # A case that defines what a header declares stands at file scope.
        at_file_scope = "Searcher::" in code or code.lstrip().startswith("// at file scope")
        text += code if at_file_scope else f"namespace case_{number} {{\n{code}}}\n"
        spans[name] = (first, text.count("\n"))
    path = folder / "cases.cpp"
    path.write_text(text, encoding="utf-8")
    return path, spans


def problems_by_case(output, spans):
    found = {name: [] for name in spans}
    stray = []
    for line in output.splitlines():
        m = re.match(r".*cases\.cpp:(\d+):\d+: (.*)", line)
        if not m:
            continue
        number = int(m.group(1))
        owner = [name for name, (first, last) in spans.items() if first <= number <= last]
        (found[owner[0]] if owner else stray).append(m.group(2))
    return found, stray


class ThreadHandoffCheck(unittest.TestCase):
    def test_refuses_each_way_a_window_reaches_another_thread(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            path, spans = write_cases(
                folder,
                {n: c for n, (c, _) in REFUSED.items()},
                {
                    "kept_thread_search.h": KEPT_THREAD_HEADER,
                    "elsewhere.h": ELSEWHERE_HEADER,
                    "definition_marks.h": DEFINITION_MARK_HEADER,
                },
            )
            (folder / "elsewhere.cpp").write_text(ELSEWHERE_SOURCE, encoding="utf-8")
            result = check(path, folder / "elsewhere.cpp", WORK_QUEUE_SOURCE)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            found, stray = problems_by_case(result.stdout, spans)
            self.assertEqual(stray, [], result.stdout)
            for name, (_, reason) in REFUSED.items():
                with self.subTest(name):
                    self.assertTrue(any(reason in problem for problem in found[name]), f"{found[name]}\n{result.stdout}")

    def test_passes_what_keeps_windows_on_the_gui_thread(self):
        with tempfile.TemporaryDirectory() as tmp:
            path, spans = write_cases(pathlib.Path(tmp), ACCEPTED)
            result = check(path, WORK_QUEUE_SOURCE)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_refuses_a_window_added_to_the_work_of_real_sources(self):
        # One capture more in a worker of the tree: each source is read as it stands (with its
        # own flags, and the helper of another file its work goes through) but for that capture.
        for name, (source, pattern, replacement, others, reason) in REAL_SOURCES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                text = (ROOT / source).read_text(encoding="utf-8")
                changed = re.sub(pattern, replacement, text, count=1)
                self.assertNotEqual(changed, text, f"the worker of {source} was not found")
                copy = pathlib.Path(tmp) / pathlib.Path(source).name
                copy.write_text(changed, encoding="utf-8")
                result = check(copy, *(ROOT / other for other in others), like=ROOT / source)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(reason, result.stdout)

    def test_a_file_it_cannot_read_fails_the_check(self):
        with tempfile.TemporaryDirectory() as tmp:
            broken = pathlib.Path(tmp) / "broken.cpp"
            broken.write_text("#include <string>\nvoid f() { std::strin g; }\n", encoding="utf-8")
            result = check(broken)
            self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
            self.assertIn("could not be read as the compiler reads it", result.stdout)

    def test_a_join_is_made_only_of_every_shards_fresh_facts(self):
        # A tree of two files in two shards: one file's work is handed to the other's thread.
        # The shard that finds a problem keeps its facts, and the join still says the problem
        # that takes both files; after a shard that could not finish, or with facts older than a
        # header they were read with, the join could not be made.
        with tempfile.TemporaryDirectory() as tmp:
            src, build, facts = (pathlib.Path(tmp) / name for name in ("src", "build", "facts"))
            build.mkdir()
            # The tree's own thread starts: their declarations say what runs on a thread.
            (src / "base").mkdir(parents=True)
            for header in ("threads.h", "thread_annotations.h"):
                (src / "base" / header).write_text((ROOT / "src" / "base" / header).read_text(encoding="utf-8"))
            (src / "elsewhere.h").write_text(ELSEWHERE_HEADER, encoding="utf-8")
            (src / "elsewhere.cpp").write_text(ELSEWHERE_SOURCE, encoding="utf-8")
            (src / "page.cpp").write_text(JOINED_PAGE, encoding="utf-8")
            directory, arguments = like_command(LIKE)

            def build_files(*names):
                commands = [{"directory": directory, "arguments": arguments, "file": str(src / name)} for name in names]
                (build / "compile_commands.json").write_text(json.dumps(commands), encoding="utf-8")

            def run(*options):
                return subprocess.run(
                    [PYTHON, str(SCRIPT), "--build", str(build), "--src", str(src), "--facts", str(facts), *options],
                    capture_output=True,
                    text=True,
                )

            build_files("elsewhere.cpp", "page.cpp")
            shards = [run("--shard", f"{shard}/2") for shard in (1, 2)]
            self.assertEqual([shard.returncode for shard in shards], [0, 1], [s.stdout + s.stderr for s in shards])
            self.assertIn("page.cpp:5:", shards[1].stdout)
            part = run("--merge", "2", "--part", "1/1")
            self.assertEqual(part.returncode, 0, part.stdout + part.stderr)
            joined = run("--merge", "2", "--joined", "1")
            self.assertEqual(joined.returncode, 1, joined.stdout + joined.stderr)
            self.assertIn("page.cpp:6:", joined.stdout)
            self.assertIn("captures this of Page (a wxPanel)", joined.stdout)

            # The second shard stops before it has read its file: its last facts are gone with it.
            build_files("elsewhere.cpp")
            self.assertEqual(run("--shard", "2/2").returncode, 2)
            for options in (("--merge", "2", "--joined", "1"), ("--merge", "2", "--part", "1/1")):
                with self.subTest("a shard that did not finish", join=options[-1]):
                    missing = run(*options)
                    self.assertEqual(missing.returncode, 2, missing.stdout + missing.stderr)
                    self.assertIn("the join could not be made", missing.stderr)
                    self.assertIn("shard 2 of 2 did not finish", missing.stderr)

            build_files("elsewhere.cpp", "page.cpp")
            self.assertEqual(run("--shard", "2/2").returncode, 1)
            with (src / "elsewhere.h").open("a", encoding="utf-8") as header:
                header.write("// changed after the shards read it\n")
            with self.subTest("a header changed since"):
                older = run("--merge", "2", "--joined", "1")
                self.assertEqual(older.returncode, 2, older.stdout + older.stderr)
                self.assertIn("the join could not be made", older.stderr)
                self.assertIn("is older than " + str(src / "elsewhere.h"), older.stderr)

    def test_a_python_without_libclang_is_told_so(self):
        # -S leaves out the site packages, where Debian puts clang.cindex.
        result = subprocess.run(
            [PYTHON, "-S", str(SCRIPT), "--build", str(BUILD), "--src", str(ROOT / "src")],
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("no clang.cindex", result.stderr)
        self.assertIn("python3-clang-14", result.stderr)


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main()
