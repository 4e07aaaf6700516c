#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The starts and the marks (tools/thread_handoffs/starts.py): a window handed to each way of
ours and of the libraries to run work on another thread is refused, and so is each mark the
callers of what it marks cannot see; the sound forms pass.

Usage: starts_test.py BUILD_DIR [TEST...]
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cases  # noqa: E402

REFUSED = {
    "kept thread declared in a header": (
        """
void Searcher::search(wxWindow* results) {
  search_thread_.run([self = shared_from_this(), results] { use(self); });
}
""",
        "captures 'results' of type wxWindow",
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


class ThreadHandoffStarts(cases.Tables):
    def test_refuses_a_window_handed_to_each_start_and_a_mark_out_of_sight(self):
        self.assert_each_refused(REFUSED)

    def test_passes_the_sound_starts_and_marks(self):
        self.assert_all_passed(ACCEPTED)


if __name__ == "__main__":
    cases.main()
